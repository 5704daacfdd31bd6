// The type-to-property maps of the user data and of the item list, written
// once as data. The item-list map is the user-data text map plus eleven types
// of its own; it is not a second copy of the 54 rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/atom_header.h"
#include "movmeta/properties.h"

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
    One(CopyrightSignCC("alb"), MOVMETA_PROP_ALBUM),        // album
    One(CopyrightSignCC("arg"), MOVMETA_PROP_ARRANGER),     // name of the arranger
    One(CopyrightSignCC("ART"), MOVMETA_PROP_ARTIST),       // artist
    One(CopyrightSignCC("aut"), MOVMETA_PROP_AUTHOR),       // author
    One(CopyrightSignCC("chp"), MOVMETA_PROP_CHAPTER),      // chapter
    One(CopyrightSignCC("cmt"), MOVMETA_PROP_COMMENT),      // comment
    One(CopyrightSignCC("com"), MOVMETA_PROP_COMPOSER),     // name of the composer
    One(CopyrightSignCC("cpy"), MOVMETA_PROP_COPYRIGHT),    // copyright statement (as 'cprt')
    One(CopyrightSignCC("day"), MOVMETA_PROP_DATE),         // date the content was created
    One(CopyrightSignCC("des"), MOVMETA_PROP_DESCRIPTION),  // description
    One(CopyrightSignCC("dir"), MOVMETA_PROP_DIRECTOR),     // name of the director
    One(CopyrightSignCC("dis"), MOVMETA_PROP_DISCLAIMER),   // disclaimer
    // edit dates and descriptions ('©ed0' is not one)
    {CopyrightSignCC("ed1"), CopyrightSignCC("ed9"), MOVMETA_PROP_EDIT_DATE},
    One(CopyrightSignCC("enc"), MOVMETA_PROP_ENCODED_BY),        // encoded by
    One(CopyrightSignCC("fmt"), MOVMETA_PROP_FORMAT),            // format of the movie
    One(CopyrightSignCC("gen"), MOVMETA_PROP_GENRE),             // genre
    One(CopyrightSignCC("hst"), MOVMETA_PROP_HOST_COMPUTER),     // host computer
    One(CopyrightSignCC("inf"), MOVMETA_PROP_INFORMATION),       // information about the movie
    One(CopyrightSignCC("irc"), MOVMETA_PROP_IRC),               // -
    One(CopyrightSignCC("lab"), MOVMETA_PROP_RECORD_LABEL),      // name of the record label
    One(CopyrightSignCC("lal"), MOVMETA_PROP_RECORD_LABEL_URL),  // URL of the record label
    One(CopyrightSignCC("mak"), MOVMETA_PROP_MAKER),             // name of the file's creator or maker
    One(CopyrightSignCC("mal"), MOVMETA_PROP_MAKER_URL),         // URL of the file's creator or maker
    One(CopyrightSignCC("mod"), MOVMETA_PROP_MODEL),             // model of the recording equipment
    One(CopyrightSignCC("nam"), MOVMETA_PROP_TITLE),             // title of the content
    One(CopyrightSignCC("ope"), MOVMETA_PROP_ORIGINAL_ARTIST),   // artist who first performed the work
    One(CopyrightSignCC("phg"), MOVMETA_PROP_PHONOGRAM_RIGHTS),  // recording copyright statement
    One(CopyrightSignCC("prd"), MOVMETA_PROP_PRODUCER),          // name of the producer
    One(CopyrightSignCC("prf"), MOVMETA_PROP_PERFORMERS),        // names of the performers
    One(CopyrightSignCC("prl"), MOVMETA_PROP_ARTIST_URL),        // URL of the main artist and performer
    One(CopyrightSignCC("PRD"), MOVMETA_PROP_PRODUCT),           // product
    One(CopyrightSignCC("req"), MOVMETA_PROP_REQUIREMENTS),      // special hardware and software requirements
    One(CopyrightSignCC("snm"), MOVMETA_PROP_SUBTITLE),          // subtitle of the content
    One(CopyrightSignCC("src"), MOVMETA_PROP_SOURCE_CREDITS),    // credits for the providers of the source content
    One(CopyrightSignCC("swf"), MOVMETA_PROP_SONGWRITER),        // name of the songwriter
    One(CopyrightSignCC("swr"), MOVMETA_PROP_SOFTWARE),          // software or hardware that made the movie
    One(CopyrightSignCC("trk"), MOVMETA_PROP_TRACK),             // track
    One(CopyrightSignCC("wrn"), MOVMETA_PROP_WARNING),           // warning
    One(CopyrightSignCC("wrt"), MOVMETA_PROP_WRITER),            // name of the writer
    One(CopyrightSignCC("url"), MOVMETA_PROP_URL),               // URL
    One(CopyrightSignCC("ark"), MOVMETA_PROP_KEYWORDS),          // keywords for the arranger
    One(CopyrightSignCC("cok"), MOVMETA_PROP_KEYWORDS),          // keywords for the composer
    One(CopyrightSignCC("nak"), MOVMETA_PROP_KEYWORDS),          // title keywords
    One(CopyrightSignCC("prk"), MOVMETA_PROP_KEYWORDS),          // keywords for the main artist and performer
    One(CopyrightSignCC("snk"), MOVMETA_PROP_KEYWORDS),          // subtitle keywords
    One(CopyrightSignCC("swk"), MOVMETA_PROP_KEYWORDS),          // keywords for the songwriter
};

