#include "host/value_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace movmeta::host {
namespace {

// Days from 1970-01-01 to year/month/day of the proleptic Gregorian calendar
// (H. Hinnant's civil_from_days), on 64-bit day numbers.
void CivilFromDays(int64_t z, int64_t *y, unsigned *m, unsigned *d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2 ? 1 : 0);
}

constexpr int64_t kDays1904To1970 = 24107;  // 1904-01-01 .. 1970-01-01
constexpr double kLimit = 1e15;

}  // namespace

std::string FormatIsoDate(double days) {
    if (!std::isfinite(days) || days > kLimit || days < -kLimit) return {};
    // Whole days and the second of the day, rounded to the nearest second;
    // a fraction that rounds up to 86400 carries into the next day.
    double whole = std::floor(days);
    int64_t sec = static_cast<int64_t>(std::llround((days - whole) * 86400.0));
    int64_t day = static_cast<int64_t>(whole);
    if (sec >= 86400) {
        sec -= 86400;
        ++day;
    }
    int64_t y;
    unsigned m, d;
    CivilFromDays(day - kDays1904To1970, &y, &m, &d);
    const unsigned hh = static_cast<unsigned>(sec / 3600), mm = static_cast<unsigned>(sec / 60 % 60),
                   ss = static_cast<unsigned>(sec % 60);
    char buf[64];
    if (y >= 0 && y <= 9999)
        std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02u:%02u:%02uZ", static_cast<long long>(y), m, d, hh, mm, ss);
    else
        std::snprintf(buf, sizeof buf, "%+05lld-%02u-%02uT%02u:%02u:%02uZ", static_cast<long long>(y), m, d, hh, mm,
                      ss);
    return buf;
}

std::string FormatReal(double value) {
    if (!std::isfinite(value)) return {};
    // std::to_chars without a format gives the shortest form that reads
    // back exactly, choosing fixed or exponent notation by length.
    char buf[32];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

std::string FormatLanguage(uint32_t code) {
    if (code >> 24 != 0) return {};
    std::string letters(3, ' ');
    for (int i = 0; i < 3; ++i) {
        const auto c = static_cast<char>(code >> (16 - 8 * i) & 0xFFu);
        if (c < 'a' || c > 'z') return {};
        letters[static_cast<size_t>(i)] = c;
    }
    return letters;
}

int32_t ValueRecordNumber(const void *record) {
    int32_t v = 0;
    if (record != nullptr) std::memcpy(&v, record, sizeof v);
    return v;
}

double ValueRecordDays(const void *record) {
    double v = 0;
    if (record != nullptr) std::memcpy(&v, record, sizeof v);
    return v;
}

}  // namespace movmeta::host
