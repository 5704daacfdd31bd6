// The technical properties of the extended mode, parser by parser on built
// atoms (whole, cut by the atom's end, cut by the end of the data), then
// through whole movies: the order of a track's properties, the walks of
// 'minf', 'stbl' and 'mvex' (only in the extended mode, never into the
// sample tables, never at the cost of a base property), and the base mode
// untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "movie/technical_values.h"
#include "movie/walks.h"
#include "movmeta/properties.h"
#include "tests/movie/movie_fixture.h"

namespace movmeta::test {
namespace {

// "1010 number 1", "1002 real 2.5", "1000 days 2", "1016 text vide".
std::string Describe(const Property &p) {
    char b[96];
    switch (p.kind) {
    case Property::kNumber: std::snprintf(b, sizeof b, "%u number %d", p.id, p.number); break;
    case Property::kReal: std::snprintf(b, sizeof b, "%u real %.17g", p.id, p.days); break;
    case Property::kDate: std::snprintf(b, sizeof b, "%u days %.17g", p.id, p.days); break;
    default: std::snprintf(b, sizeof b, "%u text %s", p.id, p.text.c_str()); break;
    }
    return b;
}
Lines Described(const std::vector<Property> &properties) {
    Lines out;
    for (const Property &p : properties) out.push_back(Describe(p));
    return out;
}
// Only the technical ones (ids 1000-1099).
Lines Technical(const std::vector<Property> &properties) {
    Lines out;
    for (const Property &p : properties)
        if (p.id >= 1000 && p.id <= 1099) out.push_back(Describe(p));
    return out;
}

constexpr uint32_t kFixedOne = 0x10000;
constexpr uint16_t kEnglish = 0x15C7;  // 'eng' packed
constexpr uint16_t kFrench = 0x1A41;   // 'fra' packed
constexpr uint16_t kUndetermined = 0x55C4;

// ---- Built atoms, with every field a writer puts there ----------------------

Bytes Sized(uint32_t version, uint64_t v) { return version == 1 ? U64(v) : U32(static_cast<uint32_t>(v)); }

Bytes Mvhd(uint32_t version, uint64_t created, uint64_t modified, uint32_t scale, uint64_t duration) {
    return Atom("mvhd", {U32(version << 24), Sized(version, created), Sized(version, modified), U32(scale),
                         Sized(version, duration), U32(kFixedOne), U16(0x100), Bytes(10, 0), Bytes(36, 0), Bytes(24, 0),
                         U32(2)});
}
// The 'tkhd' matrix: a b u / c d v / x y w (a, b, c, d, x, y 16.16; u, v,
// w 2.30).
Bytes Matrix(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t x = 0, uint32_t y = 0) {
    return Cat({U32(a), U32(b), U32(0), U32(c), U32(d), U32(0), U32(x), U32(y), U32(0x40000000)});
}
constexpr uint32_t kMinusOne = 0xFFFF0000u;  // -1 in 16.16
Bytes Tkhd(uint32_t version, uint32_t id, uint32_t width, uint32_t height, uint64_t created = 0, uint64_t modified = 0,
           uint16_t volume = 0, const Bytes &matrix = Bytes(36, 0)) {
    return Atom("tkhd", {U32(version << 24 | 3), Sized(version, created), Sized(version, modified), U32(id), U32(0),
                         Sized(version, 1000), Bytes(8, 0), U16(0), U16(0), U16(volume), U16(0), matrix, U32(width),
                         U32(height)});
}
Bytes Mdhd(uint32_t version, uint32_t scale, uint64_t duration, uint16_t language, uint64_t created = 0,
           uint64_t modified = 0) {
    return Atom("mdhd", {U32(version << 24), Sized(version, created), Sized(version, modified), U32(scale),
                         Sized(version, duration), U16(language), U16(0)});
}
// A 'hdlr' with a name as ISO files write it: a C string.
Bytes Hdlr(const std::string &handler, const Bytes &name = Cat({Str("Handler"), U8(0)})) {
    return Atom("hdlr", {U32(0), U32(0), Type(handler), Bytes(12, 0), name});
}
// As QuickTime files write it: component type 'mhlr', a counted name.
Bytes QuickTimeHdlr(const std::string &handler, const Bytes &name) {
    return Atom("hdlr", {U32(0), Type("mhlr"), Type(handler), Type("appl"), U32(0), U32(0), name});
}
Bytes Counted(const std::string &name) { return Cat({U8(static_cast<uint32_t>(name.size())), Str(name)}); }
// 'elst' edits: segment duration and media time (-1: an empty edit).
Bytes Elst(uint32_t version, std::initializer_list<std::pair<uint64_t, int64_t>> edits, int64_t count = -1) {
    Bytes body =
        Cat({U32(version << 24), U32(static_cast<uint32_t>(count < 0 ? static_cast<int64_t>(edits.size()) : count))});
    for (const auto &e : edits)
        body = Cat({body, Sized(version, e.first), Sized(version, static_cast<uint64_t>(e.second)), U32(kFixedOne)});
    return Atom("elst", {body});
}
Bytes Ftyp(const std::string &major, uint32_t minor, std::initializer_list<std::string> brands) {
    Bytes body = Cat({Type(major), U32(minor)});
    for (const std::string &b : brands) body = Cat({body, Type(b)});
    return Atom("ftyp", {body});
}
// A visual sample description of 86 bytes.
Bytes VisualEntry(const std::string &format, uint32_t width, uint32_t height) {
    return Atom(format, {Bytes(6, 0), U16(1), Bytes(16, 0), U16(width), U16(height), U32(0x480000), U32(0x480000),
                         U32(0), U16(1), Bytes(32, 0), U16(24), U16(0xFFFF)});
}
// A sound description of version 0 or 1 (36 bytes, and 16 more for 1).
Bytes SoundEntry(const std::string &format, uint32_t version, uint32_t channels, uint32_t rate) {
    return Atom(format, {Bytes(6, 0), U16(1), U16(version), U16(0), U32(0), U16(channels), U16(16), U16(0), U16(0),
                         U32(rate), Bytes(version == 1 ? 16 : 0, 0)});
}
// A sound description of version 2: the rate as a 64-bit float.
Bytes SoundEntryV2(const std::string &format, uint32_t channels, double rate) {
    uint64_t bits;
    std::memcpy(&bits, &rate, sizeof bits);
    return Atom(format,
                {Bytes(6, 0), U16(1), U16(2), U16(0), U32(0), U16(3), U16(16), U16(0xFFFE), U16(0), U32(kFixedOne),
                 U32(72), U64(bits), U32(channels), U32(0x7F000000), U32(16), U32(12), U32(4), U32(1)});
}
Bytes Stsd(std::initializer_list<Bytes> entries) {
    return Atom("stsd", {U32(0), U32(static_cast<uint32_t>(entries.size())), Cat(entries)});
}
Bytes Stts(std::initializer_list<std::pair<uint32_t, uint32_t>> entries) {
    Bytes body = Cat({U32(0), U32(static_cast<uint32_t>(entries.size()))});
    for (const auto &e : entries) body = Cat({body, U32(e.first), U32(e.second)});
    return Atom("stts", {body});
}
Bytes Mehd(uint32_t version, uint64_t duration) { return Atom("mehd", {U32(version << 24), Sized(version, duration)}); }
// A sample table of n entries of 0xEE bytes: never to be read.
Bytes Table(const std::string &type, size_t n) {
    return Atom(type, {U32(0), U32(static_cast<uint32_t>(n)), Bytes(4 * n, 0xEE)});
}
// A 'stsz' of n sizes of 0xEE bytes: only its header is read, for the count.
Bytes Stsz(size_t n) { return Atom("stsz", {U32(0), U32(0), U32(static_cast<uint32_t>(n)), Bytes(4 * n, 0xEE)}); }

// The first bytes of an atom with a size that ends it after `keep` bytes of
// its payload; the bytes after it in the file are 0x11.
Bytes CutAtom(const Bytes &atom, size_t keep) {
    Bytes out(atom.begin(), atom.begin() + static_cast<std::ptrdiff_t>(8 + keep));
    const uint32_t size = static_cast<uint32_t>(8 + keep);
    out[0] = static_cast<uint8_t>(size >> 24);
    out[1] = static_cast<uint8_t>(size >> 16);
    out[2] = static_cast<uint8_t>(size >> 8);
    out[3] = static_cast<uint8_t>(size);
    return Cat({out, Bytes(64, 0x11)});
}
// The first bytes of an atom, the file ending there (its size unchanged).
Bytes FileEndsIn(const Bytes &atom, size_t keep) {
    return Bytes(atom.begin(), atom.begin() + static_cast<std::ptrdiff_t>(8 + keep));
}

// ---- One parser over one atom -------------------------------------------------

using Parser = uint16_t (*)(int64_t, ProcRecord *);

uint16_t ReadMovieHeaderOnly(int64_t end, ProcRecord *proc) { return ReadMovieHeader(end, proc); }

struct ParserCase {
    const char *name;
    Parser parser;
    Bytes file;            // the atom at offset 0, and what follows it
    TechnicalState state;  // as earlier atoms of the movie left it
    Lines properties;
};
void PrintTo(const ParserCase &c, std::ostream *os) { *os << c.name; }

constexpr uint32_t kVideo = 0x76696465;  // 'vide'
constexpr uint32_t kSound = 0x736F756E;  // 'soun'
constexpr TechnicalState kNone{};
constexpr TechnicalState kVideoTrack{0, 12800, kVideo, 0};
constexpr TechnicalState kSoundTrack{0, 44100, kSound, 0};
constexpr TechnicalState kMovieScale{1000, 0, 0, 0};
constexpr TechnicalState kFileTypeRead{0, 0, 0, 0, 0, 0, 0, 1};  // an earlier 'ftyp'

std::vector<ParserCase> ParserCases() {
    const Bytes tkhd = Tkhd(0, 1, 640 * kFixedOne, 360 * kFixedOne);
    const Bytes mdhd = Mdhd(0, 44100, 441000, kEnglish);
    const Bytes mvhd = Mvhd(0, 86400, 172800, 600, 1500);
    const Bytes stsd = Stsd({VisualEntry("avc1", 640, 360)});
    std::vector<ParserCase> cases = {
        // 'mvhd': the creation date of the base mode, then the timing.
        {"MovieHeaderV0",
         &ReadMovieHeaderOnly,
         mvhd,
         kNone,
         {"171 days 1", "1000 days 2", "1001 number 600", "1002 real 2.5"}},
        {"MovieHeaderV1",
         &ReadMovieHeaderOnly,
         Mvhd(1, 86400, 86400 * 3, 90000, 90000ull * 7200),
         kNone,
         {"171 days 1", "1000 days 3", "1001 number 90000", "1002 real 7200"}},
        {"MovieHeaderNoModification",
         &ReadMovieHeaderOnly,
         Mvhd(0, 86400, 0, 1000, 0),
         kNone,
         {"171 days 1", "1001 number 1000", "1002 real 0"}},
        {"MovieHeaderNoCreationStillTimed",
         &ReadMovieHeaderOnly,
         Mvhd(0, 0, 86400, 1000, 500),
         kNone,
         {"1000 days 1", "1001 number 1000", "1002 real 0.5"}},
        // Without a time scale there are no seconds: the units as text.
        {"MovieHeaderScaleZero",
         &ReadMovieHeaderOnly,
         Mvhd(0, 0, 0, 0, 1200),
         kNone,
         {"1001 number 0", "1003 text 1200"}},
        {"MovieHeaderDurationBeyondDouble",
         &ReadMovieHeaderOnly,
         Mvhd(1, 0, 0, 1, (1ull << 60) + 1),
         kNone,
         {"1001 number 1", "1002 real 1.152921504606847e+18", "1003 text 1152921504606846977"}},
        {"MovieHeaderUnknownDurationV0",
         &ReadMovieHeaderOnly,
         Mvhd(0, 0, 0, 600, 0xFFFFFFFFu),
         kNone,
         {"1001 number 600"}},
        {"MovieHeaderUnknownDurationV1",
         &ReadMovieHeaderOnly,
         Mvhd(1, 0, 0, 600, UINT64_MAX),
         kNone,
         {"1001 number 600"}},
        {"MovieHeaderVersion2", &ReadMovieHeaderOnly, Cat({Atom("mvhd", {U32(0x02000000), Bytes(96, 1)})}), kNone, {}},
        {"MovieHeaderAtomEndsBeforeDuration",
         &ReadMovieHeaderOnly,
         CutAtom(mvhd, 18),
         kNone,
         {"171 days 1", "1000 days 2", "1001 number 600"}},
        {"MovieHeaderAtomEndsInsideScale",
         &ReadMovieHeaderOnly,
         CutAtom(mvhd, 14),
         kNone,
         {"171 days 1", "1000 days 2"}},
        {"MovieHeaderFileEndsInsideModification", &ReadMovieHeaderOnly, FileEndsIn(mvhd, 10), kNone, {"171 days 1"}},
        {"MovieHeaderFileEndsInsideDuration",
         &ReadMovieHeaderOnly,
         FileEndsIn(mvhd, 19),
         kNone,
         {"171 days 1", "1000 days 2", "1001 number 600"}},

        // 'tkhd': the id opens the track, the size follows.
        {"TrackHeaderV0", &ReadTrackHeader, tkhd, kNone, {"1010 number 1", "1011 number 640", "1012 number 360"}},
        {"TrackHeaderV1",
         &ReadTrackHeader,
         Tkhd(1, 7, 1920 * kFixedOne, 1080 * kFixedOne),
         kNone,
         {"1010 number 7", "1011 number 1920", "1012 number 1080"}},
        {"TrackHeaderFractionalSize",
         &ReadTrackHeader,
         Tkhd(0, 2, 0x01408000, 0x00B4C000),
         kNone,
         {"1010 number 2", "1011 real 320.5", "1012 real 180.75"}},
        {"TrackHeaderSoundHasNoSize", &ReadTrackHeader, Tkhd(0, 2, 0, 0), kNone, {"1010 number 2"}},
        {"TrackHeaderIdAboveSigned", &ReadTrackHeader, Tkhd(0, 0xFFFFFFFFu, 0, 0), kNone, {"1010 number -1"}},
        {"TrackHeaderVersion2", &ReadTrackHeader, Atom("tkhd", {U32(0x02000000), Bytes(80, 1)}), kNone, {}},
        {"TrackHeaderAtomEndsInsideHeight",
         &ReadTrackHeader,
         CutAtom(tkhd, 82),
         kNone,
         {"1010 number 1", "1011 number 640"}},
        {"TrackHeaderAtomEndsBeforeSize", &ReadTrackHeader, CutAtom(tkhd, 40), kNone, {"1010 number 1"}},
        {"TrackHeaderFileEndsInsideId", &ReadTrackHeader, FileEndsIn(tkhd, 14), kNone, {}},
        {"TrackHeaderFileEndsInsideWidth", &ReadTrackHeader, FileEndsIn(tkhd, 78), kNone, {"1010 number 1"}},
        // Dates after the id (0: not set), the volume of a sound track, the
        // rotation of a quarter-turn matrix whatever its translation.
        {"TrackHeaderDatesAndVolume",
         &ReadTrackHeader,
         Tkhd(0, 2, 0, 0, 86400, 172800, 0x0100),
         kNone,
         {"1010 number 2", "1023 days 1", "1024 days 2", "1027 number 1"}},
        {"TrackHeaderDatesV1",
         &ReadTrackHeader,
         Tkhd(1, 2, 0, 0, 86400ull << 32, 0, 0x0080),
         kNone,
         {"1010 number 2", "1023 days 4294967296", "1027 real 0.5"}},
        {"TrackHeaderNegativeVolume",
         &ReadTrackHeader,
         Tkhd(0, 2, 0, 0, 0, 0, 0xFF00),
         kNone,
         {"1010 number 2", "1027 real -1"}},
        {"TrackHeaderIdentity",
         &ReadTrackHeader,
         Tkhd(0, 1, 0, 0, 0, 0, 0, Matrix(kFixedOne, 0, 0, kFixedOne)),
         kNone,
         {"1010 number 1", "1028 number 0"}},
        {"TrackHeaderRotation90",
         &ReadTrackHeader,
         Tkhd(0, 1, 640 * kFixedOne, 360 * kFixedOne, 0, 0, 0, Matrix(0, kFixedOne, kMinusOne, 0, 360 * kFixedOne)),
         kNone,
         {"1010 number 1", "1028 number 90", "1011 number 640", "1012 number 360"}},
        {"TrackHeaderRotation180",
         &ReadTrackHeader,
         Tkhd(0, 1, 0, 0, 0, 0, 0, Matrix(kMinusOne, 0, 0, kMinusOne, 640 * kFixedOne, 360 * kFixedOne)),
         kNone,
         {"1010 number 1", "1028 number 180"}},
        {"TrackHeaderRotation270",
         &ReadTrackHeader,
         Tkhd(0, 1, 0, 0, 0, 0, 0, Matrix(0, kMinusOne, kFixedOne, 0, 0, 640 * kFixedOne)),
         kNone,
         {"1010 number 1", "1028 number 270"}},
        // A mirror, a scale, half a quarter turn: no rotation.
        {"TrackHeaderMirrorIsNoRotation",
         &ReadTrackHeader,
         Tkhd(0, 1, 0, 0, 0, 0, 0, Matrix(kMinusOne, 0, 0, kFixedOne)),
         kNone,
         {"1010 number 1"}},
        {"TrackHeaderScaleIsNoRotation",
         &ReadTrackHeader,
         Tkhd(0, 1, 0, 0, 0, 0, 0, Matrix(2 * kFixedOne, 0, 0, 2 * kFixedOne)),
         kNone,
         {"1010 number 1"}},
        {"TrackHeaderEighthTurnIsNoRotation",
         &ReadTrackHeader,
         Tkhd(0, 1, 0, 0, 0, 0, 0, Matrix(0xB505, 0xB505, 0xFFFF4AFB, 0xB505)),
         kNone,
         {"1010 number 1"}},
        {"TrackHeaderAtomEndsInsideMatrix",
         &ReadTrackHeader,
         CutAtom(Tkhd(0, 1, 0, 0, 86400, 0, 0x0100, Matrix(0, kFixedOne, kMinusOne, 0)),
                 4 + 8 + 4 + 4 + 4 + 8 + 8 + 30),
         kNone,
         {"1010 number 1", "1023 days 1", "1027 number 1"}},
        {"TrackHeaderFileEndsInsideVolume",
         &ReadTrackHeader,
         FileEndsIn(Tkhd(0, 1, 0, 0, 86400, 0, 0x0100), 4 + 8 + 4 + 4 + 4 + 8 + 4 + 1),
         kNone,
         {"1010 number 1", "1023 days 1"}},

        // 'mdhd': language, time scale, duration.
        {"MediaHeaderV0", &ReadMediaHeader, mdhd, kNone, {"1013 text eng", "1014 number 44100", "1015 real 10"}},
        {"MediaHeaderV1",
         &ReadMediaHeader,
         Mdhd(1, 90000, 90000ull * 100000, kFrench),
         kNone,
         {"1013 text fra", "1014 number 90000", "1015 real 100000"}},
        {"MediaHeaderUndeterminedLanguage",
         &ReadMediaHeader,
         Mdhd(0, 600, 300, kUndetermined),
         kNone,
         {"1014 number 600", "1015 real 0.5"}},
        // QuickTime's Macintosh language codes: 1 is French.
        {"MediaHeaderMacintoshLanguage",
         &ReadMediaHeader,
         Mdhd(0, 600, 600, 1),
         kNone,
         {"1013 text fra", "1014 number 600", "1015 real 1"}},
        {"MediaHeaderUnknownDuration",
         &ReadMediaHeader,
         Mdhd(0, 600, 0xFFFFFFFFu, kEnglish),
         kNone,
         {"1013 text eng", "1014 number 600"}},
        {"MediaHeaderScaleZero",
         &ReadMediaHeader,
         Mdhd(0, 0, 600, kEnglish),
         kNone,
         {"1013 text eng", "1014 number 0"}},
        {"MediaHeaderAtomEndsBeforeLanguage",
         &ReadMediaHeader,
         CutAtom(mdhd, 20),
         kNone,
         {"1014 number 44100", "1015 real 10"}},
        {"MediaHeaderFileEndsInsideDuration", &ReadMediaHeader, FileEndsIn(mdhd, 18), kNone, {"1014 number 44100"}},
        // Dates after the timing; 0 is not set.
        {"MediaHeaderDates",
         &ReadMediaHeader,
         Mdhd(0, 600, 600, kEnglish, 0, 43200),
         kNone,
         {"1013 text eng", "1014 number 600", "1015 real 1", "1026 days 0.5"}},
        {"MediaHeaderDatesV1",
         &ReadMediaHeader,
         Mdhd(1, 600, 600, kUndetermined, 86400ull * 50000, 86400ull * 50001),
         kNone,
         {"1014 number 600", "1015 real 1", "1025 days 50000", "1026 days 50001"}},
        {"MediaHeaderFileEndsInsideScaleAfterDates",
         &ReadMediaHeader,
         FileEndsIn(Mdhd(0, 600, 600, kEnglish, 86400, 86400), 4 + 8 + 2),
         kNone,
         {"1025 days 1", "1026 days 1"}},

        // 'hdlr'.
        {"HandlerVideo", &ReadHandler, Hdlr("vide"), kNone, {"1016 text vide", "1029 text Handler"}},
        // Its name: a C string, or a QuickTime counted string when its first
        // byte is the length of the rest (trailing zeros dropped); absent
        // when empty; never past the atom.
        {"HandlerNameUtf8",
         &ReadHandler,
         Hdlr("soun", Cat({Str("Son \xC3\xA9"), U8(0), Str("junk")})),
         kNone,
         {"1016 text soun", "1029 text Son \xC3\xA9"}},
        {"HandlerNameCounted",
         &ReadHandler,
         QuickTimeHdlr("vide", Counted("Apple Video Media Handler")),
         kNone,
         {"1016 text vide", "1029 text Apple Video Media Handler"}},
        {"HandlerNameCountedTrailingZeros",
         &ReadHandler,
         QuickTimeHdlr("soun", Cat({U8(8), Str("Sound"), Bytes(3, 0)})),
         kNone,
         {"1016 text soun", "1029 text Sound"}},
        {"HandlerNameCountedOfZeros",
         &ReadHandler,
         QuickTimeHdlr("soun", Cat({U8(2), Bytes(2, 0)})),
         kNone,
         {"1016 text soun"}},
        {"HandlerNameCountedEmpty", &ReadHandler, QuickTimeHdlr("soun", U8(0)), kNone, {"1016 text soun"}},
        // A count that is not the rest's length: a C string after all.
        {"HandlerNameCountNotTheLength",
         &ReadHandler,
         QuickTimeHdlr("vide", Cat({U8(3), Str("abc"), U8(0)})),
         kNone,
         {"1016 text vide",
          "1029 text \x03"
          "abc"}},
        {"HandlerNameEmpty", &ReadHandler, Hdlr("vide", U8(0)), kNone, {"1016 text vide"}},
        {"HandlerNameNone", &ReadHandler, Hdlr("vide", {}), kNone, {"1016 text vide"}},
        {"HandlerNameAtomEndsInsideName",
         &ReadHandler,
         CutAtom(Hdlr("vide"), 24 + 3),
         kNone,
         {"1016 text vide", "1029 text Han"}},
        // A name the data cuts is not the name (nor the one its count gives).
        {"HandlerNameFileEndsInsideName", &ReadHandler, FileEndsIn(Hdlr("vide"), 24 + 3), kNone, {"1016 text vide"}},
        {"HandlerNameFileEndsInsideCounted",
         &ReadHandler,
         FileEndsIn(QuickTimeHdlr("vide", Counted("VideoHandler")), 24 + 5),
         kNone,
         {"1016 text vide"}},
        {"HandlerNameAtomEndsInsideReserved", &ReadHandler, CutAtom(Hdlr("vide"), 20), kNone, {"1016 text vide"}},
        {"HandlerControlBytesShown",
         &ReadHandler,
         Atom("hdlr", {U32(0), U32(0), Bytes{'a', 0x01, 'c', 'd'}}),
         kNone,
         {"1016 text a?cd"}},
        {"HandlerAtomEndsInsideType", &ReadHandler, CutAtom(Hdlr("soun"), 10), kNone, {}},

        // 'stsd': the first description only, read as its track's handler says.
        {"DescriptionVisual",
         &ReadSampleDescription,
         stsd,
         kVideoTrack,
         {"1017 text avc1", "1018 number 640", "1019 number 360"}},
        {"DescriptionSound",
         &ReadSampleDescription,
         Stsd({SoundEntry("mp4a", 0, 2, 44100 * kFixedOne)}),
         kSoundTrack,
         {"1017 text mp4a", "1020 number 2", "1021 number 44100", "1032 number 16"}},
        {"DescriptionSoundV1",
         &ReadSampleDescription,
         Stsd({SoundEntry("ima4", 1, 1, 22050 * kFixedOne)}),
         kSoundTrack,
         {"1017 text ima4", "1020 number 1", "1021 number 22050", "1032 number 16"}},
        {"DescriptionSoundFractionalRate",
         &ReadSampleDescription,
         Stsd({SoundEntry("mp4a", 0, 1, 0x56228000)}),
         kSoundTrack,
         {"1017 text mp4a", "1020 number 1", "1021 real 22050.5", "1032 number 16"}},
        {"DescriptionSoundV2",
         &ReadSampleDescription,
         Stsd({SoundEntryV2("lpcm", 6, 96000.0)}),
         kSoundTrack,
         {"1017 text lpcm", "1020 number 6", "1021 number 96000", "1032 number 16"}},
        {"DescriptionSoundV2NotANumber",
         &ReadSampleDescription,
         Stsd({SoundEntryV2("lpcm", 2, std::numeric_limits<double>::quiet_NaN())}),
         kSoundTrack,
         {"1017 text lpcm", "1020 number 2", "1032 number 16"}},
        {"DescriptionFirstOfTwo",
         &ReadSampleDescription,
         Stsd({VisualEntry("hvc1", 1280, 720), VisualEntry("avc1", 640, 360)}),
         kVideoTrack,
         {"1017 text hvc1", "1018 number 1280", "1019 number 720"}},
        {"DescriptionOtherHandler",
         &ReadSampleDescription,
         Stsd({Atom("tx3g", {Bytes(40, 0)})}),
         TechnicalState{0, 1000, 0x74657874, 0},
         {"1017 text tx3g"}},
        // The track's handler decides, not the format's name.
        {"DescriptionHandlerUnknown", &ReadSampleDescription, stsd, kNone, {"1017 text avc1"}},
        {"DescriptionCountZero",
         &ReadSampleDescription,
         Atom("stsd", {U32(0), U32(0), VisualEntry("avc1", 1, 1)}),
         kVideoTrack,
         {}},
        {"DescriptionEntryEndsBeforeSize",
         &ReadSampleDescription,
         Atom("stsd", {U32(0), U32(1), U32(24), Type("avc1"), Bytes(6, 0), U16(1), Bytes(16, 0), U16(640), U16(360)}),
         kVideoTrack,
         {"1017 text avc1"}},
        {"DescriptionEntrySizeBelowHeader",
         &ReadSampleDescription,
         Atom("stsd", {U32(0), U32(1), U32(7), Type("avc1"), Bytes(80, 0)}),
         kVideoTrack,
         {}},
        {"DescriptionAtomEndsInsideEntry",
         &ReadSampleDescription,
         CutAtom(stsd, 8 + 8 + 8 + 16 + 2),
         kVideoTrack,
         {"1017 text avc1", "1018 number 640"}},
        {"DescriptionFileEndsInsideFormat", &ReadSampleDescription, FileEndsIn(stsd, 14), kVideoTrack, {}},

        // 'stts': a frame rate when one entry covers every sample.
        {"TimingOneEntry", &ReadTimeToSample, Stts({{45000, 512}}), kVideoTrack, {"1022 real 25"}},
        {"TimingNtsc",
         &ReadTimeToSample,
         Stts({{300, 1001}}),
         TechnicalState{0, 30000, kVideo, 0},
         {"1022 real 29.970029970029969"}},
        {"TimingTwoEntries", &ReadTimeToSample, Stts({{44999, 512}, {1, 256}}), kVideoTrack, {}},
        {"TimingSoundTrack", &ReadTimeToSample, Stts({{1000, 1024}}), kSoundTrack, {}},
        {"TimingNoMediaScale", &ReadTimeToSample, Stts({{1000, 512}}), TechnicalState{0, 0, kVideo, 0}, {}},
        {"TimingDeltaZero", &ReadTimeToSample, Stts({{1000, 0}}), kVideoTrack, {}},
        {"TimingAtomEndsInsideEntry", &ReadTimeToSample, CutAtom(Stts({{45000, 512}}), 14), kVideoTrack, {}},
        {"TimingFileEndsInsideEntry", &ReadTimeToSample, FileEndsIn(Stts({{45000, 512}}), 14), kVideoTrack, {}},

        // 'stsz', 'stz2': the sample count of the header, whatever the entries.
        {"SampleSizes", &ReadSampleSizes, Stsz(3), kSoundTrack, {"1031 number 3"}},
        {"SampleSizesOneForAll",
         &ReadSampleSizes,
         Atom("stsz", {U32(0), U32(512), U32(45000)}),
         kVideoTrack,
         {"1031 number 45000"}},
        {"SampleSizesCountAboveSigned",
         &ReadSampleSizes,
         Atom("stsz", {U32(0), U32(4), U32(0xFFFFFFFFu)}),
         kNone,
         {"1031 real 4294967295"}},
        {"SampleSizesAtomEndsInsideCount", &ReadSampleSizes, CutAtom(Stsz(3), 10), kNone, {}},
        {"SampleSizesFileEndsInsideCount", &ReadSampleSizes, FileEndsIn(Stsz(3), 10), kNone, {}},
        {"CompactSampleSizes",
         &ReadCompactSampleSizes,
         Atom("stz2", {U32(0), U32(8), U32(2), U8(5), U8(9)}),
         kSoundTrack,
         {"1031 number 2"}},
        {"CompactSampleSizesFieldOfFour",
         &ReadCompactSampleSizes,
         Atom("stz2", {U32(0), U32(4), U32(3), U8(0x12), U8(0x30)}),
         kNone,
         {"1031 number 3"}},
        {"CompactSampleSizesBadField",
         &ReadCompactSampleSizes,
         Atom("stz2", {U32(0), U32(12), U32(2), Bytes(3, 0)}),
         kNone,
         {}},
        {"SampleToChunkGivesNothing", &ReadSampleToChunk, Table("stsc", 3), kSoundTrack, {}},
        {"ChunkOffsetsGiveNothing", &ReadChunkOffsets64, Table("co64", 4), kSoundTrack, {}},

        // 'mehd': seconds of the movie's time scale.
        {"FragmentsV0", &ReadMovieExtendsHeader, Mehd(0, 5000), kMovieScale, {"1004 real 5"}},
        {"FragmentsV1", &ReadMovieExtendsHeader, Mehd(1, 1000ull << 33), kMovieScale, {"1004 real 8589934592"}},
        {"FragmentsNoMovieScale", &ReadMovieExtendsHeader, Mehd(0, 5000), kNone, {}},
        {"FragmentsUnknown", &ReadMovieExtendsHeader, Mehd(0, 0xFFFFFFFFu), kMovieScale, {}},
        {"FragmentsAtomEndsInsideDuration", &ReadMovieExtendsHeader, CutAtom(Mehd(1, 5000), 8), kMovieScale, {}},

        // 'elst': the edits with a media time, in the movie's time scale.
        {"EditsOne", &ReadEditList, Elst(0, {{5000, 0}}), kMovieScale, {"1030 real 5"}},
        {"EditsDelayNotCounted", &ReadEditList, Elst(0, {{1000, -1}, {4000, 1024}}), kMovieScale, {"1030 real 4"}},
        {"EditsV1",
         &ReadEditList,
         Elst(1, {{1000ull << 32, 0}, {500, -1}, {2500, 10}}),
         kMovieScale,
         {"1030 real 4294967298.5"}},
        {"EditsAllEmpty", &ReadEditList, Elst(0, {{1000, -1}}), kMovieScale, {}},
        {"EditsNone", &ReadEditList, Elst(0, {}), kMovieScale, {}},
        {"EditsNoMovieScale", &ReadEditList, Elst(0, {{5000, 0}}), kNone, {}},
        {"EditsVersion2", &ReadEditList, Elst(2, {{5000, 0}}), kMovieScale, {}},
        {"EditsSumPast64Bits",
         &ReadEditList,
         Elst(1, {{UINT64_MAX / 2 + 1, 0}, {UINT64_MAX / 2 + 1, 0}}),
         kMovieScale,
         {}},
        // A count beyond the edits the atom holds: no length (nor a loop on
        // the count).
        {"EditsCountPastTheAtom", &ReadEditList, Elst(0, {{5000, 0}}, 0xFFFFFFFF), kMovieScale, {}},
        {"EditsAtomEndsInsideEdit",
         &ReadEditList,
         CutAtom(Elst(0, {{5000, 0}, {1000, 0}}), 8 + 12 + 6),
         kMovieScale,
         {}},
        {"EditsFileEndsInsideEdit",
         &ReadEditList,
         FileEndsIn(Elst(0, {{5000, 0}, {1000, 0}}), 8 + 12 + 6),
         kMovieScale,
         {}},

        // 'ftyp': the first one's brands, a brand of 0 left out, at most 64.
        {"FileType",
         &ReadFileType,
         Ftyp("isom", 512, {"isom", "iso2", "avc1", "mp41"}),
         kNone,
         {"1005 text isom", "1006 number 512", "1007 text isom", "1007 text iso2", "1007 text avc1", "1007 text mp41"}},
        {"FileTypeQuickTime",
         &ReadFileType,
         Atom("ftyp", {Type("qt  "), U32(0x20050300), Type("qt  "), U32(0), U32(0)}),
         kNone,
         {"1005 text qt  ", "1006 number 537199360", "1007 text qt  "}},
        {"FileTypeNoBrands", &ReadFileType, Ftyp("M4A ", 0, {}), kNone, {"1005 text M4A ", "1006 number 0"}},
        {"FileTypeMinorPastSigned",
         &ReadFileType,
         Ftyp("3gp4", 0x80000000u, {}),
         kNone,
         {"1005 text 3gp4", "1006 real 2147483648"}},
        {"FileTypeOddBytesAfterBrands",
         &ReadFileType,
         Atom("ftyp", {Type("isom"), U32(1), Type("mp41"), Bytes(3, 'x')}),
         kNone,
         {"1005 text isom", "1006 number 1", "1007 text mp41"}},
        {"FileTypeAtomEndsInsideMinor",
         &ReadFileType,
         CutAtom(Ftyp("isom", 1, {"isom"}), 6),
         kNone,
         {"1005 text isom"}},
        {"FileTypeFileEndsInsideBrand",
         &ReadFileType,
         FileEndsIn(Ftyp("isom", 1, {"isom", "mp41"}), 14),
         kNone,
         {"1005 text isom", "1006 number 1", "1007 text isom"}},
        {"FileTypeAfterTheFirst", &ReadFileType, Ftyp("isom", 1, {"isom"}), kFileTypeRead, {}},
    };
    // A huge 'ftyp' gives its first 64 brands.
    Bytes brands = Cat({Type("isom"), U32(0)});
    Lines first_brands = {"1005 text isom", "1006 number 0"};
    for (int i = 0; i < 100; ++i) {
        const std::string brand = "b" + std::to_string(100 + i);
        brands = Cat({brands, Type(brand)});
        if (i < 64) first_brands.push_back("1007 text " + brand);
    }
    cases.push_back({"FileTypeBrandsBounded", &ReadFileType, Atom("ftyp", {brands}), kNone, first_brands});
    return cases;
}

class TechnicalParser : public ::testing::TestWithParam<ParserCase> {};

// Each parser emits the values of its case and leaves the reader at the
// atom's end (as the atom's size gives it, also past the end of the data).
TEST_P(TechnicalParser, EmitsTheValuesAndEndsAtTheAtomEnd) {
    const ParserCase &c = GetParam();
    const int64_t end = (int64_t{c.file[0]} << 24 | c.file[1] << 16 | c.file[2] << 8 | c.file[3]);
    ExtendedOption extended;
    Bench b(c.file);
    b.proc()->technical = c.state;
    b.At(8);
    EXPECT_EQ(c.parser(end, b.proc()), 0);
    EXPECT_EQ(b.Tell(), end);
    EXPECT_EQ(Described(b.host().properties), c.properties);
    EXPECT_TRUE(b.host().faults.empty()) << b.host().faults.front();
}

// The same atoms in the base mode: only the base mode's creation date; the
// other parsers make no host call but the one seek to the atom's end that
// the walk makes for an atom it does not read.
TEST_P(TechnicalParser, BaseModeOnlySeeksToTheEnd) {
    const ParserCase &c = GetParam();
    const int64_t end = (int64_t{c.file[0]} << 24 | c.file[1] << 16 | c.file[2] << 8 | c.file[3]);
    Bench b(c.file);
    b.proc()->technical = c.state;
    b.At(8);
    const size_t calls_before = b.file().log.size();
    const IoCounters before = b.file().count;
    EXPECT_EQ(c.parser(end, b.proc()), 0);
    EXPECT_EQ(b.Tell(), end);
    for (const Property &p : b.host().properties) EXPECT_EQ(p.id, 171u) << c.name;
    if (c.parser != &ReadMovieHeaderOnly) {
        EXPECT_TRUE(b.Trace().empty());
        EXPECT_EQ(b.file().count.reads, before.reads);     // nothing read: the bytes stay in the first buffer or unread
        EXPECT_LE(b.file().log.size(), calls_before + 2);  // at most the seek to the end (get_info and seek64)
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TechnicalParser, ::testing::ValuesIn(ParserCases()),
                         [](const ::testing::TestParamInfo<ParserCase> &i) { return std::string(i.param.name); });

// With the option unset or 0 a movie header gives the same host calls and
// output; the extended mode reads on inside the same buffer, without a host
// call of its own.
TEST(TechnicalMovieHeader, BaseModeReadsAreThoseOfBefore) {
    const Bytes file = Movie({Mvhd(0, 86400, 172800, 600, 1500)});
    std::vector<std::string> logs[3];
    Lines traces[3];
    size_t properties[3] = {};
    for (int mode = 0; mode < 3; ++mode) {
        MemoryFile f(file);
        MovieRun run;
        if (mode == 0) {
            ReadAll(run, f);
        } else {
            ExtendedOption option(mode == 1 ? 0 : 1);
            ReadAll(run, f);
        }
        logs[mode] = f.log;
        traces[mode] = run.content;
        properties[mode] = run.host.properties.size();
    }
    EXPECT_EQ(logs[1], logs[0]);
    EXPECT_EQ(traces[1], traces[0]);
    EXPECT_EQ(logs[2], logs[0]);   // the whole movie lies in the first buffer either way
    EXPECT_EQ(properties[0], 1u);  // the creation date alone
    EXPECT_EQ(properties[2], 7u);  // the file type's three, the movie header's four
}

// ---- Whole movies -----------------------------------------------------------

Bytes VideoTrack(uint32_t id, std::initializer_list<Bytes> extra_tables = {}) {
    return Atom("trak", {Tkhd(0, id, 320 * kFixedOne, 240 * kFixedOne),
                         Atom("edts", {Atom("elst", {U32(0), U32(1), U32(5000), U32(0), U32(kFixedOne)})}),
                         Atom("mdia", {Mdhd(0, 12800, 64000, kUndetermined), Hdlr("vide"),
                                       Atom("minf", {Atom("vmhd", {U32(1), Bytes(8, 0)}),
                                                     Atom("dinf", {Atom("dref", {U32(0), U32(0)})}),
                                                     Atom("stbl", {Stsd({VisualEntry("avc1", 320, 240)}),
                                                                   Stts({{125, 512}}), Cat(extra_tables)})})})});
}
Bytes SoundTrack(uint32_t id, std::initializer_list<Bytes> tables) {
    return Atom("trak", {Tkhd(0, id, 0, 0),
                         Atom("mdia", {Mdhd(0, 44100, 220500, kEnglish), Hdlr("soun"),
                                       Atom("minf", {Atom("smhd", {U32(0), U32(0)}), Atom("stbl", {Cat(tables)})})})});
}

// A QuickTime sound track with all that its headers give: dates, volume, a
// rotation, a version 1 edit list, a counted handler name.
Bytes DatedSoundTrack(uint32_t id) {
    return Atom("trak", {Tkhd(1, id, 0, 0, 86400, 86400 * 2, 0x0100, Matrix(0, kFixedOne, kMinusOne, 0)),
                         Atom("edts", {Elst(1, {{100, -1}, {1200, 0}})}),
                         Atom("mdia", {Mdhd(1, 1000, 2000, kFrench, 86400 * 3, 86400 * 4),
                                       QuickTimeHdlr("soun", Counted("Sound Media Handler"))})});
}

// The file type of Movie()'s 'ftyp'.
const Lines kFileType = {"1005 text isom", "1006 number 0", "1007 text isom"};

// edited: the movie's time scale is 1000, so that the edit list's 5000 units
// are 5 s (without a 'mvhd' there is no time scale for them).
// A video track's properties; tables: those of its sample tables after its
// description (the sample count).
Lines VideoTrackProperties(uint32_t id, bool edited = true, const Lines &tables = {}) {
    Lines out = {std::to_string(1010) + " number " + std::to_string(id), "1011 number 320", "1012 number 240"};
    if (edited) out.push_back("1030 real 5");
    return Join({out,
                 {"1014 number 12800", "1015 real 5", "1016 text vide", "1029 text Handler", "1017 text avc1",
                  "1018 number 320", "1019 number 240", "1022 real 25"},
                 tables,
                 {"1034 number " + std::to_string(id)}});
}
Lines SoundTrackProperties(uint32_t id) {
    return {"1010 number " + std::to_string(id),
            "1013 text eng",
            "1014 number 44100",
            "1015 real 5",
            "1016 text soun",
            "1029 text Handler",
            "1017 text mp4a",
            "1020 number 2",
            "1021 number 44100",
            "1032 number 16",
            "1034 number " + std::to_string(id)};
}

// Every track's properties follow its id, in file order, between the
// movie's and the base properties around them.
TEST(TechnicalMovie, TracksInOrderEachOpenedByItsId) {
    const Bytes file = Movie({Mvhd(0, 86400, 86400, 1000, 5000), VideoTrack(1),
                              SoundTrack(2, {Stsd({SoundEntry("mp4a", 0, 2, 44100 * kFixedOne)}), Stts({{215, 1024}})}),
                              UserData({TextItem("\xA9nam", {MacEntry("Both")})})});
    ExtendedOption extended;
    MemoryFile f(file);
    MovieRun run;
    ReadAll(run, f);
    EXPECT_EQ(Described(run.host.properties), Join({kFileType,
                                                    {"171 days 1", "1000 days 1", "1001 number 1000", "1002 real 5"},
                                                    VideoTrackProperties(1),
                                                    SoundTrackProperties(2),
                                                    {"187 text Both"}}));
    EXPECT_TRUE(run.host.faults.empty());
}

// Byte offsets of the host's reads, from its call log.
std::vector<int64_t> ReadOffsets(const MemoryFile &f) {
    std::vector<int64_t> out;
    int64_t pos = 0;
    for (const std::string &call : f.log) {
        long long whence = 0, offset = 0, count = 0;
        if (std::sscanf(call.c_str(), "seek64(%lld,%lld)", &whence, &offset) == 2 ||
            std::sscanf(call.c_str(), "seek(%lld,%lld)", &whence, &offset) == 2) {
            pos = whence == 2 ? f.Size() + offset : offset;
        } else if (std::sscanf(call.c_str(), "read(%lld)", &count) == 1) {
            out.push_back(pos);
            pos = std::min<int64_t>(f.Size(), pos + count);
        }
    }
    return out;
}

// The sample tables are passed over: with tables larger than the buffer,
// no host read starts inside one (after the fixed fields of its header),
// and nothing they hold comes out (their bytes would read as atoms of size
// 0xEEEEEEEE). The tables after the 'stsz' cost no read at all: the 'stbl'
// walk ends once it has the tables it reads.
TEST(TechnicalMovie, SampleTablesAreNeverRead) {
    BufferOption kb(1);
    const Bytes stsz = Stsz(2000), stco = Table("stco", 2000), stss = Table("stss", 1500);
    const Bytes head = Cat({FileType("isom"), U32(0), Type("moov"), Mvhd(0, 0, 0, 1000, 5000)});
    const Bytes video = VideoTrack(1, {stss, Table("ctts", 1000), Table("stsc", 900), stsz, stco});
    // The sound track: its walk ends at its 'stsz', before the other tables.
    const Bytes sound = SoundTrack(2, {Stsd({SoundEntry("mp4a", 0, 2, 44100 * kFixedOne)}), Stsz(3000),
                                       Table("co64", 1200), Stts({{215, 1024}, {1, 5}}), Table("sdtp", 4000)});
    Bytes file = Cat({head, video, sound, UserData({TextItem("\xA9nam", {MacEntry("End")})})});
    const size_t moov_at = FileType("isom").size();
    const uint32_t moov_size = static_cast<uint32_t>(file.size() - moov_at);
    for (size_t i = 0; i < 4; ++i) file[moov_at + i] = static_cast<uint8_t>(moov_size >> (24 - 8 * i));

    // Where each table's entries lie: from 16 bytes into the table (20 for
    // the sizes) to its end; and where the video track's tables after its
    // 'stsz' begin (headers included).
    std::vector<std::pair<int64_t, int64_t>> tables, video_tables;
    const size_t video_at = head.size();
    for (size_t at = 0; at + 8 <= file.size(); ++at) {
        static const char *const kNames[] = {"stsz", "stco", "co64", "stss", "ctts", "stsc", "sdtp"};
        for (const char *name : kNames)
            if (std::memcmp(&file[at + 4], name, 4) == 0) {
                const int64_t start = static_cast<int64_t>(at);
                const int64_t size = int64_t{file[at]} << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
                const bool sizes = std::strcmp(name, "stsz") == 0;
                tables.emplace_back(start + (sizes ? 20 : 16), start + size);
                if (at < video_at + video.size() && std::strcmp(name, "stco") == 0)
                    video_tables.emplace_back(start, start + size);
            }
    }
    ASSERT_EQ(tables.size(), 8u);
    ASSERT_EQ(video_tables.size(), 1u);

    MemoryFile base_file(file);
    MovieRun base;
    ReadAll(base, base_file);
    ExtendedOption extended;
    MemoryFile f(file);
    MovieRun run;
    ReadAll(run, f);
    EXPECT_EQ(Described(run.host.properties),
              Join({kFileType,
                    {"1001 number 1000", "1002 real 5"},
                    VideoTrackProperties(1, true, {"1031 number 2000"}),
                    {"1010 number 2", "1013 text eng", "1014 number 44100", "1015 real 5", "1016 text soun",
                     "1029 text Handler", "1017 text mp4a", "1020 number 2", "1021 number 44100", "1032 number 16",
                     "1031 number 3000", "1034 number 2"},
                    {"187 text End"}}));
    EXPECT_EQ(run.result.read_statuses, std::vector<uint16_t>{0});
    const std::vector<int64_t> reads = ReadOffsets(f);
    ASSERT_FALSE(reads.empty());
    for (const int64_t at : reads) {
        for (const auto &t : tables) EXPECT_FALSE(at >= t.first && at < t.second) << "read at " << at;
        // The video track's 'stco' follows its 'stsz': not even its header.
        for (const auto &t : video_tables) EXPECT_FALSE(at >= t.first && at < t.second) << "read at " << at;
    }
}

// A video track whose 'stts' follows its big tables: the walk goes on to the
// 'stts', skipping each table before it with one seek from its header (the
// fixed fields of the 'stsz' header: its sample count) to its end, and reads
// nothing inside them.
TEST(TechnicalMovie, TablesBeforeTheTimingAreSkippedWithOneSeekEach) {
    BufferOption kb(1);
    const Bytes stsz = Stsz(3000), stco = Table("stco", 3000);
    const Bytes stbl = Atom("stbl", {Stsd({VisualEntry("avc1", 8, 8)}), stsz, stco, Stts({{10, 512}})});
    const Bytes file =
        Movie({Atom("trak", {Tkhd(0, 1, 0, 0),
                             Atom("mdia", {Mdhd(0, 12800, 5120, kEnglish), Hdlr("vide"), Atom("minf", {stbl})})})});
    const auto at = [&](const Bytes &atom) {
        return static_cast<int64_t>(std::search(file.begin(), file.end(), atom.begin(), atom.end()) - file.begin());
    };
    const int64_t stsz_end = at(stsz) + static_cast<int64_t>(stsz.size());
    const int64_t stco_end = at(stco) + static_cast<int64_t>(stco.size());
    ExtendedOption extended;
    MemoryFile f(file);
    MovieRun run;
    ReadAll(run, f);
    EXPECT_EQ(Technical(run.host.properties),
              Join({kFileType,
                    {"1010 number 1", "1013 text eng", "1014 number 12800", "1015 real 0.40000000000000002",
                     "1016 text vide", "1029 text Handler", "1017 text avc1", "1018 number 8", "1019 number 8",
                     "1031 number 3000", "1022 real 25", "1034 number 1"}}));
    EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "seek64(0," + std::to_string(stsz_end) + ")"), 1);
    EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "seek64(0," + std::to_string(stco_end) + ")"), 1);
    for (const int64_t offset : ReadOffsets(f)) {
        EXPECT_FALSE(offset > at(stsz) + 20 && offset < stsz_end) << offset;
        EXPECT_FALSE(offset > at(stco) + 8 && offset < stco_end) << offset;
    }
}

