// The edit list of a track in the extended mode: 'elst' in the track's
// 'edts'. Its edits map spans of the movie's time line onto the media; an
// edit whose media time is -1 is an empty span (a delay), the others play
// media. edited_duration is the length of those that play, in seconds of the
// movie's time scale (kept from 'mvhd', which comes before the tracks).
#include "movie/box.h"
#include "movie/technical_values.h"
#include "movie/walks.h"
#include "movmeta/properties.h"

namespace movmeta {
namespace {

// One edit: segment duration and media time (4 bytes each in version 0, 8
// in version 1), then the 16.16 media rate.
constexpr int64_t EditBytes(uint32_t version) { return version == 1 ? 20 : 12; }

// The media time of an empty edit: -1 in the field's width.
bool IsEmptyEdit(uint64_t media_time, uint32_t version) {
    return version == 1 ? media_time == UINT64_MAX : media_time == UINT32_MAX;
}

}  // namespace

uint16_t extended_mode::ReadEditList(int64_t end, ProcRecord *proc) {
    BufferedReader *r = proc->reader;
    if (r == nullptr) return kErrNoReader;
    Box f{proc, end};
    const uint32_t version = f.U32() >> 24;
    const uint32_t count = f.U32();
    if (f.missing || version > 1) return ReaderSeek(r, end, 0);
    // The entries the atom can hold bound the loop; a list that holds fewer
    // than its count gives no length (the missing edits would be part of it).
    const uint64_t room = f.Left() / static_cast<uint64_t>(EditBytes(version));
    const uint64_t entries = count < room ? count : room;
    uint64_t played = 0;
    bool plays = false;     // an edit with a media time
    bool overflow = false;  // the sum is past 64 bits: no length to give
    for (uint64_t i = 0; i < entries && !f.missing; ++i) {
        const uint64_t duration = f.Sized(version);
        const uint64_t media_time = f.Sized(version);
        f.Skip(4);  // media rate
        if (f.missing || IsEmptyEdit(media_time, version)) continue;
        plays = true;
        overflow = overflow || duration > UINT64_MAX - played;
        played += duration;
    }
    if (!f.missing && entries == count && plays && !overflow)
        EmitSeconds(MOVMETA_PROP_EDITED_DURATION, played, proc->technical.movie_time_scale, proc);
    return ReaderSeek(r, end, 0);
}

}  // namespace movmeta
