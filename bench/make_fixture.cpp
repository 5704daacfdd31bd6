// Makes benchmark inputs from a movie that ffmpeg wrote (moov last):
//
//   movmeta_fixture add-metadata IN OUT ITEMS
//       appends to the last top-level 'moov' a 'udta' with ITEMS '©xxx' text
//       items (four language entries each: Macintosh, UTF-8 English, UTF-8
//       Japanese, UTF-16 German; texts of 40 to 1500 bytes), a 'cprt' per 50
//       items, and a 'meta' whose 'ilst' holds ITEMS items (UTF-8 text in
//       Greek, Cyrillic, Arabic, Chinese, with some items that yield nothing).
//   movmeta_fixture mdat64 IN OUT HOLE
//       IN laid out ftyp, free(8), mdat, moov: writes ftyp, the 'free' and
//       'mdat' headers merged into one 16-byte header with a 64-bit size (the
//       media stays where the sample offsets point), the media, HOLE bytes of
//       sparse zeros inside the 'mdat', then the 'moov'.
//   movmeta_fixture repeated-key OUT BYTES
//       a movie of about BYTES bytes: a keyed 'meta' whose 'keys' table holds
//       one key of half that size, naming no property, and an 'ilst' of as
//       many items as fill the rest, every one of them typed by that key.
//   movmeta_fixture repeated-mean OUT BYTES
//       the same with one freeform '----' item: a 'mean' of half the size, a
//       short 'name', and as many 'data' atoms as fill the rest.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/atom_builder.h"

using namespace movmeta::test;

namespace {

// A file that cannot be opened ends the process, so callers have no error to check. An empty file
// gives empty Bytes, which AddMetadata and Mdat64 then refuse for want of the atoms they expect.
Bytes ReadAll(const char *path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "movmeta_fixture: cannot read %s\n", path);
        std::exit(1);
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const char *path, const Bytes &b) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
    // One test covers both steps: a stream that failed to open is still in its failed state after
    // the write.
    if (!out) {
        std::fprintf(stderr, "movmeta_fixture: cannot write %s\n", path);
        std::exit(1);
    }
}