// A bad child inside the containers only the extended mode walks ends that
// walk and no more: every base property after it still comes out, and the
// read succeeds as in the base mode.
TEST(TechnicalMovie, BadChildInAnExtendedContainerCostsNoBaseProperty) {
    const Bytes tail = UserData({TextItem("\xA9nam", {MacEntry("After")})});
    struct Case {
        const char *name;
        Bytes minf_children;
    } cases[] = {
        {"SizeZeroInMinf", Cat({U32(0), Type("vmhd"), Bytes(12, 0)})},
        {"SizeZeroInStbl", Atom("stbl", {U32(0), Type("stsd"), Bytes(12, 0)})},
        {"LargeSizeWrapsInStbl", Atom("stbl", {AtomWithLargeSize(UINT64_MAX - 4, "stts", {Bytes(16, 0)})})},
        {"LargeSizeZeroInStbl", Atom("stbl", {AtomWithLargeSize(0, "stsz", {Bytes(16, 0)})})},
        {"ChildPastTheStbl", Atom("stbl", {AtomWithSize(0x7FFFFFF0u, "stsd", {U32(0), U32(1)})})},
        {"StsdPastTheMinf", AtomWithSize(0x100000u, "stbl", {Stsd({VisualEntry("avc1", 8, 8)})})},
    };
    for (const Case &c : cases) {
        const Bytes file = Movie({Atom("trak", {Atom("mdia", {Hdlr("vide"), Atom("minf", {c.minf_children})})}), tail});
        MemoryFile base_file(file);
        MovieRun base;
        ReadAll(base, base_file);
        ExtendedOption extended;
        MemoryFile f(file);
        f.seek_past_end_ok = false;
        MovieRun run;
        ReadAll(run, f);
        Lines base_ids;
        for (const Property &p : run.host.properties)
            if (p.id < 1000) base_ids.push_back(Describe(p));
        EXPECT_EQ(base_ids, Described(base.host.properties)) << c.name;
        EXPECT_EQ(base_ids, Lines{"187 text After"}) << c.name;
        EXPECT_EQ(run.result.read_statuses, base.result.read_statuses) << c.name;
        EXPECT_TRUE(run.host.errors.empty()) << c.name;
    }
}

