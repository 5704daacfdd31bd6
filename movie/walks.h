// The parsers of the movie's atom tree. Each takes the end offset of its atom
// and the instance, is called with the reader just after the atom's header,
// and, where it returns a status, leaves the reader at the end offset when
// that status is 0. A failing status ends every enclosing walk at once.
//
// Adding a parser for a child atom: declare it here in the row form
// `uint16_t Parser(int64_t end, ProcRecord *proc)`, name its type in
// movie/atom_types.h, and add one row to its container's table in
// movie/walk_tables.cpp, e.g.
//   {atom::kTrackHeader, &extended_mode::ReadTrackHeader, End::kOwn, Seek::kByWalk, Mode::kExtendedOnly},
// kByWalk lets the walk seek to the child's end after the parser (which may
// then stop reading anywhere); kExtendedOnly keeps the base mode's host calls
// as they are. The first row of a type active in the mode wins: an
// extended-only row put before a row of both modes replaces that row in the
// extended mode. A new container is a table and a ContainerWalk there, and a
// row in its parent naming its walk with End::kClamped. A parser never asks
// the mode: its row says it (movie/walk.h, "The parsers of one mode").
#pragma once

#include <cstdint>

#include "io/atom_header.h"
#include "movie/walk.h"

namespace movmeta {

// The walks, each a table of movie/walk_tables.cpp run by RunWalk
// (movie/walk.h). Containers: 'moov' (from the top level), 'trak', 'mdia';
// they fail on a malformed child.
uint16_t WalkMovie(int64_t end, ProcRecord *proc);
uint16_t WalkTrack(int64_t end, ProcRecord *proc);
uint16_t WalkMedia(int64_t end, ProcRecord *proc);
// The extended mode only: 'minf' (in 'mdia'), 'stbl' (in 'minf'), 'mvex' (in
// 'moov'). A malformed child ends them quietly; 0 or kSeekFailed.
uint16_t WalkMediaInformation(int64_t end, ProcRecord *proc);
uint16_t WalkSampleTable(int64_t end, ProcRecord *proc);
uint16_t WalkMovieExtends(int64_t end, ProcRecord *proc);
// The extended mode only: 'edts' (in 'trak'), its 'elst'. As 'minf'.
uint16_t WalkEdits(int64_t end, ProcRecord *proc);
// 'tref' (in 'trak'): its 'chap' references (movie/chapter_track.cpp), each
// id a chapter_track_id. 0 or kSeekFailed.
uint16_t WalkTrackReferences(int64_t end, ProcRecord *proc);
namespace extended_mode {
uint16_t ReadChapterReference(int64_t end, ProcRecord *proc);
}
// User data 'udta': text items, 'cprt', 'meta'. 0 or kSeekFailed.
uint16_t WalkUserData(int64_t end, ProcRecord *proc);
// 'meta' and its item list 'ilst'; they report nothing: 0, or kErrNoReader
// without a reader. The extended mode's 'ilst' walk also reads the items of
// a keyed 'meta', the item types of the extended mode and the base types'
// values of other types than UTF-8 text.
uint16_t WalkMeta(int64_t end, ProcRecord *proc);
namespace base_mode {
uint16_t WalkItemList(int64_t end, ProcRecord *proc);
}
namespace extended_mode {
uint16_t WalkItemList(int64_t end, ProcRecord *proc);
}
inline constexpr ChildParserFunction &WalkItemList = ByMode<&base_mode::WalkItemList, &extended_mode::WalkItemList>;

// The children the 'udta' and 'ilst' walks look up in the property tables:
// a text item's list, an item's text. Nothing for a type the tables lack.
uint16_t ReadUserDataText(const AtomHeader &child, ProcRecord *proc);
namespace base_mode {
uint16_t ReadItem(const AtomHeader &item, ProcRecord *proc);
}
namespace extended_mode {
uint16_t ReadItem(const AtomHeader &item, ProcRecord *proc);
}

// Text entries of a text item and the 'cprt' notice.
void ReadTextList(uint32_t property_id, int64_t end, ProcRecord *proc);
uint16_t ReadCopyright(int64_t end, ProcRecord *proc);
// One UTF-8 character in the lax forms of the text lists; *count receives
// the bytes taken. 0xFFFF for malformed bytes; a four-byte form gives its
// character, U+10000 to U+10FFFF.
uint32_t ReadUtf8Char(BufferedReader *r, uint16_t *count);

// Moves the reader from just after a 'meta' header to its first child, past
// the version and flags of a full box, and returns the status of that seek.
uint16_t EnterMeta(int64_t end, ProcRecord *proc);

// The extended mode's user data beyond the text items, each reached through
// a row of that mode. Each leaves the reader at the end and returns the
// status of that seek.
//  - 3GPP asset boxes 'titl' 'auth' 'perf' 'dscp' 'gnre' 'albm' 'yrrc'
//    'kywd' 'loci' 'rtng' 'clsf';
//  - the '\xA9xyz' location text list;
//  - the chapter list 'chpl';
//  - an XMP packet: 'XMP_', or a 'uuid' box with the XMP identifier.
namespace extended_mode {
uint16_t ReadTitleAsset(int64_t end, ProcRecord *proc);
uint16_t ReadAuthorAsset(int64_t end, ProcRecord *proc);
uint16_t ReadPerformerAsset(int64_t end, ProcRecord *proc);
uint16_t ReadDescriptionAsset(int64_t end, ProcRecord *proc);
uint16_t ReadGenreAsset(int64_t end, ProcRecord *proc);
uint16_t ReadAlbumAsset(int64_t end, ProcRecord *proc);
uint16_t ReadYearAsset(int64_t end, ProcRecord *proc);
uint16_t ReadKeywordsAsset(int64_t end, ProcRecord *proc);
uint16_t ReadLocationAsset(int64_t end, ProcRecord *proc);
uint16_t ReadRatingAsset(int64_t end, ProcRecord *proc);
uint16_t ReadClassificationAsset(int64_t end, ProcRecord *proc);
uint16_t ReadLocationItem(int64_t end, ProcRecord *proc);
uint16_t ReadChapterList(int64_t end, ProcRecord *proc);
uint16_t ReadXmpPacket(int64_t end, ProcRecord *proc);
uint16_t ReadXmpUuid(int64_t end, ProcRecord *proc);
}  // namespace extended_mode
// By name: in the base mode each only seeks to the end.
inline constexpr ChildParserFunction &ReadTitleAsset = ByMode<&SkipToEnd, &extended_mode::ReadTitleAsset>;
inline constexpr ChildParserFunction &ReadAuthorAsset = ByMode<&SkipToEnd, &extended_mode::ReadAuthorAsset>;
inline constexpr ChildParserFunction &ReadPerformerAsset = ByMode<&SkipToEnd, &extended_mode::ReadPerformerAsset>;
inline constexpr ChildParserFunction &ReadDescriptionAsset = ByMode<&SkipToEnd, &extended_mode::ReadDescriptionAsset>;
inline constexpr ChildParserFunction &ReadGenreAsset = ByMode<&SkipToEnd, &extended_mode::ReadGenreAsset>;
inline constexpr ChildParserFunction &ReadAlbumAsset = ByMode<&SkipToEnd, &extended_mode::ReadAlbumAsset>;
inline constexpr ChildParserFunction &ReadYearAsset = ByMode<&SkipToEnd, &extended_mode::ReadYearAsset>;
inline constexpr ChildParserFunction &ReadKeywordsAsset = ByMode<&SkipToEnd, &extended_mode::ReadKeywordsAsset>;
inline constexpr ChildParserFunction &ReadLocationAsset = ByMode<&SkipToEnd, &extended_mode::ReadLocationAsset>;
inline constexpr ChildParserFunction &ReadRatingAsset = ByMode<&SkipToEnd, &extended_mode::ReadRatingAsset>;
inline constexpr ChildParserFunction &ReadClassificationAsset =
    ByMode<&SkipToEnd, &extended_mode::ReadClassificationAsset>;
inline constexpr ChildParserFunction &ReadLocationItem = ByMode<&SkipToEnd, &extended_mode::ReadLocationItem>;
inline constexpr ChildParserFunction &ReadChapterList = ByMode<&SkipToEnd, &extended_mode::ReadChapterList>;
inline constexpr ChildParserFunction &ReadXmpPacket = ByMode<&SkipToEnd, &extended_mode::ReadXmpPacket>;
inline constexpr ChildParserFunction &ReadXmpUuid = ByMode<&SkipToEnd, &extended_mode::ReadXmpUuid>;

// 'mvhd' creation date and 'prfl' numbers. 0 or kSeekFailed. The extended
// mode's 'mvhd' reads on after the creation date: the modification date,
// time scale and duration (movie/movie_timing.cpp).
namespace base_mode {
uint16_t ReadMovieHeader(int64_t end, ProcRecord *proc);
}
namespace extended_mode {
uint16_t ReadMovieHeader(int64_t end, ProcRecord *proc);
}
inline constexpr ChildParserFunction &ReadMovieHeader =
    ByMode<&base_mode::ReadMovieHeader, &extended_mode::ReadMovieHeader>;
uint16_t ReadProfile(int64_t end, ProcRecord *proc);
void EmitNumberProperty(uint32_t property_id, uint32_t value, ProcRecord *proc);
// A date (days since 1904-01-01 00:00 UTC) and, in the extended mode, a real
// number (MOVMETA_VALUE_REAL), each as a property with one formatted value.
void EmitDateProperty(uint32_t property_id, double days, ProcRecord *proc);
void EmitRealProperty(uint32_t property_id, double number, ProcRecord *proc);

}  // namespace movmeta
