// A tiny builder for atom trees, so that a fixture reads like the file it
// describes:  Atom("moov", {Atom("udta", {Atom("\xA9nam", {TextEntry(0, "Hi")})})})
// A type that begins with the sign (c) and then a hex digit is written with
// the octal escape, "\251ART": a hex escape would run on into the "A".
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace movmeta::test {

using Bytes = std::vector<uint8_t>;

inline Bytes U8(uint32_t v) { return {static_cast<uint8_t>(v)}; }
inline Bytes U16(uint32_t v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }
inline Bytes U32(uint32_t v) {
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v)};
}
inline Bytes U64(uint64_t v) {
    Bytes b = U32(static_cast<uint32_t>(v >> 32));
    Bytes lo = U32(static_cast<uint32_t>(v));
    b.insert(b.end(), lo.begin(), lo.end());
    return b;
}
// The bytes of a string as they stand (no terminating NUL).
inline Bytes Str(const std::string &s) { return Bytes(s.begin(), s.end()); }

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A four-character type; "\xA9nam" for the text item types.
inline Bytes Type(const std::string &fourcc) { return Str(fourcc.substr(0, 4)); }

// An atom with a 32-bit size covering header and payload.
inline Bytes Atom(const std::string &type, std::initializer_list<Bytes> payload = {}) {
    Bytes body = Cat(payload);
    return Cat({U32(static_cast<uint32_t>(8 + body.size())), Type(type), body});
}
// An atom with the size 1 and a 64-bit large size.
inline Bytes LargeAtom(const std::string &type, std::initializer_list<Bytes> payload = {}) {
    Bytes body = Cat(payload);
    return Cat({U32(1), Type(type), U64(16 + body.size()), body});
}
// A header with a size of one's own choosing, payload appended as given.
inline Bytes AtomWithSize(uint32_t size, const std::string &type, std::initializer_list<Bytes> payload = {}) {
    return Cat({U32(size), Type(type), Cat(payload)});
}
inline Bytes AtomWithLargeSize(uint64_t size, const std::string &type, std::initializer_list<Bytes> payload = {}) {
    return Cat({U32(1), Type(type), U64(size), Cat(payload)});
}

// One entry of a text item's international text list.
inline Bytes TextEntry(uint16_t language, const Bytes &text) {
    return Cat({U16(static_cast<uint32_t>(text.size())), U16(language), text});
}
inline Bytes TextEntry(uint16_t language, const std::string &text) { return TextEntry(language, Str(text)); }

// The 'data' atom of an item-list item.
inline Bytes DataAtom(uint32_t type_indicator, const std::string &text, uint32_t locale = 0) {
    return Atom("data", {U32(type_indicator), U32(locale), Str(text)});
}
// An item-list item holding one text 'data' atom.
inline Bytes Item(const std::string &type, const std::string &text) { return Atom(type, {DataAtom(1, text)}); }

// A 'data' atom of any bytes.
inline Bytes DataBytes(uint32_t type_indicator, const Bytes &value) {
    return Atom("data", {U32(type_indicator), U32(0), value});
}
// An atom whose type is a number (a key index of keyed metadata).
inline Bytes IndexedAtom(uint32_t type, std::initializer_list<Bytes> payload = {}) {
    Bytes body = Cat(payload);
    return Cat({U32(static_cast<uint32_t>(8 + body.size())), U32(type), body});
}
// One entry of a 'keys' table: size, namespace, name.
inline Bytes KeyEntry(const std::string &key_namespace, const std::string &name) {
    return Cat({U32(static_cast<uint32_t>(8 + name.size())), Type(key_namespace), Str(name)});
}
// A 'hdlr' atom with the given handler type, as a 'meta' holds it.
inline Bytes Handler(const std::string &handler) {
    return Atom("hdlr", {U32(0), U32(0), Type(handler), U32(0), U32(0), U32(0), U8(0)});
}

