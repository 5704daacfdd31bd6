/*
 * Turns the first bytes of a file into one of the filter's file ids. IdentifyFile reads the first
 * atom's size and type as big-endian numbers and branches on the type: for 'ftyp' it passes the
 * major brand, then the compatible ones, to FileIdOfBrand; otherwise it compares the type with the
 * atoms that may open a QuickTime movie. Codes are compared as 32-bit numbers, and FourCcText
 * turns the deciding one back into text for the result.
 */
#include "host/file_id.h"

#include <cstdio>

#include "movmeta/abi.h"

namespace movmeta::host {
namespace {

// The parameter takes only an array of five chars, so a literal that is not four characters plus
// its NUL does not compile. Going through unsigned char keeps a byte of 0x80 or more from
// sign-extending over the others. Cc("qt  ") gives 0x71742020.
constexpr uint32_t Cc(const char (&s)[5]) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[0])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[3]));
}

// Works whatever the byte order of the machine or the alignment of p; the caller must have checked
// that four bytes are there. Bytes 00 00 00 18 give 24.
uint32_t Be32(const unsigned char *p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           static_cast<uint32_t>(p[3]);
}

struct BrandEntry {
    uint32_t brand;
    uint16_t file_id;
};

// Whole brands. The 3GPP families (3gp*, 3g2*, 3ge*, 3gg*, 3gh*, 3gm*, 3gr*,
// 3gs*, 3gt*) are matched by prefix below.
constexpr BrandEntry kBrands[] = {
    {Cc("qt  "), MOVMETA_FILE_QUICKTIME}, {Cc("mp7t"), MOVMETA_FILE_MPEG7}, {Cc("mp7b"), MOVMETA_FILE_MPEG7},
    {Cc("isom"), MOVMETA_FILE_MPEG4},     {Cc("iso2"), MOVMETA_FILE_MPEG4}, {Cc("iso3"), MOVMETA_FILE_MPEG4},
    {Cc("iso4"), MOVMETA_FILE_MPEG4},     {Cc("iso5"), MOVMETA_FILE_MPEG4}, {Cc("iso6"), MOVMETA_FILE_MPEG4},
    {Cc("iso7"), MOVMETA_FILE_MPEG4},     {Cc("iso8"), MOVMETA_FILE_MPEG4}, {Cc("iso9"), MOVMETA_FILE_MPEG4},
    {Cc("mp41"), MOVMETA_FILE_MPEG4},     {Cc("mp42"), MOVMETA_FILE_MPEG4}, {Cc("mp71"), MOVMETA_FILE_MPEG4},
    {Cc("avc1"), MOVMETA_FILE_MPEG4},     {Cc("hvc1"), MOVMETA_FILE_MPEG4}, {Cc("av01"), MOVMETA_FILE_MPEG4},
    {Cc("M4A "), MOVMETA_FILE_MPEG4},     {Cc("M4V "), MOVMETA_FILE_MPEG4}, {Cc("M4VH"), MOVMETA_FILE_MPEG4},
    {Cc("M4VP"), MOVMETA_FILE_MPEG4},     {Cc("M4B "), MOVMETA_FILE_MPEG4}, {Cc("M4P "), MOVMETA_FILE_MPEG4},
    {Cc("dash"), MOVMETA_FILE_MPEG4},     {Cc("msdh"), MOVMETA_FILE_MPEG4}, {Cc("msix"), MOVMETA_FILE_MPEG4},
    {Cc("cmfc"), MOVMETA_FILE_MPEG4},     {Cc("cmf2"), MOVMETA_FILE_MPEG4}, {Cc("f4v "), MOVMETA_FILE_MPEG4},
    {Cc("f4p "), MOVMETA_FILE_MPEG4},     {Cc("f4a "), MOVMETA_FILE_MPEG4}, {Cc("f4b "), MOVMETA_FILE_MPEG4},
    {Cc("F4V "), MOVMETA_FILE_MPEG4},     {Cc("F4P "), MOVMETA_FILE_MPEG4}, {Cc("mmp4"), MOVMETA_FILE_MPEG4},
    {Cc("MSNV"), MOVMETA_FILE_MPEG4},     {Cc("XAVC"), MOVMETA_FILE_MPEG4}, {Cc("kddi"), MOVMETA_FILE_MPEG4},
    {Cc("KDDI"), MOVMETA_FILE_MPEG4},     {Cc("ndas"), MOVMETA_FILE_MPEG4},
};

