#!/usr/bin/python3
"""Prints the atom tree of a movie with offsets and sizes, and the payload
of the metadata atoms (item-list 'data', 'mean', 'name', 'keys', 'hdlr') so
that an expected property can be checked against the bytes it comes from.
Usage: dump_atoms.py MOVIE > MOVIE.atoms.txt"""
import struct
import sys

CONTAINERS = {b'moov', b'trak', b'mdia', b'minf', b'stbl', b'udta', b'ilst', b'edts', b'dinf', b'mvex',
              b'moof', b'traf'}
SHOWN = {b'data', b'mean', b'name', b'keys', b'hdlr', b'mdhd'}


def show_payload(p):
    return ' '.join('%02x' % b for b in p[:48]) + (' ...' if len(p) > 48 else '')


def walk(data, start, end, depth, out, parent=b''):
    pos = start
    while pos + 8 <= end:
        size, typ = struct.unpack('>I4s', data[pos:pos + 8])
        hdr = 8
        if size == 1:
            size = struct.unpack('>Q', data[pos + 8:pos + 16])[0]
            hdr = 16
        elif size == 0:
            size = end - pos
        if size < hdr:
            out.append('%s@%d %r size=%d (bad)' % ('  ' * depth, pos, typ, size))
            return
        # A key index (keyed metadata) or another unprintable type as hex.
        name = typ.decode('latin-1') if all(b >= 0x20 for b in typ) else '0x' + typ.hex()
        out.append('%s@%d %s size=%d' % ('  ' * depth, pos, name, size))
        body = data[pos + hdr:pos + size]
        ind = '  ' * (depth + 1)
        if typ == b'meta':
            # A full box when the four bytes at +12 do not read 'hdlr'.
            skip = 0 if body[4:8] == b'hdlr' else 4
            walk(data, pos + hdr + skip, pos + size, depth + 1, out, typ)
        elif typ in CONTAINERS:
            walk(data, pos + hdr, pos + size, depth + 1, out, typ)
        elif parent == b'ilst':
            walk(data, pos + hdr, pos + size, depth + 1, out, typ)
        elif typ == b'data':
            ti, loc = struct.unpack('>II', body[:8])
            v = body[8:]
            text = ''
            if ti in (1, 4, 18):
                text = ' text=%r' % v.decode('utf-8', 'replace')
            out.append('%stype=%d locale=0x%08x bytes=%d%s' % (ind, ti, loc, len(v), text))
            if not text:
                out.append('%spayload: %s' % (ind, show_payload(v)))
        elif typ in (b'mean', b'name') and parent == b'----':
            out.append('%s%r' % (ind, body[4:].decode('utf-8', 'replace')))
        elif typ == b'keys':
            count = struct.unpack('>I', body[4:8])[0]
            out.append('%sentries=%d' % (ind, count))
            p = 8
            for i in range(count):
                if p + 8 > len(body):
                    break
                ks, ns = struct.unpack('>I4s', body[p:p + 8])
                out.append('%s%d: %s %r' % (ind, i + 1, ns.decode('latin-1'),
                                             body[p + 8:p + ks].decode('utf-8', 'replace')))
                p += max(ks, 8)
        elif typ == b'hdlr':
            out.append('%shandler=%r name=%r' % (ind, body[8:12].decode('latin-1'),
                                                body[24:].decode('latin-1')))
        pos += size


def main():
    data = open(sys.argv[1], 'rb').read()
    out = ['== %s (%d bytes)' % (sys.argv[1].split('/')[-1], len(data))]
    walk(data, 0, len(data), 0, out)
    print('\n'.join(out))


main()