// 'mvex' comes after 'mvhd', whose time scale its 'mehd' duration is in; in
// the base mode neither 'mvex' nor any of the new containers is entered.
TEST(TechnicalMovie, FragmentDurationInTheMovieTimeScale) {
    const Bytes file =
        Movie({Mvhd(0, 0, 0, 1000, 0), VideoTrack(1), Atom("mvex", {Mehd(0, 12500), Atom("trex", {Bytes(24, 0)})})});
    {
        ExtendedOption extended;
        MemoryFile f(file);
        MovieRun run;
        ReadAll(run, f);
        Lines want =
            Join({kFileType, {"1001 number 1000", "1002 real 0"}, VideoTrackProperties(1), {"1004 real 12.5"}});
        EXPECT_EQ(Described(run.host.properties), want);
    }
    MemoryFile f(file);
    MovieRun run;
    ReadAll(run, f);
    EXPECT_TRUE(run.host.properties.empty());
}

// The first 'ftyp' of the file is the file's, wherever it stands and however
// the reading is sliced; the base mode reads none.
TEST(TechnicalFileType, FirstOfTheFileOnly) {
    const Bytes file = Cat({Atom("free", {Bytes(4, 0)}), Ftyp("M4V ", 1, {"M4V ", "mp42"}),
                            Atom("moov", {Mvhd(0, 0, 0, 600, 600)}), Ftyp("qt  ", 0, {"qt  "})});
    const Lines want = {"1005 text M4V ", "1006 number 1",   "1007 text M4V ",
                        "1007 text mp42", "1001 number 600", "1002 real 1"};
    for (const bool sliced : {false, true}) {
        MemoryFile f(file);
        RecordingHost host;
        if (sliced) host.on_chunk = [](int) -> uint16_t { return 1; };
        ReadOptions options;
        options.save_between = sliced;
        options.extended = true;
        ReadWholeFile(f, host, options);
        EXPECT_EQ(Described(host.properties), want) << sliced;
        MemoryFile base_file(file);
        RecordingHost base;
        options.extended = false;
        ReadWholeFile(base_file, base, options);
        EXPECT_TRUE(base.properties.empty()) << sliced;
    }
}

