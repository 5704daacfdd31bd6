// A tiny builder for atom trees, so that a fixture reads like the file it
// describes:  Atom("moov", {Atom("udta", {Atom("\xA9nam", {TextEntry(0, "Hi")})})})
// A type that begins with the sign (c) and then a hex digit is written with
// the octal escape, "\251ART": a hex escape would run on into the "A".
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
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

}  // namespace movmeta::test
