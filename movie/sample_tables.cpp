// The only bytes of a track's sample tables the extended mode reads here:
// the first sample description of 'stsd' and, for a video track, the first
// entry of 'stts' (for a text track its entry count and position, for its
// chapters). The other tables give their headers alone
// (movie/table_headers.cpp); every entry of them and every other table
// ('stss', 'ctts', 'sdtp', ...) is passed over by the walk with one seek, so
// the time to read a movie does not grow with its sample count; and once
// what is wanted of them is read, the walk of their 'stbl' ends with one
// seek to its end (the tables after them cost no read of their headers
// either).
#include "io/atom_header.h"
#include "movie/extended_output.h"
#include "movie/box.h"
#include "movie/chapter_track.h"
#include "movie/technical_values.h"
#include "movie/walks.h"
#include "movmeta/properties.h"

namespace movmeta {
namespace {

constexpr uint32_t kVideoHandler = FourCC("vide");

}  // namespace

bool SampleTableComplete(const ProcRecord *proc) {
    const uint32_t handler = proc->technical.handler_type;
    uint32_t wanted = kSampleDescriptionRead | kSampleSizesRead;
    if (handler == kVideoHandler) wanted |= kTimeToSampleRead;
    if (IsTextHandler(handler)) wanted |= kTimeToSampleRead | kSampleToChunkRead | kChunkOffsetsRead;
    return (proc->technical.sample_tables_read & wanted) == wanted;
}

uint16_t extended_mode::ReadTimeToSample(int64_t end, ProcRecord *proc) {
    BufferedReader *r = proc->reader;
    if (r == nullptr) return kErrNoReader;
    proc->technical.sample_tables_read |= kTimeToSampleRead;
    const uint32_t scale = proc->technical.media_time_scale;
    const bool video = proc->technical.handler_type == kVideoHandler && scale != 0;
    TextTrackTables *text = TextTablesOf(proc);  // a chapter track's durations
    if (video || text != nullptr) {
        Box f{proc, end};
        f.Skip(4);  // version and flags
        const uint32_t count = f.U32();
        if (text != nullptr && !f.missing) text->times = TableSpan{ReaderTell(r), end, count, 64};
        // One entry covers every sample: all frames last the same.
        if (video && count == 1) {
            const uint32_t samples = f.U32();
            const uint32_t delta = f.U32();
            if (!f.missing && samples != 0 && delta != 0)
                EmitRealProperty(MOVMETA_PROP_FRAME_RATE, static_cast<double>(scale) / delta, proc);
        }
    }
    return SeekPastEntries(end, proc);
}

}  // namespace movmeta