// Big-endian, as atom fields are. The casts come before the shifts because a byte is promoted to a
// signed int, which a value of 0x80 or more shifted by 24 would overflow.
uint32_t GetU32(const Bytes &b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}
void SetU32(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

struct Top {
    size_t start, size;
    std::string type;
};
// Lists the outermost atoms without looking inside them. A size of 1 means that the real size is
// the 64-bit number after the type; 0 means that the atom runs to the end of the file, so one at
// 100 in a file of 500 bytes gets 400. Fewer than 8 bytes left over end the list.
std::vector<Top> TopLevel(const Bytes &b) {
    std::vector<Top> atoms;
    for (size_t at = 0; at + 8 <= b.size();) {
        uint64_t size = GetU32(b, at);
        if (size == 1) size = uint64_t(GetU32(b, at + 8)) << 32 | GetU32(b, at + 12);
        if (size == 0) size = b.size() - at;
        atoms.push_back({at, size_t(size), std::string(b.begin() + long(at) + 4, b.begin() + long(at) + 8)});
        at += size_t(size);
    }
    return atoms;
}

// The seed is fixed, so the lengths drawn are the same on every run and the fixtures can be made
// again. An extra call to Next shifts the lengths of the items that follow. The low 8 bits are
// dropped because they repeat soonest in a generator of this kind.
uint32_t g_seed = 12345;
uint32_t Next() {
    g_seed = g_seed * 1664525u + 1013904223u;
    return g_seed >> 8;
}

// Text of about n bytes built from a language's phrase (UTF-8).
std::string Text(const std::string &phrase, size_t n, unsigned i) {
    // The number makes the texts of different items differ even where phrase and length agree.
    std::string s = "#" + std::to_string(i) + " ";
    while (s.size() < n) s += phrase;
    // Cut at a character boundary.
    size_t cut = n;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    // The byte at `cut` is the first one left out. If n falls on the last byte of a three-byte
    // character, the loop steps back twice to its lead byte and drops the character whole. Some
    // Mac Roman bytes, such as 0x8E, look like continuation bytes too, so that text may end a byte
    // early.
    return s.substr(0, cut);
}

// Latin-1 codes equal the first 256 of Unicode, so a zero in front of each byte is enough: 0xFC
// becomes 00 FC. UTF-8 input would come out garbled. The leading FE FF is the byte order mark that
// tells a reader this is big-endian UTF-16.
Bytes Utf16(const std::string &ascii_and_latin1) {
    Bytes b = {0xFE, 0xFF};
    for (unsigned char c : ascii_and_latin1) {
        b.push_back(0);
        b.push_back(c);
    }
    return b;
}

const char *const kTextTypes[] = {"alb", "ART", "aut", "cmt", "com", "cpy", "day", "des", "dir", "ed1",
                                  "ed5", "enc", "fmt", "gen", "inf", "mak", "mod", "nam", "prd", "prf",
                                  "req", "snm", "src", "swr", "trk", "wrt", "url", "ark", "cok", "xyz"};
const char *const kListTypes[] = {"\xA9nam", "\251ART", "\251alb", "\251cmt", "\251day", "\251gen", "\xA9too",
                                  "\xA9lyr", "\xA9grp", "\xA9wrt", "desc",    "cprt",    "keyw",    "catg",
                                  "tvsh",    "tven",    "tvnn",    "purd",    "trkn",    "----",    "covr"};

Bytes MetadataUdta(unsigned items) {
    const std::string en = "The quick brown fox jumps over the lazy dog. ";
    const std::string ja =
        "\xE9\x9D\x99\xE3\x81\x8B\xE3\x81\xAA\xE5\xA4\x9C\xE3\x81\xAE\xE6\x98\xA0\xE7\x94\xBB\xE3\x80\x82";  // 静かな夜の映画。
    const std::string el =
        "\xCE\x93\xCE\xB5\xCE\xB9\xCE\xAC \xCF\x83\xCE\xBF\xCF\x85 \xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xB5 ";  // Γειά σου κόσμε
    const std::string ru =
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80! ";  // Привет, мир!
    const std::string ar =
        "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 "
        "\xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85 ";                        // مرحبا بالعالم
    const std::string zh = "\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C\xEF\xBC\x8C";  // 你好世界，
    const std::string mac = "Caf\x8E cr\x8Fme \xA5 r\x8Esum\x8E \xDB 12 ";                  // Mac Roman bytes
    const std::string de =
        "Gr\xFC\xDF"
        "e aus M\xFCnchen, \xC4pfel und \xD6l. ";  // Latin-1, sent as UTF-16

    Bytes children;
    for (unsigned i = 0; i < items; ++i) {
        const size_t n = 40 + Next() % 1460;
        const std::string type = std::string("\xA9") + kTextTypes[i % (sizeof kTextTypes / sizeof *kTextTypes)];
        const Bytes item = Atom(type, {TextEntry(0, Str(Text(mac, n / 2, i))), TextEntry(0x15C7, Text(en, n, i)),
                                       TextEntry(0x2A0E, Text(ja, n, i)),               // 'jpn'
                                       TextEntry(0x10A5, Utf16(Text(de, n / 3, i)))});  // 'deu'
        children.insert(children.end(), item.begin(), item.end());
        if (i % 50 == 0) {
            const Bytes c =
                Atom("cprt", {U32(0), U16(0x15C7), Str("\xC2\xA9 2026 movmeta bench " + std::to_string(i)), U8(0)});
            children.insert(children.end(), c.begin(), c.end());
        }
    }
    Bytes list;
    const std::string langs[] = {el, ru, ar, zh, en};
    for (unsigned i = 0; i < items; ++i) {
        const char *type = kListTypes[i % (sizeof kListTypes / sizeof *kListTypes)];
        const size_t n = 20 + Next() % 600;
        const bool text = std::strcmp(type, "trkn") != 0 && std::strcmp(type, "covr") != 0;
        const Bytes item = Atom(type, {Atom("data", {U32(text ? 1 : 0), U32(0), Str(Text(langs[i % 5], n, i))})});
        list.insert(list.end(), item.begin(), item.end());
    }
    const Bytes hdlr = Atom("hdlr", {U32(0), U32(0), Type("mdir"), Type("appl"), U32(0), U32(0), U8(0)});
    const Bytes meta = Atom("meta", {U32(0), hdlr, Cat({U32(uint32_t(8 + list.size())), Type("ilst"), list})});
    children.insert(children.end(), meta.begin(), meta.end());
    return Cat({U32(uint32_t(8 + children.size())), Type("udta"), children});
}

int AddMetadata(const char *in, const char *out, unsigned items) {
    Bytes b = ReadAll(in);
    const std::vector<Top> top = TopLevel(b);
    // The 'moov' must be last and end exactly where the file does. Only then do appended bytes
    // become its last child, and the media before it stays put, so the sample offsets in the
    // tables remain right.
    if (top.empty() || top.back().type != "moov" || top.back().start + top.back().size != b.size()) {
        std::fprintf(stderr, "movmeta_fixture: %s does not end with its 'moov'\n", in);
        return 1;
    }
    const Bytes udta = MetadataUdta(items);
    const size_t moov = top.back().start;
    // Only the outer size changes: a 'moov' of 1000 bytes given a 'udta' of 300 becomes 1300.
    SetU32(b, moov, uint32_t(top.back().size + udta.size()));
    b.insert(b.end(), udta.begin(), udta.end());
    WriteAll(out, b);
    return 0;
}

int Mdat64(const char *in, const char *out, uint64_t hole) {
    const Bytes b = ReadAll(in);
    const std::vector<Top> top = TopLevel(b);
    if (top.size() != 4 || top[0].type != "ftyp" || top[1].type != "free" || top[1].size != 8 ||
        top[2].type != "mdat" || top[3].type != "moov") {
        std::fprintf(stderr, "movmeta_fixture: %s is not laid out ftyp, free(8), mdat, moov\n", in);
        return 1;
    }
    // The two 8-byte headers, 'free' and 'mdat', take exactly the room of one 16-byte header. With
    // an 'ftyp' of 32 bytes the media starts at 48 before and after, so no sample offset needs
    // changing.
    const size_t media = top[2].start + 8, media_size = top[2].size - 8;
    Bytes head(b.begin(), b.begin() + long(top[1].start));
    const Bytes large = Cat({U32(1), Type("mdat"), U64(16 + media_size + hole)});
    head.insert(head.end(), large.begin(), large.end());
    head.insert(head.end(), b.begin() + long(media), b.begin() + long(media + media_size));
    const int fd = ::open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::perror(out);
        return 1;
    }
    const Bytes moov(b.begin() + long(top[3].start), b.end());
    // The 64-bit size written above is 16 + media + hole counted from the end of 'ftyp', so the
    // 'mdat' ends just where the 'moov' starts. Writing there directly skips the hole: it reads as
    // zeros and takes no disk space where the file system supports sparse files.
    const off_t moov_at = off_t(head.size() + hole);
    if (::write(fd, head.data(), head.size()) != ssize_t(head.size()) ||
        ::pwrite(fd, moov.data(), moov.size(), moov_at) != ssize_t(moov.size())) {
        std::perror(out);
        return 1;
    }
    ::close(fd);
    return 0;
}

