// The nine-step formatted-value sequence, the twelve-call date picture,
// thirteen PutSpecialChar(257) for a number, the field counter across read
// calls, 'mvhd' and 'prfl' parsing, and the end of the data (no value made
// from missing bytes; the profile loop ends at the end of data).
#include <gtest/gtest.h>

#include <cstring>

#include "movie/walks.h"
#include "tests/movie/movie_fixture.h"

namespace movmeta::test {
namespace {

Lines DatePicture() {
    return {"PutSpecialChar(292)", "PutSpecialChar(304)", "PutSpecialChar(290)", "PutSpecialChar(304)",
            "PutSpecialChar(295)", "PutChar(0x20)",       "PutSpecialChar(306)", "PutSpecialChar(297)",
            "PutSpecialChar(305)", "PutSpecialChar(299)", "PutSpecialChar(305)", "PutSpecialChar(301)"};
}
Lines DateTrace(uint32_t field, const std::string &days) {
    return Join({Begin(171),
                 {"PutFieldFormat(84,2416481,0,0)", "BeginTag(Value," + std::to_string(field) + ",null)"},
                 DatePicture(),
                 {"EndTag(Value," + std::to_string(field) + ")", "PutFieldRef(2,0," + std::to_string(field) + ")",
                  "PutFieldValue(4,0," + days + ")"},
                 End(171)});
}
Lines NumberTrace(uint32_t id, uint32_t field, int32_t value) {
    Lines picture(13, "PutSpecialChar(257)");
    return Join({Begin(id),
                 {"BeginTag(Value," + std::to_string(field) + ",null)"},
                 picture,
                 {"EndTag(Value," + std::to_string(field) + ")", "PutFieldRef(2,0," + std::to_string(field) + ")",
                  "PutFieldValue(1,0," + std::to_string(value) + ")"},
                 End(id)});
}

Bytes Mvhd(std::initializer_list<Bytes> fields) { return Atom("mvhd", {Cat(fields), Bytes(88, 0)}); }
Bytes Prfl(uint32_t version, uint32_t count, std::initializer_list<Bytes> entries) {
    return Atom("prfl", {U32(version), U32(count), Cat(entries)});
}
constexpr uint32_t kSpaces = 0x20202020;

TEST(FormattedValue, DateIsTheNineStepsWithTheTwelveCallPicture) {
    MemoryFile file(Movie({MovieHeader(86400)}));
    MovieRun run;
    ReadAll(run, file);
    EXPECT_EQ(run.content, DateTrace(0, "1"));
    ASSERT_EQ(run.host.properties.size(), 1u);
    EXPECT_EQ(run.host.properties[0].kind, Property::kDate);
    EXPECT_EQ(run.host.properties[0].days, 1.0);
    EXPECT_TRUE(run.host.faults.empty());
}

TEST(FormattedValue, NumberIsThirteenSpecialCharsWithoutFieldFormat) {
    Bench b(Bytes(8, 0));
    EmitNumberProperty(224, 2, b.proc());
    EXPECT_EQ(b.Trace(), NumberTrace(224, 0, 2));
    EXPECT_EQ(b.proc()->save.field_counter, 1u);
    EmitNumberProperty(225, 0xFFFFFFFFu, b.proc());  // the 32-bit pattern, as the host reads it
    EXPECT_EQ(b.host().properties.back().number, -1);
    EXPECT_EQ(b.proc()->save.field_counter, 2u);
    EXPECT_TRUE(b.host().faults.empty());  // value record: zeros after the number, trailing word 0
}

// The ValueRecord as PutFieldValue receives it, byte for byte.
TEST(FormattedValue, ValueRecordLayout) {
    static ValueRecord seen;
    static uint32_t seen_type;
    Bench b(Bytes(8, 0));
    auto capture = [](uint32_t type, uint32_t, const void *value, void *, void *) {
        seen_type = type;
        std::memcpy(&seen, value, sizeof seen);
    };
    VwSetSoRtn(SO_PUTFIELDVALUE, reinterpret_cast<SoRoutine>(+capture), b.proc());
    EmitNumberProperty(203, 0x01020304u, b.proc());
    EXPECT_EQ(seen_type, 1u);
    uint32_t low, high;
    std::memcpy(&low, seen.value, 4);
    std::memcpy(&high, seen.value + 4, 4);
    EXPECT_EQ(low, 0x01020304u);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(seen.trailing, 0u);
    static_assert(sizeof(ValueRecord) == 12, "8-byte value and a trailing word");
}

struct HeaderCase {
    const char *name;
    Bytes fields;  // the start of the 'mvhd' payload
    double days;   // 0: no property
};
void PrintTo(const HeaderCase &c, std::ostream *os) { *os << c.name; }

std::vector<HeaderCase> HeaderCases() {
    return {
        {"Version0OneDay", Cat({U32(0), U32(86400)}), 1.0},
        {"Version0OneHour", Cat({U32(0), U32(3600)}), 0.041666666666666664},
        {"Version0Flags1", Cat({U32(0x00000001), U32(86400)}), 1.0},
        {"Version0FlagsAllSet", Cat({U32(0x00FFFFFF), U32(172800)}), 2.0},
        {"Version0Unsigned", Cat({U32(0), U32(0xFFFFFFFF)}), 4294967295.0 / 86400.0},
        {"Version1OneDay", Cat({U32(0x01000000), U32(0), U32(86400)}), 1.0},
        {"Version1HighWord", Cat({U32(0x01000000), U32(1), U32(0)}), 49710.26962962963},
        {"Version2", Cat({U32(0x02000000), U32(86400)}), 0},
        {"VersionFF", Cat({U32(0xFF000000), U32(86400)}), 0},
        {"Version0Zero", Cat({U32(0), U32(0)}), 0},
        {"Version1Zero", Cat({U32(0x01000000), U32(0), U32(0)}), 0},
    };
}

class MovieHeaderCase : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(MovieHeaderCase, DayCountFromCreationTime) {
    const HeaderCase &c = GetParam();
    const Bytes mvhd = Mvhd({c.fields});
    Bench b(Cat({mvhd, Bytes(8, 0)}));
    b.At(8);
    EXPECT_EQ(ReadMovieHeader(static_cast<int64_t>(mvhd.size()), b.proc()), 0);
    EXPECT_EQ(b.Tell(), static_cast<int64_t>(mvhd.size()));
    if (c.days == 0) {
        EXPECT_TRUE(b.Trace().empty());
        EXPECT_EQ(b.proc()->save.field_counter, 0u);
    } else {
        ASSERT_EQ(b.host().properties.size(), 1u);
        EXPECT_EQ(b.host().properties[0].id, 171u);
        EXPECT_EQ(b.host().properties[0].kind, Property::kDate);
        EXPECT_EQ(b.host().properties[0].days, c.days);
        EXPECT_EQ(b.proc()->save.field_counter, 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MovieHeaderCase, ::testing::ValuesIn(HeaderCases()),
                         [](const ::testing::TestParamInfo<HeaderCase> &i) { return std::string(i.param.name); });

// An 'mvhd' shorter than its fields: the bytes after it are read as its
// fields; the final seek brings the reader back to E.
TEST(MovieHeaderDirect, ShortAtomReadsOn) {
    const Bytes short_mvhd = Atom("mvhd", {U32(0)});
    Bench b(Cat({short_mvhd, U32(86400), Bytes(8, 0)}));
    b.At(8);
    EXPECT_EQ(ReadMovieHeader(12, b.proc()), 0);
    EXPECT_EQ(b.Tell(), 12);
    ASSERT_EQ(b.host().properties.size(), 1u);
    EXPECT_EQ(b.host().properties[0].days, 1.0);
}

TEST(MovieHeaderDirect, FailedFinalSeek) {
    Bench b(Cat({Mvhd({U32(0), U32(86400)})}));
    b.file().seek_past_end_ok = false;
    b.At(8);
    EXPECT_EQ(ReadMovieHeader(0x100000, b.proc()), kSeekFailed);
}

// Creation time 0 takes no field number; a text '©day' and a date share 171.
TEST(FormattedValue, ZeroTimeTakesNoFieldNumberAndDayTextSharesTheId) {
    MemoryFile file(Movie({MovieHeader(0), UserData({TextItem("\251day", {MacEntry("2024")})}),
                           Atom("trak", {Atom("tkhd")}), MovieHeader(86400 * 3)}));
    MovieRun run;
    ReadAll(run, file);
    EXPECT_EQ(run.content, Join({MacText(171, "2024"), DateTrace(0, "3")}));
}

// Version 2: nothing, and the walk goes on after the 'mvhd'.
TEST(FormattedValue, Version2YieldsNothingAndTheWalkGoesOn) {
    MemoryFile file(Movie({Mvhd({U32(0x02000000), U32(86400)}), UserData({TextItem("\xA9nam", {MacEntry("x")})})}));
    MovieRun run;
    ReadAll(run, file);
    EXPECT_EQ(run.content, MacText(187, "x"));
}

// ---- 'prfl' -------------------------------------------------------------------

struct ProfileCase {
    const char *name;
    Bytes prfl;
    std::vector<std::pair<uint32_t, int32_t>> numbers;  // (id, value) in order
};
void PrintTo(const ProfileCase &c, std::ostream *os) { *os << c.name; }

std::vector<ProfileCase> ProfileCases() {
    return {
        {"MovieSize", Prfl(0, 1, {ProfileEntry(kSpaces, "mvsz", 0x02800168)}), {{203, 640}, {204, 360}}},
        {"ChannelsAndBitRate",
         Prfl(0, 2, {ProfileEntry(kSpaces, "achc", 2), ProfileEntry(kSpaces, "mabr", 128000)}),
         {{224, 2}, {225, 128000}}},
        {"OtherPartPassedOver", Prfl(0, 2, {ProfileEntry(1, "achc", 6), ProfileEntry(kSpaces, "achc", 2)}), {{224, 2}}},
        {"UnknownCodePassedOver",
         Prfl(0, 2, {ProfileEntry(kSpaces, "vfmt", 0x6D703476), ProfileEntry(kSpaces, "achc", 1)}),
         {{224, 1}}},
        {"VersionNotZero", Prfl(0x01000000, 1, {ProfileEntry(kSpaces, "achc", 2)}), {}},
        {"FlagsIgnored", Prfl(0x00000001, 1, {ProfileEntry(kSpaces, "achc", 2)}), {{224, 2}}},
        {"CountZero", Prfl(0, 0, {ProfileEntry(kSpaces, "achc", 2)}), {}},
        {"CountBelowEntries",
         Prfl(0, 1, {ProfileEntry(kSpaces, "achc", 2), ProfileEntry(kSpaces, "mabr", 9)}),
         {{224, 2}}},
        {"ValueBitPattern", Prfl(0, 1, {ProfileEntry(kSpaces, "mabr", 0x80000000u)}), {{225, INT32_MIN}}},
        {"MovieSizeHalvesUnsigned",
         Prfl(0, 1, {ProfileEntry(kSpaces, "mvsz", 0xFFFF8000u)}),
         {{203, 65535}, {204, 32768}}},
        // The entry count is not compared with the atom's size: the entry
        // after the atom is read too (here inside the padding that follows).
        {"CountBeyondTheAtom", Prfl(0, 2, {ProfileEntry(kSpaces, "achc", 2)}), {{224, 2}}},
    };
}

class ProfileCaseTest : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(ProfileCaseTest, NumbersFromProfileEntries) {
    const ProfileCase &c = GetParam();
    Bench b(Cat({c.prfl, Bytes(40, 0)}));
    b.At(8);
    const uint32_t before = b.proc()->save.field_counter;
    EXPECT_EQ(ReadProfile(static_cast<int64_t>(c.prfl.size()), b.proc()), 0);
    EXPECT_EQ(b.Tell(), static_cast<int64_t>(c.prfl.size()));
    Lines expected;
    uint32_t field = before;
    for (const auto &n : c.numbers) {
        const Lines t = NumberTrace(n.first, field++, n.second);
        expected.insert(expected.end(), t.begin(), t.end());
    }
    EXPECT_EQ(b.Trace(), expected);
    EXPECT_EQ(b.proc()->save.field_counter, field);
    EXPECT_TRUE(b.host().faults.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileCaseTest, ::testing::ValuesIn(ProfileCases()),
                         [](const ::testing::TestParamInfo<ProfileCase> &i) { return std::string(i.param.name); });

// Every entry moves the reader 16 bytes, whichever branch it takes.
TEST(ProfileDirect, EveryEntryIsSixteenBytes) {
    const Bytes prfl =
        Prfl(0, 3,
             {ProfileEntry(kSpaces, "mvsz", 0x00100020), ProfileEntry(7, "mvsz", 1), ProfileEntry(kSpaces, "achc", 5)});
    Bench b(Cat({prfl, Bytes(8, 0)}));
    b.At(8);
    EXPECT_EQ(ReadProfile(static_cast<int64_t>(prfl.size()), b.proc()), 0);
    ASSERT_EQ(b.host().properties.size(), 3u);
    EXPECT_EQ(b.host().properties[0].number, 16);
    EXPECT_EQ(b.host().properties[1].number, 32);
    EXPECT_EQ(b.host().properties[2].id, 224u);
    EXPECT_EQ(b.host().properties[2].number, 5);
}

// A failed relative seek in the entry loop: SeekFailed at once, no further
// entry, no seek to E; earlier properties stay. Here the host refuses the
// skip over a reserved word that the end of the file cuts.
TEST(ProfileDirect, FailedRelativeSeek) {
    const Bytes prfl = Cat({U32(0x1000), Type("prfl"), U32(0), U32(3), ProfileEntry(kSpaces, "achc", 2), U16(0)});
    Bench b(prfl);
    b.file().seek_past_end_ok = false;
    b.At(8);
    EXPECT_EQ(ReadProfile(0x1000, b.proc()), kSeekFailed);
    EXPECT_EQ(b.Trace(), NumberTrace(224, 0, 2));
    EXPECT_NE(b.Tell(), 0x1000);  // no seek to E
}

// Field numbers carry on across read calls through VwGetData/VwSetData: a
// date and two numbers get 0, 1 and 2; the next call goes on with 3.
TEST(FormattedValue, FieldNumbersAcrossReadCalls) {
    MemoryFile file(Cat({FileType("isom"),
                         Atom("moov", {MovieHeader(86400), Prfl(0, 1, {ProfileEntry(kSpaces, "mvsz", 0x02800168)})}),
                         Atom("moov", {MovieHeader(86400 * 2)})}));
    MovieRun run;
    run.host.on_chunk = [](int) -> uint16_t { return 1; };
    ReadOptions options;
    options.save_between = true;
    ReadAll(run, file, options);
    EXPECT_EQ(run.content,
              Join({DateTrace(0, "1"), NumberTrace(203, 1, 640), NumberTrace(204, 2, 360), DateTrace(3, "2")}));
    EXPECT_EQ(run.result.read_statuses.size(), 3u);  // ftyp; first moov; second moov
}

// The counter lives in SaveData: a host that restores an older SaveData
// gets the older numbers again.
TEST(FormattedValue, FieldCounterIsSaveData) {
    Bench b(Bytes(8, 0));
    unsigned char save[24];
    VwGetData(save, b.proc());
    EmitNumberProperty(224, 1, b.proc());
    EmitNumberProperty(224, 1, b.proc());
    uint32_t counter;
    unsigned char now[24];
    VwGetData(now, b.proc());
    std::memcpy(&counter, now + 16, 4);
    EXPECT_EQ(counter, 2u);
    VwSetData(save, b.proc());
    EmitNumberProperty(225, 7, b.proc());
    EXPECT_EQ(b.host().properties.back().field, 0u);
}

// ---- No value from missing bytes ----------------------------------------------

// An 'mvhd' whose creation time lies past the end of the data: no property;
// the seek to E is made all the same.
TEST(MovieHeaderDirect, CreationTimePastTheEndGivesNoProperty) {
    const Bytes cases[] = {
        Cat({U32(0), Bytes{0x00, 0x01, 0x51}}),             // version 0, time cut after 3 bytes
        Cat({U32(0)}),                                      // version 0, no time
        Cat({U32(0x01000000), U32(0), Bytes{0x00, 0x01}}),  // version 1, low word cut
        Cat({U32(0x01000000), U32(1)}),                     // version 1, no low word
        Cat({Bytes{0x01, 0x00}}),                           // version word cut
        Bytes{},
    };
    for (const Bytes &fields : cases) {
        const Bytes mvhd_head = Cat({U32(108), Type("mvhd"), fields});
        Bench b(mvhd_head);
        b.At(8);
        EXPECT_EQ(ReadMovieHeader(108, b.proc()), 0);
        EXPECT_TRUE(b.Trace().empty()) << fields.size();
        EXPECT_EQ(b.Tell(), 108);
        EXPECT_EQ(b.proc()->save.field_counter, 0u);
    }
}

// A transient read failure (EndOfData where the file goes on) inside the
// creation time: no property is made from the missing bytes, although the
// read after the failed one succeeds again.
TEST(MovieHeaderDirect, EndOfDataInsideTheTimeGivesNoProperty) {
    BufferOption kb(1);
    const Bytes mvhd = Mvhd({U32(0), U32(86400 * 5)});
    const Bytes data = Cat({Bytes(1012, 0), mvhd, Bytes(8, 0)});  // version word at 1020..1023
    Bench b(data);
    ReadByte(b.reader());  // the first buffer: offsets 0 to 1023
    b.At(1020);
    b.file().fail_read_at = b.file().count.reads + 1;  // the refill at 1024, inside the time
    EXPECT_EQ(ReadMovieHeader(1012 + static_cast<int64_t>(mvhd.size()), b.proc()), 0);
    EXPECT_TRUE(b.Trace().empty());
    EXPECT_EQ(b.Tell(), 1012 + static_cast<int64_t>(mvhd.size()));
}

struct CutProfileCase {
    const char *name;
    Bytes prfl_start;  // the file ends after these bytes
    std::vector<std::pair<uint32_t, int32_t>> numbers;
};

TEST(ProfileDirect, EntryPastTheEndGivesNoValueAndIsTheLast) {
    const CutProfileCase cases[] = {
        {"PartCut", Cat({U32(0), U32(5), ProfileEntry(kSpaces, "achc", 2), U32(0), Bytes{0x20, 0x20}}), {{224, 2}}},
        {"CodeCut", Cat({U32(0), U32(5), U32(0), U32(kSpaces), Str("ac")}), {}},
        {"ValueCut", Cat({U32(0), U32(5), U32(0), U32(kSpaces), Str("achc"), Bytes{0, 0, 0}}), {}},
        {"MabrValueCut", Cat({U32(0), U32(5), U32(0), U32(kSpaces), Str("mabr"), Bytes{0}}), {}},
        {"MovieSizeSecondHalfCut",
         Cat({U32(0), U32(5), U32(0), U32(kSpaces), Str("mvsz"), Bytes{0x02, 0x80, 0x01}}),
         {{203, 640}}},
        {"MovieSizeFirstHalfCut", Cat({U32(0), U32(5), U32(0), U32(kSpaces), Str("mvsz"), Bytes{0x02}}), {}},
        {"EndsAfterWholeEntries",
         Cat({U32(0), U32(0xFFFFFFFF), ProfileEntry(kSpaces, "achc", 2), ProfileEntry(kSpaces, "mabr", 3)}),
         {{224, 2}, {225, 3}}},
        {"CountCut", Cat({U32(0), Bytes{0x00, 0x00}}), {}},
        {"ReservedCut", Cat({U32(0), U32(3), Bytes{0x00, 0x00}}), {}},
    };
    for (const CutProfileCase &c : cases) {
        const Bytes prfl = Cat({U32(0x40000000u), Type("prfl"), c.prfl_start});
        Bench b(prfl);
        b.At(8);
        EXPECT_EQ(ReadProfile(0x40000000, b.proc()), 0) << c.name;
        std::vector<std::pair<uint32_t, int32_t>> got;
        for (const Property &p : b.host().properties) got.emplace_back(p.id, p.number);
        EXPECT_EQ(got, c.numbers) << c.name;
        EXPECT_EQ(b.Tell(), 0x40000000) << c.name;
        EXPECT_LT(b.file().count.reads + b.file().count.seek64s, 40u) << c.name;
    }
}

// A transient read failure (the host's read fails once, the file goes on)
// inside an entry's value: no value from the missing byte, and that entry is
// the last; the entry that would follow (read from where the reader stands,
// one byte short) is not read.
TEST(ProfileDirect, EndOfDataInAnEntryMakesItTheLast) {
    BufferOption kb(1);
    // The 'prfl' at 996: entry 0 at 1012, its value at 1024, the first byte
    // of the second buffer. The bytes from 1027 on form an 'achc' entry.
    const Bytes prfl = Cat({U32(8 + 8 + 16 + 3 + 16), Type("prfl"), U32(0), U32(2), U32(0), U32(kSpaces), Str("achc"),
                            Str("xyz"), ProfileEntry(kSpaces, "achc", 7)});
    Bench b(Cat({Bytes(996, 0), prfl, Bytes(16, 0)}));
    ReadByte(b.reader());  // the first buffer: offsets 0 to 1023
    b.At(1004);
    b.file().fail_read_at = b.file().count.reads + 1;
    EXPECT_EQ(ReadProfile(996 + static_cast<int64_t>(prfl.size()), b.proc()), 0);
    EXPECT_TRUE(b.Trace().empty());
    EXPECT_EQ(b.Tell(), 996 + static_cast<int64_t>(prfl.size()));
}

// The two halves of 'mvsz' are judged each by itself: a failed read in the
// first half drops only that half.
TEST(ProfileDirect, MovieSizeHalvesJudgedEachByItself) {
    BufferOption kb(1);
    const Bytes prfl = Cat({U32(8 + 8 + 16 + 4), Type("prfl"), U32(0), U32(1), U32(0), U32(kSpaces), Str("mvsz"),
                            Bytes{0x02, 0x80, 0x01, 0x68}});
    Bench b(Cat({Bytes(996, 0), prfl, Bytes(16, 0)}));
    ReadByte(b.reader());
    b.At(1004);
    b.file().fail_read_at = b.file().count.reads + 1;  // the first byte of the first half
    EXPECT_EQ(ReadProfile(996 + static_cast<int64_t>(prfl.size()), b.proc()), 0);
    // The first half: a missing byte, then 0x02. The second half: the next
    // two bytes the reader hands out, 0x80 0x01, all data.
    ASSERT_EQ(b.host().properties.size(), 1u);
    EXPECT_EQ(b.host().properties[0].id, 204u);
    EXPECT_EQ(b.host().properties[0].number, 0x8001);
}

// A huge entry count in a whole movie ends the read call promptly.
TEST(ProfileDirect, HugeCountInAMovieEnds) {
    MemoryFile file(Cat(
        {FileType("isom"), U32(0x7FFFFFF0u), Type("moov"), Prfl(0, 0xFFFFFFFFu, {ProfileEntry(kSpaces, "achc", 2)})}));
    MovieRun run;
    ReadAll(run, file);
    ASSERT_EQ(run.host.properties.size(), 1u);
    EXPECT_EQ(run.host.properties[0].id, 224u);
    EXPECT_LT(file.count.reads, 100u);
}

}  // namespace
}  // namespace movmeta::test
