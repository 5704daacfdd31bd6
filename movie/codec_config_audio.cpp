// The sound configuration boxes: 'esds' (the MPEG-4 elementary stream
// descriptor, with the AudioSpecificConfig of AAC), 'dac3', 'dec3', 'dfLa',
// 'alac', 'dOps', and 'btrt' (bit rates, of any entry). Channel layouts are
// named as the common tools name them ("mono", "stereo", "5.1", "5.1(side)",
// ...): each decoder family has its own order of channels, so each has its
// own table.
#include <array>

#include "io/atom_header.h"
#include "movie/codec_config.h"
#include "movie/technical_values.h"
#include "movie/walks.h"
#include "movmeta/properties.h"

namespace movmeta {
namespace {

constexpr int64_t kFullBoxHeader = 4;

struct Layout {
    uint32_t channels;
    const char *name;  // null: the tools give the layout no name
};

// ---- 'esds' ---------------------------------------------------------------
// The ES_Descriptor (tag 3) holds the DecoderConfigDescriptor (tag 4: object
// type, stream type, buffer size, maximum and average bit rate), which holds
// the DecoderSpecificInfo (tag 5). Each descriptor's size is 1 to 4 bytes of
// 7 bits; each is read inside its own size and the box's end.

constexpr uint32_t kEsDescriptorTag = 3;
constexpr uint32_t kDecoderConfigTag = 4;
constexpr uint32_t kDecoderSpecificTag = 5;
constexpr int kMaxSizeBytes = 4;
constexpr int kMaxDescriptors = 16;  // the descriptors a writer puts beside the one wanted

constexpr uint32_t kObjectTypeAac = 0x40;  // MPEG-4 audio: the AudioSpecificConfig names the coder
constexpr uint32_t kObjectTypeVisual = 0x20;
constexpr uint32_t kFirstMpeg2Aac = 0x66;  // MPEG-2 AAC Main, LC, SSR: an AudioSpecificConfig too
constexpr uint32_t kLastMpeg2Aac = 0x68;
constexpr uint32_t kMp4a = FourCC("mp4a");
constexpr uint32_t kMp4v = FourCC("mp4v");

// A descriptor's tag and size; the Box of its payload (clamped to b's end)
// and, when asked, the end its size gives. False when cut.
bool ReadDescriptor(Box &b, uint32_t *tag, Box *payload, int64_t *declared_end = nullptr) {
    *tag = b.U8();
    uint64_t size = 0;
    for (int i = 0; i < kMaxSizeBytes; ++i) {
        const uint32_t byte = b.U8();
        size = size << 7 | (byte & 0x7Fu);
        if ((byte & 0x80u) == 0) break;
    }
    if (b.missing) return false;
    const int64_t end = ReaderTell(b.proc->reader) + static_cast<int64_t>(size);
    *payload = b.Sub(end);
    if (declared_end != nullptr) *declared_end = end;
    return true;
}

// Moves b to the first descriptor of the tag among those from its position,
// and gives that descriptor's payload.
bool FindDescriptor(Box &b, uint32_t wanted, Box *payload, int64_t *declared_end = nullptr) {
    for (int i = 0; i < kMaxDescriptors; ++i) {
        uint32_t tag = 0;
        if (!ReadDescriptor(b, &tag, payload, declared_end)) return false;
        if (tag == wanted) return true;
        const int64_t skip = payload->end - ReaderTell(b.proc->reader);
        b.Skip(skip);
        if (b.missing) return false;
    }
    return false;
}

// The bits of a configuration, most significant first, up to its length.
// `cut`: a byte the length promises is missing (the box or the data ended);
// `over`: a read past the length.
struct Bits {
    Box &box;
    uint64_t bytes_left;
    uint32_t byte = 0;
    int bits_in_byte = 0;
    uint64_t taken = 0;  // bits read so far
    bool cut = false;
    bool over = false;

