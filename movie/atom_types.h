// The atom types the filter names, written once. Each row gives the constant
// and the four characters; the constants live in namespace atom, so a walk
// table reads atom::kTrack, atom::kUserData. Types are compared as the
// big-endian integers the headers hold (io/atom_header.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/atom_header.h"

// X(constant, "four characters", what the atom holds)
#define MOVMETA_ATOM_TYPES(X) \
    X(kMovie, "moov", "the movie: its header, tracks and user data") \
    X(kMovieHeader, "mvhd", "the movie's dates, time scale and duration") \
    X(kProfile, "prfl", "the movie's profile of features") \
    X(kTrack, "trak", "one track") \
    X(kMedia, "mdia", "a track's media") \
    X(kTrackHeader, "tkhd", "a track's id, duration and size") \
    X(kMediaHeader, "mdhd", "a track's media language, time scale, duration") \
    X(kMediaInformation, "minf", "a track's media information") \
    X(kSampleTable, "stbl", "a track's sample descriptions and tables") \
    X(kSampleDescription, "stsd", "a track's sample descriptions") \
    X(kTimeToSample, "stts", "a track's sample durations") \
    X(kSampleSizes, "stsz", "a track's sample sizes and sample count") \
    X(kCompactSampleSizes, "stz2", "a track's sample sizes in 4, 8 or 16 bits, and sample count") \
    X(kSampleToChunk, "stsc", "the runs of a track's chunks and their samples") \
    X(kChunkOffsets, "stco", "the 32-bit file offsets of a track's chunks") \
    X(kChunkOffsets64, "co64", "the 64-bit file offsets of a track's chunks") \
    X(kTrackReferences, "tref", "the references of a track to other tracks") \
    X(kChapterReference, "chap", "the ids of a track's chapter tracks") \
    X(kMovieExtends, "mvex", "the defaults of a fragmented movie") \
    X(kMovieExtendsHeader, "mehd", "the duration of a fragmented movie") \
    X(kUserData, "udta", "user data: text items, notices, metadata") \
    X(kCopyright, "cprt", "a copyright notice with its language") \
    X(kMetadata, "meta", "metadata: a handler and an item list") \
    X(kHandler, "hdlr", "the handler of a metadata atom or of a track's media") \
    X(kItemList, "ilst", "the items of a metadata atom") \
    X(kData, "data", "the value of an item") \
    X(kTitleAsset, "titl", "a 3GPP title with its language") \
    X(kAuthorAsset, "auth", "a 3GPP author with its language") \
    X(kPerformerAsset, "perf", "a 3GPP performer with its language") \
    X(kDescriptionAsset, "dscp", "a 3GPP description with its language") \
    X(kGenreAsset, "gnre", "a 3GPP genre text with its language") \
    X(kAlbumAsset, "albm", "a 3GPP album with its language and track number") \
    X(kYearAsset, "yrrc", "the 3GPP recording year") \
    X(kKeywordsAsset, "kywd", "3GPP keywords with their language") \
    X(kLocationAsset, "loci", "a 3GPP location: name, role, coordinates") \
    X(kRatingAsset, "rtng", "a 3GPP rating: entity, criteria, text") \
    X(kClassificationAsset, "clsf", "a 3GPP classification: entity, table, text") \
    X(kLocationText, "\xA9xyz", "a location as an ISO 6709 text list") \
    X(kChapterList, "chpl", "chapter starts and titles") \
    X(kXmpPacket, "XMP_", "an XMP packet") \
    X(kUuid, "uuid", "a box named by a UUID (XMP has one)") \
    X(kKeys, "keys", "the key table of keyed metadata") \
    X(kMean, "mean", "the domain of a freeform item") \
    X(kName, "name", "the name of a freeform item") \
    X(kFileType, "ftyp", "the file's brands") \
    X(kEdits, "edts", "a track's edits") \
    X(kEditList, "elst", "the edit list: spans of the movie's time line")

namespace movmeta {
namespace atom {

// Turns one row into one constant: the kMovie row becomes constexpr uint32_t kMovie =
// FourCC("moov"); with the semicolon supplied here, so the rows carry none. The third column is
// dropped and serves readers of the list alone.
#define MOVMETA_ATOM_CONSTANT(name, code, what) constexpr uint32_t name = FourCC(code);
// FourCC has to be usable in a constant expression, since each constant is constexpr. In the
// kLocationText row the escape \xA9 ends before the x, which is no hexadecimal digit, so the
// literal holds four characters; a letter from a to f in that place would be swallowed into the
// escape, and the literal would have to be split there.
MOVMETA_ATOM_TYPES(MOVMETA_ATOM_CONSTANT)
#undef MOVMETA_ATOM_CONSTANT

struct TypeName {
    uint32_t type;
    // Points at the row's string literal, which lives as long as the program and ends with a zero
    // character. Its first byte may lie outside ASCII, as in kLocationText.
    const char *code;
};

// Here name stands for the constant itself, so this expansion has to follow the one that defines
// the constants, in the same namespace. The comma after the last row is allowed in an initializer.
#define MOVMETA_ATOM_ROW(name, code, what) {name, code},
// Keeps the order of the list and takes its length from it, so a new row needs no change here.
constexpr TypeName kTypes[] = {MOVMETA_ATOM_TYPES(MOVMETA_ATOM_ROW)};
#undef MOVMETA_ATOM_ROW

// Compares each pair of rows once: with three rows, 0 with 1, 0 with 2, then 1 with 2. A repeated
// constant name fails to compile by itself; this finds one code given under two names.
constexpr bool EachTypeOnce() {
    constexpr size_t n = sizeof kTypes / sizeof kTypes[0];
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            if (kTypes[i].type == kTypes[j].type) return false;
    return true;
}
// Evaluated during compilation, so the quadratic search costs nothing at run time and a duplicate
// stops the build.
static_assert(EachTypeOnce(), "each atom type is named once");

}  // namespace atom
}  // namespace movmeta
