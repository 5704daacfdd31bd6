// A track's headers in the extended mode: 'tkhd' opens the track's
// properties with its id (so a reader can tell whose the properties after it
// are), then its dates, volume, rotation, width and height; 'mdhd' gives the
// media's language, time scale, duration and dates; 'hdlr' its handler type
// and name. The media time scale and the handler stay in the instance for
// the sample tables further down the track, the track id for the track_end
// that closes the track's properties.
#include "io/atom_header.h"
#include "movie/extended_output.h"
#include "movie/box.h"
#include "movie/chapter_track.h"
#include "movie/technical_values.h"
#include "movie/walks.h"
#include "movmeta/properties.h"

namespace movmeta {
namespace {

constexpr double kSecondsPerDay = 86400.0;

// 'tkhd' after the track id: a reserved word and the duration (4 or 8
// bytes), then 8 reserved bytes, the layer and the alternate group before
// the volume.
constexpr int64_t kTrackFieldsBeforeVolume = 8 + 2 + 2;

// A 16.16 fixed-point 1 and -1, as the matrix stores them.
constexpr uint32_t kPlusOne = 0x00010000u;
constexpr uint32_t kMinusOne = 0xFFFF0000u;

// The matrices that turn the picture by a quarter turn, by their a, b, c, d
// (the translation aside), and the clockwise turn each makes.
struct QuarterTurn {
    uint32_t a, b, c, d;
    uint32_t degrees;
};
constexpr QuarterTurn kQuarterTurns[] = {
    {kPlusOne, 0, 0, kPlusOne, 0},
    {0, kPlusOne, kMinusOne, 0, 90},
    {kMinusOne, 0, 0, kMinusOne, 180},
    {0, kMinusOne, kPlusOne, 0, 270},
};

// A time field of seconds since 1904 as a date; 0 is "not set".
void EmitDateIfSet(uint32_t property_id, uint64_t seconds, ProcRecord *proc) {
    if (seconds != 0) EmitDateProperty(property_id, static_cast<double>(seconds) / kSecondsPerDay, proc);
}

// The matrix: a b u / c d v / x y w, 32 bits each. The rotation when a, b,
// c, d are one of the quarter turns.
void ReadRotation(Box &f, ProcRecord *proc) {
    const uint32_t a = f.U32();
    const uint32_t b = f.U32();
    f.Skip(4);  // u
    const uint32_t c = f.U32();
    const uint32_t d = f.U32();
    f.Skip(16);  // v, x, y, w
    if (f.missing) return;
    for (const QuarterTurn &turn : kQuarterTurns)
        if (turn.a == a && turn.b == b && turn.c == c && turn.d == d)
            EmitNumberProperty(MOVMETA_PROP_ROTATION, turn.degrees, proc);
}

// A handler name as 'hdlr' ends: from the reader to the atom's end. ISO
// files write a C string; QuickTime files a counted string, whose first
// byte is the length of the rest. Trailing zero bytes are no part of it. A
// name that the end of the data cuts is not given in part: a handler's name
// is a fact of the file, not a text shown as far as it goes.

void ReadHandlerName(Box &f, ProcRecord *proc) {
    if (f.end > proc->file_length) return;
    const int64_t start = ReaderTell(proc->reader);
    const uint64_t left = f.Left();
    const uint32_t first = f.U8();
    if (f.missing || first == 0) return;  // empty
    if (left >= 1 && first == left - 1) {
        // A counted string: the bytes after its count (at most 255), up to
        // its last non-zero byte.
        int64_t stop = start + 1;
        for (uint32_t i = 0; i < first; ++i) {
            const uint32_t byte = f.U8();
            if (f.missing) return;  // cut by the end of the data: not the name the count gives
            if (byte != 0) stop = start + 2 + static_cast<int64_t>(i);
        }
        if (stop == start + 1 || ReaderSeek(proc->reader, start + 1, 0) != kOk) return;
        Box name = f.Sub(stop);
        PutBoxText(name, MOVMETA_PROP_HANDLER_NAME, 0, TextEnd::kLimit);
        return;
    }
    f.pending = static_cast<int16_t>(first);  // the C string's first byte
    PutBoxText(f, MOVMETA_PROP_HANDLER_NAME, 0, TextEnd::kZeroOrLimit);
}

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
        const uint64_t created = f.Sized(version);
        const uint64_t modified = f.Sized(version);
        const uint32_t track_id = f.U32();
        if (f.missing) return ReaderSeek(r, end, 0);
        EmitNumberProperty(MOVMETA_PROP_TRACK_ID, track_id, proc);
        proc->technical.track_id = track_id;
        proc->technical.track_open = 1;
        NoteTrackId(proc, track_id);  // the id a chapter reference names it by
        EmitDateIfSet(MOVMETA_PROP_TRACK_CREATION_DATE, created, proc);
        EmitDateIfSet(MOVMETA_PROP_TRACK_MODIFICATION_DATE, modified, proc);
        f.Skip(4 + (version == 1 ? 8 : 4) + kTrackFieldsBeforeVolume);
        // Signed 8.8 fixed point; a track that is not sound writes 0.
        const auto volume = static_cast<int16_t>(f.U16());
        if (!f.missing && volume != 0) EmitWholeOrReal(MOVMETA_PROP_TRACK_VOLUME, volume / 256.0, proc);
        f.Skip(2);  // reserved
        ReadRotation(f, proc);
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
        const uint64_t created = f.Sized(version);
        const uint64_t modified = f.Sized(version);
        const bool has_dates = !f.missing;
        const uint32_t scale = f.U32();
        const bool has_scale = !f.missing;
        const uint64_t duration = f.Sized(version);
        const bool has_duration = !f.missing && !IsUnknownDuration(duration, version);
        const uint32_t language = QuickTimeLanguage(static_cast<uint16_t>(f.U16()));
        // The language first: what the media is in, then how it is timed,
        // then when it was made.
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
        if (has_dates) {
            EmitDateIfSet(MOVMETA_PROP_MEDIA_CREATION_DATE, created, proc);
            EmitDateIfSet(MOVMETA_PROP_MEDIA_MODIFICATION_DATE, modified, proc);
        }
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
    f.Skip(12);  // reserved (QuickTime: manufacturer, flags, flags mask)
    if (!f.missing) ReadHandlerName(f, proc);
    return ReaderSeek(r, end, 0);
}

}  // namespace movmeta