// Top-level atoms that start a QuickTime movie written without 'ftyp'.
constexpr uint32_t kQuickTimeTop[] = {Cc("moov"), Cc("mdat"), Cc("wide"), Cc("free"), Cc("skip"), Cc("pnot")};

}  // namespace

uint16_t FileIdOfBrand(uint32_t brand) {
    for (const BrandEntry &e : kBrands)
        if (e.brand == brand) return e.file_id;
    // The top two bytes must be '3g', the third picks the family and the fourth is ignored. '3gp5'
    // is 0x33677035: the shift by 16 leaves 0x3367, and the third byte is 0x70, 'p'.
    if ((brand >> 16) == (Cc("3g  ") >> 16)) {
        switch (static_cast<char>(brand >> 8 & 0xFF)) {
        case 'p':
        case '2':
        case 'e':
        case 'g':
        case 'h':
        case 'm':
        case 'r':
        case 's':
        case 't': return MOVMETA_FILE_MPEG4;
        default: break;
        }
    }
    return kNotAMovie;
}

Identification IdentifyFile(const unsigned char *head, size_t n) {
    Identification id;
    // An atom header takes eight bytes, size then type. With fewer, the result stays kNotAMovie
    // with an empty brand.
    if (head == nullptr || n < 8) return id;
    const uint32_t size = Be32(head);
    const uint32_t type = Be32(head + 4);
    if (type == Cc("ftyp")) {
        if (n < 12) return id;
        const uint32_t major = Be32(head + 8);
        // Set before the lookup is judged, so that an unknown major brand is still reported when
        // no compatible brand is known either.
        id.brand = FourCcText(major);
        id.file_id = FileIdOfBrand(major);
        if (id.file_id != kNotAMovie) return id;
        // Compatible brands: from byte 16 to the end of the 'ftyp' atom, as
        // far as the bytes at hand go.
        size_t end = size < n ? size : n;
        // Bytes 12 to 15 hold the minor version, not a brand. The bound keeps each read inside
        // both the atom and the buffer: with size 24 and n 4096, the brands at 16 and 20 are
        // tried.
        for (size_t off = 16; off + 4 <= end; off += 4) {
            const uint32_t b = Be32(head + off);
            const uint16_t f = FileIdOfBrand(b);
            if (f != kNotAMovie) {
                id.brand = FourCcText(b);
                id.file_id = f;
                return id;
            }
        }
        return id;
    }
    // Without 'ftyp': a QuickTime layout. The size must be plausible (0 for
    // "to the end of the file", 1 for a large size, else at least a header).
    if (size != 0 && size != 1 && size < 8) return id;
    for (uint32_t t : kQuickTimeTop) {
        if (t == type) {
            id.file_id = MOVMETA_FILE_QUICKTIME;
            id.brand = FourCcText(type);
            return id;
        }
    }
    return id;
}

// Returns a literal, never null, so a caller can assign it to a std::string unchecked and has
// nothing to free.
const char *FormatNameOfFileId(uint32_t file_id) {
    switch (file_id) {
    case MOVMETA_FILE_QUICKTIME: return "Quicktime File";
    case MOVMETA_FILE_MPEG4: return "MPEG-4 File";
    case MOVMETA_FILE_MPEG7: return "MPEG-7 File";
    default: return "";
    }
}

std::string FourCcText(uint32_t code) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned char c = static_cast<unsigned char>(code >> shift);
        // The backslash is escaped too, as \x5C, so that one in the output always begins an
        // escape.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            s += static_cast<char>(c);
        } else if (c == 0xA9) {
            s += "\xC2\xA9";  // the copyright sign of '©nam' and its kin
        } else {
            // Backslash, 'x', two hex digits and the closing NUL fill the five bytes exactly.
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            s += buf;
        }
    }
    return s;
}

}  // namespace movmeta::host
