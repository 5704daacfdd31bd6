// Writes the fuzz seeds, built with the tests' atom builder:
//   OUT/filter/    every movie of the test corpus under six host
//                  configurations (the 4-byte prefix filter_fuzz.cpp reads;
//                  two of them in the extended mode), and small files made
//                  here under four: each atom kind the filter reads,
//                  malformed sizes, truncations, the layouts of real writers
//                  and the containers and technical atoms of the extended mode,
//                  with the decoder configuration of sample descriptions
//   OUT/assembly/  programs for the TextAssembler (assembly_fuzz.cpp), and
//                  the text of each corpus movie's expected properties
//   OUT/read_api/  every movie of the test corpus behind the callers of
//                  read_api_fuzz.cpp (its 12-byte prefix): options at their
//                  limits, lying sizes and read_at functions, re-entry
// Usage: movmeta_fuzz_seeds CORPUS_DIR OUT_DIR (both folders are rewritten).
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/atom_builder.h"

namespace fs = std::filesystem;
using namespace movmeta::test;

namespace {

// The bytes of a literal, NULs included.
template <size_t N>
Bytes B(const char (&s)[N]) {
    // N counts the literal's closing NUL, so one byte is dropped. Going by the array length rather
    // than by strlen keeps the NULs inside a literal such as "\x00T".
    return Bytes(s, s + N - 1);
}
// A text item type: the copyright sign, then three letters.
std::string C(const char *rest) { return std::string("\xA9") + rest; }
Bytes Zeros(size_t n) { return Bytes(n, 0); }
Bytes Join(const std::vector<Bytes> &parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// Requires n <= b.size(), as the iterator range is not checked. Sizes already written into the
// bytes stay as they were, so a cut movie still declares its full length.
Bytes Head(const Bytes &b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); }
// Requires n <= b.size(), or the unsigned difference wraps round.
Bytes DropTail(const Bytes &b, size_t n) { return Head(b, b.size() - n); }
Bytes BigEndianDouble(double d) {
    uint64_t v;
    // memcpy takes the bit pattern without breaking the aliasing rules, and U64 then lays it out
    // as a number. 96000.0 becomes 0x40F7700000000000.
    std::memcpy(&v, &d, sizeof v);
    return U64(v);
}

// The host configuration filter_fuzz.cpp reads from the first four bytes.
struct Config {
    // Ends the seed's file name, so it must differ between configurations, or one seed overwrites
    // another.
    const char *name;
    bool narrow = false;
    // Kilobytes, but only 0, 1 and 2 have codes of their own; BufferCode writes any other value as
    // code 3.
    uint32_t buffer_kb = 2;
    uint8_t policy = 0;  // 0 never, 1 always, 2 every k-th
    // At least 1, since Prefix stores it less one. It has five bits below the save flag, so 32 is
    // the largest value that leaves that flag alone.
    uint32_t every = 1;
    bool save = false;
    uint8_t fault = 0;  // 1 the n-th seek refused, 2 the n-th read failing
    // Counted from 1 and stored less one in 14 bits, so 1 to 16384 can be expressed.
    uint32_t fault_at = 1;
    bool extended = false;
};

// The two lowest bits of the prefix. Any number that is not listed shares code 3, also one read
// from a corpus movie's expected properties.
uint8_t FileIdCode(uint16_t file_id) {
    switch (file_id) {
    case 1705: return 0;
    case 1724: return 1;
    case 1725: return 2;
    default: return 3;  // the unsupported 1706
    }
}
uint8_t BufferCode(uint32_t kb) { return kb == 0 ? 0 : kb == 1 ? 1 : kb == 2 ? 2 : 3; }

// Packs a configuration into four bytes. Byte 0 has the file id in bits 0-1, narrow in bit 2, the
// buffer in bits 3-4 and extended in bit 6; bit 5 stays zero. For "every3_64k_seekfault" and file
// id 1724: byte 0 is 1 | 3 << 3 = 0x19, byte 1 is 2 | 2 << 2 = 0x0A, byte 2 is 1 and byte 3 is 3.
Bytes Prefix(uint16_t file_id, const Config &c) {
    // The fault position counted from 0; its low eight bits fill byte 3 and the rest go above the
    // two fault bits of byte 2. A fault_at of 0 would wrap.
    const uint32_t k = c.fault_at - 1;
    return {static_cast<uint8_t>(FileIdCode(file_id) | (c.narrow ? 4 : 0) | BufferCode(c.buffer_kb) << 3 |
                                 (c.extended ? 0x40 : 0)),
            static_cast<uint8_t>(c.policy | (c.every - 1) << 2 | (c.save ? 0x80 : 0)),
            static_cast<uint8_t>(c.fault | (k >> 8) << 2), static_cast<uint8_t>(k & 0xFF)};
}

// Movies get all six; the small files the first two and the last two.
const std::array<Config, 6> kConfigs = {{
    {"plain"},
    {"narrow_1b_always_save", true, 1, 1, 1, true},
    {"every3_64k_seekfault", false, 64, 2, 3, false, 1, 4},
    {"0kb_readfault", false, 0, 0, 1, false, 2, 2},
    {"extended", false, 2, 0, 1, false, 0, 1, true},
    {"extended_narrow_1b_always_save", true, 1, 1, 1, true, 0, 1, true},
}};

// Four ASCII spaces as one 32-bit number, the first argument of most profile entries below.
constexpr uint32_t kSpaces = 0x20202020;

// A version 1 'mvhd': the top byte of the first word is the version, and both dates and the
// duration take 64 bits. The 80 zero bytes stand for everything after the duration, which makes a
// payload of 112 bytes.
Bytes MovieHeader64(uint64_t seconds) {
    return Atom("mvhd", {U32(1u << 24), U64(seconds), U64(seconds), U32(600), U64(0), Zeros(80)});
}
// The count is passed apart from the entries so that a fixture can declare more entries than it
// holds.
Bytes Profile(const std::vector<Bytes> &entries, uint32_t count) {
    return Atom("prfl", {U32(0), U32(count), Join(entries)});
}

// A movie without its prefix. main writes it as "fixture_" + name + "." + the configuration's
// name, so names must be unique across all the functions that add fixtures, and file_id goes
// through Prefix.
struct Fixture {
    std::string name;
    uint16_t file_id;
    Bytes bytes;
};

// Small files, each aimed at one rule.
void BaseFixtures(std::vector<Fixture> *out) {
    const Bytes utf16 =
        B("\xFE\xFF"
          "\x00T\x00\xEB\x00s\x00t\x00 \x26\x03");  // "Tëst ☃"
    // User data with each text form in turn. The 16-bit number in front of a text is a language:
    // three letters of five bits, each less 0x60, so 0x15C7 is 5, 14, 7, or "eng". Literals are
    // split where the next character is a hex digit: "\x00c" in one piece would be the single byte
    // 0x0C. The closing zero word is QuickTime's optional end mark for user data.
    const Bytes udta_all =
        Atom("udta", {Atom(C("nam"), {TextEntry(0, B("Mac \x8E\xDB\xF0")), TextEntry(0x55C4, B("Unicode \xC3\xBC")),
                                      TextEntry(0x15C7, utf16)}),
                      Atom(C("ART"), {TextEntry(0x7FFF, B("Macintosh"))}),
                      Atom(C("ed1"), {TextEntry(0x0400, B("edit \xF0\x9F\x8E\xAC"))}),
                      Atom("cprt", {U32(0), U16(0x15C7),
                                    B("\xFE\xFF"
                                      "\x00(\x00"
                                      "c\x00)\x00 \x00\xA9\0\0")}),
                      Atom("cprt", {U32(0), U16(0x15C7), B("\xC2\xA9 2024\0")}),
                      Atom("meta", {U32(0), Atom("hdlr", {Zeros(25)}),
                                    Atom("ilst", {Item(C("nam"), "Titel \xC3\xB1"), Item("desc", "d"),
                                                  Atom("tvsh", {DataAtom(1, "show"), DataAtom(1, "second")}),
                                                  Atom("cprt", {DataAtom(2, "not text")}), Item("keyw", "")})}),
                      U32(0)});
    // The count matches the five entries here, unlike in the two 'prfl' fixtures further down.
    const Bytes profile = Profile(
        {ProfileEntry(kSpaces, "achc", 2), ProfileEntry(kSpaces, "mabr", 128000),
         ProfileEntry(kSpaces, "mvsz", 0x02800168), ProfileEntry(1, "achc", 6), ProfileEntry(kSpaces, "what", 1)},
        5);
    // The same user data sits in the 'mdia', in the 'trak' and directly in the 'moov', so the
    // three copies differ only in their place.
    const Bytes moov =
        Atom("moov",
             {MovieHeader(86400 * 365), profile,
              Atom("trak", {Atom("tkhd", {Zeros(84)}), Atom("mdia", {Atom("mdhd", {Zeros(24)}), udta_all}), udta_all}),
              udta_all});
    out->push_back({"all_kinds", 1724, Cat({FileType("isom"), moov, Atom("mdat", {Zeros(32)})})});
    // Three headers in one 'moov': a version 1 header whose dates are 2^32, the first value that
    // does not fit 32 bits; a header with date 0; and one of version 2 that ends right after its
    // version and flags.
    out->push_back({"mvhd_v1", 1705,
                    Atom("moov", {MovieHeader64(uint64_t{1} << 32), MovieHeader(0), Atom("mvhd", {U32(2u << 24)})})});
    // One entry under a count of 2^32 - 1, so the count times the size of an entry does not fit 32
    // bits.
    out->push_back(
        {"prfl_huge_count", 1724, Atom("moov", {Profile({ProfileEntry(kSpaces, "mvsz", 0x02800168)}, 0xFFFFFFFF)})});
    // The count says three where one entry is given, and the last six bytes are gone as well. The
    // sizes were written before the cut, so both the 'prfl' and the 'moov' reach past the end of
    // the file.
    out->push_back({"prfl_cut", 1724, DropTail(Atom("moov", {Profile({ProfileEntry(kSpaces, "achc", 2)}, 3)}), 6)});
    // The text length 0xFFFF promises 65535 bytes where three follow; the atoms around it have
    // true sizes.
    out->push_back(
        {"text_len_huge", 1705, Atom("moov", {Atom("udta", {Atom(C("nam"), {U16(0xFFFF), U16(0), B("abc")})})})});
    out->push_back({"text_item_overrun", 1705,
                    Atom("moov", {Atom("udta", {AtomWithSize(0x7FFFFFFF, C("nam"), {TextEntry(0, "abc")})})})});
    // The size runs past both parents, and the text has no closing NUL, so neither of them marks
    // where the text ends.
    out->push_back({"cprt_overrun", 1724,
                    Atom("moov", {Atom("udta", {AtomWithSize(0x10000, "cprt", {U32(0), U16(0x15C7), B("no end")})})})});
    // One 'cprt' without any payload, and one that stops after version and flags, before its
    // language.
    out->push_back({"cprt_empty", 1724, Atom("moov", {Atom("udta", {Atom("cprt"), Atom("cprt", {U32(0)})})})});
    // The size is the largest signed 64-bit number, so adding the atom's position to it overflows
    // signed arithmetic.
    out->push_back(
        {"data_huge", 1724,
         Atom("moov",
              {Atom("udta",
                    {Atom("meta", {U32(0), Atom("ilst", {Atom(C("nam"), {AtomWithLargeSize(
                                                                            0x7FFFFFFFFFFFFFFF, "data",
                                                                            {U32(1), U32(0), B("abc")})})})})})})});
    out->push_back(
        {"wrapped_top", 1724, Cat({FileType("isom"), AtomWithLargeSize(0x8000000000000000, "free"), Atom("free")})});
    // Sizes this large act as steps backwards when added to a position: p + 0xFFFFFFFFFFFFFFF0 is
    // p - 16 modulo 2^64. A walk over the children that adds without checking would return to
    // bytes it has already passed.
    out->push_back(
        {"wrapped_children", 1724,
         Atom("moov",
              {AtomWithLargeSize(0xFFFFFFFFFFFFFFF0, "trak"),
               Atom("udta", {AtomWithLargeSize(0xFFFFFFFFFFFFFFF8, C("nam")),
                             Atom("meta", {U32(0), Atom("ilst", {AtomWithLargeSize(0x8000000000000000, C("nam"))})}),
                             AtomWithLargeSize(0xC000000000000000, "meta")})})});
    // A 32-bit size of 2 to 7 is less than the 8-byte header, while 0 and 1 have meanings of their
    // own; 2 and 7 are the ends of that range. The 64-bit size 9 is likewise less than its 16-byte
    // header.
    out->push_back({"small_sizes", 1724,
                    Cat({AtomWithSize(2, "moov"), AtomWithSize(7, "moov"), AtomWithLargeSize(9, "free"),
                         Atom("moov", {AtomWithSize(3, "trak")})})});
    // Size 0 means that an atom runs to the end of the file. Here it stands inside containers,
    // which end earlier by their own sizes, and then at the top level.
    out->push_back({"zero_sizes", 1724,
                    Cat({Atom("moov", {Atom("udta", {AtomWithSize(0, C("nam"))}), AtomWithSize(0, "trak")}),
                         AtomWithSize(0, "moov")})});
    // Zero in the 64-bit size field, a different case from the 32-bit zero above: the 32-bit field
    // holds 1 here.
    out->push_back({"large_zero", 1724, Cat({FileType("mp42"), AtomWithLargeSize(0, "mdat")})});
    out->push_back({"past_end", 1724, Cat({FileType("isom"), AtomWithSize(0x40000000, "mdat")})});
    // The 'moov' declares 4096 bytes, more than the file holds, yet its children are complete and
    // have true sizes.
    out->push_back(
        {"moov_past_end", 1705,
         AtomWithSize(0x1000, "moov", {MovieHeader(1000), Atom("udta", {Atom(C("nam"), {TextEntry(0, "x")})})})});
    // The 'free' atom claims 16 bytes more than 2 GiB, so the position after it does not fit a
    // signed 32-bit number. The 'moov' follows its header at once and so lies within the claimed
    // range.
    out->push_back({"positions_2g", 1705, Cat({AtomWithSize(0x80000010, "free"), Atom("moov")})});
    // Eight 'moov' atoms of 16 bytes, each just a header and the header of a 'trak' that claims
    // 32767 bytes. Every 'trak' thus overruns its parent and the whole chain of 128 bytes.
    std::vector<Bytes> chain;
    for (int i = 0; i < 8; ++i) chain.push_back(AtomWithSize(16, "moov", {AtomWithSize(0x7FFF, "trak")}));
    out->push_back({"overrun_chain", 1724, Join(chain)});
}

// Keyed metadata: a plain 'meta' in 'moov' with its key table, values of
// several types, many keys past the stored ones, broken key tables; and the
// item-list items of the extended mode, whole and cut inside a value.
void KeyedAndItemFixtures(std::vector<Fixture> *out) {
    // Values refer to these keys by their place, counted from 1, so the order matters to the list
    // below.
    const Bytes keys =
        Atom("keys", {U32(0), U32(5), KeyEntry("mdta", "com.apple.quicktime.make"), KeyEntry("mdta", "org.example.k"),
                      KeyEntry("udta", C("nam")), KeyEntry("mdta", "com.android.capture.fps"),
                      KeyEntry("mdta", "com.apple.quicktime.artwork")});
    // The atom type of each value is the key's index; 9 has no key. The first argument of
    // DataBytes is the data type: 21 is a signed integer (0xFF85 is -123), 2 is UTF-16, 23 is a
    // 32-bit float (0x41EFC28F is 29.97) and 13 is a JPEG image.
    const Bytes keyed =
        Atom("ilst", {IndexedAtom(1, {DataAtom(1, "Acme")}), IndexedAtom(2, {DataBytes(21, B("\xFF\x85"))}),
                      IndexedAtom(3, {DataBytes(2, B("\x00T\x00\xE9"))}),
                      IndexedAtom(4, {DataBytes(23, B("\x41\xEF\xC2\x8F"))}),
                      IndexedAtom(5, {DataBytes(13, B("\xFF\xD8\xFF"))}), IndexedAtom(9, {DataAtom(1, "no key")})});
    // This 'meta' begins directly with its handler, as QuickTime writes it. The next fixture puts
    // the same children behind version and flags, inside 'udta'.
    out->push_back(
        {"keyed_plain_meta", 1705,
         Cat({FileType("qt  "), Atom("moov", {MovieHeader(1000), Atom("meta", {Handler("mdta"), keys, keyed})})})});
    out->push_back({"keyed_udta_meta", 1724,
                    Atom("moov", {Atom("udta", {Atom("meta", {U32(0), Handler("mdta"), keys, keyed})})})});
    // Version and flags, then the count, which has to match the 40 entries the loop adds.
    std::vector<Bytes> many_keys = {U32(0), U32(40)};
    for (int i = 1; i <= 40; ++i) many_keys.push_back(KeyEntry("mdta", "org.k" + std::to_string(i)));
    std::vector<Bytes> many_values;
    // The indices are out of order and include the first and the last key. 35 comes before 34, and
    // 2 after 40, so a lookup cannot rely on rising indices.
    for (uint32_t i : {1u, 33u, 35u, 34u, 40u, 2u}) many_values.push_back(IndexedAtom(i, {DataAtom(1, "v")}));
    out->push_back({"keyed_many_keys", 1705,
                    Atom("moov", {Atom("meta", {Handler("mdta"), Atom("keys", {Join(many_keys)}),
                                                Atom("ilst", {Join(many_values)})})})});
    // The second key entry declares 4 bytes, less than its own size and namespace take, and a
    // well-formed entry comes after it. The count, 2^32 - 1, is also used as the index of a value.
    out->push_back(
        {"keyed_broken_keys", 1705,
         Atom("moov",
              {Atom("meta", {Handler("mdta"),
                             Atom("keys", {U32(0), U32(0xFFFFFFFF), KeyEntry("mdta", "title"), U32(4), Type("mdta"),
                                           KeyEntry("mdta", "artist")}),
                             Atom("ilst", {IndexedAtom(1, {DataAtom(1, "t")}), IndexedAtom(3, {DataAtom(1, "a")}),
                                           IndexedAtom(0xFFFFFFFF, {DataAtom(1, "x")})})})})});
    // Numbers are big-endian: 'trkn' holds track 3 of 12 and 'disk' holds 1 of 2. 'gnre' is the
    // ID3v1 genre plus one, so 18 is genre 17, Rock, the same as the text item below. 'cnID' needs
    // more than 32 bits, and 'covr' holds two images in one item. The '----' item carries its name
    // in 'mean' and 'name', ahead of the value.
    const Bytes items =
        Atom("ilst",
             {Atom("trkn", {DataBytes(0, Cat({U16(0), U16(3), U16(12), U16(0)}))}),
              Atom("disk", {DataBytes(0, Cat({U16(0), U16(1), U16(2)}))}), Atom("gnre", {DataBytes(0, U16(18))}),
              Atom("tmpo", {DataBytes(21, U16(120))}), Atom("cnID", {DataBytes(22, U64(0xFFFFFFFFFF))}),
              Atom("covr", {DataBytes(13, Bytes(12, 0xFF)), DataBytes(14, B("\x89PNG"))}),
              Atom("----", {Atom("mean", {U32(0), B("com.apple.iTunes")}), Atom("name", {U32(0), B("iTunSMPB")}),
                            DataAtom(1, " 00000000")}),
              Atom(C("gen"), {DataAtom(18, "Rock")}), Atom("aART", {DataAtom(1, "Album artist")}),
              Atom(C("nam"), {DataBytes(2, B("\x00T\x00\xEB\x00s\x00t"))}), Atom("stik", {DataBytes(75, B("\x0A"))})});
    const Bytes items_movie = Atom("moov", {Atom("udta", {Atom("meta", {U32(0), Handler("mdir"), items})})});
    out->push_back({"items_extended", 1724, items_movie});
    // The last item, 'stik', takes 25 of the 30 bytes. The other five come off the UTF-16 title
    // before it, of which three bytes remain: one whole unit and half of the next.
    out->push_back({"items_extended_cut", 1724, DropTail(items_movie, 30)});
    // The seed of this one is the four prefix bytes alone.
    out->push_back({"empty", 1724, {}});
    out->push_back(
        {"mpeg7", 1725,
         Cat({FileType("mp71"), Atom("moov", {Atom("udta", {Atom(C("nam"), {TextEntry(0x55C4, "seven")})})})})});
    out->push_back({"unsupported", 1706, Cat({FileType("isom"), Atom("moov")})});
}

// User data read in the extended mode: every 3GPP asset box, '\xA9xyz', a
// chapter list, XMP in 'XMP_' and in 'uuid' boxes (also at the top level);
// the layouts of real writers: a 'meta' without version and flags, stray
// bytes after the last atom, characters above U+FFFF in every text form.
void UserDataAndWriterFixtures(std::vector<Fixture> *out) {
    // The 16 bytes that follow the header of a 'uuid' box and tell its kind; this value marks XMP.
    const Bytes xmp_uuid = B("\xBE\x7A\xCF\xCB\x97\xA9\x42\xE8\x9C\x71\x99\x94\x91\xE3\xAF\xAC");
    // Some lengths lie. 'kywd' lists three keywords with a length byte each, and the last says 64
    // where five letters follow; the third chapter of 'chpl' says 240 for a name of three. 'loci'
    // holds longitude, latitude and altitude as signed 16.16 numbers: 0xFFB7051F is -72.98,
    // 0x0028C51E is 40.77 and 0x10000 is 1. The chapter times count 100 ns, so 2500000 is a
    // quarter of a second.
    const Bytes assets =
        Atom("udta", {Atom("titl", {U32(0), U16(0x1A41), B("Titre \xC3\xA9\0")}),
                      Atom("auth", {U32(0), U16(0x15C7),
                                    B("\xFE\xFF"
                                      "\x00"
                                      "A\x00u\x00 \x26\x03\0\0")}),
                      Atom("perf", {U32(0), U16(0x10B5), B("P\xF0\x9F\x8E\xAC\0")}),
                      Atom("dscp", {U32(0), U16(0), B("D")}), Atom("gnre", {U32(0), U16(0x15C7), B("Jazz\0")}),
                      Atom("albm", {U32(0), U16(0x15C7), B("Album\0\x07")}), Atom("yrrc", {U32(0), U16(2021)}),
                      Atom("kywd", {U32(0), U16(0x1A41),
                                    B("\x03\x06"
                                      "alpha\x00\x05"
                                      "beta\x00\x40gamma")}),
                      Atom("loci", {U32(0), U16(0x15C7), B("Place\0\x01"), U32(0xFFB7051F), U32(0x0028C51E),
                                    U32(0x10000), B("Earth\0Note\0")}),
                      Atom("rtng", {U32(0), B("MPAAPG13"), U16(0x15C7), B("General\0")}),
                      Atom("clsf", {U32(0), B("PTA "), U16(12), U16(0x15C7), B("Sport\0")}),
                      Atom(C("xyz"), {TextEntry(0x15C7, "+48.8577+002.2950/")}),
                      Atom("chpl", {B("\x01\0\0\0"), U32(0), B("\x03"), U64(0), B("\x07Opening"), U64(2500000),
                                    B("\x03Mid"), U64(6000000),
                                    B("\xF0"
                                      "end")}),
                      Atom("XMP_", {B("<x:xmpmeta>\xE2\x9C\x93</x:xmpmeta>")}), Atom("uuid", {xmp_uuid, B("<x/>")}),
                      Atom("uuid", {Zeros(16), B("not xmp")})});
    out->push_back({"user_data_boxes", 1724,
                    Cat({FileType("3gp4"), Atom("uuid", {xmp_uuid, B("<top/>")}), Atom("moov", {assets})})});
    // Both lists claim 255 entries and hold one; the chapter's name claims 32 bytes and has two.
    // The 'chpl' count follows version and flags directly, where the version 1 atom above has four
    // bytes between them.
    out->push_back({"user_data_counts_past_end", 1724,
                    Atom("moov", {Atom("udta", {Atom("kywd", {U32(0), U16(0),
                                                              B("\xFF\x02"
                                                                "a\0")}),
                                                Atom("chpl", {U32(0), B("\xFF"), U64(1),
                                                              B("\x20"
                                                                "ab")})})})});
    // The last 'uuid' box is 31 bytes long, so the cut also takes nine bytes of the XMP one before
    // it: its four bytes of text and five of its 16-byte kind.
    out->push_back({"user_data_cut", 1705, DropTail(Atom("moov", {assets}), 40)});

    // Spelled out field by field, ending in eight reserved bytes and an empty name: 25 bytes of
    // payload, as many as the zero-filled 'hdlr' of the first fixture.
    const Bytes handler_mdir = Atom("hdlr", {U32(0), U32(0), Type("mdir"), Type("appl"), Zeros(9)});
    // Both 'meta' atoms start with a child, so their first four bytes are a size rather than
    // version and flags. The second holds nothing but an 8-byte 'hdlr' header, which leaves very
    // little to tell the two layouts apart.
    out->push_back(
        {"plain_meta", 1724,
         Cat({FileType("M4A "),
              Atom("moov", {Atom("udta", {Atom("meta", {handler_mdir, Atom("ilst", {Item(C("nam"), "plain")})}),
                                          Atom("meta", {AtomWithSize(8, "hdlr")})})})})});
    // Two bytes are left after the last atom, too few for a header.
    out->push_back({"trailing_crlf", 1705, Cat({FileType("qt  "), Atom("moov", {MovieHeader(86400)}), B("\r\n")})});
    // The size field 1 announces a 64-bit size, but the file ends after four of its eight bytes.
    out->push_back({"trailing_large_cut", 1724, Cat({FileType("isom"), Atom("free"), U32(1), Type("mdat"), U32(0)})});
    const Bytes emoji = B("Clap \xF0\x9F\x8E\xAC");
    // Texts with good and broken characters side by side. In UTF-16, 0xD83C 0xDFAC is the pair for
    // U+1F3AC, while 0xD83D is a high surrogate with no partner, once at the end of the text and
    // once before an "A". In UTF-8, F4 90 80 80 would be U+110000, one past the last code point,
    // and F0 9F 41 80 has a letter where a continuation byte belongs.
    out->push_back(
        {"supplementary", 1705,
         Atom("moov",
              {Atom(
                  "udta",
                  {Atom(C("nam"), {TextEntry(0x55C4, emoji), TextEntry(0x15C7, B("\xFE\xFF\xD8\x3C\xDF\xAC\xD8\x3D"))}),
                   Atom("cprt", {U32(0), U16(0x15C7),
                                 B("\xFE\xFF\x00"
                                   "a\xD8\x3C\xDF\xAC\xD8\x3D\x00\x41")}),
                   Atom("cprt", {U32(0), U16(0x15C7), emoji, B("\xF4\x90\x80\x80")}),
                   Atom("meta",
                        {U32(0),
                         Atom("ilst", {Atom(C("alb"), {DataBytes(1, Cat({emoji, B("\xF0\x9F\x41\x80")}))})})})})})});
}

// The containers of the extended mode: sample tables skipped, keyed metadata
// beside the tracks, a fragmented movie's 'mvex'.
void ExtendedContainerFixtures(std::vector<Fixture> *out) {
    // The tables agree with each other: 'stts' and 'stsz' both count five samples, with 20 bytes
    // for five 32-bit sizes. The 78 zero bytes are the fixed part of a visual sample entry.
    const Bytes sample_table =
        Atom("stbl", {Atom("stsd", {U32(0), U32(1), Atom("avc1", {Zeros(78)})}),
                      Atom("stts", {U32(0), U32(1), U32(5), U32(512)}),
                      Atom("stsz", {U32(0), U32(0), U32(5), Zeros(20)}), Atom("stco", {U32(0), U32(1), U32(48)})});
    const Bytes track = Atom(
        "trak", {Atom("tkhd", {Zeros(84)}), Atom("mdia", {Atom("mdhd", {Zeros(24)}), Handler("vide"),
                                                          Atom("minf", {Atom("vmhd", {Zeros(12)}), sample_table})})});
    // The key sizes fall short of the names: as a writer that counts wrongly.
    const Bytes keyed =
        Atom("meta", {Handler("mdta"),
                      Atom("keys", {U32(0), U32(2), U32(8 + 22), Type("mdta"), B("com.apple.quicktime.make"),
                                    U32(8 + 23), Type("mdta"), B("com.apple.quicktime.model")}),
                      Atom("ilst", {IndexedAtom(1, {DataAtom(1, "Acme")}), IndexedAtom(2, {DataAtom(1, "X-1")})})});
    out->push_back({"extended_containers", 1705,
                    Cat({FileType("qt  "),
                         Atom("moov", {MovieHeader(86400), track, keyed,
                                       Atom("mvex", {Atom("mehd", {U32(0), U32(600)}), Atom("trex", {Zeros(24)})})}),
                         Atom("mdat", {Zeros(16)})})});
    // Bad sizes at several depths: zero in the 32-bit form inside 'stbl', zero in the 64-bit form
    // beside it, and one of 2^64 - 1, which acts as a step of -1. A well-formed 'udta' stands
    // after the broken 'minf'.
    out->push_back({"extended_malformed", 1724,
                    Atom("moov", {Atom("trak", {Atom("mdia", {Atom("minf", {Atom("stbl", {AtomWithSize(0, "stsz")}),
                                                                            AtomWithLargeSize(0, "dinf")}),
                                                              Atom("udta", {Atom(C("nam"), {TextEntry(0, "x")})})})}),
                                  Atom("mvex", {AtomWithLargeSize(0xFFFFFFFFFFFFFFFF, "mehd")}),
                                  AtomWithSize(0x7FFF, "meta", {Atom("hdlr")})})});
}

// A version 0 header with the flags for an enabled track used in the movie, 84 bytes of payload in
// all. Width and height are 16.16 numbers, so 320 is stored as 0x01400000 and values must stay
// below 65536. The matrix is left zero.
Bytes TrackHeader(uint32_t track_id, uint32_t width, uint32_t height) {
    return Atom("tkhd", {U32(3), U32(1), U32(2), U32(track_id), U32(0), U32(1000), Zeros(8), Zeros(8), Zeros(36),
                         U32(width << 16), U32(height << 16)});
}
// The duration counts units of scale: 51200 at 12800 is four seconds. The language is the packed
// code or, below 0x400, a Macintosh language number, as in the third track of "technical".
Bytes MediaHeader(uint32_t scale, uint32_t duration, uint16_t language) {
    return Atom("mdhd", {U32(0), U32(1), U32(2), U32(scale), U32(duration), U16(language), U16(0)});
}

// The technical atoms of the extended mode: 'ftyp', 'tkhd', 'edts'/'elst',
// 'mdhd', 'hdlr', a visual and two sound descriptions (versions 0 and 2),
// 'stts', 'mehd'; whole, cut, and with bad sizes.
void TechnicalFixtures(std::vector<Fixture> *out) {
    const Bytes visual =
        Atom("stsd", {U32(0), U32(1), Atom("avc1", {Zeros(6), U16(1), Zeros(16), U16(320), U16(240), Zeros(50)})});
    // The sample rate is a 16.16 number. 44100 << 16 exceeds a signed 32-bit integer, hence the
    // unsigned literal.
    const Bytes sound = Atom(
        "stsd", {U32(0), U32(1),
                 Atom("mp4a", {Zeros(6), U16(1), U16(0), U16(0), U32(0), U16(2), U16(16), U32(0), U32(44100u << 16)})});
    // In version 2 the old fields for channels, bits and rate hold fixed values (3, 16, 0xFFFE, 0,
    // 1.0), and the real ones follow: the rate as a double and six channels. 96000 would not fit
    // the 16.16 field, whose whole part ends at 65535.
    const Bytes sound_v2 =
        Atom("stsd", {U32(0), U32(1),
                      Atom("lpcm", {Zeros(6), U16(1), U16(2), U16(0), U32(0), U16(3), U16(16), U16(0xFFFE), U16(0),
                                    U32(1u << 16), U32(72), BigEndianDouble(96000.0), U32(6), Zeros(20)})});
    // 100 samples of 512 units make 51200, the duration of the video track below; at 12800 units a
    // second that is 25 samples a second.
    const Bytes stts = Atom("stts", {U32(0), U32(1), U32(100), U32(512)});
    // Placed between 'stsd' and 'stts' below, so a reader has 276 bytes to pass before it reaches
    // the second table it needs.
    const Bytes table = Atom("stsz", {U32(0), U32(0), U32(64), Zeros(256)});
    auto media_info = [](std::initializer_list<Bytes> children) { return Atom("minf", {Atom("stbl", children)}); };
    const Bytes video =
        Atom("trak", {TrackHeader(1, 320, 240), Atom("mdia", {MediaHeader(12800, 51200, 0x15C7), Handler("vide"),
                                                              media_info({visual, table, stts})})});
    const Bytes audio = Atom(
        "trak", {TrackHeader(2, 0, 0),
                 Atom("mdia", {MediaHeader(44100, 88200, 0x55C4), Handler("soun"), media_info({sound, table, stts})})});
    const Bytes audio_v2 = Atom(
        "trak",
        {TrackHeader(3, 0, 0), Atom("mdia", {MediaHeader(96000, 96000, 1), Handler("soun"), media_info({sound_v2})})});
    // Version 1 of 'mehd' holds a 64-bit duration; the version 0 atom in "extended_containers" has
    // 32 bits.
    const Bytes fragments = Atom("mvex", {Atom("mehd", {U32(1u << 24), U64(4000)}), Atom("trex", {Zeros(24)})});
    out->push_back(
        {"technical", 1724,
         Cat({FileType("isom"), Atom("moov", {MovieHeader(86400 * 365), video, audio, audio_v2, fragments})})});
    // Cut after all sizes were written, so the 'moov' still claims its full length beyond the 300
    // bytes that are left.
    out->push_back(
        {"technical_cut", 1724, Head(Cat({FileType("isom"), Atom("moov", {MovieHeader(86400), video, audio})}), 300)});
    // A rotated track with dates, a version 1 edit list with a delay and a
    // counted handler name; a second 'ftyp' after the 'moov'.
    const Bytes rotated = Atom(
        "trak", {Atom("tkhd", {U32(1u << 24 | 3), U64(86400), U64(86400), U32(4), U32(0), U64(1000), Zeros(8), U16(0),
                               U16(0), U16(0x100), U16(0), U32(0), U32(1u << 16), U32(0), U32(0xFFFF0000u), Zeros(12),
                               U32(1u << 30), U32(320u << 16), U32(240u << 16)}),
                 Atom("edts", {Atom("elst", {U32(1u << 24), U32(2), U64(500), U64(~uint64_t{0}), U32(1u << 16),
                                             U64(1000), U64(0), U32(1u << 16)})}),
                 Atom("mdia", {MediaHeader(1000, 1000, 0x15C7),
                               Atom("hdlr", {U32(0), Str("mhlr"), Str("soun"), Zeros(12), U8(5), Str("Sound")})})});
    // After the major brand and the minor version come the compatible brands, with an all-zero
    // entry among them ahead of 'isom'.
    const Bytes brands = Atom("ftyp", {Str("M4V "), U32(1), Str("M4V "), Str("mp42"), U32(0), Str("isom")});
    out->push_back(
        {"track_facts", 1724,
         Cat({brands, Atom("moov", {MovieHeader(86400), rotated, video}), Atom("ftyp", {Str("qt  "), U32(0)})})});
    out->push_back({"track_facts_cut", 1724, Head(Cat({brands, Atom("moov", {MovieHeader(86400), rotated})}), 200)});
    // Each level has a fault of its own: too long, zero, wrapping, or less than a header (5). The
    // 'stts' counts one entry and holds none. The user data behind them is well formed.
    out->push_back(
        {"technical_bad_sizes", 1705,
         Atom("moov",
              {Atom("trak",
                    {AtomWithSize(0x7FFFFFFF, "tkhd", {U32(0)}),
                     Atom("mdia", {Handler("vide"),
                                   Atom("minf", {AtomWithSize(0, "vmhd"),
                                                 Atom("stbl", {AtomWithLargeSize(0xFFFFFFFFFFFFFFF0, "stsd"),
                                                               AtomWithSize(0x1000, "stts", {U32(0), U32(1)})})})})}),
               Atom("mvex", {AtomWithSize(5, "mehd")}), Atom("udta", {Atom(C("nam"), {TextEntry(0, "after")})})})});
}

// The decoder configuration of sample descriptions: a video entry with
// every visual box, sound entries of each configuration (an HE-AACv2
// AudioSpecificConfig, 'dac3', 'dec3', 'dfLa', 'alac', 'dOps', QuickTime's
// 'wave'); whole and cut.
void CodecConfigFixtures(std::vector<Fixture> *out) {
    // 'dvvC' packs seven bits of profile, six of level and three flags into 16 bits: 8 << 9 | 6 <<
    // 3 | 5 is 0x1035. The 'hvcC' level is 30 times the real one, so 93 is level 3.1. The
    // luminances in 'mdcv' count 0.0001 cd/m2: 10000000 is 1000 and 50 is 0.005.
    const Bytes hevc =
        VisualSampleEntry("hvc1", 64, 64,
                          {Atom("hvcC", {U8(1), U8(2), U32(0x20000000), U16(0xB000), U32(0), U8(93), Zeros(11)}),
                           Atom("colr", {Str("nclx"), U16(9), U16(16), U16(9), U8(0x80)}),
                           Atom("mdcv", {Zeros(16), U32(10000000), U32(50)}), Atom("clli", {U16(1000), U16(400)}),
                           Atom("dvvC", {U8(1), U8(0), U16(8 << 9 | 6 << 3 | 5), U8(0x10), Zeros(19)}),
                           Atom("btrt", {U32(0), U32(300000), U32(200000)})});
    // Pairs of bit width and value. The core is AAC-LC (2) at rate index 6, 24 kHz, with one
    // channel. The sync word 0x2B7 then announces SBR (5) at index 3, 48 kHz, and 0x548 announces
    // parametric stereo. The output is therefore 48 kHz stereo, as the sample entry says, although
    // the core alone is neither.
    const Bytes asc =
        BitFields({{5, 2}, {4, 6}, {4, 1}, {3, 0}, {11, 0x2B7}, {5, 5}, {1, 1}, {4, 3}, {11, 0x548}, {1, 1}});
    const Bytes aac = SoundSampleEntry("mp4a", 2, 16, 48000u << 16, {EsdsBox(0x40, 64000, 48000, asc)});
    const Bytes ac3 = SoundSampleEntry("ac-3", 2, 16, 48000u << 16, {Atom("dac3", {U8(0x10), U8(0x3D), U8(0xC0)})});
    // The first 16 bits are 13 bits of data rate, here 1024, and three bits for the number of
    // independent substreams less one, here zero for a single one.
    const Bytes eac3 = SoundSampleEntry("ec-3", 2, 16, 48000u << 16,
                                        {Atom("dec3", {U16(1024 << 3), U8(0x20), U8(0x0F), U8(0x03), U8(0x80)})});
    // 0x80000022 marks the last metadata block, of type 0, with 34 bytes: block sizes 4, frame
    // sizes 6, the packed fields 8 and the checksum 16. Channels and bits are stored less one, so
    // 1 and 23 mean two channels of 24 bits, where the sample entry itself says 16 bits.
    const Bytes flac =
        SoundSampleEntry("fLaC", 2, 16, 44100u << 16,
                         {Atom("dfLa", {U32(0), U32(0x80000022), U16(4096), U16(4096), Zeros(6),
                                        BitFields({{20, 44100}, {3, 1}, {5, 23}, {36, 1000}}), Zeros(16)})});
    // The configuration atom has the same type as the sample entry around it, so only the nesting
    // tells them apart. Version and flags come first, then 24 bytes of decoder settings.
    const Bytes alac = SoundSampleEntry("alac", 2, 24, 44100u << 16,
                                        {Atom("alac", {U32(0), U32(4096), U8(0), U8(24), U8(40), U8(10), U8(14), U8(2),
                                                       U16(255), U32(0), U32(1000000), U32(44100)})});
    const Bytes opus = SoundSampleEntry("Opus", 2, 16, 48000u << 16,
                                        {Atom("dOps", {U8(0), U8(2), U16(312), U32(48000), U16(0), U8(0)})});
    // QuickTime's form: 'esds' lies one level deeper, inside 'wave', next to 'frma'. The closing
    // eight bytes are an atom of size 8 and type zero, which ends the list.
    const Bytes wave =
        SoundSampleEntry("mp4a", 1, 16, 8000u << 16,
                         {Atom("wave", {Atom("frma", {Str("mp4a")}), EsdsBox(0x40, 1, 1, asc), U32(8), U32(0)})}, 1);
    // The rate is the plain number 48000 here, not shifted into 16.16 form as in the entries
    // above.
    const Bytes truehd = SoundSampleEntry("mlpa", 2, 16, 48000);
    uint32_t id = 0;
    // Numbers the tracks through the captured id. The elements of a braced list are evaluated from
    // left to right, so the 'moov' below gives the video track id 1 and the last sound track 9.
    auto track = [&id](const char *handler, const Bytes &entry) {
        ++id;
        return Atom("trak", {TrackHeader(id, 0, 0),
                             Atom("mdia", {MediaHeader(48000, 48000, 0x55C4), Handler(handler),
                                           Atom("minf", {Atom("stbl", {Atom("stsd", {U32(0), U32(1), entry})})})})});
    };
    const Bytes moov = Atom("moov", {MovieHeader(86400), track("vide", hevc), track("soun", aac), track("soun", ac3),
                                     track("soun", eac3), track("soun", flac), track("soun", alac), track("soun", opus),
                                     track("soun", wave), track("soun", truehd)});
    out->push_back({"codec_config", 1724, Cat({FileType("isom"), moov})});
    out->push_back({"codec_config_cut", 1724, Head(Cat({FileType("isom"), moov}), 400)});
}

// A chapter track: a sound track names text track 2, whose three samples
// lie in the 'mdat' after the 'moov' (4-bit sizes, two chunk runs, 64-bit
// chunk offsets), beside a 'chpl'; and the same with the tables' counts far
// beyond their atoms.
void ChapterTrackFixtures(std::vector<Fixture> *out) {
    // Each sample is a 16-bit length and its text, so the three take 5, 5 and 3 bytes, 13 in all.
    // The size table, the chunk offsets and this line have to change together.
    const Bytes samples = Cat({U16(3), B("One"), U16(3), B("Two"), U16(1), B("3")});
    // The argument extra is added to the counts of the sample tables but adds no entries.
    const auto movie = [&](uint32_t extra) {
        const auto moov = [&](uint64_t media) {
            // The 4-bit sizes 5, 5 and 3 are the bytes 0x55 and 0x30, the last half byte being
            // padding. The chunk runs put two samples into chunk 1 and one into chunk 2, which
            // therefore starts 5 + 5 = 10 bytes after the first. By 'stts' the samples start at 0,
            // 500 and 1000 units, or 0, 0.5 and 1 second.
            const Bytes stbl =
                Atom("stbl", {Atom("stsd", {U32(0), U32(1), Atom("text", {Zeros(51)})}),
                              Atom("stts", {U32(0), U32(2 + extra), U32(2), U32(500), U32(1), U32(250)}),
                              Atom("stsc", {U32(0), U32(2 + extra), U32(1), U32(2), U32(1), U32(2), U32(1), U32(1)}),
                              Atom("stz2", {U32(0), U32(4), U32(3 + extra), U8(0x55), U8(0x30)}),
                              Atom("co64", {U32(0), U32(2 + extra), U64(media), U64(media + 10)})});
            const Bytes text =
                Atom("trak", {TrackHeader(2, 0, 0),
                              Atom("mdia", {MediaHeader(1000, 1000, 0x15C7), Handler("text"), Atom("minf", {stbl})})});
            // The reference also lists track 9, which this movie does not have.
            const Bytes sound = Atom("trak", {TrackHeader(1, 0, 0), Atom("tref", {Atom("chap", {U32(2), U32(9)})}),
                                              Atom("mdia", {MediaHeader(8000, 8000, 0x15C7), Handler("soun")})});
            const Bytes chpl = Atom("chpl", {U32(0x01000000), U32(0), U8(1), U64(0), U8(4), B("List")});
            return Atom("moov", {sound, text, Atom("udta", {chpl})});
        };
        const Bytes head = FileType("isom");
        // The chunk offsets are counted from the start of the file, so the 'moov' has to contain a
        // position that depends on its own length. It is built once with offset 0 just to be
        // measured. This works because 'co64' offsets take eight bytes whatever their value; 8 is
        // the 'mdat' header.
        const uint64_t media = head.size() + moov(0).size() + 8;
        return Cat({head, moov(media), Atom("mdat", {samples})});
    };
    out->push_back({"chapter_track", 1724, movie(0)});
    // The counts become 0x7FFFFFF2 and 0x7FFFFFF3, still positive as signed 32-bit numbers, but
    // times the eight bytes of an entry they no longer fit 32 bits.
    out->push_back({"chapter_track_counts_beyond", 1724, movie(0x7FFFFFF0)});
}

// Assembler programs: one op byte and a 16-bit value per step (0 Initial,
// 1 Macintosh, 2 Unicode, 3 a raw character set, 4 Finish, 5 PutChar).
struct Step {
    uint8_t op;
    uint16_t value;
};
// Three bytes a step, the value's high byte first: {5, 0xD83C} becomes 05 D8 3C.
Bytes Program(const std::vector<Step> &steps) {
    Bytes out;
    for (const Step &s : steps)
        out.insert(out.end(), {s.op, static_cast<uint8_t>(s.value >> 8), static_cast<uint8_t>(s.value)});
    return out;
}
Bytes LittleEndianDoubles(std::initializer_list<double> values) {
    Bytes out;
    for (double d : values) {
        unsigned char b[8];
        std::memcpy(b, &d, 8);  // the fuzz target reads them in the host's order, little-endian here
        out.insert(out.end(), b, b + 8);
    }
    return out;
}

// The names become file names in the assembly folder. Not all of these are step programs:
// "macroman_all" and "dates" are plain bytes.
std::vector<std::pair<std::string, Bytes>> AssemblyPrograms() {
    std::vector<Step> mac = {{1, 0}};
    for (uint8_t b : B("Caf\x8E \xDB\xF0\xDE")) mac.push_back({5, b});
    mac.push_back({4, 0});
    const std::u16string greeting = u"Gr\u00FC\u00DFe \u2603";
    std::vector<Step> unicode = {{2, 0}};
    for (char16_t c : greeting) unicode.push_back({5, static_cast<uint16_t>(c)});
    unicode.push_back({4, 0});
    // The low bytes of the UTF-16 units alone, as a writer that drops the high ones.
    std::vector<Step> raw = {{2, 0}};
    // U+2603 shrinks to 0x03 while U+00FC stays 0xFC. This program ends without a Finish step.
    for (char16_t c : greeting) raw.push_back({5, static_cast<uint16_t>(c & 0xFF)});
    Bytes all(256);
    // The counter is an int because a uint8_t could never reach 256 and the loop would not end.
    for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    // "pairs" has a whole surrogate pair, then a high surrogate followed by a letter, then a low
    // one alone. "mixed" changes the character set with a high surrogate still waiting, and ends
    // without Finish. Among the dates, 49710.2696... is 2^32 / 86400, that is 2^32 seconds counted
    // in days.
    return {
        {"mac", Program(mac)},
        {"unicode", Program(unicode)},
        {"pairs", Program({{2, 0}, {5, 0xD83C}, {5, 0xDFAC}, {5, 0xD800}, {5, 0x41}, {5, 0xDC00}, {4, 0}})},
        {"mixed",
         Program({{1, 0}, {5, 0x8E}, {2, 0}, {5, 0x263A}, {0, 0}, {5, 0xE9}, {5, 0xD800}, {3, 0x1234}, {5, 0x100}})},
        {"raw_utf16", Program(raw)},
        {"macroman_all", all},
        {"dates", LittleEndianDoubles({0.0, 1.0, 44000.5, 49710.26962962963, -1.0, 1e300})},
    };
}

// Callers of read_api_fuzz.cpp, as its 12-byte prefix (see there): the
// index of each table entry it picks.
struct Caller {
    const char *name;
    // Has to be exactly 12 bytes, as the movie is written right behind it; nothing here checks the
    // length.
    Bytes prefix;
};
// Offsets count from 0. Bytes 5 and 6 hold a number with its low byte first: 44, 1 is 300. Bytes 9
// and 10 do the same but less one: 0xFF, 1 is 511 for a length of 512, and 6 stands for reads of 7
// bytes. Byte 7 counts the calls before the change, so 2 means from the third call.
const Caller kCallers[] = {
    // extended, utf8_guess; no member changed (6 << 4); default limits; exact size, truthful.
    {"plain", {0x03, 0x60, 0x00, 0, 0x00, 0, 0, 0, 0, 0, 0, 0}},
    {"base_indent2", {0x02 | 6 << 4, 0x60, 0x00, 0, 0x00, 0, 0, 0, 0, 0, 0, 0}},
    // Short reads of 7 bytes, a 1 KB buffer.
    {"short_reads", {0x01, 0x64, 0x00, 0, 7 << 4, 0, 0, 0, 0, 6, 0, 0}},
    // read_at fails from its third call, with a message.
    {"fail_late", {0x01, 0x60, 0x00, 0, 3 << 4, 0, 0, 2, 0, 0, 0, 1}},
    // A size 300 bytes above the data, one 16 pages of 4 KB above, one past 4 GiB.
    {"size_more", {0x01, 0x60, 0x00, 0, 0x06, 44, 1, 0, 0, 0, 0, 0}},
    {"size_pages", {0x01, 0x60, 0x00, 0, 0x08, 16, 0, 0, 0, 0, 0, 0}},
    {"size_4gib", {0x01, 0x60, 0x00, 0, 0x0A, 0, 0, 0, 0, 0, 0, 0}},
    // The data shrinks to 512 bytes from the second call; it grows to the size.
    {"shrinks", {0x01, 0x60, 0x00, 0, 10 << 4, 0, 0, 1, 0, 0xFF, 1, 0}},
    {"grows", {0x01, 0x60, 0x00, 0, 0x06 | 11 << 4, 0, 16, 1, 0, 0, 0, 0}},
    // The same reader from read_at's second call; another reader from it.
    {"same_reader", {0x01, 0x60, 0x00, 0, 12 << 4, 0, 0, 1, 0, 0, 0, 0}},
    {"other_reader", {0x09, 0x60, 0x00, 0, 0x00, 0, 0, 0, 0, 0, 0, 0}},
    // Limits of 200 (bytes, properties, characters); the largest limits.
    {"small_limits", {0x01, 0x60, 0x2A << 2, 200, 0x00, 0, 0, 0, 0, 0, 0, 0}},
    {"no_limits", {0x01, 0x60, 0x3F << 2, 0, 0x00, 0, 0, 0, 0, 0, 0, 0}},
    // The largest retries, block size and buffer; one past the largest retries (refused).
    {"largest_retries", {0x01, 0x10, 0x01, 0, 0x00, 0, 0, 0, 0, 0, 0, 0}},
    {"largest_buffer", {0x01, 0x50, 0x01, 0, 0x00, 0, 0, 0, 0, 0, 0, 0}},
    {"refused_retries", {0x01 | 10 << 4, 0x10, 0x02, 0, 0x00, 0, 0, 0, 0, 0, 0, 0}},
};

// Writes a and then b, the prefix and the movie for most seeds. A stream that failed to open
// ignores the writes and stays failed, so the one test below covers opening and writing. An
// existing file is replaced.
bool Write(const fs::path &path, const Bytes &a, const Bytes &b = {}) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char *>(a.data()), static_cast<std::streamsize>(a.size()));
    f.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
    if (!f) std::fprintf(stderr, "movmeta_fuzz_seeds: cannot write %s\n", path.string().c_str());
    return static_cast<bool>(f);
}