    uint32_t Read(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            if (bits_in_byte == 0) {
                if (bytes_left == 0 || cut) {
                    over = over || !cut;
                    return 0;
                }
                byte = box.U8();
                --bytes_left;
                if (box.missing) {
                    cut = true;
                    return 0;
                }
                bits_in_byte = 8;
            }
            --bits_in_byte;
            v = v << 1 | (byte >> bits_in_byte & 1u);
            ++taken;
        }
        return v;
    }
    uint64_t Left() const { return bytes_left * 8 + static_cast<uint64_t>(bits_in_byte); }
    bool Ok() const { return !cut && !over; }
};

// ---- AudioSpecificConfig -------------------------------------------------

constexpr uint32_t kAotEscape = 31;
constexpr uint32_t kAotSbr = 5;
constexpr uint32_t kAotPs = 29;
constexpr uint32_t kAotErBsac = 22;
constexpr uint32_t kFrequencyEscape = 15;
constexpr uint32_t kSyncSbr = 0x2B7;
constexpr uint32_t kSyncPs = 0x548;

uint32_t AudioObjectType(Bits &bits) {
    const uint32_t type = bits.Read(5);
    return type == kAotEscape ? 32 + bits.Read(6) : type;
}
void SkipFrequency(Bits &bits) {
    if (bits.Read(4) == kFrequencyEscape) bits.Read(24);
}

// The object types whose configuration is a GASpecificConfig.
bool IsGeneralAudio(uint32_t aot) {
    switch (aot) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
    case 17:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23: return true;
    default: return false;
    }
}
bool IsErrorResilient(uint32_t aot) { return aot == 17 || (aot >= 19 && aot <= 27); }

// channelConfiguration 1-14 (0: a program config element says).
constexpr std::array<Layout, 15> kAacLayouts{{
    {0, nullptr},
    {1, "mono"},
    {2, "stereo"},
    {3, "3.0"},
    {4, "4.0"},
    {5, "5.0"},
    {6, "5.1"},
    {8, "7.1(wide)"},
    {0, nullptr},
    {0, nullptr},
    {0, nullptr},
    {7, "6.1(back)"},
    {8, "7.1"},
    {24, "22.2"},
    {8, "7.1(top)"},
}};

// The channels of a program config element: each front, side and back
// element a channel pair or a single channel, and the LFE elements. Fields
// of the element after the channels (mixdowns come before; association,
// coupling, comment after) are read only to reach what follows it.
uint32_t ProgramConfigChannels(Bits &bits, uint64_t config_start) {
    bits.Read(4 + 2 + 4);  // element instance tag, object type, frequency index
    const uint32_t front = bits.Read(4), side = bits.Read(4), back = bits.Read(4);
    const uint32_t lfe = bits.Read(2), assoc = bits.Read(3), coupling = bits.Read(4);
    if (bits.Read(1) != 0) bits.Read(4);  // mono mixdown
    if (bits.Read(1) != 0) bits.Read(4);  // stereo mixdown
    if (bits.Read(1) != 0) bits.Read(3);  // matrix mixdown
    uint32_t channels = lfe;
    for (uint32_t i = 0; i < front + side + back; ++i) {
        channels += bits.Read(1) != 0 ? 2 : 1;
        bits.Read(4);
    }
    for (uint32_t i = 0; i < lfe + assoc; ++i) bits.Read(4);
    for (uint32_t i = 0; i < coupling; ++i) bits.Read(5);
    const uint64_t in_byte = (bits.taken - config_start) % 8;
    if (in_byte != 0) bits.Read(static_cast<int>(8 - in_byte));
    const uint32_t comment = bits.Read(8);
    for (uint32_t i = 0; i < comment; ++i) bits.Read(8);
    return bits.Ok() ? channels : 0;
}

struct AudioConfig {
    uint32_t object_type = 0;  // 0: not known from the bytes there
    uint32_t channels = 0;
    const char *layout = nullptr;
};

// The object type that the configuration signals, explicitly (a first type
// of 5 or 29, then the core's) or by the backward-compatible extension after
// the core's configuration (sync word 0x2B7 with SBR present, then 0x548
// with PS present); and the channels. A configuration cut before its length
// gives nothing: its extension may lie in the bytes missing.
AudioConfig ReadAudioSpecificConfig(Box &b, uint64_t length) {
    Bits bits{b, length};
    AudioConfig out;
    uint32_t aot = AudioObjectType(bits);
    SkipFrequency(bits);
    const uint32_t channel_config = bits.Read(4);
    if (!bits.Ok()) return out;
    if (channel_config < kAacLayouts.size()) {
        out.channels = kAacLayouts[channel_config].channels;
        out.layout = kAacLayouts[channel_config].name;
    }
    bool sbr = false, ps = false;
    if (aot == kAotSbr || aot == kAotPs) {
        sbr = true;
        ps = aot == kAotPs;
    } else if (IsGeneralAudio(aot)) {
        bits.Read(1);                          // frame length flag
        if (bits.Read(1) != 0) bits.Read(14);  // core coder delay
        const bool extension = bits.Read(1) != 0;
        if (channel_config == 0) out.channels = ProgramConfigChannels(bits, 0);
        if (aot == 6 || aot == 20) bits.Read(3);  // layer number
        if (extension) {
            if (aot == kAotErBsac) bits.Read(5 + 11);
            if (aot == 17 || aot == 19 || aot == 20 || aot == 23) bits.Read(3);
            bits.Read(1);
        }
        const uint32_t ep_config = IsErrorResilient(aot) ? bits.Read(2) : 0;
        // The extension can follow only a configuration read to its end.
        if (ep_config < 2 && bits.Ok() && bits.Left() >= 16 && bits.Read(11) == kSyncSbr &&
            AudioObjectType(bits) == kAotSbr) {
            sbr = bits.Read(1) != 0;
            if (sbr) {
                SkipFrequency(bits);
                if (bits.Left() >= 12 && bits.Read(11) == kSyncPs) ps = bits.Read(1) != 0;
            }
        }
        // Cut: the type, and with PS the channels, may lie in the bytes missing.
        if (bits.cut) return AudioConfig{};
    }
    out.object_type = ps ? kAotPs : sbr ? kAotSbr : aot;
    // Parametric stereo makes two channels of the one coded.
    if (ps && out.channels == 1) {
        out.channels = 2;
        out.layout = "stereo";
    }
    return out;
}

