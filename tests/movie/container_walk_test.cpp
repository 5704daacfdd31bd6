// Dispatch at each container level, what is skipped, malformed sizes, and
// the forward-progress rule: a child that would not move the walk forward
// fails it.
#include <gtest/gtest.h>

#include "movie/walks.h"
#include "tests/movie/movie_fixture.h"

namespace movmeta::test {
namespace {

// A user-data item that marks where a walk reached: property 187 "<mark>".
Bytes Mark(const std::string &mark) { return UserData({TextItem("\xA9nam", {MacEntry(mark)})}); }
Lines Marked(const std::string &mark) { return MacText(187, mark); }

struct WalkCase {
    const char *name;
    Bytes file;
    Lines content;    // properties and ReportError lines
    uint16_t status;  // of the single read call
};

std::vector<WalkCase> WalkCases() {
    return {
        {"EmptyMovie", Movie({}), {}, 0},
        {"UdtaInMovie", Movie({Mark("m")}), Marked("m"), 0},
        {"UdtaInTrack", Movie({Atom("trak", {Mark("t")})}), Marked("t"), 0},
        {"UdtaInMedia", Movie({Atom("trak", {Atom("mdia", {Mark("d")})})}), Marked("d"), 0},
        {"LevelsInFileOrder",
         Movie({Mark("1"), Atom("trak", {Mark("2"), Atom("mdia", {Mark("3")}), Mark("4")}), Atom("trak", {Mark("5")}),
                Mark("6")}),
         Join({Marked("1"), Marked("2"), Marked("3"), Marked("4"), Marked("5"), Marked("6")}), 0},
        // A type is recognised only in its own container.
        {"TrakInTrakSkipped", Movie({Atom("trak", {Atom("trak", {Mark("x")}), Mark("y")})}), Marked("y"), 0},
        {"MdiaInMovieSkipped", Movie({Atom("mdia", {Mark("x")}), Mark("y")}), Marked("y"), 0},
        {"TrakInMediaSkipped", Movie({Atom("trak", {Atom("mdia", {Atom("trak", {Mark("x")})})}), Mark("y")}),
         Marked("y"), 0},
        {"MvhdInTrackSkipped", Movie({Atom("trak", {MovieHeader(86400)}), Mark("y")}), Marked("y"), 0},
        {"UdtaBelowMinfSkipped",
         Movie({Atom("trak", {Atom("mdia", {Atom("minf", {Mark("x")}), Atom("hdlr", {Bytes(24, 0)})})}), Mark("y")}),
         Marked("y"), 0},
        {"UdtaInsideAnUnknownAtom", Movie({Atom("free", {Mark("x")}), Mark("y")}), Marked("y"), 0},
        // Malformed sizes.
        {"SizeZeroInMovie", Movie({AtomWithSize(0, "free"), Mark("x")}), {"ReportError(9)"}, 9},
        {"SizeZeroInTrackEndsEverything",
         Movie({Atom("trak", {AtomWithSize(0, "free"), Mark("x")}), Mark("y")}),
         {"ReportError(9)"},
         9},
        {"SizeZeroInMedia",
         Movie({Atom("trak", {Atom("mdia", {AtomWithSize(0, "free")})}), Mark("y")}),
         {"ReportError(9)"},
         9},
        {"LargeSizeZero", Movie({AtomWithLargeSize(0, "free"), Mark("x")}), {"ReportError(9)"}, 9},
        {"LargeSize24", Movie({AtomWithLargeSize(24, "free", {Bytes(8, 0)}), Mark("y")}), Marked("y"), 0},
        {"LargeSizeUdtaHandedOn", Movie({LargeAtom("udta", {TextItem("\xA9nam", {MacEntry("L")})})}), Marked("L"), 0},
        // A size of 4 ends inside its own header: the next header is read at
        // its start + 4, out of the bytes just read (here: a real 'udta').
        {"SizeInsideHeader", Movie({U32(4), Mark("z")}), Marked("z"), 0},
        // A skipped child running past its container's end: the container
        // walk seeks back to E, and the enclosing one walks on from there.
        {"SkippedChildPastEnd", Movie({Atom("trak", {AtomWithSize(8 + 30, "free")}), Mark("y")}), Marked("y"), 0},
        // A large size of 2^63 or more wraps the end below the start:
        // ErrBadFile, nothing after it is walked.
        {"WrappedLargeSizeInMovie",
         Movie({AtomWithLargeSize(uint64_t{1} << 63, "free"), Mark("x")}),
         {"ReportError(9)"},
         9},
        {"WrappedLargeSizeInTrack",
         Movie({Atom("trak", {AtomWithLargeSize(~uint64_t{0}, "free"), Mark("x")}), Mark("y")}),
         {"ReportError(9)"},
         9},
        {"WrappedLargeSizeInMedia",
         Movie({Atom("trak", {Atom("mdia", {AtomWithLargeSize(uint64_t{1} << 63, "udta")})}), Mark("y")}),
         {"ReportError(9)"},
         9},
        {"WrappedHandedOnTrak",
         Movie({AtomWithLargeSize(uint64_t{0xFFFFFFFFFFFFFFF0}, "trak", {Mark("x")})}),
         {"ReportError(9)"},
         9},
    };
}

void PrintTo(const WalkCase &c, std::ostream *os) { *os << c.name; }

class ContainerWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(ContainerWalk, EmitsRecognisedChildrenAndSkipsTheRest) {
    const WalkCase &c = GetParam();
    ExpectWholeReadGives(c.file, c.content, c.status);
}

INSTANTIATE_TEST_SUITE_P(Cases, ContainerWalk, ::testing::ValuesIn(WalkCases()),
                         [](const ::testing::TestParamInfo<WalkCase> &i) { return std::string(i.param.name); });

// Called directly: a container with no children still makes its final seek
// and returns 0, with the reader at E.
TEST(ContainerWalkDirect, NoChildrenStatusZeroAtEnd) {
    Bench b(Cat({Atom("moov"), Bytes(16, 0)}));
    b.At(8);
    EXPECT_EQ(WalkMovie(8, b.proc()), 0);
    EXPECT_EQ(b.Tell(), 8);
    EXPECT_TRUE(b.Trace().empty());
}

TEST(ContainerWalkDirect, ReturnsWithTheReaderAtE) {
    const Bytes trak = Atom("trak", {Atom("tkhd", {Bytes(20, 1)}), Atom("mdia", {Atom("mdhd", {Bytes(4, 0)})})});
    Bench b(Cat({trak, Bytes(40, 0xEE)}));
    b.At(8);
    EXPECT_EQ(WalkTrack(static_cast<int64_t>(trak.size()), b.proc()), 0);
    EXPECT_EQ(b.Tell(), static_cast<int64_t>(trak.size()));
}

// A handed-on walk running past E ends at E (walked to its own
// end, its bytes past E would be walked again by the enclosing walks, and
// nested overruns made reading polynomial in the file's length): the 'udta'
// yields the item inside the 'mdia' only, and the walk ends at E.
TEST(ContainerWalkDirect, HandedOnWalkPastEndEndsAtE) {
    const Bytes udta = UserData({TextItem("\xA9nam", {MacEntry("A")}), TextItem("\xA9"
                                                                                "ART",
                                                                                {MacEntry("B")})});
    // The 'mdia' claims to end after the first item of its 'udta'.
    const Bytes first_item = TextItem("\xA9nam", {MacEntry("A")});
    const int64_t mdia_end = 8 + 8 + static_cast<int64_t>(first_item.size());
    Bench b(Cat({U32(static_cast<uint32_t>(mdia_end)), Type("mdia"), udta}));
    b.At(8);
    EXPECT_EQ(WalkMedia(mdia_end, b.proc()), 0);
    EXPECT_EQ(b.Tell(), mdia_end);
    EXPECT_EQ(b.Trace(), MacText(187, "A"));
}

// Forward progress, each walk by itself: a wrapped child end fails the walk
// with ErrBadFile before the child is handed on or skipped: no seek is made.
TEST(ContainerWalkDirect, WrappedChildFailsEachWalkBeforeAnySeek) {
    using Walk = uint16_t (*)(int64_t, ProcRecord *);
    const struct {
        Walk walk;
        const char *child;
    } walks[] = {{&WalkMovie, "free"}, {&WalkMovie, "trak"}, {&WalkMovie, "udta"}, {&WalkMovie, "mvhd"},
                 {&WalkTrack, "mdia"}, {&WalkTrack, "free"}, {&WalkMedia, "udta"}, {&WalkMedia, "minf"}};
    for (const auto &w : walks) {
        for (uint64_t size : {uint64_t{1} << 63, ~uint64_t{0}, uint64_t{0xFFFFFFFFFFFFFFF8}}) {
            const Bytes child = AtomWithLargeSize(size, w.child, {Mark("x")});
            Bench b(Cat({Atom("cont", {child}), Bytes(64, 0)}));
            b.At(8);
            const uint64_t seeks = b.file().count.seek64s;
            EXPECT_EQ(w.walk(8 + static_cast<int64_t>(child.size()), b.proc()), kErrBadFile) << w.child;
            EXPECT_EQ(b.file().count.seek64s, seeks) << w.child;
            EXPECT_EQ(b.Tell(), 8 + 16) << w.child;
            EXPECT_TRUE(b.Trace().empty());
        }
    }
}

TEST(ContainerWalkDirect, NoReader) {
    ProcRecord *proc = VwAllocProc();
    EXPECT_EQ(WalkMovie(100, proc), kErrNoReader);
    EXPECT_EQ(WalkUserData(100, proc), kErrNoReader);
    VwFreeProc(proc);
}

// The skip over a child is one seek; its payload is not read.
TEST(ContainerWalkDirect, SkippedPayloadIsNotRead) {
    Bytes big = Atom("mdat", {Bytes(100000, 0x55)});
    MemoryFile file(Movie({Atom("trak", {big}), Mark("y")}));
    MovieRun run;
    ReadAll(run, file);
    EXPECT_EQ(run.content, Marked("y"));
    EXPECT_LT(file.count.bytes_read, 20000u);
}

// A failed seek over a skipped child: SeekFailed, reported as ErrIo, and
// nothing after it.
TEST(ContainerWalkDirect, FailedSkipSeekIsErrIo) {
    MemoryFile file(Movie({Atom("trak", {AtomWithSize(0x100000, "free")}), Mark("y")}));
    file.seek_past_end_ok = false;
    MovieRun run;
    ReadAll(run, file);
    EXPECT_EQ(run.content, Lines{"ReportError(31)"});
}

// Forward progress on the host's 32-bit routines: a child skipped to an
// offset of 2^31 or more leaves a negative ReaderTell, caught at once; no
// byte there is read.
TEST(ContainerWalkDirect, NegativePositionOn32BitRoutinesIsBadFile) {
    Bytes data = Cat({FileType("qt  "), U32(1), Type("moov"), U64(uint64_t{1} << 32), U32(0x90000000u), Type("mdat")});
    MemoryFile file(data, /*wide_routines=*/false);
    file.virtual_size = (int64_t{1} << 32) + 4096;  // its 32-bit length reads as 4096
    MovieRun run;
    ReadOptions options;
    options.file_id = MOVMETA_FILE_QUICKTIME;
    ReadAll(run, file, options);
    EXPECT_EQ(run.content, Lines{"ReportError(9)"});
    EXPECT_EQ(file.count.bytes_read, 2048u);  // the first buffer only
}

}  // namespace
}  // namespace movmeta::test
