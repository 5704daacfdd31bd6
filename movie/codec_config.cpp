// Which box of a sample entry goes to which configuration parser, and the
// walk over an entry's boxes. The walk is bounded three ways: by the entry's
// end (every box is clamped to it), by a box that does not move past its
// header (a size below 8 ends the list, as QuickTime's terminator of 'wave'
// does), and by kMaxConfigBoxes: an entry holds a handful.
#include "movie/codec_config.h"

#include <array>

#include "io/atom_header.h"
#include "movie/extended_output.h"
#include "movie/technical_values.h"
#include "movie/walks.h"
#include "movmeta/properties.h"

namespace movmeta {
namespace {

struct ConfigRow {
    uint32_t type;
    ConfigParser parser;
};

constexpr std::array<ConfigRow, 17> kConfigRows{{
    {FourCC("esds"), &codec_config::ReadElementaryStream},
    {FourCC("dac3"), &codec_config::ReadAc3},
    {FourCC("dec3"), &codec_config::ReadEnhancedAc3},
    {FourCC("dfLa"), &codec_config::ReadFlac},
    {FourCC("alac"), &codec_config::ReadAlac},
    {FourCC("dOps"), &codec_config::ReadOpus},
    {FourCC("btrt"), &codec_config::ReadBitRate},
    {FourCC("avcC"), &codec_config::ReadAvc},
    {FourCC("hvcC"), &codec_config::ReadHevc},
    {FourCC("av1C"), &codec_config::ReadAv1},
    {FourCC("vpcC"), &codec_config::ReadVp},
    {FourCC("colr"), &codec_config::ReadColour},
    {FourCC("mdcv"), &codec_config::ReadMasteringDisplay},
    {FourCC("clli"), &codec_config::ReadContentLight},
    {FourCC("dvcC"), &codec_config::ReadDolbyVision},
    {FourCC("dvvC"), &codec_config::ReadDolbyVision},
    {FourCC("dvwC"), &codec_config::ReadDolbyVision},
}};

// QuickTime's sound entries keep their decoder configuration in 'wave'.
constexpr uint32_t kWave = FourCC("wave");
constexpr int kMaxConfigBoxes = 64;
constexpr int64_t kBoxHeaderBytes = 8;
constexpr int64_t kLargeSizeBytes = 8;

struct FixedCodecsRow {
    uint32_t format;
    const char *codecs;
};
constexpr std::array<FixedCodecsRow, 5> kFixedCodecs{{
    {FourCC("ac-3"), "ac-3"},
    {FourCC("ec-3"), "ec-3"},
    {FourCC("fLaC"), "fLaC"},
    {FourCC("Opus"), "Opus"},
    {FourCC("alac"), "alac"},
}};

void ReadBoxes(Box &list, SampleEntryState &entry, bool in_wave) {
    BufferedReader *r = list.proc->reader;
    for (int i = 0; i < kMaxConfigBoxes && !list.missing && list.Has(kBoxHeaderBytes); ++i) {
        const int64_t start = ReaderTell(r);
        uint64_t size = list.U32();
        const uint32_t type = list.U32();
        int64_t header = kBoxHeaderBytes;
        if (size == 1) {
            size = list.U64();
            header += kLargeSizeBytes;
        }
        if (list.missing || size < static_cast<uint64_t>(header)) return;
        // Clamped to the list's end: a box cut by it is read up to there.
        const uint64_t room = static_cast<uint64_t>(list.end - start);
        const int64_t end = size < room ? start + static_cast<int64_t>(size) : list.end;
        Box box = list.Sub(end);
        if (type == kWave && !in_wave) {
            ReadBoxes(box, entry, true);
        } else if (const ConfigParser parser = ConfigParserFor(type)) {
            parser(box, entry);
        }
        if (ReaderSeek(r, end, 0) != kOk) return;
    }
}

}  // namespace

ConfigParser ConfigParserFor(uint32_t type) {
    for (const ConfigRow &row : kConfigRows)
        if (row.type == type) return row.parser;
    return nullptr;
}

void ReadConfigBoxes(Box &entry_rest, SampleEntryState &entry) { ReadBoxes(entry_rest, entry, false); }

const char *FixedCodecs(uint32_t format) {
    for (const FixedCodecsRow &row : kFixedCodecs)
        if (row.format == format) return row.codecs;
    return nullptr;
}

void ComposedText::Decimal(uint64_t value, int min_digits) {
    char digits[21];
    const size_t n = FormatUnsigned(value, digits);
    for (int pad = min_digits - static_cast<int>(n); pad > 0; --pad) Add('0');
    for (size_t i = 0; i < n; ++i) Add(digits[i]);
}

void EmitText(ProcRecord *proc, uint32_t property_id, const ComposedText &text) {
    if (text.length > 0) EmitComposedText(proc, property_id, text.chars, static_cast<size_t>(text.length));
}

void EmitText(ProcRecord *proc, uint32_t property_id, const char *text) {
    ComposedText t;
    t.Add(text);
    EmitText(proc, property_id, t);
}

void EmitBitRates(SampleEntryState &entry, uint64_t average, uint64_t maximum, ProcRecord *proc) {
    if (entry.bit_rates_given || (average == 0 && maximum == 0)) return;
    entry.bit_rates_given = true;
    if (average != 0) EmitWholeOrReal(MOVMETA_PROP_AVERAGE_BIT_RATE, static_cast<double>(average), proc);
    if (maximum != 0) EmitWholeOrReal(MOVMETA_PROP_MAX_BIT_RATE, static_cast<double>(maximum), proc);
}

void EmitChannels(uint32_t channels, const char *layout, ProcRecord *proc) {
    if (channels == 0) return;
    EmitNumberProperty(MOVMETA_PROP_CONFIG_CHANNELS, channels, proc);
    if (layout != nullptr) EmitText(proc, MOVMETA_PROP_CHANNEL_LAYOUT, layout);
}

}  // namespace movmeta
