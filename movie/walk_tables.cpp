// The atom tree the filter walks: for each container, which child goes to
// which parser, and how the container differs from the others (movie/walk.h).
// Any child of no row is skipped with one seek, without reading its payload:
// the media, the sample tables and every atom the filter has no use for.
#include "movie/atom_types.h"
#include "movie/chapter_track.h"
#include "movie/keyed_metadata.h"
#include "movie/technical_values.h"
#include "movie/walk.h"
#include "movie/walks.h"
#include "movmeta/properties.h"

namespace movmeta {
namespace {

using End = ChildEnd;
using Seek = SeekToEnd;
using Mode = RowMode;

// ---- 'moov', 'trak', 'mdia' ---------------------------------------------
// The containers on the way to the metadata. A malformed child or a failed
// seek fails the walk and every walk above it: the read call reports it.

constexpr WalkRow kMovieRows[] = {
    {atom::kMovieHeader, &extended_mode::ReadMovieHeader, End::kOwn, Seek::kByParser, Mode::kExtendedOnly},
    {atom::kMovieHeader, &base_mode::ReadMovieHeader, End::kOwn, Seek::kByParser, Mode::kBoth},
    {atom::kProfile, &ReadProfile, End::kOwn, Seek::kByParser, Mode::kBoth},
    {atom::kTrack, &WalkTrack, End::kClamped, Seek::kByParser, Mode::kBoth},
    {atom::kUserData, &WalkUserData, End::kClamped, Seek::kByParser, Mode::kBoth},
    {atom::kMovieExtends, &WalkMovieExtends, End::kClamped, Seek::kByParser, Mode::kExtendedOnly},
    // QuickTime's keyed metadata stands directly in 'moov' and 'trak'.
    {atom::kMetadata, &WalkMeta, End::kClamped, Seek::kByWalk, Mode::kExtendedOnly},
};

constexpr WalkRow kTrackRows[] = {
    {atom::kTrackHeader, &extended_mode::ReadTrackHeader, End::kOwn, Seek::kByParser, Mode::kExtendedOnly},
    {atom::kEdits, &WalkEdits, End::kClamped, Seek::kByParser, Mode::kExtendedOnly},
    {atom::kMedia, &WalkMedia, End::kClamped, Seek::kByParser, Mode::kBoth},
    {atom::kUserData, &WalkUserData, End::kClamped, Seek::kByParser, Mode::kBoth},
    {atom::kMetadata, &WalkMeta, End::kClamped, Seek::kByWalk, Mode::kExtendedOnly},
    // The chapter tracks this track names.
    {atom::kTrackReferences, &WalkTrackReferences, End::kClamped, Seek::kByParser, Mode::kExtendedOnly},
};

constexpr WalkRow kMediaRows[] = {
    {atom::kMediaHeader, &extended_mode::ReadMediaHeader, End::kOwn, Seek::kByParser, Mode::kExtendedOnly},
    {atom::kHandler, &extended_mode::ReadHandler, End::kOwn, Seek::kByParser, Mode::kExtendedOnly},
    {atom::kUserData, &WalkUserData, End::kClamped, Seek::kByParser, Mode::kBoth},
    {atom::kMediaInformation, &WalkMediaInformation, End::kClamped, Seek::kByParser, Mode::kExtendedOnly},
};

constexpr ContainerWalk ContainerOf(WalkRows rows) {
    return {rows, nullptr, OnFault::kFails, OnFault::kFails, true, nullptr};
}

constexpr ContainerWalk kMovieWalk = ContainerOf(RowsOf(kMovieRows));
constexpr ContainerWalk kTrackWalk = ContainerOf(RowsOf(kTrackRows));
constexpr ContainerWalk kMediaWalk = ContainerOf(RowsOf(kMediaRows));

// ---- 'minf', 'stbl', 'mvex', 'edts': the extended mode only --------------
// Reached through rows of the extended mode alone, for the technical
// properties of the tracks and of a fragmented movie. What the base mode
// skips with one seek may hold sizes it never looked at, so a malformed child
// here ends the walk, as a size of 0 does, rather than fail the read; a
// failed seek back to the container's end is still returned, as the base
// mode's skip would have failed. Every child of no row is skipped with one
// seek, and the refill after such a skip fetches the next header alone: the
// sample tables ('stss', 'ctts', 'sdtp', ...) are never read, and of 'stsz',
// 'stz2', 'stsc', 'stco' and 'co64' only the fixed fields of their headers. Their children's parsers get at most the container's end, so
// that no field is read from the atoms after it.

constexpr WalkRow kMediaInformationRows[] = {
    {atom::kSampleTable, &WalkSampleTable, End::kClamped, Seek::kByParser, Mode::kExtendedOnly},
};

// Of a 'stbl' only its first sample description, the first entry of 'stts'
// and the fixed headers of the other tables are read. Once those it has
// something for are read, the walk stops (SampleTableComplete): the tables
// after them are the large ones, and landing on each of their headers would
// cost a read.
constexpr WalkRow kSampleTableRows[] = {
    {atom::kSampleDescription, &extended_mode::ReadSampleDescription, End::kClamped, Seek::kByParser,
     Mode::kExtendedOnly},
    {atom::kTimeToSample, &extended_mode::ReadTimeToSample, End::kClamped, Seek::kByParser, Mode::kExtendedOnly},
    {atom::kSampleSizes, &extended_mode::ReadSampleSizes, End::kClamped, Seek::kByParser, Mode::kExtendedOnly},
    {atom::kCompactSampleSizes, &extended_mode::ReadCompactSampleSizes, End::kClamped, Seek::kByParser,
     Mode::kExtendedOnly},
    {atom::kSampleToChunk, &extended_mode::ReadSampleToChunk, End::kClamped, Seek::kByParser, Mode::kExtendedOnly},
    {atom::kChunkOffsets, &extended_mode::ReadChunkOffsets, End::kClamped, Seek::kByParser, Mode::kExtendedOnly},
    {atom::kChunkOffsets64, &extended_mode::ReadChunkOffsets64, End::kClamped, Seek::kByParser, Mode::kExtendedOnly},
};

// 'tref': of its references only 'chap', the chapter tracks.
constexpr WalkRow kTrackReferenceRows[] = {
    {atom::kChapterReference, &extended_mode::ReadChapterReference, End::kClamped, Seek::kByParser,
     Mode::kExtendedOnly},
};

constexpr WalkRow kMovieExtendsRows[] = {
    {atom::kMovieExtendsHeader, &extended_mode::ReadMovieExtendsHeader, End::kClamped, Seek::kByParser,
     Mode::kExtendedOnly},
};

// 'edts': its edit list.
constexpr WalkRow kEditsRows[] = {
    {atom::kEditList, &extended_mode::ReadEditList, End::kClamped, Seek::kByParser, Mode::kExtendedOnly},
};

constexpr ContainerWalk ExtendedContainerOf(WalkRows rows, bool (*complete)(const ProcRecord *) = nullptr) {
    return {rows, nullptr, OnFault::kEndsWalk, OnFault::kEndsWalk, true, nullptr, true, complete};
}

constexpr ContainerWalk kMediaInformationWalk = ExtendedContainerOf(RowsOf(kMediaInformationRows));
constexpr ContainerWalk kSampleTableWalk = ExtendedContainerOf(RowsOf(kSampleTableRows), &SampleTableComplete);
constexpr ContainerWalk kMovieExtendsWalk = ExtendedContainerOf(RowsOf(kMovieExtendsRows));
constexpr ContainerWalk kEditsWalk = ExtendedContainerOf(RowsOf(kEditsRows));
constexpr ContainerWalk kTrackReferenceWalk = ExtendedContainerOf(RowsOf(kTrackReferenceRows));

// ---- 'udta' -------------------------------------------------------------
// Text items by the user-data table, 'cprt', 'meta'. The walk seeks to each
// child's end itself. A malformed child ends the list as a size of 0 does; a
// failed seek fails the walk.

constexpr WalkRow kUserDataRows[] = {
    {atom::kCopyright, &ReadCopyright, End::kOwn, Seek::kByWalk, Mode::kBoth},
    {atom::kMetadata, &WalkMeta, End::kClamped, Seek::kByWalk, Mode::kBoth},
    // The extended mode's user data: 3GPP asset boxes, the '©xyz' location,
    // chapters, XMP. Each is bounded by its own end and the end of the data.
    {atom::kTitleAsset, &extended_mode::ReadTitleAsset, End::kOwn, Seek::kByWalk, Mode::kExtendedOnly},
    {atom::kAuthorAsset, &extended_mode::ReadAuthorAsset, End::kOwn, Seek::kByWalk, Mode::kExtendedOnly},
    {atom::kPerformerAsset, &extended_mode::ReadPerformerAsset, End::kOwn, Seek::kByWalk, Mode::kExtendedOnly},
    {atom::kDescriptionAsset, &extended_mode::ReadDescriptionAsset, End::kOwn, Seek::kByWalk, Mode::kExtendedOnly},
    {atom::kGenreAsset, &extended_mode::ReadGenreAsset, End::kOwn, Seek::kByWalk, Mode::kExtendedOnly},
    {atom::kAlbumAsset, &extended_mode::ReadAlbumAsset, End::kOwn, Seek::kByWalk, Mode::kExtendedOnly},
    {atom::kYearAsset, &extended_mode::ReadYearAsset, End::kOwn, Seek::kByWalk, Mode::kExtendedOnly},
    {atom::kKeywordsAsset, &extended_mode::ReadKeywordsAsset, End::kOwn, Seek::kByWalk, Mode::kExtendedOnly},
    {atom::kLocationAsset, &extended_mode::ReadLocationAsset, End::kOwn, Seek::kByWalk, Mode::kExtendedOnly},
    {atom::kRatingAsset, &extended_mode::ReadRatingAsset, End::kOwn, Seek::kByWalk, Mode::kExtendedOnly},
    {atom::kClassificationAsset, &extended_mode::ReadClassificationAsset, End::kOwn, Seek::kByWalk,
     Mode::kExtendedOnly},
    {atom::kLocationText, &extended_mode::ReadLocationItem, End::kOwn, Seek::kByWalk, Mode::kExtendedOnly},
    {atom::kChapterList, &extended_mode::ReadChapterList, End::kOwn, Seek::kByWalk, Mode::kExtendedOnly},
    {atom::kXmpPacket, &extended_mode::ReadXmpPacket, End::kOwn, Seek::kByWalk, Mode::kExtendedOnly},
    {atom::kUuid, &extended_mode::ReadXmpUuid, End::kOwn, Seek::kByWalk, Mode::kExtendedOnly},
};

constexpr ContainerWalk kUserDataWalk = {
    RowsOf(kUserDataRows), &ReadUserDataText, OnFault::kEndsWalk, OnFault::kFails, true, nullptr};

// ---- 'meta', 'ilst' -----------------------------------------------------
// Neither reports anything: whatever goes wrong ends the walk quietly, after
// its final seek.

constexpr WalkRow kMetaRows[] = {
    {atom::kItemList, &extended_mode::WalkItemList, End::kClamped, Seek::kByParser, Mode::kExtendedOnly},
    {atom::kItemList, &base_mode::WalkItemList, End::kClamped, Seek::kByParser, Mode::kBoth},
    // Keyed metadata: the handler 'mdta' and the key table its items index.
    {atom::kHandler, &extended_mode::ReadMetaHandler, End::kOwn, Seek::kByParser, Mode::kExtendedOnly},
    {atom::kKeys, &extended_mode::ReadKeys, End::kOwn, Seek::kByParser, Mode::kExtendedOnly},
};

constexpr ContainerWalk kMetaWalk = {RowsOf(kMetaRows),  nullptr, OnFault::kEndsWalk,
                                     OnFault::kEndsWalk, false,   &EnterMeta};

// Items by the item-list table; the walk seeks to each item's end itself.
// The extended mode's walk reads keyed items, the item types of that mode,
// and the values of other types than UTF-8 text of the base types too.
constexpr ContainerWalk kItemListWalk = {
    WalkRows{}, &base_mode::ReadItem, OnFault::kEndsWalk, OnFault::kEndsWalk, false, nullptr};
constexpr ContainerWalk kExtendedItemListWalk = {
    WalkRows{}, &extended_mode::ReadItem, OnFault::kEndsWalk, OnFault::kEndsWalk, false, nullptr};

}  // namespace

uint16_t WalkMovie(int64_t end, ProcRecord *proc) {
    BeginMovieChapters(proc);
    const uint16_t status = RunWalk(kMovieWalk, end, proc);
    // Its chapter tracks, now that every track has been walked.
    const uint16_t back = ReadMovieChapters(proc);
    return status != kOk ? status : back;
}
// A track whose 'tkhd' gave its id ends with track_end and that id: the
// properties after it are no longer the track's. (Only the extended mode's
// 'tkhd' parser gives the id.)
uint16_t WalkTrack(int64_t end, ProcRecord *proc) {
    proc->technical.track_open = 0;
    const uint16_t status = RunWalk(kTrackWalk, end, proc);
    EndTrackTables(proc);
    if (proc->technical.track_open != 0) EmitNumberProperty(MOVMETA_PROP_TRACK_END, proc->technical.track_id, proc);
    proc->technical.track_open = 0;
    return status;
}
uint16_t WalkMedia(int64_t end, ProcRecord *proc) { return RunWalk(kMediaWalk, end, proc); }
uint16_t WalkMediaInformation(int64_t end, ProcRecord *proc) { return RunWalk(kMediaInformationWalk, end, proc); }
uint16_t WalkSampleTable(int64_t end, ProcRecord *proc) {
    proc->technical.sample_tables_read = 0;  // this table's own
    BeginTrackTables(proc);
    return RunWalk(kSampleTableWalk, end, proc);
}
uint16_t WalkMovieExtends(int64_t end, ProcRecord *proc) { return RunWalk(kMovieExtendsWalk, end, proc); }
uint16_t WalkEdits(int64_t end, ProcRecord *proc) { return RunWalk(kEditsWalk, end, proc); }
uint16_t WalkTrackReferences(int64_t end, ProcRecord *proc) { return RunWalk(kTrackReferenceWalk, end, proc); }
uint16_t WalkUserData(int64_t end, ProcRecord *proc) { return RunWalk(kUserDataWalk, end, proc); }
uint16_t WalkMeta(int64_t end, ProcRecord *proc) { return RunWalk(kMetaWalk, end, proc); }
uint16_t base_mode::WalkItemList(int64_t end, ProcRecord *proc) { return RunWalk(kItemListWalk, end, proc); }
uint16_t extended_mode::WalkItemList(int64_t end, ProcRecord *proc) {
    return RunWalk(kExtendedItemListWalk, end, proc);
}

}  // namespace movmeta
