// Truncated files and malformed sizes: every read call ends,
// with a bounded number of host calls, whatever the input.
//
// Truncations: each corpus movie cut at every length (the 64-bit routines at
// every length, the 32-bit routines and a break after every atom at every
// 5th). What holds: the properties are those of the whole file up to the
// cut, the last of them possibly cut short (its characters a prefix of the
// whole file's), and nothing after it: no value is made from missing bytes.
//
// Malformed sizes: at every atom header of each movie the size is replaced by
// sizes that wrap or run far past the end (32-bit 0xFFFFFFFF and 0x80000000;
// large sizes 2^63, 2^64 - 8 and 2^63 - 1 written over the 8 bytes after the
// type; 3, inside the header; 0), on both kinds of routines.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/reliability/reliability_support.h"
#include "tests/support/test_name.h"

namespace movmeta::test::reliability {
namespace {

uint64_t g_truncation_runs = 0, g_size_runs = 0, g_max_calls_per_byte_x100 = 0;

// Host calls of one whole read: a few per byte of the file, and a constant.
uint64_t CallBound(size_t bytes) { return 64 * (bytes + 64); }

void CheckEnds(const ReadRun &run, size_t bytes, const std::string &where) {
    EXPECT_TRUE(run.faults.empty()) << where << ": " << (run.faults.empty() ? "" : run.faults[0]);
    EXPECT_EQ(run.end_breaks, 1) << where << ": the file did not finish";
    EXPECT_LE(run.HostCalls(), CallBound(bytes)) << where;
    g_max_calls_per_byte_x100 = std::max(g_max_calls_per_byte_x100, 100 * run.HostCalls() / (bytes + 64));
    std::vector<uint32_t> failing;
    for (uint16_t s : run.statuses) {
        EXPECT_TRUE(s == 0 || s == MOVMETA_ERR_BAD_FILE || s == MOVMETA_ERR_IO) << where << ": status " << s;
        if (s != 0) failing.push_back(s);
    }
    EXPECT_EQ(run.errors, failing) << where;
}

// F is a prefix of C, its last property possibly cut.
std::string PrefixWithCut(const std::vector<Property> &f, const std::vector<Property> &c) {
    const std::vector<std::string> fk = Keys(f), ck = Keys(c);
    size_t i = 0;
    while (i < fk.size() && i < ck.size() && fk[i] == ck[i]) ++i;
    if (i == f.size()) return "";
    if (i + 1 == f.size() && i < c.size() && IsTruncationOf(f[i], c[i])) return "";
    return "property " + std::to_string(i) + " not of the whole file: " + fk[i];
}

class ReliabilityTruncation : public ::testing::TestWithParam<CorpusMovie> {};

TEST_P(ReliabilityTruncation, EveryLength) {
    const CorpusMovie &movie = GetParam();
    RunConfig config;
    config.file_id = movie.file_id;
    const ReadRun whole = ReadWith(movie.bytes, config);
    for (size_t length = 0; length <= movie.bytes.size(); ++length) {
        const std::vector<uint8_t> cut(movie.bytes.begin(), movie.bytes.begin() + static_cast<long>(length));
        for (int variant = 0; variant < 3; ++variant) {
            if (variant != 0 && length % 5 != 0) continue;
            RunConfig c = config;
            c.wide = variant != 1;
            c.break_always = variant == 2;
            const ReadRun run = ReadWith(cut, c);
            ++g_truncation_runs;
            const std::string where = movie.name + " cut at " + std::to_string(length) +
                                      (variant == 1   ? " 32-bit"
                                       : variant == 2 ? " breaks"
                                                      : "");
            CheckEnds(run, length, where);
            EXPECT_EQ(PrefixWithCut(run.properties, whole.properties), "") << where;
        }
    }
}

// Offsets of what looks like an atom header: a 32-bit size from 8 to the
// file's length, then four characters (letters, digits, space, or the sign ©
// first).
std::vector<size_t> HeaderOffsets(const std::vector<uint8_t> &b) {
    std::vector<size_t> out;
    auto type_char = [](uint8_t ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == ' ';
    };
    for (size_t o = 0; o + 8 <= b.size(); ++o) {
        const uint32_t size = uint32_t{b[o]} << 24 | uint32_t{b[o + 1]} << 16 | uint32_t{b[o + 2]} << 8 | b[o + 3];
        if (size < 8 || size > b.size()) continue;
        if (!(type_char(b[o + 4]) || b[o + 4] == 0xA9) || !type_char(b[o + 5]) || !type_char(b[o + 6]) ||
            !type_char(b[o + 7]))
            continue;
        out.push_back(o);
    }
    return out;
}

void Put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        if (at + static_cast<size_t>(i) < b.size())
            b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

TEST_P(ReliabilityTruncation, WrappedAndOverlongSizes) {
    const CorpusMovie &movie = GetParam();
    const std::vector<size_t> headers = HeaderOffsets(movie.bytes);
    ASSERT_GT(headers.size(), 10u);
    const uint64_t kLarge[] = {0x8000000000000000ull, 0xFFFFFFFFFFFFFFF8ull, 0x7FFFFFFFFFFFFFFFull};
    for (size_t at : headers) {
        for (int m = 0; m < 7; ++m) {
            std::vector<uint8_t> b = movie.bytes;
            switch (m) {
            case 0: Put32(b, at, 0xFFFFFFFFu); break;
            case 1: Put32(b, at, 0x80000000u); break;
            case 5: Put32(b, at, 3); break;
            case 6: Put32(b, at, 0); break;
            default:
                Put32(b, at, 1);
                Put32(b, at + 8, static_cast<uint32_t>(kLarge[m - 2] >> 32));
                Put32(b, at + 12, static_cast<uint32_t>(kLarge[m - 2]));
                break;
            }
            for (bool wide : {true, false}) {
                RunConfig c;
                c.file_id = movie.file_id;
                c.wide = wide;
                const ReadRun run = ReadWith(b, c);
                ++g_size_runs;
                CheckEnds(run, b.size(),
                          movie.name + " header at " + std::to_string(at) + " size kind " + std::to_string(m) +
                              (wide ? "" : " 32-bit"));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, ReliabilityTruncation, ::testing::ValuesIn(Corpus()),
                         [](const ::testing::TestParamInfo<CorpusMovie> &param) {
                             return AsTestName(param.param.name);
                         });

class TallyPrinter : public ::testing::Environment {
public:
    void TearDown() override {
        if (g_truncation_runs + g_size_runs == 0) return;
        std::printf("truncations: %llu runs; malformed sizes: %llu runs; most host calls per (byte + 64): %.2f\n",
                    static_cast<unsigned long long>(g_truncation_runs), static_cast<unsigned long long>(g_size_runs),
                    static_cast<double>(g_max_calls_per_byte_x100) / 100.0);
    }
};
const auto *const kTallyPrinter = ::testing::AddGlobalTestEnvironment(new TallyPrinter);

}  // namespace
}  // namespace movmeta::test::reliability
