#!/usr/bin/env python3
"""Writes the fuzz seed corpus: fuzz/corpus/filter/ and fuzz/corpus/assembly/.
(fuzz/corpus/*_found/ hold minimized inputs of long fuzzing runs; this script
leaves them alone.)

filter/: every movie of tests/corpus with a few host configurations in front
(the 4-byte prefix that fuzz/filter_fuzz.cpp reads; one of them in the
extended mode), and small fixtures made here: each atom kind the filter
reads, malformed sizes, truncations.
assembly/: programs for the TextAssembler (fuzz/assembly_fuzz.cpp).

Run it from anywhere; it rewrites both folders.
"""
import json
import os
import shutil
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MOVIES = os.path.join(ROOT, "tests", "corpus")
OUT = os.path.join(ROOT, "fuzz", "corpus")

FILE_IDS = {1705: 0, 1724: 1, 1725: 2, 1706: 3}


def prefix(file_id=1724, narrow=False, buffer_kb=2, refuse_past_end=False,
           policy=0, every=1, save=False, fault=0, fault_at=1, extended=False):
    b0 = FILE_IDS[file_id] | (4 if narrow else 0) | ({0: 0, 1: 1, 2: 2, 64: 3}[buffer_kb] << 3)
    b0 |= 0x20 if refuse_past_end else 0
    b0 |= 0x40 if extended else 0
    b1 = policy | ((every - 1) << 2) | (0x80 if save else 0)
    k = fault_at - 1
    b2 = fault | ((k >> 8) << 2)
    b3 = k & 0xFF
    return bytes([b0, b1, b2, b3])


def u16(v): return struct.pack(">H", v & 0xFFFF)
def u32(v): return struct.pack(">I", v & 0xFFFFFFFF)
def u64(v): return struct.pack(">Q", v & 0xFFFFFFFFFFFFFFFF)


def t(code):
    return code.encode("latin-1") if isinstance(code, str) else code


def atom(code, *payload):
    body = b"".join(payload)
    return u32(8 + len(body)) + t(code) + body


def large_atom(code, *payload):
    body = b"".join(payload)
    return u32(1) + t(code) + u64(16 + len(body)) + body


def sized(size, code, *payload):
    return u32(size) + t(code) + b"".join(payload)


def large_sized(size, code, *payload):
    return u32(1) + t(code) + u64(size) + b"".join(payload)


def text_entry(lang, text):
    return u16(len(text)) + u16(lang) + text


def data_atom(kind, text, locale=0):
    return atom("data", u32(kind), u32(locale), text)


def item(code, text):
    return atom(code, data_atom(1, text))


def key(name, namespace="mdta"):
    return u32(8 + len(name.encode("latin-1"))) + t(namespace) + name.encode("latin-1")


def atom_n(index, *payload):
    body = b"".join(payload)
    return u32(8 + len(body)) + u32(index) + body


def hdlr(handler):
    return atom("hdlr", u32(0), u32(0), t(handler), bytes(13))


def mvhd(seconds, version=0):
    if version == 1:
        return atom("mvhd", u32(1 << 24), u64(seconds), u64(seconds), u32(600), u64(0), bytes(80))
    return atom("mvhd", u32(0), u32(seconds), u32(seconds), u32(600), u32(0), bytes(80))


def prfl(*entries, count=None):
    body = b"".join(entries)
    return atom("prfl", u32(0), u32(len(entries) if count is None else count), body)


def prfl_entry(part, code, value):
    return u32(0) + u32(part) + t(code) + u32(value)


def ftyp(brand):
    return atom("ftyp", t(brand), u32(0), t(brand))


SPACES = 0x20202020
C = "\xa9"


