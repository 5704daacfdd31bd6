// The atom types the filter names, written once. Each row gives the constant
// and the four characters; the constants live in namespace atom, so a walk
// table reads atom::kTrack, atom::kUserData. Types are compared as the
// big-endian integers the headers hold (io/atom_header.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/atom_header.h"

// X(constant, "four characters", what the atom holds)
#define MOVMETA_ATOM_TYPES(X)                                                 \
    X(kMovie, "moov", "the movie: its header, tracks and user data")          \
    X(kMovieHeader, "mvhd", "the movie's dates, time scale and duration")     \
    X(kProfile, "prfl", "the movie's profile of features")                    \
    X(kTrack, "trak", "one track")                                            \
    X(kMedia, "mdia", "a track's media")                                      \
    X(kMediaInformation, "minf", "a track's media information")               \
    X(kSampleTable, "stbl", "a track's sample descriptions and tables")       \
    X(kMovieExtends, "mvex", "the defaults of a fragmented movie")            \
    X(kUserData, "udta", "user data: text items, notices, metadata")          \
    X(kCopyright, "cprt", "a copyright notice with its language")             \
    X(kMetadata, "meta", "metadata: a handler and an item list")              \
    X(kHandler, "hdlr", "the handler of a metadata atom or of a track's media") \
    X(kItemList, "ilst", "the items of a metadata atom")                      \
    X(kData, "data", "the value of an item")                                 \
    X(kKeys, "keys", "the key table of keyed metadata")                       \
    X(kMean, "mean", "the domain of a freeform item")                         \
    X(kName, "name", "the name of a freeform item")

namespace movmeta {
namespace atom {

#define MOVMETA_ATOM_CONSTANT(name, code, what) constexpr uint32_t name = FourCC(code);
MOVMETA_ATOM_TYPES(MOVMETA_ATOM_CONSTANT)
#undef MOVMETA_ATOM_CONSTANT

struct TypeName {
    uint32_t type;
    const char *code;
};

#define MOVMETA_ATOM_ROW(name, code, what) {name, code},
constexpr TypeName kTypes[] = {MOVMETA_ATOM_TYPES(MOVMETA_ATOM_ROW)};
#undef MOVMETA_ATOM_ROW

constexpr bool EachTypeOnce() {
    constexpr size_t n = sizeof kTypes / sizeof kTypes[0];
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            if (kTypes[i].type == kTypes[j].type) return false;
    return true;
}
static_assert(EachTypeOnce(), "each atom type is named once");

}  // namespace atom
}  // namespace movmeta