// The two files of repeated names, each about bytes long: a name of half
// the size that every value after it refers to. Each value is a 'data' atom
// of one character ("v").
constexpr size_t kRepeatedValueBytes = 17;  // 'data' header, type, locale, "v"

Bytes RepeatedNameMovie(bool keyed, size_t bytes) {
    const size_t name_bytes = bytes / 2;
    const std::string name = "com.example." + std::string(name_bytes, 'k');
    Bytes values;
    const Bytes data = Atom("data", {U32(1), U32(0), Str("v")});
    const size_t per_value = keyed ? kRepeatedValueBytes + 8 : kRepeatedValueBytes;  // a keyed item's header
    const Bytes item = Cat({U32(uint32_t(8 + data.size())), U32(1), data});
    for (size_t n = 0; n < (bytes - name_bytes) / per_value; ++n) {
        const Bytes &v = keyed ? item : data;
        values.insert(values.end(), v.begin(), v.end());
    }
    Bytes meta;
    if (keyed) {
        const Bytes hdlr = Atom("hdlr", {U32(0), U32(0), Type("mdta"), U32(0), U32(0), U32(0), U8(0)});
        const Bytes keys = Atom("keys", {U32(0), U32(1), U32(uint32_t(8 + name.size())), Type("mdta"), Str(name)});
        const Bytes ilst = Cat({U32(uint32_t(8 + values.size())), Type("ilst"), values});
        meta = Atom("meta", {U32(0), hdlr, keys, ilst});
    } else {
        const Bytes hdlr = Atom("hdlr", {U32(0), U32(0), Type("mdir"), Type("appl"), U32(0), U32(0), U8(0)});
        const Bytes freeform = Cat({U32(uint32_t(8 + 12 + name.size() + 13 + values.size())), Type("----"),
                                    Atom("mean", {U32(0), Str(name)}), Atom("name", {U32(0), Str("n")}), values});
        const Bytes ilst = Cat({U32(uint32_t(8 + freeform.size())), Type("ilst"), freeform});
        meta = Atom("udta", {Atom("meta", {U32(0), hdlr, ilst})});
    }
    const Bytes ftyp = Atom("ftyp", {Type("isom"), U32(0), Type("isom")});
    return Cat({ftyp, U32(uint32_t(8 + meta.size())), Type("moov"), meta});
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 5 && std::strcmp(argv[1], "add-metadata") == 0)
        return AddMetadata(argv[2], argv[3], unsigned(std::strtoul(argv[4], nullptr, 10)));
    if (argc == 5 && std::strcmp(argv[1], "mdat64") == 0)
        return Mdat64(argv[2], argv[3], std::strtoull(argv[4], nullptr, 10));
    const bool repeated_key = argc == 4 && std::strcmp(argv[1], "repeated-key") == 0;
    if (repeated_key || (argc == 4 && std::strcmp(argv[1], "repeated-mean") == 0)) {
        WriteAll(argv[2], RepeatedNameMovie(repeated_key, std::strtoull(argv[3], nullptr, 10)));
        return 0;
    }
    std::fprintf(stderr,
                 "usage: movmeta_fixture add-metadata IN OUT ITEMS | mdat64 IN OUT HOLE | repeated-key OUT BYTES |"
                 " repeated-mean OUT BYTES\n");
    return 2;
}
