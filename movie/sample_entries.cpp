// The first sample description of a track's 'stsd': its format, the fixed
// fields of a visual or sound entry, and the configuration boxes after them
// (movie/codec_config.h). Only that entry is read, and only inside its own
// size; the boxes are read only after fixed fields that are all there, as
// they start where those end.
#include <cstring>

#include "io/atom_header.h"
#include "movie/box.h"
#include "movie/codec_config.h"
#include "movie/extended_output.h"
#include "movie/technical_values.h"
#include "movie/walks.h"
#include "movmeta/properties.h"

namespace movmeta {
namespace {

constexpr uint32_t kVideoHandler = FourCC("vide");
constexpr uint32_t kSoundHandler = FourCC("soun");
// TrueHD keeps its sample rate as a 32-bit integer where the others have a
// 16.16 fixed-point rate.
constexpr uint32_t kTrueHdFormat = FourCC("mlpa");

// Every sample description starts with its size, its format, six reserved
// bytes and a data reference index.
constexpr int64_t kEntryHeaderBytes = 8;
constexpr int64_t kEntryCommonBytes = 8;
// A visual entry: 16 bytes of version, revision, vendor and qualities before
// its width and height; after them the resolutions (4 + 4), data size (4),
// frame count (2), compressor name (32), depth (2) and colour table id (2).
constexpr int64_t kVisualBytesBeforeSize = 16;
constexpr int64_t kVisualBytesBeforeDepth = 4 + 4 + 4 + 2 + 32;
// A sound description of version 1 has 16 bytes more (QuickTime's samples
// per packet, bytes per packet, per frame, per sample); version 2 keeps its
// rate (a 64-bit float), channel count and bits per channel in its
// extension, and the classic fields hold placeholders.
constexpr uint32_t kSoundVersionWithPacketFields = 1;
constexpr uint32_t kSoundVersionWithExtension = 2;
constexpr int64_t kSoundPacketFieldBytes = 16;

double DoubleOfBits(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A QuickTime colour table stands after the colour table id when that id is
// 0 and the depth is 1, 2, 4 or 8 bits of colour: a seed (4), flags (2),
// the entry count less one (2) and 8 bytes per entry.
void SkipColourTable(Box &f, uint32_t depth, uint32_t table_id) {
    constexpr int64_t kColourTableEntryBytes = 8;
    if (table_id != 0 || (depth != 1 && depth != 2 && depth != 4 && depth != 8)) return;
    f.Skip(4 + 2);
    const uint32_t last = f.U16();
    f.Skip((int64_t{last} + 1) * kColourTableEntryBytes);
}

// True when the fixed fields are all there.
bool ReadVisualEntry(Box &f, ProcRecord *proc) {
    f.Skip(kVisualBytesBeforeSize);
    const uint32_t width = f.U16();
    if (!f.missing && width != 0) EmitNumberProperty(MOVMETA_PROP_VIDEO_WIDTH, width, proc);
    const uint32_t height = f.U16();
    if (!f.missing && height != 0) EmitNumberProperty(MOVMETA_PROP_VIDEO_HEIGHT, height, proc);
    f.Skip(kVisualBytesBeforeDepth);
    const uint32_t depth = f.U16();
    const uint32_t table_id = f.U16();
    if (f.missing) return false;
    SkipColourTable(f, depth, table_id);
    return !f.missing;
}

// Version (2 bytes), revision (2), vendor (4), channel count (2), sample
// size (2), compression id (2), packet size (2), 16.16 rate (4); version 1
// then its packet fields (16); version 2 the size of its structure (4), the
// rate as a 64-bit float, the channel count (4), a constant (4), the bits
// per channel (4), flags (4), bytes per packet (4) and frames per packet (4).
// True when the fixed fields are all there.
bool ReadSoundEntry(Box &f, uint32_t format, ProcRecord *proc) {
    const uint32_t version = f.U16();
    f.Skip(2 + 4);
    if (f.missing) return false;
    if (version == kSoundVersionWithExtension) {
        f.Skip(2 + 2 + 2 + 2 + 4 + 4);
        const double rate = DoubleOfBits(f.U64());
        const uint32_t channels = f.U32();
        if (f.missing) return false;
        if (channels != 0) EmitNumberProperty(MOVMETA_PROP_CHANNEL_COUNT, channels, proc);
        if (rate > 0) EmitWholeOrReal(MOVMETA_PROP_SAMPLE_RATE, rate, proc);
        f.Skip(4);
        const uint32_t bits = f.U32();
        if (f.missing) return false;
        if (bits != 0) EmitNumberProperty(MOVMETA_PROP_BITS_PER_SAMPLE, bits, proc);
        f.Skip(4 + 4 + 4);
        return !f.missing;
    }
    const uint32_t channels = f.U16();
    if (!f.missing && channels != 0) EmitNumberProperty(MOVMETA_PROP_CHANNEL_COUNT, channels, proc);
    const uint32_t sample_size = f.U16();
    const bool size_read = !f.missing;
    f.Skip(2 + 2);
    const uint32_t rate = f.U32();
    if (!f.missing && rate != 0) {
        if (format == kTrueHdFormat)
            EmitWholeOrReal(MOVMETA_PROP_SAMPLE_RATE, rate, proc);
        else
            EmitFixedPoint(MOVMETA_PROP_SAMPLE_RATE, rate, proc);
    }
    if (size_read && sample_size != 0) EmitNumberProperty(MOVMETA_PROP_BITS_PER_SAMPLE, sample_size, proc);
    if (version == kSoundVersionWithPacketFields) f.Skip(kSoundPacketFieldBytes);
    return !f.missing && version <= kSoundVersionWithExtension;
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
        bool fixed_fields = false;
        if (proc->technical.handler_type == kVideoHandler) fixed_fields = ReadVisualEntry(entry, proc);
        if (proc->technical.handler_type == kSoundHandler) {
            fixed_fields = ReadSoundEntry(entry, format, proc);
            if (const char *codecs = FixedCodecs(format); codecs != nullptr && fixed_fields)
                EmitText(proc, MOVMETA_PROP_CODECS, codecs);
        }
        if (fixed_fields) {
            SampleEntryState state{format};
            ReadConfigBoxes(entry, state);
        }
    }
    return ReaderSeek(r, end, 0);
}

}  // namespace movmeta
