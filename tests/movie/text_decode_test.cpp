// The text decoders under each policy: what a bad form does (drop, carry,
// end; strict or lax UTF-8), and the in-memory runs that the text loops take
// over buffered bytes, which must pass on the same characters and take the
// same bytes as the byte-by-byte turns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movie/text_decode.h"
#include "tests/movie/movie_fixture.h"

namespace movmeta::test {
namespace {

// Bytes in memory as a decoder's source, one at a time and never in a run:
// the slow path the runs must agree with.
struct MemoryBytes {
    const Bytes &bytes;
    size_t at = 0;
    int pending = -1;
    bool Lead(uint32_t *b) { return More(b); }
    bool Fits(int) { return true; }
    bool More(uint32_t *b) {
        if (pending >= 0) {
            *b = static_cast<uint32_t>(pending);
            pending = -1;
            return true;
        }
        if (at >= bytes.size()) return false;
        *b = bytes[at++];
        return true;
    }
    void HandBack(uint32_t b) { pending = static_cast<int>(b); }
    void Pass(int n) { at += static_cast<size_t>(n); }
    bool Lost() { return false; }
    bool Run(ProcRecord *, Utf8Policy) { return false; }
    bool Unit(uint32_t *u, bool) {
        if (bytes.size() - at < 2) return false;
        *u = static_cast<uint32_t>(bytes[at]) << 8 | bytes[at + 1];
        at += 2;
        return true;
    }
    bool Run(ProcRecord *, Utf16Policy) { return false; }
    size_t Taken() const { return at - (pending >= 0 ? 1 : 0); }
};

// The PutChar calls a decoding adds to the host's trace.
template <typename Decode>
Lines CharsOf(Bench &b, Decode decode) {
    const size_t before = b.host().trace.size();
    decode();
    return Lines(b.host().trace.begin() + static_cast<std::ptrdiff_t>(before), b.host().trace.end());
}

constexpr Utf8Policy kStrictDrop{Utf8Form::kStrict, BadForm::kDrop, false};
constexpr Utf8Policy kLaxDrop{Utf8Form::kLax, BadForm::kDrop, false};
constexpr Utf8Policy kLaxEnd{Utf8Form::kLax, BadForm::kEnd, false};
constexpr Utf8Policy kStrictZeroEnds{Utf8Form::kStrict, BadForm::kDrop, true};

struct Utf8Case {
    const char *name;
    Bytes bytes;
    Utf8Policy policy;
    std::vector<uint32_t> chars;
};
void PrintTo(const Utf8Case &c, std::ostream *os) { *os << c.name; }

std::vector<Utf8Case> Utf8Cases() {
    const Bytes overlong{0x41, 0xC0, 0x81, 0xE0, 0x80, 0x80, 0x42};
    const Bytes surrogate{0x41, 0xED, 0xA0, 0x80, 0x42};
    const Bytes broken{0x41, 0xC3, 0x42, 0x43};
    const Bytes five{0x41, 0xF8, 0x88, 0x80, 0x80, 0x80, 0x42};
    return {
        {"StrictDropsOverlong", overlong, kStrictDrop, {0x41, 0x42}},
        {"LaxDecodesOverlongUnchecked", overlong, kLaxDrop, {0x41, 0x01, 0x42}},
        {"LaxEndsAtOverlongZero", Bytes{0x41, 0xC0, 0x80, 0x42}, kLaxEnd, {0x41}},
        {"StrictDropsSurrogate", surrogate, kStrictDrop, {0x41, 0x42}},
        {"LaxPassesSurrogateUnit", surrogate, kLaxDrop, {0x41, 0xD800, 0x42}},
        // Strict: the byte that broke a form leads the next; lax: it is taken.
        {"StrictBreakingByteLeads", broken, kStrictDrop, {0x41, 0x42, 0x43}},
        {"LaxBreakingByteTaken", broken, kLaxDrop, {0x41, 0xC2, 0x43}},
        {"StrictDropsFiveByteLead", five, kStrictDrop, {0x41, 0x42}},
        {"LaxPassesFiveByteFormWhole", five, kLaxDrop, {0x41, 0x42}},
        {"LaxEndAtFiveByteForm", five, kLaxEnd, {0x41}},
        {"FourByteIsAPair", Bytes{0xF0, 0x9F, 0x98, 0x80}, kLaxDrop, {0xD83D, 0xDE00}},
        {"ZeroDroppedOrEnds", Bytes{0x41, 0x00, 0x42}, kStrictDrop, {0x41, 0x42}},
        {"ZeroTerminates", Bytes{0x41, 0x00, 0x42}, kStrictZeroEnds, {0x41}},
        {"NonCharacterEnds", Bytes{0x41, 0xEF, 0xBF, 0xBF, 0x42}, kLaxEnd, {0x41}},
    };
}

class Utf8Policies : public ::testing::TestWithParam<Utf8Case> {};

// The byte-by-byte decoder gives the characters of the policy, and the run
// over every prefix of the bytes agrees with it where it takes a form.
TEST_P(Utf8Policies, CharactersAndTheRunAgree) {
    const Utf8Case &c = GetParam();
    Bench b(Bytes{0});
    MemoryBytes slow{c.bytes};
    EXPECT_EQ(CharsOf(b, [&] { DecodeUtf8(b.proc(), slow, c.policy); }), Chars(c.chars));
    for (size_t n = 0; n <= c.bytes.size(); ++n) {
        const Bytes prefix(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(n));
        uint64_t taken = 0;
        bool over = false;
        const Lines run =
            CharsOf(b, [&] { over = PutTextRun(b.proc(), prefix.data(), prefix.data() + n, c.policy, &taken); });
        // The same bytes, one at a time, up to where the run stopped.
        const Bytes head(prefix.begin(), prefix.begin() + static_cast<std::ptrdiff_t>(taken));
        MemoryBytes bytes{head};
        EXPECT_EQ(run, CharsOf(b, [&] { DecodeUtf8(b.proc(), bytes, c.policy); })) << "prefix " << n;
        if (!over) {
            EXPECT_EQ(bytes.Taken(), taken) << "prefix " << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8Policies, ::testing::ValuesIn(Utf8Cases()),
                         [](const ::testing::TestParamInfo<Utf8Case> &i) { return std::string(i.param.name); });

struct Utf16Case {
    const char *name;
    BadForm bad;
    std::vector<uint32_t> chars;
};

// One text under each policy: a high surrogate before a plain unit, a lone
// low surrogate, 0xFFFF, a pair.
TEST(Utf16Policies, WhatABadUnitDoes) {
    const Bytes text{0x00, 0x41, 0xD8, 0x3D, 0x00, 0x42, 0xDC, 0x00, 0xFF, 0xFF, 0xD8, 0x3D, 0xDE, 0x00, 0x00, 0x43};
    const Utf16Case cases[] = {
        {"drop", BadForm::kDrop, {0x41, 0xD83D, 0xDE00, 0x43}},
        {"carry", BadForm::kCarry, {0x41, 0x42, 0xD83D, 0xDE00, 0x43}},
        {"end", BadForm::kEnd, {0x41}},
    };
    for (const Utf16Case &c : cases) {
        Bench b(Bytes{0});
        const Utf16Policy policy{c.bad, false};
        MemoryBytes slow{text};
        EXPECT_EQ(CharsOf(b, [&] { DecodeUtf16(b.proc(), slow, policy); }), Chars(c.chars)) << c.name;
        // The run, unit by unit, gives the same.
        Lines run;
        for (size_t at = 0; at + 4 <= text.size() || at + 2 <= text.size();) {
            uint32_t step = 0;
            const uint8_t padded[4] = {text[at], text[at + 1], at + 2 < text.size() ? text[at + 2] : uint8_t{0},
                                       at + 3 < text.size() ? text[at + 3] : uint8_t{0}};
            bool over = false;
            const Lines unit = CharsOf(b, [&] { over = PutUtf16Unit(b.proc(), padded, policy, &step); });
            run.insert(run.end(), unit.begin(), unit.end());
            at += step;
            if (over) break;
        }
        EXPECT_EQ(run, Chars(c.chars)) << c.name;
    }
}

}  // namespace
}  // namespace movmeta::test