// The types an 'ilst' item list knows beyond the user-data text types, which
// it knows as well, with the same ids.
constexpr TypeRange kItemListExtraTypes[] = {
    One(FourCC("catg"), MOVMETA_PROP_CATEGORY),            // category
    One(FourCC("cprt"), MOVMETA_PROP_COPYRIGHT),           // copyright statement (an item like any other here)
    One(FourCC("desc"), MOVMETA_PROP_DESCRIPTION),         // description
    One(FourCC("keyw"), MOVMETA_PROP_KEYWORDS),            // keywords
    One(FourCC("purd"), MOVMETA_PROP_PURCHASE_DATE),       // purchase date
    One(FourCC("tven"), MOVMETA_PROP_TV_EPISODE_ID),       // TV episode identifier
    One(FourCC("tvnn"), MOVMETA_PROP_TV_NETWORK),          // TV network name
    One(FourCC("tvsh"), MOVMETA_PROP_TV_SHOW),             // TV show name
    One(CopyrightSignCC("grp"), MOVMETA_PROP_GROUPING),    // grouping
    One(CopyrightSignCC("lyr"), MOVMETA_PROP_LYRICS),      // lyrics
    One(CopyrightSignCC("too"), MOVMETA_PROP_ENCODED_BY),  // encoding tool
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
    {FourCC("aART"), MOVMETA_PROP_ALBUM_ARTIST, ItemDecoder::kText},                // album artist
    {FourCC("trkn"), MOVMETA_PROP_TRACK_NUMBER, ItemDecoder::kNumberOfCount},       // track number of count
    {FourCC("disk"), MOVMETA_PROP_DISC_NUMBER, ItemDecoder::kNumberOfCount},        // disc number of count
    {FourCC("tmpo"), MOVMETA_PROP_TEMPO, ItemDecoder::kInteger},                    // beats per minute
    {FourCC("cpil"), MOVMETA_PROP_COMPILATION, ItemDecoder::kInteger},              // part of a compilation
    {FourCC("pgap"), MOVMETA_PROP_GAPLESS_PLAYBACK, ItemDecoder::kInteger},         // gapless playback
    {FourCC("stik"), MOVMETA_PROP_MEDIA_KIND, ItemDecoder::kInteger},               // media kind
    {FourCC("rtng"), MOVMETA_PROP_CONTENT_ADVISORY, ItemDecoder::kInteger},         // content advisory
    {FourCC("tvsn"), MOVMETA_PROP_TV_SEASON, ItemDecoder::kInteger},                // TV season
    {FourCC("tves"), MOVMETA_PROP_TV_EPISODE, ItemDecoder::kInteger},               // TV episode number
    {FourCC("pcst"), MOVMETA_PROP_PODCAST, ItemDecoder::kInteger},                  // podcast flag
    {FourCC("hdvd"), MOVMETA_PROP_HD_VIDEO, ItemDecoder::kInteger},                 // HD video flag
    {FourCC("purl"), MOVMETA_PROP_PODCAST_URL, ItemDecoder::kText},                 // podcast URL
    {FourCC("egid"), MOVMETA_PROP_EPISODE_GUID, ItemDecoder::kText},                // episode GUID
    {FourCC("covr"), MOVMETA_PROP_COVER_ART, ItemDecoder::kImages},                 // cover art, one property per image
    {FourCC("ldes"), MOVMETA_PROP_LONG_DESCRIPTION, ItemDecoder::kText},            // long description
    {FourCC("sonm"), MOVMETA_PROP_SORT_TITLE, ItemDecoder::kText},                  // sort title
    {FourCC("soar"), MOVMETA_PROP_SORT_ARTIST, ItemDecoder::kText},                 // sort artist
    {FourCC("soal"), MOVMETA_PROP_SORT_ALBUM, ItemDecoder::kText},                  // sort album
    {FourCC("soaa"), MOVMETA_PROP_SORT_ALBUM_ARTIST, ItemDecoder::kText},           // sort album artist
    {FourCC("soco"), MOVMETA_PROP_SORT_COMPOSER, ItemDecoder::kText},               // sort composer
    {FourCC("sosn"), MOVMETA_PROP_SORT_SHOW, ItemDecoder::kText},                   // sort show
    {CopyrightSignCC("pub"), MOVMETA_PROP_PUBLISHER, ItemDecoder::kText},           // publisher
    {CopyrightSignCC("wrk"), MOVMETA_PROP_WORK, ItemDecoder::kText},                // work
    {CopyrightSignCC("mvn"), MOVMETA_PROP_MOVEMENT_NAME, ItemDecoder::kText},       // movement name
    {CopyrightSignCC("mvi"), MOVMETA_PROP_MOVEMENT_NUMBER, ItemDecoder::kInteger},  // movement number
    {CopyrightSignCC("mvc"), MOVMETA_PROP_MOVEMENT_COUNT, ItemDecoder::kInteger},   // movement count
    {FourCC("shwm"), MOVMETA_PROP_SHOW_MOVEMENT, ItemDecoder::kInteger},            // show the work and movement
    {CopyrightSignCC("con"), MOVMETA_PROP_CONDUCTOR, ItemDecoder::kText},           // conductor
    {CopyrightSignCC("nrt"), MOVMETA_PROP_NARRATOR, ItemDecoder::kText},            // narrator
    {FourCC("sdes"), MOVMETA_PROP_STORE_DESCRIPTION, ItemDecoder::kText},           // store description
    {FourCC("apID"), MOVMETA_PROP_ACCOUNT, ItemDecoder::kText},                     // purchase account
    {FourCC("akID"), MOVMETA_PROP_ACCOUNT_TYPE, ItemDecoder::kInteger},             // account type
    {FourCC("cnID"), MOVMETA_PROP_CATALOG_ID, ItemDecoder::kInteger},               // catalog id
    {FourCC("geID"), MOVMETA_PROP_GENRE_ID, ItemDecoder::kInteger},                 // genre id
    {FourCC("atID"), MOVMETA_PROP_ARTIST_ID, ItemDecoder::kInteger},                // artist id
    {FourCC("plID"), MOVMETA_PROP_PLAYLIST_ID, ItemDecoder::kInteger},              // playlist id
    {FourCC("cmID"), MOVMETA_PROP_COMPOSER_ID, ItemDecoder::kInteger},              // composer id
    {FourCC("sfID"), MOVMETA_PROP_STOREFRONT_ID, ItemDecoder::kInteger},            // storefront id
    {FourCC("xid "), MOVMETA_PROP_VENDOR_ID, ItemDecoder::kText},                   // vendor id
    {FourCC("ownr"), MOVMETA_PROP_OWNER, ItemDecoder::kText},                       // owner
    {FourCC("gnre"), MOVMETA_PROP_GENRE, ItemDecoder::kGenreCode},                  // an ID3v1 code: the base genre
    {FourCC("----"), MOVMETA_PROP_FREEFORM, ItemDecoder::kFreeform},                // named by 'mean' and 'name'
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
static_assert(UserDataTextProperty(CopyrightSignCC("ed5")) == MOVMETA_PROP_EDIT_DATE, "'©ed1'-'©ed9' give edit_date");
static_assert(UserDataTextProperty(FourCC("cprt")) == kNoProperty, "'cprt' is not a text item in user data");
template <size_t N>
constexpr bool AllBaseProperties(const TypeRange (&t)[N]) {
    for (const TypeRange &row : t)
        if (row.property == kNoProperty || row.property >= MOVMETA_PROP_EXTENDED_FIRST) return false;
    return true;
}
static_assert(AllBaseProperties(kUserDataTextTypes) && AllBaseProperties(kItemListExtraTypes),
              "the base mode's types give base properties");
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
static_assert(ItemListProperty(FourCC("cprt")) == MOVMETA_PROP_COPYRIGHT &&
                  ItemListProperty(CopyrightSignCC("nam")) == MOVMETA_PROP_TITLE,
              "item list: own types and user-data types");

}  // namespace movmeta
