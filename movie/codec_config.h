// The decoder configuration of a track's first sample description: the
// boxes that follow a visual or sound entry's fixed fields ('esds', 'avcC',
// 'hvcC', 'av1C', 'vpcC', 'dac3', 'dec3', 'dfLa', 'alac', 'dOps', 'btrt',
// 'colr', 'mdcv', 'clli', 'dvcC'/'dvvC'/'dvwC', and QuickTime's 'wave'
// around them), each read through the Box of its own size, clamped to the
// entry's. Every parser emits only what its bytes hold: a field cut by the
// box's end or by the end of the data gives nothing, nor does any value
// made from it (a codecs string needs all its fields). The extended mode
// alone reads them (movie/sample_entries.cpp).
#pragma once

#include <cstdint>

#include "movie/box.h"

namespace movmeta {

// What one sample entry's boxes share: the entry's format (the codecs
// string names it: "avc1", "hev1", ...), and which values an earlier box of
// the entry gave, so that a value two boxes hold ('esds' and 'btrt' both
// give bit rates, 'colr' and 'vpcC' colour) comes out once, the first.
struct SampleEntryState {
    uint32_t format;
    bool bit_rates_given = false;
    bool colour_given = false;
};

// The parser of a configuration box: the Box from just after the box's
// header to its end. The caller seeks to the box's end afterwards.
using ConfigParser = void (*)(Box &box, SampleEntryState &entry);

// The parser of a box type, or null for a type that gives nothing.
ConfigParser ConfigParserFor(uint32_t type);

// The boxes after an entry's fixed fields, from the reader's position to
// the entry's end (the Box's end), each to its parser; QuickTime's 'wave'
// is entered once. The reader ends anywhere up to that end.
void ReadConfigBoxes(Box &entry_rest, SampleEntryState &entry);

namespace codec_config {
// The parsers, by the fields they read (movie/codec_config_audio.cpp and
// movie/codec_config_video.cpp).
void ReadElementaryStream(Box &b, SampleEntryState &entry);  // 'esds'
void ReadAc3(Box &b, SampleEntryState &entry);               // 'dac3'
void ReadEnhancedAc3(Box &b, SampleEntryState &entry);       // 'dec3'
void ReadFlac(Box &b, SampleEntryState &entry);              // 'dfLa'
void ReadAlac(Box &b, SampleEntryState &entry);              // 'alac' inside an 'alac' entry
void ReadOpus(Box &b, SampleEntryState &entry);              // 'dOps'
void ReadBitRate(Box &b, SampleEntryState &entry);           // 'btrt'
void ReadAvc(Box &b, SampleEntryState &entry);               // 'avcC'
void ReadHevc(Box &b, SampleEntryState &entry);              // 'hvcC'
void ReadAv1(Box &b, SampleEntryState &entry);               // 'av1C'
void ReadVp(Box &b, SampleEntryState &entry);                // 'vpcC'
void ReadColour(Box &b, SampleEntryState &entry);            // 'colr'
void ReadMasteringDisplay(Box &b, SampleEntryState &entry);  // 'mdcv'
void ReadContentLight(Box &b, SampleEntryState &entry);      // 'clli'
void ReadDolbyVision(Box &b, SampleEntryState &entry);       // 'dvcC', 'dvvC', 'dvwC'
}  // namespace codec_config

// ---- Shared by the parsers ----------------------------------------------

// A short text the parsers compose (a codecs string, a layout name): at
// most kCapacity characters, appended to in pieces; past the capacity the
// text stops growing (no string here comes near it).
struct ComposedText {
    static constexpr int kCapacity = 63;
    char chars[kCapacity + 1];
    int length = 0;

    void Add(char c) {
        if (length < kCapacity) chars[length++] = c;
    }
    void Add(const char *s) {
        for (int i = 0; s[i] != 0 && i < kCapacity; ++i) Add(s[i]);
    }
    // Upper-case hexadecimal, exactly digits digits.
    void Hex(uint64_t value, int digits) {
        for (int i = digits - 1; i >= 0; --i) Add("0123456789ABCDEF"[value >> (4 * i) & 0xFu]);
    }
    // Upper-case hexadecimal without leading zeros ("0" for 0).
    void HexShortest(uint64_t value) {
        int digits = 1;
        while (digits < 16 && (value >> (4 * digits)) != 0) ++digits;
        Hex(value, digits);
    }
    // Decimal, at least min_digits digits (leading zeros).
    void Decimal(uint64_t value, int min_digits = 1);
    // The format's four characters.
    void FourCC(uint32_t code) {
        for (int i = 0; i < 4; ++i) Add(static_cast<char>(code >> (24 - 8 * i) & 0xFFu));
    }
};

// The text as a property (MOVMETA_PROP_CODECS, MOVMETA_PROP_CHANNEL_LAYOUT).
void EmitText(ProcRecord *proc, uint32_t property_id, const ComposedText &text);
void EmitText(ProcRecord *proc, uint32_t property_id, const char *text);

// The bit rates of a configuration (bits per second), each when not 0, and
// only for the first box of the entry that gives them.
void EmitBitRates(SampleEntryState &entry, uint64_t average, uint64_t maximum, ProcRecord *proc);

// The channel count and, when it has a name, the layout.
void EmitChannels(uint32_t channels, const char *layout, ProcRecord *proc);

// The codecs string of an entry whose string is its format alone ("ac-3",
// "ec-3", "fLaC", "Opus", "alac", "mlpa" gives none): emitted by the entry.
const char *FixedCodecs(uint32_t format);

}  // namespace movmeta
