// Host faults: for each corpus movie, a host that refuses the k-th
// seek (once, or from the k-th on), and one whose k-th read fails, for every
// k from 1 to the number of file-object calls of a clean read with the same
// configuration, on the 64-bit and the 32-bit routines, with read buffers of
// 2 and 1 KB, without breaks and with a break after every top-level atom
// (SaveData saved, scribbled and restored between the calls).
//
// What holds, with C the properties of the clean read and F those of the
// faulty one (compared by id and content, not by field number):
// - every run ends, with exactly one end break and a bounded number of host
//   calls; every property is whole (the recording host sees every frame
//   closed, never nested, no break inside one); statuses are 0, ErrBadFile
//   (9) or ErrIo (31), each non-zero one reported once by the call returning
//   it; no property of F occurs more often than in C.
// - seeks #1 and #2 are VwStreamOpen's (the seek to the end, then the seek
//   to the position found there); refusing either makes it return
//   SeekFailed (0xFFFF).
// - one refused seek (k >= 3): F is C with one contiguous run of properties
//   missing, and no property is cut. Either every status is 0: the seek
//   belonged to a walk that reports nothing (the 'meta' and item-list walks,
//   the text readers), which read on from the target (a failed seek leaves
//   the reader there) or ended its loop, losing the rest of its items; or
//   exactly one call returns ErrIo (31): without breaks F is then a prefix
//   of C, with breaks the rest of the failing top-level atom is missing (the
//   next call resumes after it).
// - every seek refused from the k-th on: F is a prefix of C, except that the
//   last property may be cut (a refill whose seek fails reads as the end of
//   the data); the final status is ErrIo.
// - the k-th read failing (one refill reads as the end of the data): F is C
//   with one contiguous run missing, where the first property after the
//   common prefix may be a cut copy of C's (its characters a prefix of C's).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "tests/reliability/reliability_support.h"
#include "tests/support/test_name.h"

