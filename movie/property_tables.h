// The type-to-property maps of the user data and of the item list, written
// once as data. The item-list map is the user-data text map plus eleven types
// of its own; it is not a second copy of the 54 rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/atom_header.h"

namespace movmeta {

// Every type from first to last (inclusive, as 32-bit integers) gives one
// property id. Most rows are a single type; '©ed1'-'©ed9' is one range row.
struct TypeRange {
    uint32_t first;
    uint32_t last;
    uint32_t property;
};

constexpr TypeRange One(uint32_t type, uint32_t property) { return {type, type, property}; }

// No property has id 0: the lookups below answer 0 for a type not listed.
constexpr uint32_t kNoProperty = 0;

// The text items of a 'udta' atom, handed to ReadTextList.
// 54 types: '©ed1'-'©ed9' and 45 others.
constexpr TypeRange kUserDataTextTypes[] = {
    One(CopyrightSignCC("alb"), 163),  // album
    One(CopyrightSignCC("arg"), 164),  // name of the arranger
    One(CopyrightSignCC("ART"), 165),  // artist
    One(CopyrightSignCC("aut"), 166),  // author
    One(CopyrightSignCC("chp"), 167),  // chapter
    One(CopyrightSignCC("cmt"), 168),  // comment
    One(CopyrightSignCC("com"), 169),  // name of the composer
    One(CopyrightSignCC("cpy"), 170),  // copyright statement (as 'cprt')
    One(CopyrightSignCC("day"), 171),  // date the content was created
    One(CopyrightSignCC("des"), 172),  // description
    One(CopyrightSignCC("dir"), 173),  // name of the director
    One(CopyrightSignCC("dis"), 174),  // disclaimer
    {CopyrightSignCC("ed1"), CopyrightSignCC("ed9"), 175},  // edit dates and descriptions ('©ed0' is not one)
    One(CopyrightSignCC("enc"), 176),  // encoded by
    One(CopyrightSignCC("fmt"), 177),  // format of the movie
    One(CopyrightSignCC("gen"), 178),  // genre
    One(CopyrightSignCC("hst"), 179),  // host computer
    One(CopyrightSignCC("inf"), 180),  // information about the movie
    One(CopyrightSignCC("irc"), 181),  // -
    One(CopyrightSignCC("lab"), 182),  // name of the record label
    One(CopyrightSignCC("lal"), 183),  // URL of the record label
    One(CopyrightSignCC("mak"), 184),  // name of the file's creator or maker
    One(CopyrightSignCC("mal"), 185),  // URL of the file's creator or maker
    One(CopyrightSignCC("mod"), 186),  // model of the recording equipment
    One(CopyrightSignCC("nam"), 187),  // title of the content
    One(CopyrightSignCC("ope"), 188),  // artist who first performed the work
    One(CopyrightSignCC("phg"), 189),  // recording copyright statement
    One(CopyrightSignCC("prd"), 190),  // name of the producer
    One(CopyrightSignCC("prf"), 191),  // names of the performers
    One(CopyrightSignCC("prl"), 192),  // URL of the main artist and performer
    One(CopyrightSignCC("PRD"), 193),  // product
    One(CopyrightSignCC("req"), 194),  // special hardware and software requirements
    One(CopyrightSignCC("snm"), 195),  // subtitle of the content
    One(CopyrightSignCC("src"), 196),  // credits for the providers of the source content
    One(CopyrightSignCC("swf"), 197),  // name of the songwriter
    One(CopyrightSignCC("swr"), 198),  // software or hardware that made the movie
    One(CopyrightSignCC("trk"), 199),  // track
    One(CopyrightSignCC("wrn"), 200),  // warning
    One(CopyrightSignCC("wrt"), 201),  // name of the writer
    One(CopyrightSignCC("url"), 202),  // URL
    One(CopyrightSignCC("ark"), 207),  // keywords for the arranger
    One(CopyrightSignCC("cok"), 207),  // keywords for the composer
    One(CopyrightSignCC("nak"), 207),  // title keywords
    One(CopyrightSignCC("prk"), 207),  // keywords for the main artist and performer
    One(CopyrightSignCC("snk"), 207),  // subtitle keywords
    One(CopyrightSignCC("swk"), 207),  // keywords for the songwriter
};

// The types an 'ilst' item list knows beyond the user-data text types, which
// it knows as well, with the same ids.
constexpr TypeRange kItemListExtraTypes[] = {
    One(FourCC("catg"), 227),          // category
    One(FourCC("cprt"), 170),          // copyright statement (an item like any other here)
    One(FourCC("desc"), 172),          // description
    One(FourCC("keyw"), 207),          // keywords
    One(FourCC("purd"), 232),          // purchase date
    One(FourCC("tven"), 231),          // TV episode identifier
    One(FourCC("tvnn"), 229),          // TV network name
    One(FourCC("tvsh"), 230),          // TV show name
    One(CopyrightSignCC("grp"), 226),  // grouping
    One(CopyrightSignCC("lyr"), 228),  // lyrics
    One(CopyrightSignCC("too"), 176),  // encoding tool
};

template <size_t N>
constexpr uint32_t LookUpType(const TypeRange (&table)[N], uint32_t type) {
    for (const TypeRange &row : table)
        if (type >= row.first && type <= row.last) return row.property;
    return kNoProperty;
}

// The property id of a user-data text item, kNoProperty for any other type.
constexpr uint32_t UserDataTextProperty(uint32_t type) { return LookUpType(kUserDataTextTypes, type); }

// The property id of an item-list item: one of the item list's own types,
// else a user-data text type. kNoProperty for any other type.
constexpr uint32_t ItemListProperty(uint32_t type) {
    const uint32_t own = LookUpType(kItemListExtraTypes, type);
    return own != kNoProperty ? own : UserDataTextProperty(type);
}

// ---- The extended mode's own item types --------------------------------------
//
// Items that give no base property. Each row names the property and how the
// item's 'data' atoms are read: a typed value whose type 0 is text or a
// number, an "n of m" pair, an ID3v1 genre code, every image of 'covr', or a
// freeform '----' item named by its 'mean' and 'name'.
enum class ItemDecoder : uint8_t { kText, kInteger, kNumberOfCount, kGenreCode, kImages, kFreeform };

struct ExtendedItemType {
    uint32_t type;
    uint32_t property;
    ItemDecoder decoder;
};

constexpr ExtendedItemType kExtendedItemTypes[] = {
    {FourCC("aART"), 1100, ItemDecoder::kText},           // album artist
    {FourCC("trkn"), 1101, ItemDecoder::kNumberOfCount},  // track number of count
    {FourCC("disk"), 1102, ItemDecoder::kNumberOfCount},  // disc number of count
    {FourCC("tmpo"), 1103, ItemDecoder::kInteger},        // beats per minute
    {FourCC("cpil"), 1104, ItemDecoder::kInteger},        // part of a compilation
    {FourCC("pgap"), 1105, ItemDecoder::kInteger},        // gapless playback
    {FourCC("stik"), 1106, ItemDecoder::kInteger},        // media kind
    {FourCC("rtng"), 1107, ItemDecoder::kInteger},        // content advisory
    {FourCC("tvsn"), 1108, ItemDecoder::kInteger},        // TV season
    {FourCC("tves"), 1109, ItemDecoder::kInteger},        // TV episode number
    {FourCC("pcst"), 1110, ItemDecoder::kInteger},        // podcast flag
    {FourCC("hdvd"), 1111, ItemDecoder::kInteger},        // HD video flag
    {FourCC("purl"), 1112, ItemDecoder::kText},           // podcast URL
    {FourCC("egid"), 1113, ItemDecoder::kText},           // episode GUID
    {FourCC("covr"), 1114, ItemDecoder::kImages},         // cover art, one property per image
    {FourCC("ldes"), 1115, ItemDecoder::kText},           // long description
    {FourCC("sonm"), 1116, ItemDecoder::kText},           // sort title
    {FourCC("soar"), 1117, ItemDecoder::kText},           // sort artist
    {FourCC("soal"), 1118, ItemDecoder::kText},           // sort album
    {FourCC("soaa"), 1119, ItemDecoder::kText},           // sort album artist
    {FourCC("soco"), 1120, ItemDecoder::kText},           // sort composer
    {FourCC("sosn"), 1121, ItemDecoder::kText},           // sort show
    {CopyrightSignCC("pub"), 1122, ItemDecoder::kText},   // publisher
    {CopyrightSignCC("wrk"), 1123, ItemDecoder::kText},   // work
    {CopyrightSignCC("mvn"), 1124, ItemDecoder::kText},   // movement name
    {CopyrightSignCC("mvi"), 1125, ItemDecoder::kInteger},  // movement number
    {CopyrightSignCC("mvc"), 1126, ItemDecoder::kInteger},  // movement count
    {FourCC("shwm"), 1127, ItemDecoder::kInteger},        // show the work and movement
    {CopyrightSignCC("con"), 1128, ItemDecoder::kText},   // conductor
    {CopyrightSignCC("nrt"), 1129, ItemDecoder::kText},   // narrator
    {FourCC("sdes"), 1130, ItemDecoder::kText},           // store description
    {FourCC("apID"), 1131, ItemDecoder::kText},           // purchase account
    {FourCC("akID"), 1132, ItemDecoder::kInteger},        // account type
    {FourCC("cnID"), 1133, ItemDecoder::kInteger},        // catalog id
    {FourCC("geID"), 1134, ItemDecoder::kInteger},        // genre id
    {FourCC("atID"), 1135, ItemDecoder::kInteger},        // artist id
    {FourCC("plID"), 1136, ItemDecoder::kInteger},        // playlist id
    {FourCC("cmID"), 1137, ItemDecoder::kInteger},        // composer id
    {FourCC("sfID"), 1138, ItemDecoder::kInteger},        // storefront id
    {FourCC("xid "), 1139, ItemDecoder::kText},           // vendor id
    {FourCC("ownr"), 1140, ItemDecoder::kText},           // owner
    {FourCC("gnre"), 178, ItemDecoder::kGenreCode},       // genre as an ID3v1 code: the base genre
    {FourCC("----"), 1199, ItemDecoder::kFreeform},       // freeform, named by 'mean' and 'name'
};

// The row of an extended item type; null for any other type.
constexpr const ExtendedItemType *FindExtendedItemType(uint32_t type) {
    for (const ExtendedItemType &row : kExtendedItemTypes)
        if (row.type == type) return &row;
    return nullptr;
}

// ---- What the tables must hold, checked at compile time --------------------

template <size_t N>
constexpr uint32_t TypeCount(const TypeRange (&table)[N]) {
    uint32_t n = 0;
    for (const TypeRange &row : table) n += row.last - row.first + 1;
    return n;
}

template <size_t N, size_t M>
constexpr bool Disjoint(const TypeRange (&a)[N], const TypeRange (&b)[M]) {
    for (const TypeRange &x : a)
        for (const TypeRange &y : b)
            if (x.first <= y.last && y.first <= x.last) return false;
    return true;
}

template <size_t N>
constexpr bool RowsDisjoint(const TypeRange (&t)[N]) {
    for (size_t i = 0; i < N; ++i)
        for (size_t j = i + 1; j < N; ++j)
            if (t[i].first <= t[j].last && t[j].first <= t[i].last) return false;
    return true;
}

static_assert(TypeCount(kUserDataTextTypes) == 54, "54 text types");
static_assert(TypeCount(kItemListExtraTypes) == 11, "eleven types beyond the user-data table");
static_assert(TypeCount(kUserDataTextTypes) + TypeCount(kItemListExtraTypes) == 65, "65 types");
static_assert(RowsDisjoint(kUserDataTextTypes) && RowsDisjoint(kItemListExtraTypes), "each type listed once");
static_assert(Disjoint(kItemListExtraTypes, kUserDataTextTypes), "the extra types are not user-data types");
static_assert(UserDataTextProperty(CopyrightSignCC("ed0")) == kNoProperty, "'©ed0' is not an edit type");
static_assert(UserDataTextProperty(CopyrightSignCC("ed5")) == 175, "'©ed1'-'©ed9' give 175");
static_assert(UserDataTextProperty(FourCC("cprt")) == kNoProperty, "'cprt' is not a text item in user data");
template <size_t N>
constexpr bool NoneIsABaseItem(const ExtendedItemType (&t)[N]) {
    for (size_t i = 0; i < N; ++i) {
        if (ItemListProperty(t[i].type) != kNoProperty) return false;
        for (size_t j = i + 1; j < N; ++j)
            if (t[i].type == t[j].type) return false;
    }
    return true;
}
static_assert(NoneIsABaseItem(kExtendedItemTypes), "extended item types are new and listed once");
static_assert(ItemListProperty(FourCC("cprt")) == 170 && ItemListProperty(CopyrightSignCC("nam")) == 187,
              "item list: own types and user-data types");

}  // namespace movmeta
