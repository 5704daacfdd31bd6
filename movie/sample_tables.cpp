// The only bytes of a track's sample tables the extended mode reads: the
// first sample description of 'stsd' and, for a video track, the first entry
// of 'stts'. Every other entry and every other table ('stsz', 'stco',
// 'co64', 'stss', 'ctts', 'sdtp', ...) is passed over by the walk with one
// seek, so the time to read a movie does not grow with its sample count; and
// once what is wanted of them is read, the walk of their 'stbl' ends with one
// seek to its end (the tables after them cost no read of their headers
// either).
#include "io/atom_header.h"
#include "movie/extended_output.h"
#include "movie/box.h"
#include "movie/technical_values.h"
#include "movie/walks.h"
#include "movmeta/properties.h"

namespace movmeta {
namespace {

constexpr uint32_t kVideoHandler = FourCC("vide");

}  // namespace

bool SampleTableComplete(const ProcRecord *proc) {
    const uint32_t read = proc->technical.sample_tables_read;
    if ((read & kSampleDescriptionRead) == 0) return false;
    return proc->technical.handler_type != kVideoHandler || (read & kTimeToSampleRead) != 0;
}

uint16_t extended_mode::ReadTimeToSample(int64_t end, ProcRecord *proc) {
    BufferedReader *r = proc->reader;
    if (r == nullptr) return kErrNoReader;
    proc->technical.sample_tables_read |= kTimeToSampleRead;
    const uint32_t scale = proc->technical.media_time_scale;
    if (proc->technical.handler_type == kVideoHandler && scale != 0) {
        Box f{proc, end};
        f.Skip(4);  // version and flags
        // One entry covers every sample: all frames last the same.
        if (f.U32() == 1) {
            const uint32_t samples = f.U32();
            const uint32_t delta = f.U32();
            if (!f.missing && samples != 0 && delta != 0)
                EmitRealProperty(MOVMETA_PROP_FRAME_RATE, static_cast<double>(scale) / delta, proc);
        }
    }
    return ReaderSeek(r, end, 0);
}

}  // namespace movmeta