// 'mvhd' version 0 with the given creation time; the rest of the header as
// a player expects it (only the first 12 bytes are read).
inline Bytes MovieHeader(uint32_t creation_time) {
    return Atom("mvhd", {U32(0), U32(creation_time), U32(creation_time), U32(600), U32(0), Bytes(80, 0)});
}
// One 'prfl' entry.
inline Bytes ProfileEntry(uint32_t part, const std::string &code, uint32_t value) {
    return Cat({U32(0), U32(part), Type(code), U32(value)});
}

inline Bytes FileType(const std::string &brand) { return Atom("ftyp", {Type(brand), U32(0), Type(brand)}); }

// ---- Sample descriptions and their configuration boxes -----------------------

// A visual sample entry: 78 bytes of fixed fields (depth 24, no colour
// table), then its boxes ('avcC', 'colr', 'btrt', ...).
inline Bytes VisualSampleEntry(const std::string &format, uint32_t width, uint32_t height,
                               std::initializer_list<Bytes> boxes = {}) {
    return Atom(format, {Bytes(6, 0), U16(1), Bytes(16, 0), U16(width), U16(height), U32(0x480000), U32(0x480000),
                         U32(0), U16(1), Bytes(32, 0), U16(24), U16(0xFFFF), Cat(boxes)});
}
// A sound sample entry of version 0 (28 bytes of fixed fields), or 1 with
// QuickTime's 16 bytes more, then its boxes ('esds', 'dac3', 'wave', ...).
// rate: the 32-bit rate field as it stands (16.16, or an integer for 'mlpa').
inline Bytes SoundSampleEntry(const std::string &format, uint32_t channels, uint32_t sample_size, uint32_t rate,
                              std::initializer_list<Bytes> boxes = {}, uint32_t version = 0) {
    return Atom(format, {Bytes(6, 0), U16(1), U16(version), U16(0), U32(0), U16(channels), U16(sample_size), U16(0),
                         U16(0), U32(rate), Bytes(version == 1 ? 16 : 0, 0), Cat(boxes)});
}
// An MPEG-4 descriptor ('esds'): its tag, its size in four bytes of 7 bits
// as most writers give it (or in one byte), its payload.
inline Bytes Descriptor(uint32_t tag, const Bytes &payload, bool one_size_byte = false) {
    const auto n = static_cast<uint32_t>(payload.size());
    const Bytes size =
        one_size_byte
            ? U8(n)
            : Bytes{static_cast<uint8_t>(0x80 | (n >> 21 & 0x7F)), static_cast<uint8_t>(0x80 | (n >> 14 & 0x7F)),
                    static_cast<uint8_t>(0x80 | (n >> 7 & 0x7F)), static_cast<uint8_t>(n & 0x7F)};
    return Cat({U8(tag), size, payload});
}
// An 'esds' box: ES_Descriptor > DecoderConfigDescriptor (object type,
// stream type, buffer size, maximum and average bit rate) > the decoder
// specific info, when given, and the SL config descriptor.
inline Bytes EsdsBox(uint32_t object_type, uint32_t max_rate, uint32_t avg_rate, const Bytes &specific,
                     uint32_t stream_type = 0x15) {
    Bytes config = Cat({U8(object_type), U8(stream_type), U8(0), U16(0), U32(max_rate), U32(avg_rate)});
    if (!specific.empty()) config = Cat({config, Descriptor(5, specific)});
    return Atom("esds", {U32(0), Descriptor(3, Cat({U16(1), U8(0), Descriptor(4, config), Descriptor(6, U8(2))}))});
}
// The bits of a configuration, most significant first: {count, value} pairs,
// zero-padded to a whole byte.
inline Bytes BitFields(std::initializer_list<std::pair<int, uint64_t>> fields) {
    Bytes out;
    int used = 8;
    for (const auto &f : fields)
        for (int i = f.first - 1; i >= 0; --i) {
            if (used == 8) {
                out.push_back(0);
                used = 0;
            }
            out.back() = static_cast<uint8_t>(out.back() | ((f.second >> i & 1u) << (7 - used)));
            ++used;
        }
    return out;
}

}  // namespace movmeta::test