def fixtures():
    """(name, file id, bytes): small files, each aimed at one rule."""
    utf16 = b"\xfe\xff" + "Tëst ☃".encode("utf-16-be")
    udta_all = atom("udta",
                    atom(C + "nam", text_entry(0, b"Mac \x8e\xdb\xf0"), text_entry(0x55C4, "Unicode ü".encode()),
                         text_entry(0x15C7, utf16)),
                    atom(C + "ART", text_entry(0x7FFF, b"Macintosh")),
                    atom(C + "ed1", text_entry(0x0400, "edit \xf0\x9f\x8e\xac".encode("latin-1"))),
                    atom("cprt", u32(0), u16(0x15C7), b"\xfe\xff" + "(c) ©".encode("utf-16-be") + b"\0\0"),
                    atom("cprt", u32(0), u16(0x15C7), "© 2024".encode() + b"\0"),
                    atom("meta", u32(0), atom("hdlr", bytes(25)),
                         atom("ilst", item(C + "nam", "Titel ñ".encode()), item("desc", b"d"),
                              atom("tvsh", data_atom(1, b"show"), data_atom(1, b"second")),
                              atom("cprt", data_atom(2, b"not text")), item("keyw", b""))),
                    u32(0))
    moov = atom("moov", mvhd(86400 * 365), prfl(prfl_entry(SPACES, "achc", 2), prfl_entry(SPACES, "mabr", 128000),
                                              prfl_entry(SPACES, "mvsz", 0x02800168), prfl_entry(1, "achc", 6),
                                              prfl_entry(SPACES, "what", 1)),
                atom("trak", atom("tkhd", bytes(84)), atom("mdia", atom("mdhd", bytes(24)), udta_all), udta_all),
                udta_all)
    yield "all_kinds", 1724, ftyp("isom") + moov + atom("mdat", bytes(32))
    yield "mvhd_v1", 1705, atom("moov", mvhd((1 << 32), version=1), mvhd(0), atom("mvhd", u32(2 << 24)))
    yield "prfl_huge_count", 1724, atom("moov", prfl(prfl_entry(SPACES, "mvsz", 0x02800168), count=0xFFFFFFFF))
    yield "prfl_cut", 1724, atom("moov", prfl(prfl_entry(SPACES, "achc", 2), count=3))[:-6]
    yield "text_len_huge", 1705, atom("moov", atom("udta", atom(C + "nam", u16(0xFFFF), u16(0), b"abc")))
    yield "text_item_overrun", 1705, atom("moov", atom("udta", sized(0x7FFFFFFF, C + "nam", text_entry(0, b"abc"))))
    yield "cprt_overrun", 1724, atom("moov", atom("udta", sized(0x10000, "cprt", u32(0), u16(0x15C7), b"no end")))
    yield "cprt_empty", 1724, atom("moov", atom("udta", atom("cprt"), atom("cprt", u32(0))))
    yield "data_huge", 1724, atom("moov", atom("udta", atom("meta", u32(0), atom("ilst", atom(C + "nam", large_sized(
        0x7FFFFFFFFFFFFFFF, "data", u32(1), u32(0), b"abc"))))))
    yield "wrapped_top", 1724, ftyp("isom") + large_sized(0x8000000000000000, "free") + atom("free")
    yield "wrapped_children", 1724, atom("moov", large_sized(0xFFFFFFFFFFFFFFF0, "trak"), atom("udta", large_sized(
        0xFFFFFFFFFFFFFFF8, C + "nam"), atom("meta", u32(0), atom("ilst", large_sized(0x8000000000000000, C + "nam"))),
        large_sized(0xC000000000000000, "meta")))
    yield "small_sizes", 1724, sized(2, "moov") + sized(7, "moov") + large_sized(9, "free") + atom("moov", sized(3, "trak"))
    yield "zero_sizes", 1724, atom("moov", atom("udta", sized(0, C + "nam")), sized(0, "trak")) + sized(0, "moov")
    yield "large_zero", 1724, ftyp("mp42") + large_sized(0, "mdat")
    yield "past_end", 1724, ftyp("isom") + sized(0x40000000, "mdat")
    yield "moov_past_end", 1705, sized(0x1000, "moov", mvhd(1000), atom("udta", atom(C + "nam", text_entry(0, b"x"))))
    yield "positions_2g", 1705, sized(0x80000010, "free") + atom("moov")
    yield "overrun_chain", 1724, b"".join(sized(16, "moov", sized(0x7FFF, "trak")) for _ in range(8))
    # Keyed metadata: a plain 'meta' in 'moov' with its key table, values of
    # several types, many keys past the stored ones, broken key tables.
    keys = atom("keys", u32(0), u32(5), key("com.apple.quicktime.make"), key("org.example.k"),
                key(C + "nam", "udta"), key("com.android.capture.fps"), key("com.apple.quicktime.artwork"))
    keyed = atom("ilst", atom_n(1, data_atom(1, b"Acme")), atom_n(2, data_atom(21, b"\xff\x85")),
                 atom_n(3, data_atom(2, "T\u00e9".encode("utf-16-be"))), atom_n(4, data_atom(23, b"\x41\xef\xc2\x8f")),
                 atom_n(5, data_atom(13, b"\xff\xd8\xff")), atom_n(9, data_atom(1, b"no key")))
    yield "keyed_plain_meta", 1705, ftyp("qt  ") + atom("moov", mvhd(1000), atom("meta", hdlr("mdta"), keys, keyed))
    yield "keyed_udta_meta", 1724, atom("moov", atom("udta", atom("meta", u32(0), hdlr("mdta"), keys, keyed)))
    many = atom("keys", u32(0), u32(40), *[key("org.k%d" % i) for i in range(1, 41)])
    yield "keyed_many_keys", 1705, atom("moov", atom("meta", hdlr("mdta"), many, atom(
        "ilst", *[atom_n(i, data_atom(1, b"v")) for i in (1, 33, 35, 34, 40, 2)])))
    yield "keyed_broken_keys", 1705, atom("moov", atom("meta", hdlr("mdta"), atom(
        "keys", u32(0), u32(0xFFFFFFFF), key("title"), u32(4) + t("mdta"), key("artist")), atom(
        "ilst", atom_n(1, data_atom(1, b"t")), atom_n(3, data_atom(1, b"a")), atom_n(0xFFFFFFFF, data_atom(1, b"x")))))
    # Item-list items of the extended mode, whole and cut inside a value.
    items = atom("ilst", atom("trkn", data_atom(0, u16(0) + u16(3) + u16(12) + u16(0))),
                 atom("disk", data_atom(0, u16(0) + u16(1) + u16(2))), atom("gnre", data_atom(0, u16(18))),
                 atom("tmpo", data_atom(21, u16(120))), atom("cnID", data_atom(22, u64(0xFFFFFFFFFF))),
                 atom("covr", data_atom(13, b"\xff" * 12), data_atom(14, b"\x89PNG")),
                 atom("----", atom("mean", u32(0), b"com.apple.iTunes"), atom("name", u32(0), b"iTunSMPB"),
                      data_atom(1, b" 00000000")),
                 atom(C + "gen", data_atom(18, b"Rock")), atom("aART", data_atom(1, b"Album artist")),
                 atom(C + "nam", data_atom(2, "Tëst".encode("utf-16-be"))), atom("stik", data_atom(75, b"\x0a")))
    items_movie = atom("moov", atom("udta", atom("meta", u32(0), hdlr("mdir"), items)))
    yield "items_extended", 1724, items_movie
    yield "items_extended_cut", 1724, items_movie[:len(items_movie) - 30]
    yield "empty", 1724, b""
    yield "mpeg7", 1725, ftyp("mp71") + atom("moov", atom("udta", atom(C + "nam", text_entry(0x55C4, b"seven"))))
    yield "unsupported", 1706, ftyp("isom") + atom("moov")
    # User data read in the extended mode: every 3GPP asset box, '\xa9xyz',
    # a chapter list, XMP in 'XMP_' and in 'uuid' boxes (also at the top level).
    xmp_uuid = bytes.fromhex("BE7ACFCB97A942E89C71999491E3AFAC")
    assets = atom("udta",
                  atom("titl", u32(0), u16(0x1A41), "Titre é".encode() + b"\0"),
                  atom("auth", u32(0), u16(0x15C7), b"\xfe\xff" + "Au ☃".encode("utf-16-be") + b"\0\0"),
                  atom("perf", u32(0), u16(0x10B5), b"P\xf0\x9f\x8e\xac\0"),
                  atom("dscp", u32(0), u16(0), b"D"),
                  atom("gnre", u32(0), u16(0x15C7), b"Jazz\0"),
                  atom("albm", u32(0), u16(0x15C7), b"Album\0\x07"),
                  atom("yrrc", u32(0), u16(2021)),
                  atom("kywd", u32(0), u16(0x1A41), b"\x03\x06alpha\x00\x05beta\x00\x40gamma"),
                  atom("loci", u32(0), u16(0x15C7), b"Place\0\x01", u32(0xFFB7051F), u32(0x0028C51E), u32(0x10000),
                       b"Earth\0Note\0"),
                  atom("rtng", u32(0), b"MPAAPG13", u16(0x15C7), b"General\0"),
                  atom("clsf", u32(0), b"PTA ", u16(12), u16(0x15C7), b"Sport\0"),
                  atom(C + "xyz", text_entry(0x15C7, b"+48.8577+002.2950/")),
                  atom("chpl", b"\x01\0\0\0", u32(0), b"\x03", u64(0), b"\x07Opening", u64(2500000), b"\x03Mid",
                       u64(6000000), b"\xf0end"),
                  atom("XMP_", b"<x:xmpmeta>\xe2\x9c\x93</x:xmpmeta>"),
                  atom("uuid", xmp_uuid, b"<x/>"),
                  atom("uuid", bytes(16), b"not xmp"))
    yield "user_data_boxes", 1724, ftyp("3gp4") + atom("uuid", xmp_uuid, b"<top/>") + atom("moov", assets)
    yield "user_data_counts_past_end", 1724, atom("moov", atom("udta", atom("kywd", u32(0), u16(0), b"\xff\x02a\0"),
                                                                atom("chpl", u32(0), b"\xff", u64(1), b"\x20ab")))
    yield "user_data_cut", 1705, atom("moov", assets)[:-40]
    # Layouts of real writers: a 'meta' without version and flags, stray
    # bytes after the last atom, characters above U+FFFF in every text form.
    hdlr_mdir = atom("hdlr", u32(0), u32(0), t("mdir"), t("appl"), bytes(9))
    yield "plain_meta", 1724, ftyp("M4A ") + atom("moov", atom("udta", atom(
        "meta", hdlr_mdir, atom("ilst", item(C + "nam", b"plain"))), atom("meta", sized(8, "hdlr"))))
    yield "trailing_crlf", 1705, ftyp("qt  ") + atom("moov", mvhd(86400)) + b"\r\n"
    yield "trailing_large_cut", 1724, ftyp("isom") + atom("free") + u32(1) + t("mdat") + u32(0)
    emoji = "Clap \U0001F3AC".encode()
    yield "supplementary", 1705, atom("moov", atom("udta", atom(C + "nam", text_entry(0x55C4, emoji), text_entry(
        0x15C7, b"\xfe\xff" + "\U0001F3AC\ud83d".encode("utf-16-be", "surrogatepass"))),
        atom("cprt", u32(0), u16(0x15C7), b"\xfe\xff" + "a\U0001F3AC".encode("utf-16-be") + b"\xd8\x3d\x00\x41"),
        atom("cprt", u32(0), u16(0x15C7), emoji + b"\xf4\x90\x80\x80"),
        atom("meta", u32(0), atom("ilst", item(C + "alb", emoji + b"\xf0\x9f\x41\x80")))))
    # The containers of the extended mode: sample tables skipped, keyed
    # metadata beside the tracks, a fragmented movie's 'mvex'.
    stbl = atom("stbl", atom("stsd", u32(0), u32(1), atom("avc1", bytes(78))), atom("stts", u32(0), u32(1), u32(5),
                u32(512)), atom("stsz", u32(0), u32(0), u32(5), bytes(20)), atom("stco", u32(0), u32(1), u32(48)))
    trak = atom("trak", atom("tkhd", bytes(84)), atom("mdia", atom("mdhd", bytes(24)), atom(
        "hdlr", u32(0), u32(0), t("vide"), bytes(13)), atom("minf", atom("vmhd", bytes(12)), stbl)))
    keyed = atom("meta", atom("hdlr", u32(0), u32(0), t("mdta"), bytes(13)), atom(
        "keys", u32(0), u32(2), u32(8 + 22) + t("mdta") + b"com.apple.quicktime.make",
        u32(8 + 23) + t("mdta") + b"com.apple.quicktime.model"), atom(
        "ilst", atom(u32(1), data_atom(1, b"Acme")), atom(u32(2), data_atom(1, b"X-1"))))
    yield "extended_containers", 1705, ftyp("qt  ") + atom("moov", mvhd(86400), trak, keyed, atom(
        "mvex", atom("mehd", u32(0), u32(600)), atom("trex", bytes(24)))) + atom("mdat", bytes(16))
    yield "extended_malformed", 1724, atom("moov", atom("trak", atom("mdia", atom("minf", atom(
        "stbl", sized(0, "stsz")), large_sized(0, "dinf")), atom("udta", atom(C + "nam", text_entry(0, b"x"))))),
        atom("mvex", large_sized(0xFFFFFFFFFFFFFFFF, "mehd")), sized(0x7FFF, "meta", atom("hdlr")))