// track_end closes each track that gave its id, after all of the track's
// own (its user data too); a track without a 'tkhd' has neither. The base
// mode walks no 'edts'.
TEST(TechnicalMovie, TrackEndAfterEverythingOfTheTrack) {
    const Bytes file =
        Movie({Mvhd(0, 0, 0, 1000, 0), DatedSoundTrack(3),
               Atom("trak", {Atom("edts", {Elst(0, {{5, 0}})}), UserData({TextItem("\xA9nam", {MacEntry("Bare")})})}),
               Atom("trak", {Tkhd(0, 4, 0, 0), UserData({TextItem("\xA9nam", {MacEntry("Four")})})}),
               UserData({TextItem("\xA9nam", {MacEntry("Movie")})})});
    ExtendedOption extended;
    MemoryFile f(file);
    MovieRun run;
    ReadAll(run, f);
    EXPECT_EQ(Described(run.host.properties), Join({kFileType,
                                                    {"1001 number 1000",
                                                     "1002 real 0",
                                                     "1010 number 3",
                                                     "1023 days 1",
                                                     "1024 days 2",
                                                     "1027 number 1",
                                                     "1028 number 90",
                                                     "1030 real 1.2",
                                                     "1013 text fra",
                                                     "1014 number 1000",
                                                     "1015 real 2",
                                                     "1025 days 3",
                                                     "1026 days 4",
                                                     "1016 text soun",
                                                     "1029 text Sound Media Handler",
                                                     "1034 number 3",
                                                     "1030 real 0.0050000000000000001",
                                                     "187 text Bare",
                                                     "1010 number 4",
                                                     "187 text Four",
                                                     "1034 number 4",
                                                     "187 text Movie"}}));
}

