// The walk skeleton itself, through a table of its own: which row a child
// goes to in each mode, the end a row's parser is given, who seeks to the
// child's end, what a malformed child or a failed seek does under each rule,
// the final status, the way in, and the header the other children receive.
// The real tables are tested through the walks they make (container_walk,
// user_data, item_list tests) and pinned by the corpus traces.
#include <gtest/gtest.h>

#include "movie/walk.h"
#include "tests/movie/movie_fixture.h"

namespace movmeta::test {
namespace {

// What the test parsers saw, one line per call: "name end=E at=P".
std::vector<std::string> g_calls;

std::string Call(const char *name, int64_t end, const ProcRecord *proc) {
    return std::string(name) + " end=" + std::to_string(end) + " at=" + std::to_string(ReaderTell(proc->reader));
}
// Reads nothing: the walk or nobody brings the reader to the end.
uint16_t Idle(int64_t end, ProcRecord *proc) {
    g_calls.push_back(Call("idle", end, proc));
    return kOk;
}
uint16_t Extra(int64_t end, ProcRecord *proc) {
    g_calls.push_back(Call("extra", end, proc));
    return kOk;
}
// Seeks to the end it was given, as a parser of the kByParser form does.
uint16_t ToEnd(int64_t end, ProcRecord *proc) {
    g_calls.push_back(Call("to_end", end, proc));
    return ReaderSeek(proc->reader, end, 0);
}
uint16_t Fails(int64_t end, ProcRecord *proc) {
    g_calls.push_back(Call("fails", end, proc));
    return kSeekFailed;
}
uint16_t Other(const AtomHeader &h, ProcRecord *proc) {
    g_calls.push_back("other " + std::string(1, static_cast<char>(h.type >> 24)) + " start=" + std::to_string(h.start) +
                      " size=" + std::to_string(h.size) + " at=" + std::to_string(ReaderTell(proc->reader)));
    return kSeekFailed;  // not examined
}
uint16_t EnterFails(int64_t, ProcRecord *) {
    g_calls.push_back("enter");
    return kSeekFailed;
}

constexpr uint32_t T(char c) { return static_cast<uint32_t>(c) << 24 | 0x00202020u; }
Bytes Child(char c, size_t payload) { return Atom(std::string(1, c) + "   ", {Bytes(payload, 0x11)}); }

constexpr WalkRow kRows[] = {
    {T('i'), &Idle, ChildEnd::kOwn, SeekToEnd::kByWalk, RowMode::kBoth},
    {T('n'), &ToEnd, ChildEnd::kClamped, SeekToEnd::kByParser, RowMode::kBoth},
    {T('o'), &ToEnd, ChildEnd::kOwn, SeekToEnd::kByParser, RowMode::kBoth},
    {T('x'), &Extra, ChildEnd::kOwn, SeekToEnd::kByWalk, RowMode::kExtendedOnly},
    {T('r'), &Extra, ChildEnd::kOwn, SeekToEnd::kByWalk, RowMode::kExtendedOnly},  // before the row of both modes
    {T('r'), &Idle, ChildEnd::kOwn, SeekToEnd::kByWalk, RowMode::kBoth},
    {T('f'), &Fails, ChildEnd::kOwn, SeekToEnd::kByParser, RowMode::kBoth},
    {T('w'), &Fails, ChildEnd::kOwn, SeekToEnd::kByWalk, RowMode::kBoth},   // status not examined
    {T('s'), &Idle, ChildEnd::kOwn, SeekToEnd::kByParser, RowMode::kBoth},  // status 0, the reader short of the end
};

constexpr ContainerWalk Rules(OnFault fault, bool final_status, OtherChildParser others = &Other,
                              ChildParser enter = nullptr) {
    return {RowsOf(kRows), others, fault, fault, final_status, enter};
}

struct Outcome {
    uint16_t status;
    int64_t tell;
    std::vector<std::string> calls;
};

// The container's children from offset 8, its end E = 8 + their size unless
// given; 64 bytes after it.
Outcome Walk(const ContainerWalk &walk, const Bytes &children, bool extended = false, int64_t end = -1) {
    g_calls.clear();
    Bench b(Cat({Atom("cont", {children}), Bytes(64, 0xEE)}));
    b.proc()->extended = extended ? 1 : 0;
    b.At(8);
    const int64_t e = end >= 0 ? end : 8 + static_cast<int64_t>(children.size());
    const uint16_t status = RunWalk(walk, e, b.proc());
    return {status, b.Tell(), g_calls};
}

using Calls = std::vector<std::string>;

TEST(WalkSkeleton, RowsByModeAndTheFirstActiveRowWins) {
    const Bytes children = Cat({Child('x', 4), Child('r', 4), Child('q', 4)});
    const ContainerWalk rules = Rules(OnFault::kFails, true);
    // Base mode: 'x' has no row and goes to the others, 'r' to the row of both modes.
    const Outcome base = Walk(rules, children);
    EXPECT_EQ(base.calls,
              (Calls{"other x start=8 size=12 at=16", "idle end=32 at=28", "other q start=32 size=12 at=40"}));
    const Outcome extended = Walk(rules, children, true);
    EXPECT_EQ(extended.calls, (Calls{"extra end=20 at=16", "extra end=32 at=28", "other q start=32 size=12 at=40"}));
    for (const Outcome &r : {base, extended}) {
        EXPECT_EQ(r.status, kOk);
        EXPECT_EQ(r.tell, 44);
    }
    // No others: skipped with one seek each, none read.
    const Outcome skipped = Walk(Rules(OnFault::kFails, true, nullptr), children);
    EXPECT_EQ(skipped.calls, (Calls{"idle end=32 at=28"}));
    EXPECT_EQ(skipped.tell, 44);
}

// The end a parser is given, and who seeks to the child's end: a clamped
// nested walk ends at the container's end, and after a parser that seeks
// itself the walk reads on from where it stands.
TEST(WalkSkeleton, ClampAndWhoSeeks) {
    const Bytes overrun = Cat({U32(40), Type("n   "), Bytes(4, 0)});  // claims 40 bytes, the container has 12
    EXPECT_EQ(Walk(Rules(OnFault::kFails, true), overrun).calls, (Calls{"to_end end=20 at=16"}));
    const Bytes own = Cat({U32(40), Type("o   "), Bytes(4, 0)});
    const Outcome o = Walk(Rules(OnFault::kFails, true), own);
    EXPECT_EQ(o.calls, (Calls{"to_end end=48 at=16"}));
    EXPECT_EQ(o.tell, 20);  // the final seek back to E
    // 'i' reads nothing and the walk seeks over it: the next child is read.
    EXPECT_EQ(Walk(Rules(OnFault::kFails, true), Cat({Child('i', 10), Child('o', 2)})).calls,
              (Calls{"idle end=26 at=16", "to_end end=36 at=34"}));
}

struct FaultCase {
    const char *name;
    Bytes children;
    uint16_t fails_status;  // under OnFault::kFails
    int64_t fails_tell;     // where that leaves the reader
};
void PrintTo(const FaultCase &c, std::ostream *os) { *os << c.name; }

std::vector<FaultCase> FaultCases() {
    return {
        {"SizeZero", Cat({Child('i', 0), AtomWithSize(0, "q   "), Child('i', 0)}), kErrBadFile, 24},
        {"LargeSizeZero", Cat({Child('i', 0), AtomWithLargeSize(0, "q   "), Child('i', 0)}), kErrBadFile, 32},
        {"WrappedEnd", Cat({Child('i', 0), AtomWithLargeSize(~uint64_t{0}, "q   "), Child('i', 0)}), kErrBadFile, 32},
        {"ParserFails", Cat({Child('i', 0), Child('f', 0), Child('i', 0)}), kSeekFailed, 24},
        // The next child is read only at the child's end: a reader left
        // elsewhere (on the 32-bit routines, an end reached as its low 32
        // bits) would read the payload as headers.
        {"ReaderNotAtTheChildsEnd", Cat({Child('i', 0), Child('s', 8), Child('i', 0)}), kErrBadFile, 24},
    };
}

class WalkFaults : public ::testing::TestWithParam<FaultCase> {};

// kFails returns at once, without the final seek; kEndsWalk stops there and
// seeks to E; no child after the fault is handed on either way.
TEST_P(WalkFaults, FailOrEndAsASizeOfZero) {
    const FaultCase &c = GetParam();
    const Outcome fails = Walk(Rules(OnFault::kFails, true), c.children);
    EXPECT_EQ(fails.status, c.fails_status);
    EXPECT_EQ(fails.tell, c.fails_tell);
    const Outcome ends = Walk(Rules(OnFault::kEndsWalk, true), c.children);
    EXPECT_EQ(ends.status, kOk);
    EXPECT_EQ(ends.tell, 8 + static_cast<int64_t>(c.children.size()));
    for (const Outcome &r : {fails, ends}) EXPECT_EQ(r.calls.front(), "idle end=16 at=16");
    EXPECT_EQ(fails.calls, ends.calls);
}

INSTANTIATE_TEST_SUITE_P(Cases, WalkFaults, ::testing::ValuesIn(FaultCases()),
                         [](const ::testing::TestParamInfo<FaultCase> &i) { return std::string(i.param.name); });

// A row whose parser's status the walk does not examine goes on.
TEST(WalkSkeleton, StatusOfAWalkSeekRowIsNotExamined) {
    const Outcome r = Walk(Rules(OnFault::kFails, true), Cat({Child('w', 0), Child('i', 0)}));
    EXPECT_EQ(r.status, kOk);
    EXPECT_EQ(r.calls, (Calls{"fails end=16 at=16", "idle end=24 at=24"}));
}

// A walk that reports nothing returns 0 whatever its final seek does.
TEST(WalkSkeleton, FinalStatusReturnedOrDropped) {
    const Bytes children = Child('i', 0);
    for (bool returned : {true, false}) {
        g_calls.clear();
        Bench b(Cat({Atom("cont", {children})}));
        b.file().seek_past_end_ok = false;
        b.At(8);
        EXPECT_EQ(RunWalk(Rules(OnFault::kFails, returned), 0x100000, b.proc()), returned ? kSeekFailed : kOk);
    }
}

// A failing way in reads no child; the final seek is still made.
TEST(WalkSkeleton, FailedEnterReadsNoChild) {
    const Outcome r = Walk(Rules(OnFault::kFails, true, &Other, &EnterFails), Cat({Child('i', 0), Child('q', 4)}));
    EXPECT_EQ(r.calls, Calls{"enter"});
    EXPECT_EQ(r.status, kOk);
    EXPECT_EQ(r.tell, 8 + 8 + 12);
}

// The end of the data ends a walk whose end lies far beyond it, after the
// children that are there.
TEST(WalkSkeleton, EndOfDataEndsTheWalk) {
    const Outcome r = Walk(Rules(OnFault::kFails, true), Cat({Child('i', 0), Child('i', 0)}), false, int64_t{1} << 62);
    EXPECT_EQ(r.status, kOk);
    // The 64 bytes after the container read as one child of size 0xEEEEEEEE.
    EXPECT_EQ(r.calls, (Calls{"idle end=16 at=16", "idle end=24 at=24", "other \xEE start=24 size=4008636142 at=32"}));
    EXPECT_EQ(r.tell, int64_t{1} << 62);
}

// A row that stops the walk: its parser is the last called, and the reader
// stays where it left it, without the final seek. A walk without the final
// seek stops where a fault leaves the reader.
TEST(WalkSkeleton, StopRowAndNoFinalSeek) {
    constexpr WalkRow kStopRows[] = {
        {T('i'), &Idle, ChildEnd::kOwn, SeekToEnd::kByWalk, RowMode::kBoth},
        {T('d'), &Idle, ChildEnd::kOwn, SeekToEnd::kStopsWalk, RowMode::kBoth},
    };
    for (bool final_seek : {true, false}) {
        ContainerWalk walk = {RowsOf(kStopRows), &Other, OnFault::kEndsWalk, OnFault::kEndsWalk, true, nullptr};
        walk.seeks_to_end = final_seek;
        const Outcome stopped = Walk(walk, Cat({Child('i', 0), Child('d', 4), Child('i', 0)}));
        EXPECT_EQ(stopped.calls, (Calls{"idle end=16 at=16", "idle end=28 at=24"}));
        EXPECT_EQ(stopped.status, kOk);
        EXPECT_EQ(stopped.tell, 24);  // after the stopping child's header, where its parser left the reader
        const Bytes fault = Cat({Child('i', 0), AtomWithSize(0, "q   "), Child('i', 0)});
        const Outcome ended = Walk(walk, fault);
        EXPECT_EQ(ended.tell, final_seek ? 8 + static_cast<int64_t>(fault.size()) : 24) << final_seek;
    }
}

// The pause is offered between two children, with the next one's offset,
// never after the last; the one that stops the walk leaves the reader at
// that child and reports it.
std::vector<int64_t> g_offers;
int64_t g_stop_at = -1;
bool PauseAt(int64_t next, ProcRecord *) {
    g_offers.push_back(next);
    return next == g_stop_at;
}

TEST(WalkSkeleton, PauseBetweenChildren) {
    ContainerWalk walk = Rules(OnFault::kFails, true);
    walk.pause = &PauseAt;
    const Bytes children = Cat({Child('i', 0), Child('i', 0), Child('i', 0)});
    for (const int64_t stop_at : {int64_t{-1}, int64_t{24}}) {
        g_offers.clear();
        g_stop_at = stop_at;
        g_calls.clear();
        Bench b(Cat({Atom("cont", {children}), Bytes(64, 0xEE)}));
        b.At(8);
        bool paused = true;
        EXPECT_EQ(RunWalk(walk, 32, b.proc(), &paused), kOk);
        EXPECT_EQ(paused, stop_at >= 0);
        EXPECT_EQ(g_offers, (std::vector<int64_t>{16, 24}));  // not at 32, the end
        EXPECT_EQ(g_calls.size(), stop_at >= 0 ? 2u : 3u);
        EXPECT_EQ(b.Tell(), stop_at >= 0 ? 24 : 32);
    }
}

TEST(WalkSkeleton, NoReader) {
    ProcRecord *proc = VwAllocProc();
    EXPECT_EQ(RunWalk(Rules(OnFault::kFails, true), 100, proc), kErrNoReader);
    EXPECT_EQ(RunWalk(Rules(OnFault::kEndsWalk, false), 100, proc), kOk);
    VwFreeProc(proc);
}

}  // namespace
}  // namespace movmeta::test
