// The visual configuration boxes: 'avcC', 'hvcC', 'av1C', 'vpcC' (profile,
// level and the RFC 6381 codecs string), 'colr', 'mdcv', 'clli' (colour and
// HDR), and the Dolby Vision configuration 'dvcC'/'dvvC'/'dvwC'.
#include <array>

#include "io/atom_header.h"
#include "movie/codec_config.h"
#include "movie/walks.h"
#include "movmeta/properties.h"

namespace movmeta {
namespace {

bool IsOneOf(uint32_t format, const std::array<uint32_t, 4> &formats) {
    for (const uint32_t f : formats)
        if (f != 0 && f == format) return true;
    return false;
}

constexpr std::array<uint32_t, 4> kAvcFormats{{FourCC("avc1"), FourCC("avc2"), FourCC("avc3"), FourCC("avc4")}};
constexpr std::array<uint32_t, 4> kHevcFormats{{FourCC("hvc1"), FourCC("hev1"), 0, 0}};
constexpr std::array<uint32_t, 4> kAv1Formats{{FourCC("av01"), 0, 0, 0}};
constexpr std::array<uint32_t, 4> kVpFormats{{FourCC("vp08"), FourCC("vp09"), 0, 0}};
// The Dolby Vision entries, whose codecs string is the format, the profile
// and the level ("dvh1.08.06").
constexpr std::array<uint32_t, 4> kDolbyFormats{{FourCC("dvh1"), FourCC("dvhe"), FourCC("dvav"), FourCC("dva1")}};
constexpr uint32_t kDolbyAv1Format = FourCC("dav1");

void EmitProfileLevel(uint32_t profile, uint32_t level, ProcRecord *proc) {
    EmitNumberProperty(MOVMETA_PROP_PROFILE, profile, proc);
    EmitNumberProperty(MOVMETA_PROP_LEVEL, level, proc);
}

// Colour code points as ISO/IEC 23091-2 numbers them. 2 is "unspecified"
// in all three, and 0 "reserved" for the primaries and the transfer: the
// file does not give the value then.
constexpr uint32_t kUnspecified = 2;
void EmitColour(SampleEntryState &entry, uint32_t primaries, uint32_t transfer, uint32_t matrix, int full_range,
                ProcRecord *proc) {
    if (entry.colour_given) return;
    entry.colour_given = true;
    if (primaries != 0 && primaries != kUnspecified) EmitNumberProperty(MOVMETA_PROP_COLOR_PRIMARIES, primaries, proc);
    if (transfer != 0 && transfer != kUnspecified) EmitNumberProperty(MOVMETA_PROP_COLOR_TRANSFER, transfer, proc);
    if (matrix != kUnspecified) EmitNumberProperty(MOVMETA_PROP_COLOR_MATRIX, matrix, proc);
    if (full_range >= 0) EmitNumberProperty(MOVMETA_PROP_COLOR_FULL_RANGE, static_cast<uint32_t>(full_range), proc);
}

// The 32 compatibility flags of 'hvcC' with their bit order reversed, as
// the HEVC codecs string gives them.
uint32_t Reversed(uint32_t v) {
    uint32_t out = 0;
    for (int i = 0; i < 32; ++i) out |= (v >> i & 1u) << (31 - i);
    return out;
}

}  // namespace

namespace codec_config {

// 'avcC': version, profile, profile compatibility (the constraint flags),
// level; "avc1.PPCCLL".
void ReadAvc(Box &b, SampleEntryState &entry) {
    b.Skip(1);
    const uint32_t profile = b.U8();
    const uint32_t compatibility = b.U8();
    const uint32_t level = b.U8();
    if (b.missing) return;
    if (IsOneOf(entry.format, kAvcFormats)) {
        ComposedText codecs;
        codecs.FourCC(entry.format);
        codecs.Add('.');
        codecs.Hex(profile, 2);
        codecs.Hex(compatibility, 2);
        codecs.Hex(level, 2);
        EmitText(b.proc, MOVMETA_PROP_CODECS, codecs);
    }
    EmitProfileLevel(profile, level, b.proc);
}

// 'hvcC': version, then general profile space (2 bits), tier (1) and
// profile idc (5), 32 compatibility flags, 48 constraint flags, level idc.
// "hvc1.A1.6.L93.B0": the space as '', A, B or C before the profile idc;
// the flags reversed, hexadecimal; L or H (the tier) and the level; each
// constraint byte in hexadecimal, trailing zero bytes left out.
void ReadHevc(Box &b, SampleEntryState &entry) {
    b.Skip(1);
    const uint32_t general = b.U8();
    const uint32_t compatibility = b.U32();
    const uint64_t constraints = b.Unsigned(6);
    const uint32_t level = b.U8();
    if (b.missing) return;
    const uint32_t profile = general & 0x1Fu;
    if (IsOneOf(entry.format, kHevcFormats)) {
        ComposedText codecs;
        codecs.FourCC(entry.format);
        codecs.Add('.');
        const uint32_t space = general >> 6;
        if (space != 0) codecs.Add(static_cast<char>('A' + space - 1));
        codecs.Decimal(profile);
        codecs.Add('.');
        codecs.HexShortest(Reversed(compatibility));
        codecs.Add('.');
        codecs.Add((general >> 5 & 1u) != 0 ? 'H' : 'L');
        codecs.Decimal(level);
        int last = 5;  // the last byte that is not 0
        while (last >= 0 && (constraints >> (8 * (5 - last)) & 0xFFu) == 0) --last;
        for (int i = 0; i <= last; ++i) {
            codecs.Add('.');
            codecs.HexShortest(constraints >> (8 * (5 - i)) & 0xFFu);
        }
        EmitText(b.proc, MOVMETA_PROP_CODECS, codecs);
    }
    EmitProfileLevel(profile, level, b.proc);
}

// 'av1C': marker and version (0x81), seq_profile (3 bits) and
// seq_level_idx_0 (5), then seq_tier_0, high_bitdepth, twelve_bit, ...
// "av01.P.LLT.DD": the level in two digits, the tier M or H, the bit depth.
void ReadAv1(Box &b, SampleEntryState &entry) {
    constexpr uint32_t kMarkerAndVersion = 0x81;
    const uint32_t marker = b.U8();
    const uint32_t profile_level = b.U8();
    const uint32_t flags = b.U8();
    if (b.missing || marker != kMarkerAndVersion) return;
    const uint32_t profile = profile_level >> 5;
    const uint32_t level = profile_level & 0x1Fu;
    if (IsOneOf(entry.format, kAv1Formats)) {
        const bool high_depth = (flags & 0x40u) != 0;
        const bool twelve_bit = (flags & 0x20u) != 0;
        const uint32_t depth = !high_depth ? 8 : profile == 2 && twelve_bit ? 12 : 10;
        ComposedText codecs;
        codecs.FourCC(entry.format);
        codecs.Add('.');
        codecs.Decimal(profile);
        codecs.Add('.');
        codecs.Decimal(level, 2);
        codecs.Add((flags & 0x80u) != 0 ? 'H' : 'M');
        codecs.Add('.');
        codecs.Decimal(depth, 2);
        EmitText(b.proc, MOVMETA_PROP_CODECS, codecs);
    }
    EmitProfileLevel(profile, level, b.proc);
}

// 'vpcC' version 1: a full box of profile, level, bit depth (4 bits),
// chroma subsampling (3) and full range flag (1), colour primaries,
// transfer, matrix (a byte each). "vp09.PP.LL.DD".
void ReadVp(Box &b, SampleEntryState &entry) {
    const uint32_t version = b.U8();
    b.Skip(3);
    const uint32_t profile = b.U8();
    const uint32_t level = b.U8();
    const uint32_t depth_range = b.U8();
    if (b.missing || version != 1) return;
    if (IsOneOf(entry.format, kVpFormats)) {
        ComposedText codecs;
        codecs.FourCC(entry.format);
        codecs.Add('.');
        codecs.Decimal(profile, 2);
        codecs.Add('.');
        codecs.Decimal(level, 2);
        codecs.Add('.');
        codecs.Decimal(depth_range >> 4, 2);
        EmitText(b.proc, MOVMETA_PROP_CODECS, codecs);
    }
    EmitProfileLevel(profile, level, b.proc);
    const uint32_t primaries = b.U8();
    const uint32_t transfer = b.U8();
    const uint32_t matrix = b.U8();
    if (!b.missing) EmitColour(entry, primaries, transfer, matrix, static_cast<int>(depth_range & 1u), b.proc);
}

// 'colr': 'nclx' (primaries, transfer, matrix as 16 bits each, then the full
// range flag in the top bit of a byte) or QuickTime's 'nclc' (the three
// alone). An ICC profile ('prof', 'rICC') gives nothing.
void ReadColour(Box &b, SampleEntryState &entry) {
    const uint32_t kind = b.U32();
    const uint32_t primaries = b.U16();
    const uint32_t transfer = b.U16();
    const uint32_t matrix = b.U16();
    if (b.missing) return;
    if (kind == FourCC("nclc")) {
        EmitColour(entry, primaries, transfer, matrix, -1, b.proc);
    } else if (kind == FourCC("nclx")) {
        const uint32_t range = b.U8();
        if (!b.missing) EmitColour(entry, primaries, transfer, matrix, static_cast<int>(range >> 7), b.proc);
    }
}

// 'mdcv': the display primaries and white point (16 bytes, not given), then
// the maximum and minimum luminance in units of 0.0001 cd/m2.
void ReadMasteringDisplay(Box &b, SampleEntryState &) {
    constexpr double kUnitsPerCandela = 10000.0;
    b.Skip(16);
    const uint32_t maximum = b.U32();
    if (b.missing) return;
    EmitRealProperty(MOVMETA_PROP_MASTERING_MAX_LUMINANCE, maximum / kUnitsPerCandela, b.proc);
    const uint32_t minimum = b.U32();
    if (!b.missing) EmitRealProperty(MOVMETA_PROP_MASTERING_MIN_LUMINANCE, minimum / kUnitsPerCandela, b.proc);
}

// 'clli': maximum content light level and maximum frame-average light level
// (cd/m2, 16 bits each; 0 means unknown).
void ReadContentLight(Box &b, SampleEntryState &) {
    const uint32_t content = b.U16();
    if (b.missing) return;
    if (content != 0) EmitNumberProperty(MOVMETA_PROP_MAX_CONTENT_LIGHT, content, b.proc);
    const uint32_t frame_average = b.U16();
    if (!b.missing && frame_average != 0)
        EmitNumberProperty(MOVMETA_PROP_MAX_FRAME_AVERAGE_LIGHT, frame_average, b.proc);
}

// 'dvcC', 'dvvC', 'dvwC': version major and minor, then profile (7 bits),
// level (6), the RPU, enhancement and base layer flags (3), then the base
// layer's signal compatibility id (the top 4 bits of a byte).
void ReadDolbyVision(Box &b, SampleEntryState &entry) {
    b.Skip(2);
    const uint32_t bits = b.U16();
    if (b.missing) return;
    const uint32_t profile = bits >> 9;
    const uint32_t level = bits >> 3 & 0x3Fu;
    if (IsOneOf(entry.format, kDolbyFormats) || entry.format == kDolbyAv1Format) {
        ComposedText codecs;
        codecs.FourCC(entry.format);
        codecs.Add('.');
        codecs.Decimal(profile, 2);
        codecs.Add('.');
        codecs.Decimal(level, 2);
        EmitText(b.proc, MOVMETA_PROP_CODECS, codecs);
    }
    EmitNumberProperty(MOVMETA_PROP_DOLBY_VISION_PROFILE, profile, b.proc);
    EmitNumberProperty(MOVMETA_PROP_DOLBY_VISION_LEVEL, level, b.proc);
    const uint32_t compatibility = b.U8();
    if (!b.missing) EmitNumberProperty(MOVMETA_PROP_DOLBY_VISION_COMPATIBILITY, compatibility >> 4, b.proc);
}

}  // namespace codec_config
}  // namespace movmeta
