// Under --trace every output routine passes through the tracing sink: each
// one, called through the installed routines as a filter calls it, must
// reach the sink below with the same arguments (and its answer come back)
// and show as a line of the trace. The routines are taken from the sink's
// own list, so a routine added to it is checked here without a word.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/platform.h"
#include "host/output_sink.h"
#include "host/tracing_sink.h"
#include "movmeta/abi.h"
#include "movmeta/host.h"

namespace movmeta::host {
namespace {

constexpr uint16_t kBreakAnswer = 7;

// Arguments written alike by the recording sink and by the test.
std::string Arg(uint64_t n) { return std::to_string(n); }
std::string Arg(const void *p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}
template <typename... A>
std::string Call(const char *name, const A &...args) {
    std::string s = std::string(name) + "(";
    const char *comma = "";
    ((s += comma, s += Arg(args), comma = ", "), ...);
    return s + ")";
}

// Each call it takes, as a line; PutBreak answers kBreakAnswer.
class RecordingSink final : public OutputSink {
public:
    std::vector<std::string> calls;
#define MOVMETA_RECORD(id, ID, Name, member, R, params, args) \
    R Name params override { \
        calls.push_back(Call(#Name, MOVMETA_UNPAREN args)); \
        if constexpr (!std::is_void_v<R>) return R(kBreakAnswer); \
    }
    MOVMETA_ROUTINES(MOVMETA_RECORD)
#undef MOVMETA_RECORD
};

// What InstallSink hands the filter.
struct Installed {
    void *user1 = nullptr;
    void *user2 = nullptr;
    std::array<SoRoutine, SO_PUTSECTIONATTRIBUTE + 1> words{};  // by routine id
};
void SetUser(void *u1, void *u2, ProcRecord *proc) {
    reinterpret_cast<Installed *>(proc)->user1 = u1;
    reinterpret_cast<Installed *>(proc)->user2 = u2;
}
void SetRoutine(int16_t id, SoRoutine routine, ProcRecord *proc) {
    reinterpret_cast<Installed *>(proc)->words.at(static_cast<size_t>(id)) = routine;
}

// An argument of each type the routines take, distinct per routine and
// position. Pointers point into zeroed storage that the trace may read.
alignas(16) uint64_t sample_storage[64] = {};
template <typename T>
T Sample(unsigned n) {
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(&sample_storage[n % 64]);
    else
        return static_cast<T>(n);
}

template <typename R, typename... A, size_t... I>
std::string CallWith(R (*fn)(A...), const char *name, void *u1, void *u2, unsigned seed, std::index_sequence<I...>) {
    using Args = std::tuple<A...>;
    const std::string expected = Call(name, Sample<std::tuple_element_t<I, Args>>(seed + I)...);
    if constexpr (std::is_void_v<R>) {
        fn(Sample<std::tuple_element_t<I, Args>>(seed + I)..., u1, u2);
    } else {
        const R answer = fn(Sample<std::tuple_element_t<I, Args>>(seed + I)..., u1, u2);
        EXPECT_EQ(answer, kBreakAnswer) << name << ": the inner sink's answer";
    }
    return expected;
}
// Calls the routine (its last two parameters the user values) with sample
// arguments; the call the inner sink should have recorded.
template <typename R, typename... A>
std::string CallRoutine(R (*fn)(A...), const char *name, void *u1, void *u2, unsigned seed) {
    static_assert(sizeof...(A) >= 2, "a routine ends with the two user values");
    return CallWith(fn, name, u1, u2, seed, std::make_index_sequence<sizeof...(A) - 2>());
}

std::string ReadAll(std::FILE *f, long from) {
    std::fflush(f);
    std::fseek(f, from, SEEK_SET);
    std::string text;
    for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) text.push_back(static_cast<char>(c));
    return text;
}

TEST(TracingSink, EveryRoutineReachesTheInnerSinkAndTheTrace) {
    // The routine id of each member of the record: installed from a probe
    // whose members are numbered.
    MovmetaRoutines probe{};
    uintptr_t number = 0;
#define MOVMETA_NUMBER(id, ID, Name, member, R, params, args) \
    probe.member = reinterpret_cast<decltype(probe.member)>(++number);
    MOVMETA_ROUTINES(MOVMETA_NUMBER)
#undef MOVMETA_NUMBER
    Installed numbered;
    MovmetaInstallRoutines(&SetRoutine, &probe, reinterpret_cast<ProcRecord *>(&numbered));
    std::vector<int> id_of(number + 1, -1);
    for (size_t id = 0; id < numbered.words.size(); ++id) {
        const uintptr_t n = reinterpret_cast<uintptr_t>(numbered.words[id]);
        if (n != 0) id_of.at(n) = static_cast<int>(id);
    }

    std::FILE *trace = movmeta::host::OpenAnonymousFile();
    ASSERT_NE(trace, nullptr);
    RecordingSink inner;
    TracingSink tracing(&inner, trace);
    Installed r;
    InstallSink(&SetUser, &SetRoutine, &tracing, reinterpret_cast<ProcRecord *>(&r));

    unsigned routine = 0;
    std::vector<std::string> seen;
#define MOVMETA_CHECK(id, ID, Name, member, R, params, args) \
    { \
        ++routine; \
        SCOPED_TRACE(#Name); \
        ASSERT_GE(id_of.at(routine), 0); \
        const auto fn = reinterpret_cast<decltype(probe.member)>(r.words.at(static_cast<size_t>(id_of[routine]))); \
        ASSERT_NE(fn, nullptr); \
        const long before = std::ftell(trace); \
        const size_t calls = inner.calls.size(); \
        const std::string expected = CallRoutine(fn, #Name, r.user1, r.user2, 100 * routine); \
        ASSERT_EQ(inner.calls.size(), calls + 1); \
        EXPECT_EQ(inner.calls.back(), expected); \
        const std::string line = ReadAll(trace, before); \
        EXPECT_EQ(line.rfind(#Name "(", 0), 0u) << line; \
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line; \
        seen.push_back(#Name); \
    }
    MOVMETA_ROUTINES(MOVMETA_CHECK)
#undef MOVMETA_CHECK
    std::fclose(trace);
    EXPECT_EQ(seen.size(), 12u);  // every routine of the binary interface
}

// A chunk break's answer is the inner sink's, and the trace shows it.
TEST(TracingSink, BreakAnswerComesFromTheInnerSink) {
    std::FILE *trace = movmeta::host::OpenAnonymousFile();
    ASSERT_NE(trace, nullptr);
    RecordingSink inner;
    TracingSink tracing(&inner, trace);
    OutputSink &sink = tracing;
    EXPECT_EQ(sink.PutBreak(MOVMETA_BREAK_CHUNK, 5), kBreakAnswer);
    EXPECT_EQ(ReadAll(trace, 0), "PutBreak(chunk " + std::to_string(MOVMETA_BREAK_CHUNK) + ", 5) -> 7\n");
    std::fclose(trace);
}

}  // namespace
}  // namespace movmeta::host