bool ReadFile(const fs::path &path, Bytes *out) {
    std::ifstream f(path, std::ios::binary);
    out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    // Reading through buffer iterators does not set the stream's end flag, so an opened file
    // normally leaves the stream good, also when it is empty. A file that could not be opened
    // gives false and an empty result.
    return static_cast<bool>(f) || f.eof();
}

// A movie of the corpus: a name with an extension that is not a document.
bool IsMovie(const fs::directory_entry &e) {
    if (!e.is_regular_file()) return false;
    const std::string name = e.path().filename().string();
    if (name.find('.') == std::string::npos) return false;
    for (const char *doc : {".json", ".txt", ".md", ".trace"}) {
        const size_t n = std::strlen(doc);
        // The length test comes first because name.size() - n would wrap for a name shorter than
        // the extension.
        if (name.size() >= n && name.compare(name.size() - n, n, doc) == 0) return false;
    }
    return true;
}

}  // namespace

// Returns 2 for wrong usage and 1 if a folder could not be made or something failed. Apart from
// the folders, a failure is reported and noted in ok while the work goes on, so one run shows all
// the bad files.
int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: movmeta_fuzz_seeds CORPUS_DIR OUT_DIR\n");
        return 2;
    }
    const fs::path corpus = argv[1], out = argv[2];
    const fs::path filter = out / "filter", assembly = out / "assembly", read_api = out / "read_api";
    std::error_code ec;
    for (const fs::path &folder : {filter, assembly, read_api}) {
        // Clears old seeds, so those of a movie that has left the corpus do not linger. Only these
        // three subfolders are emptied; other content of OUT_DIR stays. create_directories sets ec
        // anew, so the test below concerns making the folder.
        fs::remove_all(folder, ec);
        fs::create_directories(folder, ec);
        if (ec) {
            std::fprintf(stderr, "movmeta_fuzz_seeds: cannot make %s: %s\n", folder.string().c_str(),
                         ec.message().c_str());
            return 1;
        }
    }
    bool ok = true;
    for (const fs::directory_entry &e : fs::directory_iterator(corpus)) {
        const std::string name = e.path().filename().string();
        // 14 is the length of ".expected.json"; the name must have something in front of it. These
        // files are handled before IsMovie, which would turn them away as documents.
        if (name.size() > 14 && name.compare(name.size() - 14, 14, ".expected.json") == 0) {
            // The text of the expected properties, as assembler input.
            std::ifstream f(e.path());
            // The last argument turns exceptions off: bad JSON gives a discarded value, tested
            // below.
            const nlohmann::json doc = nlohmann::json::parse(f, nullptr, false);
            if (doc.is_discarded()) {
                std::fprintf(stderr, "movmeta_fuzz_seeds: %s is not JSON\n", name.c_str());
                ok = false;
                continue;
            }
            std::string text;
            // A property without "text" adds nothing. The document must have "properties", as at()
            // throws without it.
            for (const nlohmann::json &p : doc.at("properties")) text += p.value("text", std::string());
            // A limit in bytes, not characters, so the last UTF-8 sequence may be cut.
            if (text.size() > 2048) text.resize(2048);
            // The name goes up to the first dot: "clip.mov.expected.json" gives "text_clip". With
            // &= the call is made even after an earlier failure, which ok && Write(...) would
            // skip.
            ok &= Write(assembly / ("text_" + name.substr(0, name.find('.'))), Bytes(text.begin(), text.end()));
            continue;
        }
        if (!IsMovie(e)) continue;
        Bytes movie;
        std::ifstream expected(corpus / (name + ".expected.json"));
        // A missing file parses as bad JSON too, so the discarded test below also catches a movie
        // without expected properties.
        const nlohmann::json doc = nlohmann::json::parse(expected, nullptr, false);
        if (!ReadFile(e.path(), &movie) || doc.is_discarded() || !doc.contains("file_id")) {
            std::fprintf(stderr, "movmeta_fuzz_seeds: cannot read %s or its expected properties\n", name.c_str());
            ok = false;
            continue;
        }
        const uint16_t file_id = doc.at("file_id").get<uint16_t>();
        for (const Config &c : kConfigs) ok &= Write(filter / (name + "." + c.name), Prefix(file_id, c), movie);
        // The prefix of a caller does not depend on the movie, so file_id plays no part here.
        for (const Caller &c : kCallers) ok &= Write(read_api / (name + "." + c.name), c.prefix, movie);
    }
    std::vector<Fixture> fixtures;
    BaseFixtures(&fixtures);
    KeyedAndItemFixtures(&fixtures);
    UserDataAndWriterFixtures(&fixtures);
    ExtendedContainerFixtures(&fixtures);
    TechnicalFixtures(&fixtures);
    CodecConfigFixtures(&fixtures);
    ChapterTrackFixtures(&fixtures);
    // Positions in kConfigs: the two plain configurations and the two extended ones, without the
    // two that inject faults. Reordering that array changes which ones are picked here.
    constexpr size_t kFixtureConfigs[] = {0, 1, 4, 5};
    for (const Fixture &f : fixtures)
        for (size_t i : kFixtureConfigs)
            ok &=
                Write(filter / ("fixture_" + f.name + "." + kConfigs[i].name), Prefix(f.file_id, kConfigs[i]), f.bytes);
    // Programs are written without any prefix, as raw input for the assembler target.
    for (const auto &[name, program] : AssemblyPrograms()) ok &= Write(assembly / name, program);
    return ok ? 0 : 1;
}
