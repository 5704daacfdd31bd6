// The atom tree the filter walks: for each container, which child goes to
// which parser, and how the container differs from the others (movie/walk.h).
// Any child of no row is skipped with one seek, without reading its payload:
// the media, the sample tables and every atom the filter has no use for.
#include "movie/atom_types.h"
#include "movie/keyed_metadata.h"
#include "movie/technical_values.h"
#include "movie/walk.h"
#include "movie/walks.h"

namespace movmeta {
namespace {

using End = ChildEnd;
using Seek = SeekToEnd;
using Mode = RowMode;

// ---- 'moov', 'trak', 'mdia' ---------------------------------------------
// The containers on the way to the metadata. A malformed child or a failed
// seek fails the walk and every walk above it: the read call reports it.

constexpr WalkRow kMovieRows[] = {
    {atom::kMovieHeader, &ReadMovieHeader, End::kOwn, Seek::kByParser, Mode::kBoth},
    {atom::kProfile, &ReadProfile, End::kOwn, Seek::kByParser, Mode::kBoth},
    {atom::kTrack, &WalkTrack, End::kClamped, Seek::kByParser, Mode::kBoth},
    {atom::kUserData, &WalkUserData, End::kClamped, Seek::kByParser, Mode::kBoth},
    {atom::kMovieExtends, &WalkMovieExtends, End::kClamped, Seek::kByParser, Mode::kExtendedOnly},
    // QuickTime's keyed metadata stands directly in 'moov' and 'trak'.
    {atom::kMetadata, &WalkMeta, End::kClamped, Seek::kByWalk, Mode::kExtendedOnly},
};

constexpr WalkRow kTrackRows[] = {
    {atom::kTrackHeader, &ReadTrackHeader, End::kOwn, Seek::kByParser, Mode::kExtendedOnly},
    {atom::kMedia, &WalkMedia, End::kClamped, Seek::kByParser, Mode::kBoth},
    {atom::kUserData, &WalkUserData, End::kClamped, Seek::kByParser, Mode::kBoth},
    {atom::kMetadata, &WalkMeta, End::kClamped, Seek::kByWalk, Mode::kExtendedOnly},
};

constexpr WalkRow kMediaRows[] = {
    {atom::kMediaHeader, &ReadMediaHeader, End::kOwn, Seek::kByParser, Mode::kExtendedOnly},
    {atom::kHandler, &ReadHandler, End::kOwn, Seek::kByParser, Mode::kExtendedOnly},
    {atom::kUserData, &WalkUserData, End::kClamped, Seek::kByParser, Mode::kBoth},
    {atom::kMediaInformation, &WalkMediaInformation, End::kClamped, Seek::kByParser, Mode::kExtendedOnly},
};

constexpr ContainerWalk ContainerOf(WalkRows rows) {
    return {rows, nullptr, OnFault::kFails, OnFault::kFails, true, nullptr};
}

constexpr ContainerWalk kMovieWalk = ContainerOf(RowsOf(kMovieRows));
constexpr ContainerWalk kTrackWalk = ContainerOf(RowsOf(kTrackRows));
constexpr ContainerWalk kMediaWalk = ContainerOf(RowsOf(kMediaRows));

// ---- 'minf', 'stbl', 'mvex': the extended mode only -----------------------
// Reached through rows of the extended mode alone, for the technical
// properties of the tracks and of a fragmented movie. What the base mode
// skips with one seek may hold sizes it never looked at, so a malformed child
// here ends the walk, as a size of 0 does, rather than fail the read; a
// failed seek back to the container's end is still returned, as the base
// mode's skip would have failed. Every child of no row is skipped with one
// seek, and the refill after such a skip fetches the next header alone: the
// sample tables ('stsz', 'stco', 'co64', 'stss', 'ctts', 'sdtp', ...) are
// never read. Their children's parsers get at most the container's end, so
// that no field is read from the atoms after it.

constexpr WalkRow kMediaInformationRows[] = {
    {atom::kSampleTable, &WalkSampleTable, End::kClamped, Seek::kByParser, Mode::kExtendedOnly},
};

// Of a 'stbl' only its first sample description and the first entry of
// 'stts' are read. Once those it has something for are read, the walk stops
// (SampleTableComplete): the tables after them are the large ones, and
// landing on each of their headers would cost a read.
constexpr WalkRow kSampleTableRows[] = {
    {atom::kSampleDescription, &ReadSampleDescription, End::kClamped, Seek::kByParser, Mode::kExtendedOnly},
    {atom::kTimeToSample, &ReadTimeToSample, End::kClamped, Seek::kByParser, Mode::kExtendedOnly},
};

constexpr WalkRow kMovieExtendsRows[] = {
    {atom::kMovieExtendsHeader, &ReadMovieExtendsHeader, End::kClamped, Seek::kByParser, Mode::kExtendedOnly},
};

constexpr ContainerWalk ExtendedContainerOf(WalkRows rows, bool (*complete)(const ProcRecord *) = nullptr) {
    return {rows, nullptr, OnFault::kEndsWalk, OnFault::kEndsWalk, true, nullptr, true, complete};
}

constexpr ContainerWalk kMediaInformationWalk = ExtendedContainerOf(RowsOf(kMediaInformationRows));
constexpr ContainerWalk kSampleTableWalk = ExtendedContainerOf(RowsOf(kSampleTableRows), &SampleTableComplete);
constexpr ContainerWalk kMovieExtendsWalk = ExtendedContainerOf(RowsOf(kMovieExtendsRows));

// ---- 'udta' -------------------------------------------------------------
// Text items by the user-data table, 'cprt', 'meta'. The walk seeks to each
// child's end itself. A malformed child ends the list as a size of 0 does; a
// failed seek fails the walk.

constexpr WalkRow kUserDataRows[] = {
    {atom::kCopyright, &ReadCopyright, End::kOwn, Seek::kByWalk, Mode::kBoth},
    {atom::kMetadata, &WalkMeta, End::kClamped, Seek::kByWalk, Mode::kBoth},
    // The extended mode's user data: 3GPP asset boxes, the '©xyz' location,
    // chapters, XMP. Each is bounded by its own end and the end of the data.
    {atom::kTitleAsset, &ReadTitleAsset, End::kOwn, Seek::kByWalk, Mode::kExtendedOnly},
    {atom::kAuthorAsset, &ReadAuthorAsset, End::kOwn, Seek::kByWalk, Mode::kExtendedOnly},
    {atom::kPerformerAsset, &ReadPerformerAsset, End::kOwn, Seek::kByWalk, Mode::kExtendedOnly},
    {atom::kDescriptionAsset, &ReadDescriptionAsset, End::kOwn, Seek::kByWalk, Mode::kExtendedOnly},
    {atom::kGenreAsset, &ReadGenreAsset, End::kOwn, Seek::kByWalk, Mode::kExtendedOnly},
    {atom::kAlbumAsset, &ReadAlbumAsset, End::kOwn, Seek::kByWalk, Mode::kExtendedOnly},
    {atom::kYearAsset, &ReadYearAsset, End::kOwn, Seek::kByWalk, Mode::kExtendedOnly},
    {atom::kKeywordsAsset, &ReadKeywordsAsset, End::kOwn, Seek::kByWalk, Mode::kExtendedOnly},
    {atom::kLocationAsset, &ReadLocationAsset, End::kOwn, Seek::kByWalk, Mode::kExtendedOnly},
    {atom::kRatingAsset, &ReadRatingAsset, End::kOwn, Seek::kByWalk, Mode::kExtendedOnly},
    {atom::kClassificationAsset, &ReadClassificationAsset, End::kOwn, Seek::kByWalk, Mode::kExtendedOnly},
    {atom::kLocationText, &ReadLocationItem, End::kOwn, Seek::kByWalk, Mode::kExtendedOnly},
    {atom::kChapterList, &ReadChapterList, End::kOwn, Seek::kByWalk, Mode::kExtendedOnly},
    {atom::kXmpPacket, &ReadXmpPacket, End::kOwn, Seek::kByWalk, Mode::kExtendedOnly},
    {atom::kUuid, &ReadXmpUuid, End::kOwn, Seek::kByWalk, Mode::kExtendedOnly},
};

constexpr ContainerWalk kUserDataWalk = {RowsOf(kUserDataRows), &ReadUserDataText, OnFault::kEndsWalk, OnFault::kFails,
                                    true, nullptr};

// ---- 'meta', 'ilst' -----------------------------------------------------
// Neither reports anything: whatever goes wrong ends the walk quietly, after
// its final seek.

constexpr WalkRow kMetaRows[] = {
    {atom::kItemList, &WalkItemList, End::kClamped, Seek::kByParser, Mode::kBoth},
    // Keyed metadata: the handler 'mdta' and the key table its items index.
    {atom::kHandler, &ReadMetaHandler, End::kOwn, Seek::kByParser, Mode::kExtendedOnly},
    {atom::kKeys, &ReadKeys, End::kOwn, Seek::kByParser, Mode::kExtendedOnly},
};

constexpr ContainerWalk kMetaWalk = {RowsOf(kMetaRows), nullptr, OnFault::kEndsWalk, OnFault::kEndsWalk, false,
                                &EnterMeta};

// Items by the item-list table; the walk seeks to each item's end itself.
constexpr ContainerWalk kItemListWalk = {WalkRows{}, &ReadItem, OnFault::kEndsWalk, OnFault::kEndsWalk, false, nullptr};

}  // namespace

uint16_t WalkMovie(int64_t end, ProcRecord *proc) { return RunWalk(kMovieWalk, end, proc); }
uint16_t WalkTrack(int64_t end, ProcRecord *proc) { return RunWalk(kTrackWalk, end, proc); }
uint16_t WalkMedia(int64_t end, ProcRecord *proc) { return RunWalk(kMediaWalk, end, proc); }
uint16_t WalkMediaInformation(int64_t end, ProcRecord *proc) { return RunWalk(kMediaInformationWalk, end, proc); }
uint16_t WalkSampleTable(int64_t end, ProcRecord *proc) {
    proc->technical.sample_tables_read = 0;  // this table's own two
    return RunWalk(kSampleTableWalk, end, proc);
}
uint16_t WalkMovieExtends(int64_t end, ProcRecord *proc) { return RunWalk(kMovieExtendsWalk, end, proc); }
uint16_t WalkUserData(int64_t end, ProcRecord *proc) { return RunWalk(kUserDataWalk, end, proc); }
uint16_t WalkMeta(int64_t end, ProcRecord *proc) { return RunWalk(kMetaWalk, end, proc); }
uint16_t WalkItemList(int64_t end, ProcRecord *proc) { return RunWalk(kItemListWalk, end, proc); }

}  // namespace movmeta
