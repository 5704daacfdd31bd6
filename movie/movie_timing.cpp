// The movie's timing in the extended mode: the rest of 'mvhd' after the
// creation time (modification date, time scale, duration) and the fragment
// duration of 'mehd'. The time scale stays in the instance for 'mehd', which
// follows 'mvhd' in the same 'moov'.
#include "movie/extended_output.h"
#include "movie/box.h"
#include "movie/technical_values.h"
#include "movie/walks.h"
#include "movmeta/properties.h"

namespace movmeta {
namespace {

constexpr double kSecondsPerDay = 86400.0;
// The largest count of units a double holds exactly: beyond it the seconds
// are not the duration the file gives, and its units come out as text too.
constexpr uint64_t kExactInDouble = uint64_t{1} << 53;

}  // namespace

void ReadMovieTiming(uint32_t version, int64_t end, ProcRecord *proc) {
    if (version > 1) return;
    Box f{proc, end};
    const uint64_t modified = f.Sized(version);
    if (!f.missing && modified != 0) EmitDateProperty(MOVMETA_PROP_MODIFICATION_DATE, modified / kSecondsPerDay, proc);
    const uint32_t scale = f.U32();
    if (f.missing) return;
    EmitNumberProperty(MOVMETA_PROP_TIME_SCALE, scale, proc);
    proc->technical.movie_time_scale = scale;
    const uint64_t duration = f.Sized(version);
    if (f.missing || IsUnknownDuration(duration, version)) return;
    EmitSeconds(MOVMETA_PROP_DURATION, duration, scale, proc);
    if (scale == 0 || duration > kExactInDouble) {
        char digits[21];
        EmitComposedText(proc, MOVMETA_PROP_DURATION_UNITS, digits, FormatUnsigned(duration, digits));
    }
}

uint16_t extended_mode::ReadMovieExtendsHeader(int64_t end, ProcRecord *proc) {
    BufferedReader *r = proc->reader;
    if (r == nullptr) return kErrNoReader;
    Box f{proc, end};
    const uint32_t version = f.U32() >> 24;
    if (version <= 1) {
        const uint64_t duration = f.Sized(version);
        if (!f.missing && !IsUnknownDuration(duration, version))
            EmitSeconds(MOVMETA_PROP_FRAGMENT_DURATION, duration, proc->technical.movie_time_scale, proc);
    }
    return ReaderSeek(r, end, 0);
}

}  // namespace movmeta
