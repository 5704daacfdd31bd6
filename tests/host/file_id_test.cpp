// The identification table: brands to file ids, QuickTime without 'ftyp'.
#include <gtest/gtest.h>

#include <string>

#include "host/file_id.h"

namespace movmeta::host {
namespace {

// Builds the string from a list of four chars, so zero bytes are kept: Be32(8) is 00 00 00 08,
// four bytes long.
std::string Be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// The 16 counts the size field, "ftyp", the major brand and a zero minor version, four bytes each.
// Brands must be four characters, padded with spaces, or the later ones shift: "abcdmp42" adds two
// and makes the size 24.
std::string Ftyp(const std::string &major, const std::string &compatible = "") {
    return Be32(static_cast<uint32_t>(16 + compatible.size())) + "ftyp" + major + Be32(0) + compatible;
}

Identification Id(const std::string &bytes) {
    return IdentifyFile(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
}

TEST(FileId, MajorBrands) {
    EXPECT_EQ(Id(Ftyp("qt  ")).file_id, 1705);
    for (const char *b : {"isom", "iso2", "iso9", "mp41", "mp42", "avc1", "M4A ", "M4V ", "M4B ", "M4P ", "3gp4",
                          "3gp6", "3g2a", "dash", "f4v "})
        EXPECT_EQ(Id(Ftyp(b)).file_id, 1724) << b;
    EXPECT_EQ(Id(Ftyp("mp7t")).file_id, 1725);
    EXPECT_EQ(Id(Ftyp("mp7b")).file_id, 1725);
    EXPECT_EQ(Id(Ftyp("qt  ")).brand, "qt  ");
}

TEST(FileId, UnknownMajorBrandFallsBackToCompatibleBrands) {
    // "abcd" is unknown too, so the search has to go on to the second compatible brand.
    EXPECT_EQ(Id(Ftyp("XYZW",
                      "abcd"
                      "mp42"))
                  .file_id,
              1724);
    // The brand reported is the one that decided the id, not the major brand.
    EXPECT_EQ(Id(Ftyp("XYZW",
                      "abcd"
                      "mp42"))
                  .brand,
              "mp42");
    EXPECT_EQ(Id(Ftyp("XYZW", "qt  ")).file_id, 1705);
    EXPECT_EQ(Id(Ftyp("heic",
                      "mif1"
                      "heic"))
                  .file_id,
              kNotAMovie);
    // The major brand decides when it is known.
    EXPECT_EQ(Id(Ftyp("qt  ", "isom")).file_id, 1705);
}

TEST(FileId, CompatibleBrandsStopAtTheEndOfTheFtypAtom) {
    // 'isom' lies just after the ftyp atom (in the next atom's header).
    std::string bytes = Ftyp("XYZW") + "isom" + "free";
    // The atom's size says 16 but the buffer holds 24 bytes; a search bounded by the buffer would
    // take "isom" at offset 16 and answer 1724.
    EXPECT_EQ(Id(bytes).file_id, kNotAMovie);
}

TEST(FileId, QuickTimeWithoutFtyp) {
    for (const char *t : {"moov", "mdat", "wide", "free", "skip", "pnot"})
        EXPECT_EQ(Id(Be32(8) + t).file_id, 1705) << t;
    // A size of 1 puts a 64-bit size after the type; the eight zero bytes fill that field.
    EXPECT_EQ(Id(Be32(1) + "mdat" + std::string(8, '\0')).file_id, 1705);  // large size
    EXPECT_EQ(Id(Be32(0) + "mdat").file_id, 1705);                         // to the end of the file
    EXPECT_EQ(Id(Be32(5) + "moov").file_id, kNotAMovie);                   // size inside its own header
    // A well-formed header is not enough: 'trak' belongs inside 'moov', not at the start of a
    // file.
    EXPECT_EQ(Id(Be32(8) + "trak").file_id, kNotAMovie);
}

TEST(FileId, NotMovies) {
    EXPECT_EQ(Id("").file_id, kNotAMovie);
    EXPECT_EQ(Id("RIFF\x24\x00\x00\x00WAVEfmt ").file_id, kNotAMovie);
    // The explicit length keeps the zero bytes, one short of a whole size field.
    EXPECT_EQ(Id(std::string("\x00\x00\x00", 3)).file_id, kNotAMovie);
    EXPECT_EQ(Id(Be32(12) + "ftyp").file_id, kNotAMovie);  // no room for a brand
    EXPECT_EQ(IdentifyFile(nullptr, 0).file_id, kNotAMovie);
}

TEST(FileId, FormatNamesAndFourCcText) {
    EXPECT_STREQ(FormatNameOfFileId(1705), "Quicktime File");
    EXPECT_STREQ(FormatNameOfFileId(1724), "MPEG-4 File");
    EXPECT_STREQ(FormatNameOfFileId(1725), "MPEG-7 File");
    // An unknown id gives an empty string, not a null pointer, which EXPECT_STREQ would tell
    // apart.
    EXPECT_STREQ(FormatNameOfFileId(1706), "");
    EXPECT_EQ(FourCcText(0xA96E616D), "\xC2\xA9nam");
    // A zero byte becomes the four visible characters \x00, so the text does not end there.
    EXPECT_EQ(FourCcText(0x00414243), "\\x00ABC");
}

}  // namespace
}  // namespace movmeta::host