// The track state is the track's own: a track without 'hdlr' and 'mdhd' does
// not take the previous track's handler or time scale for its description
// and frame rate.
TEST(TechnicalMovie, NoTrackInheritsTheLastOnesMedia) {
    const Bytes bare =
        Atom("trak",
             {Tkhd(0, 2, 0, 0),
              Atom("mdia", {Atom("minf", {Atom("stbl", {Stsd({VisualEntry("avc1", 64, 48)}), Stts({{10, 512}})})})})});
    const Bytes file = Movie({VideoTrack(1), bare});
    ExtendedOption extended;
    MemoryFile f(file);
    MovieRun run;
    ReadAll(run, f);
    EXPECT_EQ(Technical(run.host.properties),
              Join({kFileType, VideoTrackProperties(1, false), {"1010 number 2", "1017 text avc1", "1034 number 2"}}));
}

}  // namespace
}  // namespace movmeta::test

namespace movmeta::test {
namespace {

// ---- Malformed movies in the extended mode ----------------------------------

Bytes RichTechnicalMovie() {
    return Movie({Mvhd(1, 86400, 86400 * 2, 600, 3000), VideoTrack(1, {Stsz(40), Table("stco", 10)}),
                  SoundTrack(7, {Stsd({SoundEntryV2("lpcm", 2, 48000.0)}), Stts({{100, 1}}), Stsz(20)}),
                  DatedSoundTrack(8), Atom("mvex", {Mehd(1, 6000), Atom("trex", {Bytes(24, 0)})}),
                  UserData({TextItem("\xA9nam", {MacEntry("Rich")})})});
}

struct Outcome {
    Lines properties;
    Lines technical;  // of ids 1000-1099
    bool ended = false;
    std::string fault;
    uint64_t reads = 0;
};

Outcome ReadExtended(const Bytes &bytes, bool wide, bool past_end_ok) {
    ExtendedOption extended;
    MemoryFile file(bytes, wide);
    file.seek_past_end_ok = past_end_ok;
    RecordingHost host;
    const ReadResult r = ReadWholeFile(file, host);
    Outcome o;
    o.properties = Described(host.properties);
    o.technical = Technical(host.properties);
    o.ended = host.end_breaks == 1 && r.read_statuses.size() == 1;
    o.fault = host.faults.empty() ? "" : host.faults.front();
    o.reads = file.count.reads;
    return o;
}

// True when every line of part appears in whole, in the same order.
bool IsSubsequence(const Lines &part, const Lines &whole) {
    size_t i = 0;
    for (const std::string &line : whole)
        if (i < part.size() && part[i] == line) ++i;
    return i == part.size();
}

// Cut at every length, on both kinds of host routines: every call ends, and
// every technical value that comes out is one the whole movie gives, in its
// order: no value is made of the missing bytes. (A text cut short is the base
// mode's affair: it comes out shorter.)
TEST(TechnicalMalformed, CutAtEveryLengthGivesOnlyValuesOfTheWholeMovie) {
    const Bytes whole = RichTechnicalMovie();
    const Outcome full = ReadExtended(whole, true, true);
    ASSERT_EQ(full.properties.size(), 49u);
    for (const bool wide : {true, false}) {
        for (size_t n = 0; n <= whole.size(); ++n) {
            const Outcome o = ReadExtended(Bytes(whole.begin(), whole.begin() + static_cast<long>(n)), wide, wide);
            ASSERT_TRUE(o.ended) << n;
            ASSERT_EQ(o.fault, "") << n;
            ASSERT_LT(o.reads, 400u) << n;
            ASSERT_TRUE(IsSubsequence(o.technical, full.technical)) << "cut at " << n;
        }
    }
}

// Sizes 0 to 8 and 0xFFFFFFFF, and large sizes of 0, small and wrapping,
// written at every offset: every call ends, with few host reads.
TEST(TechnicalMalformed, TinyAndWrappedSizesAtEveryOffsetEnd) {
    const Bytes whole = RichTechnicalMovie();
    const uint32_t sizes[] = {0, 2, 7, 8, 9, 0xFFFFFFFFu};
    const uint64_t large[] = {0, 8, 16, uint64_t{1} << 63, ~uint64_t{0}};
    for (size_t at = 0; at + 16 <= whole.size(); ++at) {
        for (uint32_t s : sizes) {
            Bytes b = whole;
            const Bytes v = U32(s);
            std::copy(v.begin(), v.end(), b.begin() + static_cast<long>(at));
            const Outcome o = ReadExtended(b, at % 2 == 0, at % 3 != 0);
            ASSERT_TRUE(o.ended) << s << " at " << at;
            ASSERT_EQ(o.fault, "") << s << " at " << at;
            ASSERT_LT(o.reads, 400u) << s << " at " << at;
        }
        for (uint64_t l : large) {
            Bytes b = whole;
            const Bytes one = U32(1), v = U64(l);
            std::copy(one.begin(), one.end(), b.begin() + static_cast<long>(at));
            std::copy(v.begin(), v.end(), b.begin() + static_cast<long>(at + 8));
            const Outcome o = ReadExtended(b, at % 2 == 0, at % 3 != 0);
            ASSERT_TRUE(o.ended) << l << " at " << at;
            ASSERT_EQ(o.fault, "") << l << " at " << at;
            ASSERT_LT(o.reads, 400u) << l << " at " << at;
        }
    }
}

}  // namespace
}  // namespace movmeta::test