namespace movmeta::test::reliability {
namespace {

// How F relates to C; empty when it does as required, else what differs.
struct Shape {
    bool allow_cut = false;  // the first property after the common prefix may be cut
    bool allow_gap = false;  // properties after a missing run may follow
};

std::string Explain(const std::vector<Property> &f, const std::vector<Property> &c, const Shape &shape) {
    const std::vector<std::string> fk = Keys(f), ck = Keys(c);
    size_t i = 0;
    while (i < fk.size() && i < ck.size() && fk[i] == ck[i]) ++i;
    size_t next = i;  // first property of F not yet explained
    size_t from = i;  // where in C the rest may continue
    if (next < f.size() && shape.allow_cut && i < c.size() && IsTruncationOf(f[next], c[i])) {
        ++next;
        from = i + 1;
    }
    const size_t rest = f.size() - next;
    if (rest == 0) return "";
    if (!shape.allow_gap) return "properties after the common prefix of " + std::to_string(i) + ": " + fk[next];
    // The rest of F must be a run of C starting at or after `from`: since
    // the run ends C, it is C's last `rest` properties.
    if (rest > ck.size() - from) return "more properties after the gap than C has: " + fk[next];
    if (!std::equal(fk.begin() + static_cast<long>(next), fk.end(), ck.end() - static_cast<long>(rest)))
        return "properties after the gap are not the end of C, first " + fk[next];
    return "";
}

std::string EmittedTwice(const std::vector<Property> &f, const std::vector<Property> &c) {
    std::map<std::string, int> seen;
    for (const std::string &k : Keys(c)) ++seen[k];
    for (const std::string &k : Keys(f)) {
        auto it = seen.find(k);
        if (it == seen.end()) continue;  // a cut copy: Explain accounts for it
        if (--it->second < 0) return k;
    }
    return "";
}

// Checks that hold for every run; returns the number of failing statuses.
int CheckCommon(const ReadRun &run, const std::vector<uint8_t> &bytes, const std::string &where) {
    EXPECT_TRUE(run.faults.empty()) << where << ": " << (run.faults.empty() ? "" : run.faults[0]);
    EXPECT_EQ(run.end_breaks, 1) << where;
    EXPECT_LE(run.HostCalls(), 64 * (bytes.size() + 64)) << where;
    std::vector<uint32_t> failing;
    for (uint16_t s : run.statuses) {
        EXPECT_TRUE(s == 0 || s == MOVMETA_ERR_BAD_FILE || s == MOVMETA_ERR_IO) << where << ": status " << s;
        if (s != 0) failing.push_back(s);
    }
    EXPECT_EQ(run.errors, failing) << where << ": each failing status reported once by its call";
    return static_cast<int>(failing.size());
}

constexpr uint64_t kOpenSeeks = 2;

struct Tally {
    uint64_t seek_runs = 0, sticky_runs = 0, read_runs = 0;
    uint64_t seeks_refused = 0, reads_failed = 0;  // runs in which the fault did happen
    uint64_t open_failed = 0, visible_seek_faults = 0, swallowed_same = 0, swallowed_lost = 0;
    uint64_t reads_same = 0, reads_differ = 0;
};
Tally g_tally;

class ReliabilityFaults : public ::testing::TestWithParam<CorpusMovie> {};

TEST_P(ReliabilityFaults, EveryKthSeekOrReadFails) {
    const CorpusMovie &movie = GetParam();
    for (const uint32_t kb : {2u, 1u}) {
        BufferOption buffer(kb);
        for (const bool wide : {true, false}) {
            for (const bool breaks : {false, true}) {
                RunConfig config;
                config.file_id = movie.file_id;
                config.wide = wide;
                config.break_always = breaks;
                const ReadRun clean = ReadWith(movie.bytes, config);
                const std::string base = movie.name + (wide ? " 64-bit" : " 32-bit") + (breaks ? " breaks" : "") + " " +
                                         std::to_string(kb) + " KB";
                CheckCommon(clean, movie.bytes, base + " clean");
                ASSERT_GT(clean.io.seeks + clean.io.seek64s, 1u);
                const uint64_t seeks = clean.io.seeks + clean.io.seek64s;
                // k runs up to the number of file-object calls of the clean
                // read (past its seeks or reads nothing fails: F = C).
                const uint64_t calls = clean.io.Total();

                for (uint64_t k = 1; k <= calls; ++k) {
                    for (const bool sticky : {false, true}) {
                        RunConfig faulty = config;
                        faulty.fail_seek_at = k;
                        faulty.fail_all_seeks_after = sticky;
                        const ReadRun run = ReadWith(movie.bytes, faulty);
                        const std::string where =
                            base + (sticky ? " seeks refused from #" : " seek #") + std::to_string(k) + " refused";
                        ++(sticky ? g_tally.sticky_runs : g_tally.seek_runs);
                        const bool happened = run.io.seeks + run.io.seek64s >= k;
                        if (!sticky && happened) ++g_tally.seeks_refused;
                        const int failing = CheckCommon(run, movie.bytes, where);
                        EXPECT_EQ(EmittedTwice(run.properties, clean.properties), "") << where;
                        if (k <= kOpenSeeks) {
                            EXPECT_EQ(run.open_status, MOVMETA_SEEK_FAILED) << where;
                            if (!sticky) ++g_tally.open_failed;
                            continue;
                        }
                        EXPECT_EQ(run.open_status, 0) << where;
                        if (sticky) {
                            EXPECT_EQ(Explain(run.properties, clean.properties, Shape{true, false}), "") << where;
                            if (k <= seeks) {
                                EXPECT_EQ(run.statuses.back(), MOVMETA_ERR_IO) << where;
                            }
                            continue;
                        }
                        if (failing == 0) {
                            // Dropped by a walk that reports nothing: it read on, or ended.
                            if (happened)
                                ++(Keys(run.properties) == Keys(clean.properties) ? g_tally.swallowed_same
                                                                                  : g_tally.swallowed_lost);
                            EXPECT_EQ(Explain(run.properties, clean.properties, Shape{false, true}), "") << where;
                            continue;
                        }
                        ++g_tally.visible_seek_faults;
                        EXPECT_EQ(failing, 1) << where;
                        EXPECT_EQ(run.errors, (std::vector<uint32_t>{MOVMETA_ERR_IO})) << where;
                        EXPECT_EQ(Explain(run.properties, clean.properties, Shape{false, breaks}), "") << where;
                    }
                }

                for (uint64_t k = 1; k <= calls; ++k) {
                    RunConfig faulty = config;
                    faulty.fail_read_at = k;
                    const ReadRun run = ReadWith(movie.bytes, faulty);
                    const std::string where = base + " read #" + std::to_string(k) + " failing";
                    ++g_tally.read_runs;
                    if (run.io.reads >= k) {
                        ++g_tally.reads_failed;
                        ++(Keys(run.properties) == Keys(clean.properties) ? g_tally.reads_same : g_tally.reads_differ);
                    }
                    CheckCommon(run, movie.bytes, where);
                    EXPECT_EQ(run.open_status, 0) << where;
                    EXPECT_EQ(EmittedTwice(run.properties, clean.properties), "") << where;
                    EXPECT_EQ(Explain(run.properties, clean.properties, Shape{true, true}), "") << where;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, ReliabilityFaults, ::testing::ValuesIn(Corpus()),
                         [](const ::testing::TestParamInfo<CorpusMovie> &param) {
                             return AsTestName(param.param.name);
                         });

// The figures of the runs above, for the record (printed, not checked).
class TallyPrinter : public ::testing::Environment {
public:
    void TearDown() override {
        if (g_tally.seek_runs + g_tally.read_runs == 0) return;
        const Tally &t = g_tally;
        std::printf(
            "fault injection: %llu runs with one seek refused, %llu with every seek refused from the k-th, "
            "%llu with the k-th read failing\n",
            static_cast<unsigned long long>(t.seek_runs), static_cast<unsigned long long>(t.sticky_runs),
            static_cast<unsigned long long>(t.read_runs));
        std::printf(
            "  one seek refused, where the k-th seek came: %llu; VwStreamOpen failed %llu, ErrIo %llu, "
            "dropped with every property kept %llu, dropped with properties lost %llu\n",
            static_cast<unsigned long long>(t.seeks_refused), static_cast<unsigned long long>(t.open_failed),
            static_cast<unsigned long long>(t.visible_seek_faults), static_cast<unsigned long long>(t.swallowed_same),
            static_cast<unsigned long long>(t.swallowed_lost));
        std::printf("  k-th read failing, where it came: %llu; properties as clean %llu, cut or missing %llu\n",
                    static_cast<unsigned long long>(t.reads_failed), static_cast<unsigned long long>(t.reads_same),
                    static_cast<unsigned long long>(t.reads_differ));
    }
};
const auto *const kTallyPrinter = ::testing::AddGlobalTestEnvironment(new TallyPrinter);

}  // namespace
}  // namespace movmeta::test::reliability