def assembly_programs():
    def prog(*steps):
        return b"".join(bytes([op]) + u16(v) for op, v in steps)
    mac = [(1, 0)] + [(5, b) for b in b"Caf\x8e \xdb\xf0\xde"] + [(4, 0)]
    uni = [(2, 0)] + [(5, u) for u in "Grüße ☃".encode("utf-16-be")[1::2]]
    pairs = [(2, 0), (5, 0xD83C), (5, 0xDFAC), (5, 0xD800), (5, 0x41), (5, 0xDC00), (4, 0)]
    mixed = [(1, 0), (5, 0x8E), (2, 0), (5, 0x263A), (0, 0), (5, 0xE9), (5, 0xD800), (3, 0x1234), (5, 0x100)]
    yield "mac", prog(*mac)
    yield "unicode", prog(*[(2, 0)] + [(5, ord(c)) for c in "Grüße ☃"] + [(4, 0)])
    yield "pairs", prog(*pairs)
    yield "mixed", prog(*mixed)
    yield "raw_utf16", prog(*uni)
    yield "macroman_all", bytes(range(256))
    yield "dates", struct.pack("<dddd", 0.0, 1.0, 44000.5, 49710.26962962963) + struct.pack("<dd", -1.0, 1e300)


def main():
    # Only the two seed folders: the *_found folders beside them stay.
    for folder in ("filter", "assembly"):
        shutil.rmtree(os.path.join(OUT, folder), ignore_errors=True)
        os.makedirs(os.path.join(OUT, folder))

    configs = [
        ("plain", {}),
        ("narrow_1b_always_save", {"narrow": True, "buffer_kb": 1, "policy": 1, "save": True}),
        ("every3_64k_seekfault", {"buffer_kb": 64, "policy": 2, "every": 3, "fault": 1, "fault_at": 4}),
        ("0kb_readfault", {"buffer_kb": 0, "fault": 2, "fault_at": 2}),
        ("extended", {"extended": True}),
        ("extended_narrow_1b_always_save",
         {"extended": True, "narrow": True, "buffer_kb": 1, "policy": 1, "save": True}),
    ]
    for name in sorted(os.listdir(MOVIES)):
        if "." not in name or name.endswith((".json", ".txt", ".md", ".trace")) or os.path.isdir(os.path.join(MOVIES, name)):
            continue
        with open(os.path.join(MOVIES, name), "rb") as f:
            movie = f.read()
        with open(os.path.join(MOVIES, name + ".expected.json")) as f:
            file_id = json.load(f)["file_id"]
        for cname, cfg in configs:
            with open(os.path.join(OUT, "filter", f"{name}.{cname}"), "wb") as f:
                f.write(prefix(file_id=file_id, **cfg) + movie)
    for name, file_id, body in fixtures():
        for cname, cfg in configs[:2] + configs[4:]:
            with open(os.path.join(OUT, "filter", f"fixture_{name}.{cname}"), "wb") as f:
                f.write(prefix(file_id=file_id, **cfg) + body)
    for name, body in assembly_programs():
        with open(os.path.join(OUT, "assembly", name), "wb") as f:
            f.write(body)
    # Plain UTF-8 texts of the corpus's expected properties as assembler input.
    for name in sorted(os.listdir(MOVIES)):
        if name.endswith(".expected.json"):
            with open(os.path.join(MOVIES, name)) as f:
                props = json.load(f)["properties"]
            text = "".join(p.get("text", "") for p in props).encode("utf-8")[:2048]
            with open(os.path.join(OUT, "assembly", "text_" + name.split(".")[0]), "wb") as f:
                f.write(text)


if __name__ == "__main__":
    main()
