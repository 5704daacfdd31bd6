// The technical properties of the extended mode: the movie's timing from
// 'mvhd' and 'mehd', and per track what 'tkhd', 'mdhd', 'hdlr', the first
// sample description of 'stsd' and the first entry of 'stts' hold. Each
// parser has the walk's form (the atom's end, the instance; the reader just
// after the atom's header; the reader at the end when it returns 0) and is
// reached through a row of the extended mode; by its name in movmeta it goes
// by the mode, and in the base mode only seeks to the end, as the walk does
// with an atom it does not read. No value is made of bytes past the atom's end or missing from the
// data, and nothing else of the sample tables is read.
#pragma once

#include <cstdint>

#include "io/reader.h"
#include "movie/bounded_read.h"
#include "movie/walk.h"

namespace movmeta {

// 'tkhd' (track id, dates, volume, rotation, width, height), 'mdhd'
// (language, time scale, duration, dates), 'hdlr' (handler type and name)
// of a track's 'mdia'.
namespace extended_mode {
uint16_t ReadTrackHeader(int64_t end, ProcRecord *proc);
uint16_t ReadMediaHeader(int64_t end, ProcRecord *proc);
uint16_t ReadHandler(int64_t end, ProcRecord *proc);

// 'stsd': the format of the first sample description, with its width and
// height ('vide' tracks) or channel count and sample rate ('soun' tracks).
// 'stts': the frame rate of a 'vide' track whose one entry covers every
// sample; the entries are never read otherwise.
uint16_t ReadSampleDescription(int64_t end, ProcRecord *proc);
uint16_t ReadTimeToSample(int64_t end, ProcRecord *proc);

// The headers of the other tables (movie/table_headers.cpp): 'stsz' and
// 'stz2' give the sample count; of a text track, 'stts', 'stsz', 'stz2',
// 'stsc', 'stco' and 'co64' are recorded for its chapters
// (movie/chapter_track.h). Their entries are never read here.
uint16_t ReadSampleSizes(int64_t end, ProcRecord *proc);
uint16_t ReadCompactSampleSizes(int64_t end, ProcRecord *proc);
uint16_t ReadSampleToChunk(int64_t end, ProcRecord *proc);
uint16_t ReadChunkOffsets(int64_t end, ProcRecord *proc);
uint16_t ReadChunkOffsets64(int64_t end, ProcRecord *proc);
}  // namespace extended_mode
// The end of a sample table, where the reader is left: when the seek there
// leaves the buffer and the 'stbl' walk goes on, the refill there brings
// the next table's header alone, as the walk's own skips do, not the first
// buffer of its entries.
uint16_t SeekPastEntries(int64_t end, ProcRecord *proc);
// True once the current 'stbl' has given all the parsers above take from
// it: its 'stsd' and its sample count; for a 'vide' track its 'stts' too
// (only a video track has a frame rate); for a text track every table a
// chapter is read from. Its walk ends there.
bool SampleTableComplete(const ProcRecord *proc);

// 'mehd' in 'mvex': the fragment duration, in seconds of the movie's time
// scale.
namespace extended_mode {
uint16_t ReadMovieExtendsHeader(int64_t end, ProcRecord *proc);
}

// 'ftyp' at the top level: the first one's brands and minor version (a
// later one only seeks to its end). 'elst' in a track's 'edts': the length
// of its edits that play media, in seconds of the movie's time scale.
namespace extended_mode {
uint16_t ReadFileType(int64_t end, ProcRecord *proc);
uint16_t ReadEditList(int64_t end, ProcRecord *proc);
}  // namespace extended_mode

inline constexpr ChildParserFunction &ReadTrackHeader = ByMode<&SkipToEnd, &extended_mode::ReadTrackHeader>;
inline constexpr ChildParserFunction &ReadMediaHeader = ByMode<&SkipToEnd, &extended_mode::ReadMediaHeader>;
inline constexpr ChildParserFunction &ReadHandler = ByMode<&SkipToEnd, &extended_mode::ReadHandler>;
inline constexpr ChildParserFunction &ReadSampleDescription = ByMode<&SkipToEnd, &extended_mode::ReadSampleDescription>;
inline constexpr ChildParserFunction &ReadTimeToSample = ByMode<&SkipToEnd, &extended_mode::ReadTimeToSample>;
inline constexpr ChildParserFunction &ReadSampleSizes = ByMode<&SkipToEnd, &extended_mode::ReadSampleSizes>;
inline constexpr ChildParserFunction &ReadCompactSampleSizes =
    ByMode<&SkipToEnd, &extended_mode::ReadCompactSampleSizes>;
inline constexpr ChildParserFunction &ReadSampleToChunk = ByMode<&SkipToEnd, &extended_mode::ReadSampleToChunk>;
inline constexpr ChildParserFunction &ReadChunkOffsets = ByMode<&SkipToEnd, &extended_mode::ReadChunkOffsets>;
inline constexpr ChildParserFunction &ReadChunkOffsets64 = ByMode<&SkipToEnd, &extended_mode::ReadChunkOffsets64>;
inline constexpr ChildParserFunction &ReadMovieExtendsHeader =
    ByMode<&SkipToEnd, &extended_mode::ReadMovieExtendsHeader>;
inline constexpr ChildParserFunction &ReadFileType = ByMode<&SkipToEnd, &extended_mode::ReadFileType>;
inline constexpr ChildParserFunction &ReadEditList = ByMode<&SkipToEnd, &extended_mode::ReadEditList>;

// Inside the extended mode's 'mvhd' parser, after the creation time of a
// version 0 or 1 header: the modification date, time scale and duration.
void ReadMovieTiming(uint32_t version, int64_t end, ProcRecord *proc);

// ---- Shared by the parsers above (each reads its atom through a Box) ----

// A duration field whose every bit is set: the writer did not know it.
inline bool IsUnknownDuration(uint64_t units, uint32_t version) {
    return version == 1 ? units == UINT64_MAX : units == UINT32_MAX;
}

// units / scale seconds as a real number; nothing when the scale is 0.
void EmitSeconds(uint32_t property_id, uint64_t units, uint32_t scale, ProcRecord *proc);
// A whole number up to 2^31 - 1 as a number, any other as a real number.
void EmitWholeOrReal(uint32_t property_id, double value, ProcRecord *proc);
// A 16.16 fixed-point value: its whole or real form.
inline void EmitFixedPoint(uint32_t property_id, uint32_t fixed, ProcRecord *proc) {
    EmitWholeOrReal(property_id, fixed / 65536.0, proc);
}

}  // namespace movmeta
