// A track's headers in the extended mode: 'tkhd' opens the track's
// properties with its id (so a reader can tell whose the properties after it
// are), then its width and height; 'mdhd' gives the media's language, time
// scale and duration; 'hdlr' its handler type. The media time scale and the
// handler stay in the instance for the sample tables further down the track.
#include "io/atom_header.h"
#include "movie/extended_output.h"
#include "movie/box.h"
#include "movie/chapter_track.h"
#include "movie/technical_values.h"
#include "movie/walks.h"
#include "movmeta/properties.h"

namespace movmeta {
namespace {

// 'tkhd' after the version word: the creation and modification times (4 or
// 8 bytes each) before the id; after the id a reserved word and the duration
// (4 or 8 bytes), then 52 bytes (reserved, layer, group, volume, reserved,
// matrix) before the 16.16 width and height.
constexpr int64_t kTrackFieldsBeforeSize = 8 + 2 + 2 + 2 + 2 + 36;

}  // namespace

uint16_t extended_mode::ReadTrackHeader(int64_t end, ProcRecord *proc) {
    BufferedReader *r = proc->reader;
    if (r == nullptr) return kErrNoReader;
    // A new track: nothing of the previous one's media applies to it.
    proc->technical.media_time_scale = 0;
    proc->technical.handler_type = 0;
    Box f{proc, end};
    const uint32_t version = f.U32() >> 24;
    if (!f.missing && version <= 1) {
        const int64_t time_bytes = version == 1 ? 8 : 4;
        f.Skip(2 * time_bytes);
        const uint32_t track_id = f.U32();
        if (!f.missing) {
            EmitNumberProperty(MOVMETA_PROP_TRACK_ID, track_id, proc);
            NoteTrackId(proc, track_id);  // the id a chapter reference names it by
        }
        f.Skip(4 + time_bytes + kTrackFieldsBeforeSize);
        const uint32_t width = f.U32();
        if (!f.missing && width != 0) EmitFixedPoint(MOVMETA_PROP_TRACK_WIDTH, width, proc);
        const uint32_t height = f.U32();
        if (!f.missing && height != 0) EmitFixedPoint(MOVMETA_PROP_TRACK_HEIGHT, height, proc);
    }
    return ReaderSeek(r, end, 0);
}

uint16_t extended_mode::ReadMediaHeader(int64_t end, ProcRecord *proc) {
    BufferedReader *r = proc->reader;
    if (r == nullptr) return kErrNoReader;
    Box f{proc, end};
    const uint32_t version = f.U32() >> 24;
    if (!f.missing && version <= 1) {
        f.Skip(version == 1 ? 16 : 8);  // creation and modification times
        const uint32_t scale = f.U32();
        const bool has_scale = !f.missing;
        const uint64_t duration = f.Sized(version);
        const bool has_duration = !f.missing && !IsUnknownDuration(duration, version);
        const uint32_t language = QuickTimeLanguage(static_cast<uint16_t>(f.U16()));
        // The language first: what the media is in, then how it is timed.
        if (!f.missing && language != 0) {
            const char letters[3] = {static_cast<char>(language >> 16), static_cast<char>(language >> 8),
                                     static_cast<char>(language)};
            EmitComposedText(proc, MOVMETA_PROP_TRACK_LANGUAGE, letters, sizeof letters);
        }
        if (has_scale) {
            proc->technical.media_time_scale = scale;
            EmitNumberProperty(MOVMETA_PROP_TRACK_TIME_SCALE, scale, proc);
        }
        if (has_duration) EmitSeconds(MOVMETA_PROP_TRACK_DURATION, duration, scale, proc);
    }
    return ReaderSeek(r, end, 0);
}

uint16_t extended_mode::ReadHandler(int64_t end, ProcRecord *proc) {
    BufferedReader *r = proc->reader;
    if (r == nullptr) return kErrNoReader;
    Box f{proc, end};
    f.Skip(8);  // version and flags, and the component type ('mhlr' or 0)
    const uint32_t handler = f.U32();
    if (!f.missing) {
        proc->technical.handler_type = handler;
        EmitFourCCText(proc, MOVMETA_PROP_HANDLER_TYPE, handler);
    }
    return ReaderSeek(r, end, 0);
}

}  // namespace movmeta
