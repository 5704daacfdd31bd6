// The output routines' part of the binary interface, as hosts built against
// earlier headers have it: the ids, the routine types, and the layout of
// MovmetaRoutines, all made from the one list of abi.h. Written out here by
// hand, so that a change of the list that moves any of them fails the build.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "movmeta/host.h"

namespace {

static_assert(SO_PUTCHAR == 1 && SO_PUTSPECIALCHAR == 2 && SO_PUTBREAK == 5 && SO_PUTSECTIONTYPE == 18 &&
                  SO_REPORTERROR == 20 && SO_BEGINTAG == 49 && SO_ENDTAG == 50 && SO_PUTFIELDREF == 61 &&
                  SO_PUTFIELDVALUE == 62 && SO_SETCHARSET == 90 && SO_PUTFIELDFORMAT == 99 &&
                  SO_PUTSECTIONATTRIBUTE == 142,
              "routine ids");

static_assert(std::is_same_v<SoPutCharFn, void (*)(uint16_t, void *, void *)>);
static_assert(std::is_same_v<SoPutSpecialCharFn, void (*)(uint32_t, void *, void *)>);
static_assert(std::is_same_v<SoPutBreakFn, uint16_t (*)(uint32_t, uint32_t, void *, void *)>);
static_assert(std::is_same_v<SoPutSectionTypeFn, void (*)(uint32_t, uint32_t, uint32_t, void *, void *)>);
static_assert(std::is_same_v<SoReportErrorFn, void (*)(uint32_t, void *, void *)>);
static_assert(std::is_same_v<SoBeginTagFn, void (*)(uint32_t, uint32_t, uint32_t *, void *, void *)>);
static_assert(std::is_same_v<SoEndTagFn, void (*)(uint32_t, uint32_t, void *, void *)>);
static_assert(std::is_same_v<SoPutFieldRefFn, void (*)(uint32_t, uint32_t, uint32_t, void *, void *)>);
static_assert(std::is_same_v<SoPutFieldValueFn, void (*)(uint32_t, uint32_t, const void *, void *, void *)>);
static_assert(std::is_same_v<SoSetCharSetFn, void (*)(uint32_t, void *, void *)>);
static_assert(std::is_same_v<SoPutFieldFormatFn, void (*)(uint32_t, uint32_t, uint32_t, uint32_t, void *, void *)>);
static_assert(std::is_same_v<SoPutSectionAttributeFn, void (*)(uint32_t, void *, void *)>);

// Twelve function pointers, in this order, with nothing between them.
constexpr size_t kWord = sizeof(SoRoutine);
static_assert(std::is_standard_layout_v<MovmetaRoutines>);
static_assert(sizeof(MovmetaRoutines) == 12 * kWord);
static_assert(offsetof(MovmetaRoutines, put_char) == 0 * kWord);
static_assert(offsetof(MovmetaRoutines, put_special_char) == 1 * kWord);
static_assert(offsetof(MovmetaRoutines, put_break) == 2 * kWord);
static_assert(offsetof(MovmetaRoutines, put_section_type) == 3 * kWord);
static_assert(offsetof(MovmetaRoutines, report_error) == 4 * kWord);
static_assert(offsetof(MovmetaRoutines, begin_tag) == 5 * kWord);
static_assert(offsetof(MovmetaRoutines, end_tag) == 6 * kWord);
static_assert(offsetof(MovmetaRoutines, put_field_ref) == 7 * kWord);
static_assert(offsetof(MovmetaRoutines, put_field_value) == 8 * kWord);
static_assert(offsetof(MovmetaRoutines, set_char_set) == 9 * kWord);
static_assert(offsetof(MovmetaRoutines, put_field_format) == 10 * kWord);
static_assert(offsetof(MovmetaRoutines, put_section_attribute) == 11 * kWord);

std::vector<std::pair<int16_t, SoRoutine>> installed;
void Record(int16_t id, SoRoutine routine, ProcRecord *) { installed.emplace_back(id, routine); }

// MovmetaInstallRoutines passes each member under its id, once, in the
// order of the ids; a null member as null (the filter's default).
TEST(RoutinesRecord, InstallsEachMemberUnderItsId) {
    constexpr std::array<int16_t, 12> kIds = {1, 2, 5, 18, 20, 49, 50, 61, 62, 90, 99, 142};
    std::array<SoRoutine, kIds.size()> words{};
    // Distinct non-null values, one per member, null for the last.
    for (size_t i = 0; i + 1 < words.size(); ++i) words[i] = reinterpret_cast<SoRoutine>(0x100 + 0x10 * i);
    MovmetaRoutines r;
    static_assert(sizeof r == sizeof words);
    std::memcpy(&r, words.data(), sizeof r);
    installed.clear();
    MovmetaInstallRoutines(&Record, &r, nullptr);
    ASSERT_EQ(installed.size(), kIds.size());
    for (size_t i = 0; i < kIds.size(); ++i) {
        EXPECT_EQ(installed[i].first, kIds[i]) << i;
        EXPECT_EQ(installed[i].second, words[i]) << i;
    }
}

}  // namespace
