// The decoder configuration of the first sample description, box by box:
// each case a sample entry with its configuration boxes, read by the
// extended mode's 'stsd' parser, and the properties from bits_per_sample on
// (ids 1032 and up) that it must give. Then every case cut at every length,
// by the 'stsd' size (every box inside is clamped to it) and by the end of
// the data: what comes out is always part of what the whole entry gives, in
// its order, and the reader ends at the 'stsd' end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movie/technical_values.h"
#include "movmeta/properties.h"
#include "tests/movie/movie_fixture.h"

namespace movmeta::test {
namespace {

// The handler constants are the four ASCII bytes of the type read as one big-endian number, for
// instance 'v' 0x76, 'i' 0x69, 'd' 0x64, 'e' 0x65. They go into the reader's state by hand,
// because these tests call the 'stsd' parser directly, with no 'hdlr' before it.
constexpr uint32_t kVideo = 0x76696465;  // 'vide'
constexpr uint32_t kSound = 0x736F756E;  // 'soun'
// One in 16.16 fixed point. A rate times this gives the field of a sound sample entry: 48000 *
// 0x10000 is 0xBB800000, which still fits 32 unsigned bits. A rate of 65536 or more would wrap.
constexpr uint32_t kFixedOne = 0x10000;

// Version and flags, then an entry count of 1, so the entry starts 16 bytes into the atom. The cut
// tests count from byte 8, so their first eight cuts fall inside these two fields.
Bytes Stsd(const Bytes &entry) { return Atom("stsd", {U32(0), U32(1), entry}); }

// ---- Configuration boxes as writers give them ----------------------------------

Bytes AvcC(uint32_t profile, uint32_t compatibility, uint32_t level) {
    // The three values stand in the codecs string as two hex digits each: 100, 0, 31 give 64001F.
    // The bytes after them announce no parameter sets, so the box ends with the counts.
    return Atom("avcC", {U8(1), U8(profile), U8(compatibility), U8(level), U8(0xFF), U8(0xE0), U8(0)});
}
Bytes HvcC(uint32_t space, uint32_t tier, uint32_t idc, uint32_t compatibility, uint64_t constraints, uint32_t level) {
    // The 48 constraint bits are written as a 16-bit and a 32-bit half: 0xB00000000000 becomes
    // 0xB000 and 0. In the expected string trailing zero bytes are dropped (".B0"), but zero bytes
    // before a later non-zero one stay (".90.0.0.0.0.1"). The compatibility word appears there
    // with its bits reversed: 0x20000000 is bit 29, which becomes bit 2 and reads as 4, and
    // 0x60000000 reads as 6.
    return Atom("hvcC", {U8(1), U8(space << 6 | tier << 5 | idc), U32(compatibility),
                         U16(static_cast<uint32_t>(constraints >> 32)), U32(static_cast<uint32_t>(constraints)),
                         U8(level), Bytes(10, 0), U8(0)});
}
Bytes Av1C(uint32_t marker, uint32_t profile, uint32_t level, uint32_t flags) {
    // The top three bits of flags decide the end of the string: 0x80 is the high tier, 0x40 more
    // than 8 bits, 0x20 twelve bits. So 0x0C gives "M.08", 0x4C gives "M.10" and 0xE0 gives
    // "H.12". A marker byte without its top bit, 0x01 instead of 0x81, must give no property.
    return Atom("av1C", {U8(marker), U8(profile << 5 | level), U8(flags), U8(0)});
}
Bytes VpcC(uint32_t version, uint32_t profile, uint32_t level, uint32_t depth, uint32_t full, uint32_t primaries,
           uint32_t transfer, uint32_t matrix) {
    // Depth, chroma subsampling and range share one byte: depth 10 with limited range is 0xA0 |
    // 0x02 = 0xA2. The subsampling is fixed at 1, and the closing 16-bit zero says that no
    // initialization data follows.
    return Atom("vpcC", {U8(version), Bytes(3, 0), U8(profile), U8(level), U8(depth << 4 | 1 << 1 | full),
                         U8(primaries), U8(transfer), U8(matrix), U16(0)});
}
Bytes Nclx(uint32_t primaries, uint32_t transfer, uint32_t matrix, uint32_t full) {
    // The range flag is the top bit of its byte, so full = 1 is written as 0x80. In the expected
    // values primaries and transfer of 0 or 2 are left out, while a matrix of 0 is still reported.
    return Atom("colr", {Type("nclx"), U16(primaries), U16(transfer), U16(matrix), U8(full << 7)});
}
Bytes Nclc(uint32_t primaries, uint32_t transfer, uint32_t matrix) {
    // There is no range byte in this form, so 1053 must not appear: a reader that took one more
    // byte would be reading what follows the box.
    return Atom("colr", {Type("nclc"), U16(primaries), U16(transfer), U16(matrix)});
}
Bytes Mdcv(uint32_t max, uint32_t min) {
    // The luminances are in units of 0.0001: 10000000 must come out as 1000 and 50 as 0.005. The
    // primaries and white point before them are constant, since no expected property comes from
    // them; they only have to be passed over correctly for the two values to be right.
    return Atom("mdcv", {U16(13250), U16(34500), U16(7500), U16(3000), U16(34000), U16(16000), U16(15635), U16(16450),
                         U32(max), U32(min)});
}
Bytes Clli(uint32_t content, uint32_t frame_average) { return Atom("clli", {U16(content), U16(frame_average)}); }
Bytes DolbyVision(const std::string &type, uint32_t profile, uint32_t level, uint32_t compatibility) {
    // Profile takes seven bits, level six, and three presence flags the rest of the 16-bit word:
    // profile 9 and level 5 give 0x1200 | 0x28 | 0x5 = 0x122D. The compatibility id is the upper
    // half of the next byte.
    return Atom(type, {U8(1), U8(0), U16(profile << 9 | level << 3 | 0x5), U8(compatibility << 4), Bytes(19, 0)});
}
// The maximum precedes the average in the box, but the average (1048) is reported before the
// maximum (1049). When an 'esds' has already given rates, a later box of this kind must change
// nothing.
Bytes Btrt(uint32_t max, uint32_t avg) { return Atom("btrt", {U32(0), U32(max), U32(avg)}); }

// AudioSpecificConfigs.
const Bytes kAacLcMono = BitFields({{5, 2}, {4, 11}, {4, 1}, {3, 0}, {11, 0x2B7}, {5, 5}, {1, 0}});  // ffmpeg's
// Explicit signalling: type 5 comes first, then the core rate index 6 (24000), the channels, the
// output rate index 3 (48000), and only then the core type 2. The type reported is the 5, not the
// core's 2.
const Bytes kHeExplicit = BitFields({{5, 5}, {4, 6}, {4, 2}, {4, 3}, {5, 2}, {3, 0}});
// Laid out like the config above, but type 29 over a mono core. Parametric stereo makes two
// channels of the one that is coded, so 2 and "stereo" are expected although the channel field
// says 1.
const Bytes kHeV2Explicit = BitFields({{5, 29}, {4, 6}, {4, 1}, {4, 3}, {5, 2}, {3, 0}});
// Implicit signalling: the config opens as plain type 2, and the 11-bit sync word 0x2B7 after it,
// with type 5 and a presence bit of 1, turns the result into 5. In kAacLcMono the same sync word
// has a presence bit of 0, so the type stays 2.
const Bytes kHeImplicit = BitFields({{5, 2}, {4, 6}, {4, 2}, {3, 0}, {11, 0x2B7}, {5, 5}, {1, 1}, {4, 3}});
// A second sync word, 0x548, with its own presence bit follows the first extension. It raises the
// type from 5 to 29 and the channels from 1 to 2.
const Bytes kHeV2Implicit =
    BitFields({{5, 2}, {4, 6}, {4, 1}, {3, 0}, {11, 0x2B7}, {5, 5}, {1, 1}, {4, 3}, {11, 0x548}, {1, 1}});
// A five-bit type of 31 is an escape: six more bits are added to 32, here 32 + 10 = 42.
const Bytes kEscapedType = BitFields({{5, 31}, {6, 10}, {4, 4}, {4, 2}});  // 42: USAC
// Rate index 15 means that the rate itself follows in 24 bits. If those bits were not consumed,
// the channel field would be read from the top four bits of 44100, which are 0, instead of the 2
// after them.
const Bytes kFrequencyEscape = BitFields({{5, 2}, {4, 15}, {24, 44100}, {4, 2}, {3, 0}});
// ER AAC LD with its extension flag (3 resilience flags, extension 3), then
// epConfig 0; and with epConfig 2, whose error protection configuration the
// SBR sync word after it cannot follow.
const Bytes kLowDelay = BitFields({{5, 23}, {4, 3}, {4, 2}, {1, 0}, {1, 0}, {1, 1}, {3, 0}, {1, 0}, {2, 0}});
// The sync word and its presence bit are really there, so a reader that searched on past the error
// protection would report 5. The case expects 23.
const Bytes kLowDelayProtected =
    BitFields({{5, 23}, {4, 3}, {4, 2}, {1, 0}, {1, 0}, {1, 0}, {2, 2}, {11, 0x2B7}, {5, 5}, {1, 1}, {4, 3}, {3, 0}});
// Channel configurations are codes, not counts: 7 stands for eight channels.
const Bytes kSevenOneWide = BitFields({{5, 2}, {4, 3}, {4, 7}, {3, 0}});
// Channel configuration 0: a program config element of a front pair and a
// front centre, a back pair and an LFE: 6 channels.
const Bytes kProgramConfig = BitFields({{5, 2}, {4, 3}, {4, 0}, {3, 0},                  // the config
                                        {4, 0}, {2, 1}, {4, 3},                          // tag, type, rate
                                        {4, 2}, {4, 0}, {4, 1}, {2, 1}, {3, 0}, {4, 0},  // counts
                                        {1, 0}, {1, 0}, {1, 0},                          // no mixdowns
                                        {1, 1}, {4, 0}, {1, 0}, {4, 1},                  // front
                                        {1, 1}, {4, 1},                                  // back
                                        {4, 0},                                          // LFE
                                        {3, 0}, {8, 0}});                                // align, no comment

// The entry itself always says two channels, so a case that expects one or six in 1045 proves that
// the count came from the config. The 128000 is the maximum rate and the 96000 the average.
Bytes AacEntry(const Bytes &config, uint32_t object_type = 0x40) {
    return SoundSampleEntry("mp4a", 2, 16, 48000 * kFixedOne, {EsdsBox(object_type, 128000, 96000, config)});
}
Lines AacLines(const std::string &codecs, uint32_t aot, uint32_t channels, const std::string &layout) {
    // The lines are in the order in which the reader gives them, because the vectors are compared
    // element by element. 1043 is fixed at 64, that is 0x40, so a config under another object
    // type, such as 0x67, needs its list written out.
    Lines out = {"1032 number 16", "1040 text " + codecs, "1043 number 64", "1044 number " + std::to_string(aot),
                 "1045 number " + std::to_string(channels)};
    // An empty layout means that no 1046 line is expected at all, as for a program config element,
    // whose channels are counted but not named.
    if (!layout.empty()) out.push_back("1046 text " + layout);
    out.push_back("1048 number 96000");
    out.push_back("1049 number 128000");
    return out;
}

Bytes Dac3(uint32_t acmod, uint32_t lfe, uint32_t rate_code) {
    // The fields add up to 24 bits, the three bytes of this box. acmod 7 means five channels and
    // the LFE bit adds one, hence 6; rate code 14 stands for 384000. A code outside the rate
    // table, 31, must leave out only the bit rate.
    return Atom("dac3", {BitFields({{2, 0}, {5, 8}, {3, 0}, {3, acmod}, {1, lfe}, {5, rate_code}, {5, 0}})});
}
Bytes Dec3(uint32_t rate, uint32_t acmod, uint32_t lfe, uint32_t dependents, uint32_t chan_loc) {
    // Without dependent substreams one reserved bit closes the fields at 40 bits; with them a
    // nine-bit channel location takes its place and makes 48, so both forms end on a whole byte.
    // The rate is in units of 1000 bits per second: 96 gives 96000.
    return Atom("dec3", {BitFields({{13, rate},
                                    {3, 0},
                                    {2, 0},
                                    {5, 16},
                                    {1, 0},
                                    {1, 0},
                                    {3, 0},
                                    {3, acmod},
                                    {1, lfe},
                                    {3, 0},
                                    {4, dependents},
                                    {dependents == 0 ? 1 : 9, chan_loc}})});
}
Bytes DfLa(uint32_t block_type, uint32_t rate, uint32_t channels, uint32_t bits) {
    // 0x80 marks the last metadata block, and 34 is the length of the stream information: 2 + 2 +
    // 6 + 8 + 16 bytes. Channels and bits are stored less one, so 2 and 24 are written as 1 and
    // 23, and neither argument may be 0.
    return Atom("dfLa", {U32(0), U8(0x80 | block_type), U8(0), U8(0), U8(34), U16(4096), U16(4096), Bytes(6, 0),
                         BitFields({{20, rate}, {3, channels - 1}, {5, bits - 1}, {36, 1000}}), Bytes(16, 0)});
}
Bytes AlacBox(uint32_t depth, uint32_t channels, uint32_t average) {
    // The box carries its own depth and channel count, reported as 1047 and 1045, apart from those
    // of the sample entry. The 4-byte field before the average rate is a frame size, not a bit
    // rate, so no 1049 is expected.
    return Atom("alac", {U32(0), U32(4096), U8(0), U8(depth), U8(40), U8(10), U8(14), U8(channels), U16(255), U32(0),
                         U32(average), U32(44100)});
}
Bytes DOps(uint32_t channels, uint32_t family) {
    Bytes body = Cat({U8(0), U8(channels), U16(312), U32(48000), U16(0), U8(family)});
    // Mapping families other than 0 add a stream count, a coupled count and one byte per channel:
    // with six channels the body grows from 11 to 19 bytes.
    if (family != 0) body = Cat({body, U8(channels), U8(0), Bytes(channels, 0)});
    return Atom("dOps", {body});
}

struct Case {
    const char *name;
    // Selects whether the entry is parsed with the video or the sound layout, so it has to match
    // the helper that built the entry.
    uint32_t handler;
    Bytes entry;
    Lines properties;  // ids 1032 and up
};
// GoogleTest finds this by argument-dependent lookup and prints the name for a failing case,
// instead of a dump of the structure's bytes.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

std::vector<Case> Cases() {
    const Bytes avc = AvcC(100, 0, 31);
    // A QuickTime entry of 8-bit colour whose colour table follows its id.
    const Bytes with_table = Atom("rle ", {Bytes(6, 0), U16(1), Bytes(16, 0), U16(16), U16(16), Bytes(46, 0), U16(8),
                                           U16(0), U32(0), U16(0x8000), U16(1), Bytes(16, 0x77), Nclc(1, 1, 1)});
    // Sixteen descriptors go before the decoder configuration, which is then the seventeenth and
    // must not be reached. One such descriptor in front, as in another case below, is passed over.
    Bytes many_descriptors;
    for (int i = 0; i < 16; ++i) many_descriptors = Cat({many_descriptors, Descriptor(0x0E, U16(0), true)});
    // Seventy empty boxes make the 'avcC' after them the 71st, past the limit of 64, so its case
    // expects no properties even though that box is well formed.
    Bytes many_free;
    for (int i = 0; i < 70; ++i) many_free = Cat({many_free, Atom("free")});
    // Within a list the order matters: under a Dolby Vision entry 1040 follows 1041 and 1042,
    // since the string waits for the 'dvcC' or 'dvvC'. Zero bit rates, light levels and sample
    // sizes are expected to be left out rather than reported as 0. Rates above the signed 32-bit
    // range come out as "real": 0x90000000 as 2.4159191e+09. In "mp4v.20.245" the object type is
    // hex but the profile, 0xF5, is decimal.
    return {
        // ---- Video -----------------------------------------------------------
        {"AvcHigh",
         kVideo,
         VisualSampleEntry("avc1", 16, 16, {avc}),
         {"1040 text avc1.64001F", "1041 number 100", "1042 number 31"}},
        {"AvcConstraintFlagsInAvc3",
         kVideo,
         VisualSampleEntry("avc3", 16, 16, {AvcC(77, 0x40, 30)}),
         {"1040 text avc3.4D401E", "1041 number 77", "1042 number 30"}},
        // The Dolby Vision entry's string is its own, from 'dvcC'.
        {"AvcUnderDolbyVision",
         kVideo,
         VisualSampleEntry("dvav", 16, 16, {avc, DolbyVision("dvcC", 9, 5, 2)}),
         {"1041 number 100", "1042 number 31", "1040 text dvav.09.05", "1058 number 9", "1059 number 5",
          "1060 number 2"}},
        {"HevcMain10",
         kVideo,
         VisualSampleEntry("hvc1", 16, 16, {HvcC(0, 0, 2, 0x20000000, 0xB00000000000, 93)}),
         {"1040 text hvc1.2.4.L93.B0", "1041 number 2", "1042 number 93"}},
        {"HevcSpaceTierInnerZeroBytes",
         kVideo,
         VisualSampleEntry("hev1", 16, 16, {HvcC(1, 1, 1, 0x60000000, 0x900000000001, 120)}),
         {"1040 text hev1.A1.6.H120.90.0.0.0.0.1", "1041 number 1", "1042 number 120"}},
        {"HevcNoConstraints",
         kVideo,
         VisualSampleEntry("hvc1", 16, 16, {HvcC(0, 0, 1, 0x60000000, 0, 93)}),
         {"1040 text hvc1.1.6.L93", "1041 number 1", "1042 number 93"}},
        {"HevcDolbyVisionProfile8",
         kVideo,
         VisualSampleEntry("hvc1", 16, 16,
                           {HvcC(0, 0, 2, 0x20000000, 0xB00000000000, 150), DolbyVision("dvvC", 8, 6, 1)}),
         {"1040 text hvc1.2.4.L150.B0", "1041 number 2", "1042 number 150", "1058 number 8", "1059 number 6",
          "1060 number 1"}},
        {"DolbyVisionEntry",
         kVideo,
         VisualSampleEntry("dvh1", 16, 16, {HvcC(0, 0, 2, 0x20000000, 0, 93), DolbyVision("dvcC", 5, 6, 0)}),
         {"1041 number 2", "1042 number 93", "1040 text dvh1.05.06", "1058 number 5", "1059 number 6",
          "1060 number 0"}},
        {"Av1Main8",
         kVideo,
         VisualSampleEntry("av01", 16, 16, {Av1C(0x81, 0, 4, 0x0C)}),
         {"1040 text av01.0.04M.08", "1041 number 0", "1042 number 4"}},
        {"Av1Main10",
         kVideo,
         VisualSampleEntry("av01", 16, 16, {Av1C(0x81, 0, 8, 0x4C)}),
         {"1040 text av01.0.08M.10", "1041 number 0", "1042 number 8"}},
        {"Av1ProfessionalTwelveBitHighTier",
         kVideo,
         VisualSampleEntry("av01", 16, 16, {Av1C(0x81, 2, 13, 0xE0)}),
         {"1040 text av01.2.13H.12", "1041 number 2", "1042 number 13"}},
        {"Av1WithoutMarker", kVideo, VisualSampleEntry("av01", 16, 16, {Av1C(0x01, 0, 4, 0x0C)}), {}},
        {"Vp9TenBitPq",
         kVideo,
         VisualSampleEntry("vp09", 16, 16, {VpcC(1, 2, 31, 10, 0, 9, 16, 9)}),
         {"1040 text vp09.02.31.10", "1041 number 2", "1042 number 31", "1050 number 9", "1051 number 16",
          "1052 number 9", "1053 number 0"}},
        {"Vp9UnspecifiedColourFullRange",
         kVideo,
         VisualSampleEntry("vp09", 16, 16, {VpcC(1, 0, 10, 8, 1, 2, 2, 2)}),
         {"1040 text vp09.00.10.08", "1041 number 0", "1042 number 10", "1053 number 1"}},
        {"VpConfigVersion0", kVideo, VisualSampleEntry("vp09", 16, 16, {VpcC(0, 0, 10, 8, 1, 1, 1, 1)}), {}},
        {"ColourNclx",
         kVideo,
         VisualSampleEntry("avc1", 16, 16, {Nclx(9, 18, 9, 1)}),
         {"1050 number 9", "1051 number 18", "1052 number 9", "1053 number 1"}},
        {"ColourNclcHasNoRange",
         kVideo,
         VisualSampleEntry("avc1", 16, 16, {Nclc(1, 1, 1)}),
         {"1050 number 1", "1051 number 1", "1052 number 1"}},
        {"ColourUnspecifiedAndReserved",
         kVideo,
         VisualSampleEntry("avc1", 16, 16, {Nclx(0, 2, 0, 0)}),
         {"1052 number 0", "1053 number 0"}},
        {"ColourProfileThenNclxFirstNclxWins",
         kVideo,
         VisualSampleEntry("avc1", 16, 16,
                           {Atom("colr", {Type("prof"), Bytes(12, 0)}), Nclx(1, 1, 1, 0), Nclx(9, 16, 9, 0)}),
         {"1050 number 1", "1051 number 1", "1052 number 1", "1053 number 0"}},
        {"MasteringDisplay",
         kVideo,
         VisualSampleEntry("hvc1", 16, 16, {Mdcv(10000000, 50)}),
         {"1054 real 1000", "1055 real 0.005"}},
        {"ContentLight",
         kVideo,
         VisualSampleEntry("hvc1", 16, 16, {Clli(1000, 400)}),
         {"1056 number 1000", "1057 number 400"}},
        {"ContentLightUnknown", kVideo, VisualSampleEntry("hvc1", 16, 16, {Clli(0, 0)}), {}},
        {"BitRatesOfBtrt",
         kVideo,
         VisualSampleEntry("avc1", 16, 16, {avc, Btrt(300000, 200000)}),
         {"1040 text avc1.64001F", "1041 number 100", "1042 number 31", "1048 number 200000", "1049 number 300000"}},
        {"Mpeg4VisualProfileFromTheSequenceHeader",
         kVideo,
         VisualSampleEntry("mp4v", 16, 16, {EsdsBox(0x20, 200000, 540, Cat({U32(0x1B0), U8(0xF5), U32(0x1B5)}), 0x11)}),
         {"1040 text mp4v.20.245", "1043 number 32", "1048 number 540", "1049 number 200000"}},
        {"Mpeg4VisualWithoutSequenceHeader",
         kVideo,
         VisualSampleEntry("mp4v", 16, 16, {EsdsBox(0x20, 200000, 540, Cat({U32(0x1B6), U8(1)}), 0x11)}),
         {"1043 number 32", "1048 number 540", "1049 number 200000"}},
        {"Mpeg2VideoInEsds",
         kVideo,
         VisualSampleEntry("mp4v", 16, 16, {EsdsBox(0x61, 0, 0, Bytes(), 0x11)}),
         {"1040 text mp4v.61", "1043 number 97"}},
        {"QuickTimeColourTableSkipped", kVideo, with_table, {"1050 number 1", "1051 number 1", "1052 number 1"}},
        {"BoxOfSizeBelowItsHeaderEndsTheList",
         kVideo,
         VisualSampleEntry("avc1", 16, 16, {Cat({U32(4), Type("free")}), avc}),
         {}},
        {"BoxWithLargeSize",
         kVideo,
         VisualSampleEntry("avc1", 16, 16, {Cat({U32(1), Type("avcC"), U64(20), U8(1), U8(66), U8(0xC0), U8(10)})}),
         {"1040 text avc1.42C00A", "1041 number 66", "1042 number 10"}},
        {"AtMostSixtyFourBoxes", kVideo, VisualSampleEntry("avc1", 16, 16, {many_free, avc}), {}},
        {"UnknownBoxesPassedOver",
         kVideo,
         VisualSampleEntry("avc1", 16, 16, {Atom("pasp", {U32(1), U32(1)}), Atom("fiel", {U16(0x100)}), avc}),
         {"1040 text avc1.64001F", "1041 number 100", "1042 number 31"}},
        {"JpegHasNoConfiguration", kVideo, VisualSampleEntry("jpeg", 16, 16), {}},

        // ---- Sound: 'esds' ---------------------------------------------------
        {"AacLcMonoWithSbrSignalledAbsent", kSound, AacEntry(kAacLcMono), AacLines("mp4a.40.2", 2, 1, "mono")},
        {"HeAacExplicit", kSound, AacEntry(kHeExplicit), AacLines("mp4a.40.5", 5, 2, "stereo")},
        {"HeAacV2ExplicitMakesStereo", kSound, AacEntry(kHeV2Explicit), AacLines("mp4a.40.29", 29, 2, "stereo")},
        {"HeAacImplicit", kSound, AacEntry(kHeImplicit), AacLines("mp4a.40.5", 5, 2, "stereo")},
        {"HeAacV2Implicit", kSound, AacEntry(kHeV2Implicit), AacLines("mp4a.40.29", 29, 2, "stereo")},
        {"EscapedObjectType", kSound, AacEntry(kEscapedType), AacLines("mp4a.40.42", 42, 2, "stereo")},
        {"FrequencyEscape", kSound, AacEntry(kFrequencyEscape), AacLines("mp4a.40.2", 2, 2, "stereo")},
        {"LowDelayWithExtensionFlags", kSound, AacEntry(kLowDelay), AacLines("mp4a.40.23", 23, 2, "stereo")},
        {"ErrorProtectionEndsTheReading", kSound, AacEntry(kLowDelayProtected),
         AacLines("mp4a.40.23", 23, 2, "stereo")},
        {"SevenOneWide", kSound, AacEntry(kSevenOneWide), AacLines("mp4a.40.2", 2, 8, "7.1(wide)")},
        {"ProgramConfigElement", kSound, AacEntry(kProgramConfig), AacLines("mp4a.40.2", 2, 6, "")},
        {"Mpeg2AacLc",
         kSound,
         AacEntry(kAacLcMono, 0x67),
         {"1032 number 16", "1040 text mp4a.67", "1043 number 103", "1044 number 2", "1045 number 1", "1046 text mono",
          "1048 number 96000", "1049 number 128000"}},
        {"Mp3",
         kSound,
         SoundSampleEntry("mp4a", 2, 16, 44100 * kFixedOne, {EsdsBox(0x6B, 128000, 128000, Bytes())}),
         {"1032 number 16", "1040 text mp4a.6B", "1043 number 107", "1048 number 128000", "1049 number 128000"}},
        {"AacWithoutSpecificInfo",
         kSound,
         SoundSampleEntry("mp4a", 2, 16, 0, {EsdsBox(0x40, 0, 0, Bytes())}),
         {"1032 number 16", "1043 number 64"}},
        {"BitRateAboveSigned",
         kSound,
         SoundSampleEntry("mp4a", 2, 0, 0, {EsdsBox(0x6B, 0xFFFFFFFFu, 0x90000000u, Bytes())}),
         {"1040 text mp4a.6B", "1043 number 107", "1048 real 2.4159191e+09", "1049 real 4.2949673e+09"}},
        {"EsdsRatesWinOverALaterBtrt",
         kSound,
         SoundSampleEntry("mp4a", 2, 16, 0, {EsdsBox(0x6B, 100, 50, Bytes()), Btrt(300, 200)}),
         {"1032 number 16", "1040 text mp4a.6B", "1043 number 107", "1048 number 50", "1049 number 100"}},
        {"DecoderConfigWithoutEsDescriptor",
         kSound,
         SoundSampleEntry("mp4a", 2, 16, 0,
                          {Atom("esds", {U32(0), Descriptor(4,
                                                            Cat({U8(0x40), U8(0x15), Bytes(3, 0), U32(0), U32(0),
                                                                 Descriptor(5, kAacLcMono, true)}),
                                                            true)})}),
         {"1032 number 16", "1040 text mp4a.40.2", "1043 number 64", "1044 number 2", "1045 number 1",
          "1046 text mono"}},
        {"EsDescriptorFlagsAndAnotherDescriptorFirst",
         kSound,
         SoundSampleEntry(
             "mp4a", 2, 16, 0,
             {Atom("esds",
                   {U32(0),
                    Descriptor(3, Cat({U16(1), U8(0xE0), U16(7), U8(3), Str("abc"), U16(9), Descriptor(0x0E, U16(0)),
                                       Descriptor(4, Cat({U8(0x6B), U8(0x15), Bytes(3, 0), U32(9), U32(8)}))}))})}),
         {"1032 number 16", "1040 text mp4a.6B", "1043 number 107", "1048 number 8", "1049 number 9"}},
        {"AtMostSixteenDescriptorsBeforeTheConfiguration",
         kSound,
         SoundSampleEntry("mp4a", 2, 16, 0,
                          {Atom("esds", {U32(0), Descriptor(3, Cat({U16(1), U8(0), many_descriptors,
                                                                    Descriptor(4, Bytes(13, 0x6B))}))})}),
         {"1032 number 16"}},
        {"EsdsOfAnotherTag",
         kSound,
         SoundSampleEntry("mp4a", 2, 16, 0, {Atom("esds", {U32(0), Descriptor(0x10, Bytes(13, 0x40))})}),
         {"1032 number 16"}},
        {"QuickTimeWave", kSound,
         SoundSampleEntry("mp4a", 1, 16, 8000 * kFixedOne,
                          {Atom("wave", {Atom("frma", {Type("mp4a")}), Atom("mp4a", {U32(0)}),
                                         EsdsBox(0x40, 128000, 96000, kAacLcMono), U32(8), U32(0)}),
                           Atom("chan", {Bytes(24, 0)})},
                          1),
         AacLines("mp4a.40.2", 2, 1, "mono")},
        {"WaveInsideWaveNotEntered",
         kSound,
         SoundSampleEntry("mp4a", 1, 16, 0, {Atom("wave", {Atom("wave", {EsdsBox(0x6B, 1, 1, Bytes())})})}, 1),
         {"1032 number 16"}},
        {"UnknownSoundVersionHasNoBoxes",
         kSound,
         SoundSampleEntry("mp4a", 1, 16, 0, {EsdsBox(0x6B, 1, 1, Bytes())}, 3),
         {"1032 number 16"}},
        {"SampleSizeZero", kSound, SoundSampleEntry("mp4a", 2, 0, 0), {}},

        // ---- Sound: the other configurations -----------------------------------
        {"Ac3FivePointOne",
         kSound,
         SoundSampleEntry("ac-3", 2, 16, 0, {Dac3(7, 1, 14)}),
         {"1032 number 16", "1040 text ac-3", "1045 number 6", "1046 text 5.1(side)", "1048 number 384000"}},
        {"Ac3MonoWithLfe",
         kSound,
         SoundSampleEntry("ac-3", 2, 16, 0, {Dac3(1, 1, 0)}),
         {"1032 number 16", "1040 text ac-3", "1045 number 2", "1046 text 2 channels (FC+LFE)", "1048 number 32000"}},
        {"Ac3DualMonoBadRateCode",
         kSound,
         SoundSampleEntry("ac-3", 2, 16, 0, {Dac3(0, 0, 31)}),
         {"1032 number 16", "1040 text ac-3", "1045 number 2", "1046 text stereo"}},
        {"Eac3Stereo",
         kSound,
         SoundSampleEntry("ec-3", 2, 16, 0, {Dec3(96, 2, 0, 0, 0)}),
         {"1032 number 16", "1040 text ec-3", "1045 number 2", "1046 text stereo", "1048 number 96000"}},
        {"Eac3SevenOne",
         kSound,
         SoundSampleEntry("ec-3", 2, 16, 0, {Dec3(1024, 7, 1, 1, 0x080)}),
         {"1032 number 16", "1040 text ec-3", "1045 number 8", "1046 text 7.1", "1048 number 1024000"}},
        {"Eac3OtherDependentChannels",
         kSound,
         SoundSampleEntry("ec-3", 2, 16, 0, {Dec3(640, 7, 1, 1, 0x101)}),
         {"1032 number 16", "1040 text ec-3", "1045 number 9", "1048 number 640000"}},
        {"FlacStreamInfo",
         kSound,
         SoundSampleEntry("fLaC", 2, 16, 44100 * kFixedOne, {DfLa(0, 44100, 2, 24)}),
         {"1032 number 16", "1040 text fLaC", "1045 number 2", "1046 text stereo", "1047 number 24"}},
        {"FlacFirstBlockNotStreamInfo",
         kSound,
         SoundSampleEntry("fLaC", 2, 16, 0, {DfLa(4, 44100, 2, 24)}),
         {"1032 number 16", "1040 text fLaC"}},
        {"Alac",
         kSound,
         SoundSampleEntry("alac", 2, 24, 44100 * kFixedOne, {AlacBox(24, 6, 1000000)}),
         {"1032 number 24", "1040 text alac", "1045 number 6", "1046 text 5.1", "1047 number 24",
          "1048 number 1000000"}},
        {"OpusStereo",
         kSound,
         SoundSampleEntry("Opus", 2, 16, 48000 * kFixedOne, {DOps(2, 0)}),
         {"1032 number 16", "1040 text Opus", "1045 number 2", "1046 text stereo"}},
        {"OpusVorbisOrder",
         kSound,
         SoundSampleEntry("Opus", 6, 16, 0, {DOps(6, 1)}),
         {"1032 number 16", "1040 text Opus", "1045 number 6", "1046 text 5.1"}},
        {"OpusOtherFamily",
         kSound,
         SoundSampleEntry("Opus", 3, 16, 0, {DOps(3, 255)}),
         {"1032 number 16", "1040 text Opus", "1045 number 3"}},
    };
}

// Ids 1032 and up.
Lines ConfigProperties(const RecordingHost &host) {
    Lines out;
    for (const Property &p : host.properties)
        if (p.id >= MOVMETA_PROP_BITS_PER_SAMPLE && p.id <= 1099) out.push_back(Brief(p));
    return out;
}

struct Outcome {
    // Includes the ids below 1032, such as the format and the sample rate, so the cut tests check
    // those as well.
    Lines all;
    Lines config;
    // Where the atom's own size field says it ends, which may lie past the end of the data.
    int64_t end = 0;
    int64_t at = 0;
    // Only the first fault is kept, and an empty string means none; that is enough for tests that
    // accept no fault.
    std::string fault;
};

// The 'stsd' at offset 0 (its size as given), 0x11 bytes after it unless
// the data ends in it; read in the extended mode with the handler's state.
Outcome Read(const Bytes &file, uint32_t handler) {
    // Has to exist before the parser is called: the base-mode test at the end makes no such
    // object, and there the same parser gives no properties.
    ExtendedOption extended;
    Bench b(file);
    b.proc()->technical = TechnicalState{0, 48000, handler, 0};
    // Past the size and type, where the parser expects to start.
    b.At(8);
    // The big-endian size at the start of the data, so at least four bytes are needed; the
    // shortest cut keeps eight. The first byte is widened before its shift, so that a value of
    // 0x80 or more cannot reach the sign bit of an int.
    const int64_t end = int64_t{file[0]} << 24 | file[1] << 16 | file[2] << 8 | file[3];
    Outcome o;
    // Success is required of every read, the cut ones included: damaged or missing content may
    // cost properties but must not become an error.
    EXPECT_EQ(ReadSampleDescription(end, b.proc()), 0);
    o.end = end;
    o.at = b.Tell();
    for (const Property &p : b.host().properties) o.all.push_back(Brief(p));
    o.config = ConfigProperties(b.host());
    o.fault = b.host().faults.empty() ? "" : b.host().faults.front();
    return o;
}

class CodecConfig : public ::testing::TestWithParam<Case> {};

TEST_P(CodecConfig, GivesTheValuesOfItsBoxes) {
    const Case &c = GetParam();
    // The filler after the atom exposes a reader that runs past its end: it would take 0x11 bytes
    // for content, and the position or the values would differ from those expected.
    const Outcome o = Read(Cat({Stsd(c.entry), Bytes(64, 0x11)}), c.handler);
    EXPECT_EQ(o.config, c.properties);
    EXPECT_EQ(o.at, o.end);
    EXPECT_EQ(o.fault, "");
}

// True when every line of part appears in whole, in the same order.
bool IsSubsequence(const Lines &part, const Lines &whole) {
    // Taking the earliest match for each line is enough to decide this in one pass. With whole A,
    // B, C the part A, C matches and C, A does not. A repeated line needs as many occurrences in
    // whole, and an empty part always matches, as when a cut leaves nothing readable.
    size_t i = 0;
    for (const std::string &line : whole)
        if (i < part.size() && part[i] == line) ++i;
    return i == part.size();
}

// The 'stsd' with a size that ends it after keep bytes of its payload, and
// 0x11 bytes after it: every box inside ends there at the latest.
Bytes CutBySize(const Bytes &atom, size_t keep) {
    // Takes the eight header bytes and keep bytes of payload, so keep must not exceed the payload.
    // The size is then rewritten to match: keep 20 gives an atom of 28 bytes.
    Bytes out(atom.begin(), atom.begin() + static_cast<std::ptrdiff_t>(8 + keep));
    const Bytes size = U32(static_cast<uint32_t>(8 + keep));
    std::copy(size.begin(), size.end(), out.begin());
    return Cat({out, Bytes(64, 0x11)});
}

TEST_P(CodecConfig, CutAtEveryLengthGivesOnlyValuesOfTheWhole) {
    const Case &c = GetParam();
    const Bytes stsd = Stsd(c.entry);
    // Read once as the reference. A number or string shortened by a cut would differ from its line
    // here, so a half-read value fails the test just as an invented one does.
    const Outcome whole = Read(Cat({stsd, Bytes(64, 0x11)}), c.handler);
    // From a bare header up to one byte short of the whole atom. The sum is on the left because a
    // difference of unsigned sizes could wrap.
    for (size_t keep = 0; keep + 8 < stsd.size(); ++keep) {
        const Outcome by_size = Read(CutBySize(stsd, keep), c.handler);
        ASSERT_TRUE(IsSubsequence(by_size.all, whole.all)) << "size cut after " << keep;
        ASSERT_EQ(by_size.at, by_size.end) << keep;
        ASSERT_EQ(by_size.fault, "") << keep;
        // Here the size field keeps its full value while the bytes stop early, so the end lies
        // past the data. The reader must still finish at that end, without a fault.
        const Outcome by_data =
            Read(Bytes(stsd.begin(), stsd.begin() + static_cast<std::ptrdiff_t>(8 + keep)), c.handler);
        ASSERT_TRUE(IsSubsequence(by_data.all, whole.all)) << "data ends after " << keep;
        ASSERT_EQ(by_data.at, by_data.end) << keep;
        ASSERT_EQ(by_data.fault, "") << keep;
    }
}

// Each case runs through both parameterized tests. GoogleTest requires the names to be unique and
// made of letters, digits and underscores only, which holds for new cases too.
INSTANTIATE_TEST_SUITE_P(Cases, CodecConfig, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

// TrueHD ('mlpa') stores its sample rate as a 32-bit integer where the 16.16
// rate of the other entries stands: 48000, not 48000 / 65536.
TEST(CodecConfigSampleRate, TrueHdRateIsAnInteger) {
    const Outcome truehd = Read(Stsd(SoundSampleEntry("mlpa", 2, 16, 48000)), kSound);
    EXPECT_EQ(truehd.all, (Lines{"1017 text mlpa", "1020 number 2", "1021 number 48000", "1032 number 16"}));
    // The same 32 bits under another entry type: 48000 / 65536 = 0.732421875, so the type alone
    // decides how the field is read.
    const Outcome aac = Read(Stsd(SoundSampleEntry("mp4a", 2, 16, 48000)), kSound);
    EXPECT_EQ(aac.all, (Lines{"1017 text mp4a", "1020 number 2", "1021 real 0.732421875", "1032 number 16"}));
}

// In the base mode the sample description is only passed over.
TEST(CodecConfigBaseMode, NothingIsRead) {
    // This entry gives a full list of properties in the extended mode, so an empty result here
    // comes from the mode and not from the data.
    Bench b(Cat({Stsd(AacEntry(kHeV2Implicit)), Bytes(64, 0x11)}));
    b.proc()->technical = TechnicalState{0, 48000, kSound, 0};
    b.At(8);
    const int64_t end = static_cast<int64_t>(Stsd(AacEntry(kHeV2Implicit)).size());
    EXPECT_EQ(ReadSampleDescription(end, b.proc()), 0);
    // Even with nothing reported the position has to move to the end of the atom, where the next
    // one would start.
    EXPECT_EQ(b.Tell(), end);
    EXPECT_TRUE(b.host().properties.empty());
}

}  // namespace
}  // namespace movmeta::test