// RFC 6381: "mp4a.40.N" (N the audio object type, decimal) for MPEG-4
// audio, else "mp4a.OO" or "mp4v.OO" (the object type, hexadecimal); MPEG-4
// visual adds its profile and level from the visual object sequence header.
void EmitMpeg4Codecs(const SampleEntryState &entry, uint32_t object_type, uint32_t audio_object_type,
                     int32_t visual_profile, ProcRecord *proc) {
    if (entry.format != kMp4a && entry.format != kMp4v) return;
    ComposedText codecs;
    codecs.FourCC(entry.format);
    codecs.Add('.');
    codecs.Hex(object_type, 2);
    if (entry.format == kMp4a && object_type == kObjectTypeAac) {
        if (audio_object_type == 0) return;
        codecs.Add('.');
        codecs.Decimal(audio_object_type);
    }
    if (entry.format == kMp4v && object_type == kObjectTypeVisual) {
        if (visual_profile < 0) return;
        codecs.Add('.');
        codecs.Decimal(static_cast<uint32_t>(visual_profile));
    }
    EmitText(proc, MOVMETA_PROP_CODECS, codecs);
}

// The profile and level indication of an MPEG-4 visual configuration: the
// byte after its visual object sequence start code 00 00 01 B0; -1 without.
int32_t VisualProfile(Box &dsi) {
    constexpr uint32_t kSequenceStart = 0x000001B0;
    const uint32_t start = dsi.U32();
    const uint32_t profile = dsi.U8();
    return !dsi.missing && start == kSequenceStart ? static_cast<int32_t>(profile) : -1;
}

// ---- AC-3 and E-AC-3 --------------------------------------------------------

// acmod (audio coding mode) and lfeon, as the common tools name the result.
constexpr std::array<Layout, 16> kAc3Layouts{{
    {2, "stereo"},  // 1+1: two mono channels
    {3, "2.1"},
    {1, "mono"},
    {2, "2 channels (FC+LFE)"},
    {2, "stereo"},
    {3, "2.1"},
    {3, "3.0"},
    {4, "3.1"},
    {3, "3.0(back)"},
    {4, "4 channels (FL+FR+LFE+BC)"},
    {4, "4.0"},
    {5, "4.1"},
    {4, "quad(side)"},
    {5, "5 channels (FL+FR+LFE+SL+SR)"},
    {5, "5.0(side)"},
    {6, "5.1(side)"},
}};

// kbit/s of the 'dac3' bit rate code.
constexpr std::array<uint32_t, 19> kAc3Rates{
    {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640}};

// The 9 bits of chan_loc, from the most significant: the channels of an
// E-AC-3 dependent substream (Lc/Rc, Lrs/Rrs, Cs, Ts, Lsd/Rsd, Lw/Rw,
// Lvh/Rvh, Cvh, LFE2), pairs counting two.
constexpr std::array<uint32_t, 9> kDependentChannels{{2, 2, 1, 1, 2, 2, 2, 1, 1}};
constexpr uint32_t kRearPairOnly = 0x080;  // Lrs/Rrs: 5.1 becomes 7.1
constexpr uint32_t kAcmodThreeTwo = 7;

// ---- FLAC, ALAC, Opus ---------------------------------------------------------

