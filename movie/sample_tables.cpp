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
#include <cstring>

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
constexpr uint32_t kSoundHandler = FourCC("soun");

// Every sample description starts with its size, its format, six reserved
// bytes and a data reference index.
constexpr int64_t kEntryHeaderBytes = 8;
constexpr int64_t kEntryCommonBytes = 8;
// A visual entry: 16 bytes of version, revision, vendor and qualities before
// its width and height.
constexpr int64_t kVisualBytesBeforeSize = 16;
// A sound description of version 2 keeps its rate (a 64-bit float) and
// channel count in its extension; the classic fields hold placeholders.
constexpr uint32_t kSoundVersionWithExtension = 2;

double DoubleOfBits(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void ReadVisualEntry(Box &f, ProcRecord *proc) {
    f.Skip(kVisualBytesBeforeSize);
    const uint32_t width = f.U16();
    if (!f.missing && width != 0) EmitNumberProperty(MOVMETA_PROP_VIDEO_WIDTH, width, proc);
    const uint32_t height = f.U16();
    if (!f.missing && height != 0) EmitNumberProperty(MOVMETA_PROP_VIDEO_HEIGHT, height, proc);
}

// Version (2 bytes), revision (2), vendor (4), channel count (2), sample
// size (2), compression id (2), packet size (2), 16.16 rate (4); version 2
// then the size of its structure (4), the rate as a 64-bit float and the
// channel count (4).
void ReadSoundEntry(Box &f, ProcRecord *proc) {
    const uint32_t version = f.U16();
    f.Skip(2 + 4);
    if (f.missing) return;
    if (version == kSoundVersionWithExtension) {
        f.Skip(2 + 2 + 2 + 2 + 4 + 4);
        const double rate = DoubleOfBits(f.U64());
        const uint32_t channels = f.U32();
        if (f.missing) return;
        if (channels != 0) EmitNumberProperty(MOVMETA_PROP_CHANNEL_COUNT, channels, proc);
        if (rate > 0) EmitWholeOrReal(MOVMETA_PROP_SAMPLE_RATE, rate, proc);
        return;
    }
    const uint32_t channels = f.U16();
    if (!f.missing && channels != 0) EmitNumberProperty(MOVMETA_PROP_CHANNEL_COUNT, channels, proc);
    f.Skip(2 + 2 + 2);
    const uint32_t rate = f.U32();
    if (!f.missing && rate != 0) EmitFixedPoint(MOVMETA_PROP_SAMPLE_RATE, rate, proc);
}

}  // namespace

uint16_t extended_mode::ReadSampleDescription(int64_t end, ProcRecord *proc) {
    BufferedReader *r = proc->reader;
    if (r == nullptr) return kErrNoReader;
    proc->technical.sample_tables_read |= kSampleDescriptionRead;
    Box f{proc, end};
    f.Skip(4);  // version and flags
    const uint32_t count = f.U32();
    const int64_t entry_start = ReaderTell(r);
    const uint32_t entry_size = f.U32();
    const uint32_t format = f.U32();
    // Only the first entry is read, and only inside its own size.
    if (!f.missing && count != 0 && entry_size >= kEntryHeaderBytes) {
        EmitFourCCText(proc, MOVMETA_PROP_SAMPLE_FORMAT, format);
        const int64_t entry_end = entry_start + entry_size;
        Box entry = f.Sub(entry_end);
        entry.Skip(kEntryCommonBytes);
        if (proc->technical.handler_type == kVideoHandler) ReadVisualEntry(entry, proc);
        if (proc->technical.handler_type == kSoundHandler) ReadSoundEntry(entry, proc);
    }
    return ReaderSeek(r, end, 0);
}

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
