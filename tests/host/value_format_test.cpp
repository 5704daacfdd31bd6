// Dates (days since 1904) to ISO 8601 and the ValueRecord decoding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "host/value_format.h"

namespace movmeta::host {
namespace {

TEST(FormatIsoDate, Epoch) { EXPECT_EQ(FormatIsoDate(0.0), "1904-01-01T00:00:00Z"); }

TEST(FormatIsoDate, LeapDaysOf1904And2000) {
    EXPECT_EQ(FormatIsoDate(59.0), "1904-02-29T00:00:00Z");
    EXPECT_EQ(FormatIsoDate(60.0), "1904-03-01T00:00:00Z");
    EXPECT_EQ(FormatIsoDate(366.0), "1905-01-01T00:00:00Z");
    EXPECT_EQ(FormatIsoDate(35124.0), "2000-03-01T00:00:00Z");  // 2000 is a leap year
    EXPECT_EQ(FormatIsoDate(35123.0), "2000-02-29T00:00:00Z");
}

TEST(FormatIsoDate, CorpusDates) {
    // lqt_macroman.mov: ctime 3791000000 s.
    EXPECT_EQ(FormatIsoDate(3791000000.0 / 86400.0), "2024-02-17T07:33:20Z");
    // ap_tv_retag.m4v: 2021-01-01T00:00:00Z.
    EXPECT_EQ(FormatIsoDate(42735.0), "2021-01-01T00:00:00Z");
    EXPECT_EQ(FormatIsoDate(43659.38576388889), "2023-07-14T09:15:30Z");
}

TEST(FormatIsoDate, RoundsToTheNearestSecond) {
    // 3600 s / 86400 is not exact in binary; it still shows 01:00:00.
    EXPECT_EQ(FormatIsoDate(3600.0 / 86400.0), "1904-01-01T01:00:00Z");
    // Just short of midnight rounds up into the next day.
    EXPECT_EQ(FormatIsoDate(1.0 - 0.1 / 86400.0), "1904-01-02T00:00:00Z");
    EXPECT_EQ(FormatIsoDate(1.0 - 1.0 / 86400.0), "1904-01-01T23:59:59Z");
}

TEST(FormatIsoDate, The64BitRangeOfTheMovieHeader) {
    // Version 1 creation times reach 2^64 - 1 seconds: expanded years.
    EXPECT_EQ(FormatIsoDate(4294967296.0 / 86400.0), "2040-02-06T06:28:16Z");
    const std::string far = FormatIsoDate(18446744073709551615.0 / 86400.0);
    EXPECT_EQ(far.substr(0, 1), "+");
    EXPECT_EQ(far.back(), 'Z');
    EXPECT_EQ(FormatIsoDate(2916000.0), "9887-09-26T00:00:00Z");  // still four digits
    EXPECT_EQ(FormatIsoDate(3000000.0).substr(0, 7), "+10117-");
    EXPECT_EQ(FormatIsoDate(-1.0), "1903-12-31T00:00:00Z");
    EXPECT_EQ(FormatIsoDate(-700000.0).substr(0, 1), "-");
}

TEST(FormatIsoDate, NotADate) {
    EXPECT_EQ(FormatIsoDate(std::nan("")), "");
    EXPECT_EQ(FormatIsoDate(std::numeric_limits<double>::infinity()), "");
    EXPECT_EQ(FormatIsoDate(-std::numeric_limits<double>::infinity()), "");
    EXPECT_EQ(FormatIsoDate(1e300), "");
    EXPECT_EQ(FormatIsoDate(-1e300), "");
    EXPECT_FALSE(FormatIsoDate(1e15).empty());
}

TEST(ValueRecord, NumberAndDate) {
    unsigned char rec[12] = {};
    const int32_t n = 640;
    std::memcpy(rec, &n, 4);
    EXPECT_EQ(ValueRecordNumber(rec), 640);
    const double d = 1.5;
    std::memcpy(rec, &d, 8);
    EXPECT_EQ(ValueRecordDays(rec), 1.5);
    EXPECT_EQ(ValueRecordNumber(nullptr), 0);
}

}  // namespace
}  // namespace movmeta::host