constexpr std::array<Layout, 9> kFlacLayouts{{
    {0, nullptr},
    {1, "mono"},
    {2, "stereo"},
    {3, "3.0"},
    {4, "quad"},
    {5, "5.0(side)"},
    {6, "5.1(side)"},
    {7, "6.1"},
    {8, "7.1"},
}};
constexpr std::array<Layout, 9> kAlacLayouts{{
    {0, nullptr},
    {1, "mono"},
    {2, "stereo"},
    {3, "3.0"},
    {4, "4.0"},
    {5, "5.0"},
    {6, "5.1"},
    {7, "6.1(back)"},
    {8, "7.1(wide)"},
}};
// Opus mapping family 1 uses the Vorbis channel order.
constexpr std::array<Layout, 9> kVorbisLayouts{{
    {0, nullptr},
    {1, "mono"},
    {2, "stereo"},
    {3, "3.0"},
    {4, "quad"},
    {5, "5.0"},
    {6, "5.1"},
    {7, "6.1"},
    {8, "7.1"},
}};

template <size_t N>
const char *LayoutName(const std::array<Layout, N> &table, uint32_t channels) {
    return channels < N ? table[channels].name : nullptr;
}

}  // namespace

namespace codec_config {

void ReadElementaryStream(Box &b, SampleEntryState &entry) {
    ProcRecord *proc = b.proc;
    b.Skip(kFullBoxHeader);
    uint32_t tag = 0;
    Box es{proc, 0};
    if (b.missing || !ReadDescriptor(b, &tag, &es)) return;
    Box config{proc, 0};
    if (tag == kEsDescriptorTag) {
        es.Skip(2);  // ES_ID
        const uint32_t flags = es.U8();
        if ((flags & 0x80u) != 0) es.Skip(2);                               // the stream it depends on
        if ((flags & 0x40u) != 0) es.SkipBytes(static_cast<int>(es.U8()));  // URL
        if ((flags & 0x20u) != 0) es.Skip(2);                               // OCR stream
        if (es.missing || !FindDescriptor(es, kDecoderConfigTag, &config)) return;
    } else if (tag == kDecoderConfigTag) {
        config = es;
    } else {
        return;
    }
    const uint32_t object_type = config.U8();
    if (config.missing) return;
    config.Skip(1 + 3);  // stream type, buffer size
    const uint32_t maximum = config.U32();
    const uint32_t average = config.U32();
    const bool rates = !config.missing;

    AudioConfig audio;
    int32_t visual_profile = -1;
    Box dsi{proc, 0};
    int64_t dsi_end = 0;
    if (rates && FindDescriptor(config, kDecoderSpecificTag, &dsi, &dsi_end)) {
        const bool aac =
            object_type == kObjectTypeAac || (object_type >= kFirstMpeg2Aac && object_type <= kLastMpeg2Aac);
        if (entry.format == kMp4a && aac) {
            // Its own length: bytes of it past the box's end are missing.
            const int64_t length = dsi_end - ReaderTell(proc->reader);
            audio = ReadAudioSpecificConfig(dsi, length > 0 ? static_cast<uint64_t>(length) : 0);
        }
        if (entry.format == kMp4v && object_type == kObjectTypeVisual) visual_profile = VisualProfile(dsi);
    }
    EmitMpeg4Codecs(entry, object_type, audio.object_type, visual_profile, proc);
    EmitNumberProperty(MOVMETA_PROP_OBJECT_TYPE, object_type, proc);
    if (audio.object_type != 0) EmitNumberProperty(MOVMETA_PROP_AUDIO_OBJECT_TYPE, audio.object_type, proc);
    EmitChannels(audio.channels, audio.layout, proc);
    if (rates) EmitBitRates(entry, average, maximum, proc);
}

// 'dac3': fscod (2 bits), bsid (5), bsmod (3), acmod (3), lfeon (1), bit
// rate code (5), reserved (5).
void ReadAc3(Box &b, SampleEntryState &entry) {
    const uint64_t bits = b.Unsigned(3);
    if (b.missing) return;
    const auto acmod = static_cast<uint32_t>(bits >> 11 & 7u);
    const auto lfeon = static_cast<uint32_t>(bits >> 10 & 1u);
    const auto rate_code = static_cast<uint32_t>(bits >> 5 & 0x1Fu);
    const Layout &layout = kAc3Layouts[acmod * 2 + lfeon];
    EmitChannels(layout.channels, layout.name, b.proc);
    if (rate_code < kAc3Rates.size()) EmitBitRates(entry, uint64_t{kAc3Rates[rate_code]} * 1000, 0, b.proc);
}

// 'dec3': data rate (13 bits, kbit/s), independent substreams less one (3),
// then per substream fscod (2), bsid (5), reserved (1), asvc (1), bsmod (3),
// acmod (3), lfeon (1), reserved (3), dependent substreams (4), and chan_loc
// (9) or a reserved bit. The first independent substream is the program:
// its channels, with those of its dependent substream when it has one.
void ReadEnhancedAc3(Box &b, SampleEntryState &entry) {
    const uint32_t head = b.U16();
    if (b.missing) return;
    const uint64_t first = b.Unsigned(3);
    if (!b.missing) {
        const auto acmod = static_cast<uint32_t>(first >> 9 & 7u);
        const auto lfeon = static_cast<uint32_t>(first >> 8 & 1u);
        const auto dependents = static_cast<uint32_t>(first >> 1 & 0xFu);
        const Layout &layout = kAc3Layouts[acmod * 2 + lfeon];
        if (dependents == 0) {
            EmitChannels(layout.channels, layout.name, b.proc);
        } else {
            const uint32_t chan_loc = static_cast<uint32_t>(first & 1u) << 8 | b.U8();
            if (!b.missing) {
                uint32_t channels = layout.channels;
                for (size_t i = 0; i < kDependentChannels.size(); ++i)
                    if ((chan_loc >> (8 - i) & 1u) != 0) channels += kDependentChannels[i];
                const bool seven_one = acmod == kAcmodThreeTwo && lfeon == 1 && chan_loc == kRearPairOnly;
                EmitChannels(channels, seven_one ? "7.1" : nullptr, b.proc);
            }
        }
    }
    EmitBitRates(entry, uint64_t{head >> 3} * 1000, 0, b.proc);
}

// 'dfLa': a full box of FLAC metadata blocks, STREAMINFO first: minimum and
// maximum block size (2 + 2 bytes) and frame size (3 + 3), then sample rate
// (20 bits), channels less one (3), bits per sample less one (5).
void ReadFlac(Box &b, SampleEntryState &) {
    constexpr uint32_t kStreamInfo = 0;
    b.Skip(kFullBoxHeader);
    const uint32_t block = b.U32();  // last-block flag, type (7 bits), length (24)
    if (b.missing || (block >> 24 & 0x7Fu) != kStreamInfo) return;
    b.Skip(2 + 2 + 3 + 3);
    const uint32_t fields = b.U32();
    if (b.missing) return;
    const uint32_t channels = (fields >> 9 & 7u) + 1;
    EmitChannels(channels, LayoutName(kFlacLayouts, channels), b.proc);
    EmitNumberProperty(MOVMETA_PROP_CONFIG_BITS_PER_SAMPLE, (fields >> 4 & 0x1Fu) + 1, b.proc);
}

// 'alac': a full box of the ALACSpecificConfig: frame length (4 bytes),
// compatible version (1), bit depth (1), three tuning bytes, channels (1),
// maximum run (2), maximum frame bytes (4), average bit rate (4), sample
// rate (4).
void ReadAlac(Box &b, SampleEntryState &entry) {
    b.Skip(kFullBoxHeader + 4 + 1);
    const uint32_t depth = b.U8();
    b.Skip(3);
    const uint32_t channels = b.U8();
    if (b.missing) return;
    EmitChannels(channels, LayoutName(kAlacLayouts, channels), b.proc);
    if (depth != 0) EmitNumberProperty(MOVMETA_PROP_CONFIG_BITS_PER_SAMPLE, depth, b.proc);
    b.Skip(2 + 4);
    const uint32_t average = b.U32();
    if (!b.missing) EmitBitRates(entry, average, 0, b.proc);
}

// 'dOps': version (1 byte), output channels (1), pre-skip (2), input sample
// rate (4), output gain (2), channel mapping family (1).
void ReadOpus(Box &b, SampleEntryState &) {
    b.Skip(1);
    const uint32_t channels = b.U8();
    b.Skip(2 + 4 + 2);
    const uint32_t family = b.U8();
    if (b.missing) return;
    // Family 0 is mono or stereo; family 1 orders up to 8 channels as Vorbis.
    const bool named = (family == 0 && channels <= 2) || family == 1;
    EmitChannels(channels, named ? LayoutName(kVorbisLayouts, channels) : nullptr, b.proc);
}

// 'btrt': decoding buffer size, maximum and average bit rate (4 bytes each).
void ReadBitRate(Box &b, SampleEntryState &entry) {
    b.Skip(4);
    const uint32_t maximum = b.U32();
    const uint32_t average = b.U32();
    if (!b.missing) EmitBitRates(entry, average, maximum, b.proc);
}

}  // namespace codec_config
}  // namespace movmeta
