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

namespace {

// Two decimal digits of v (below 100) at b.
void PutTwoDigits(char *b, unsigned v) {
    b[0] = static_cast<char>('0' + v / 10);
    b[1] = static_cast<char>('0' + v % 10);
}

}  // namespace

size_t FormatIsoDateInto(double days, char *buf) {
    if (!std::isfinite(days) || days > kLimit || days < -kLimit) return 0;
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
    if (y < 0 || y > 9999) {  // the expanded form, with its sign: rare enough for the formatter
        const int n = std::snprintf(buf, kIsoDateRoom, "%+05lld-%02u-%02uT%02u:%02u:%02uZ", static_cast<long long>(y),
                                    m, d, hh, mm, ss);
        return n > 0 && static_cast<size_t>(n) < kIsoDateRoom ? static_cast<size_t>(n) : 0;
    }
    // YYYY-MM-DDTHH:MM:SSZ, the digits written in place.
    const auto year = static_cast<unsigned>(y);
    PutTwoDigits(buf, year / 100);
    PutTwoDigits(buf + 2, year % 100);
    buf[4] = '-';
    PutTwoDigits(buf + 5, m);
    buf[7] = '-';
    PutTwoDigits(buf + 8, d);
    buf[10] = 'T';
    PutTwoDigits(buf + 11, hh);
    buf[13] = ':';
    PutTwoDigits(buf + 14, mm);
    buf[16] = ':';
    PutTwoDigits(buf + 17, ss);
    buf[19] = 'Z';
    return 20;
}

std::string FormatIsoDate(double days) {
    char buf[kIsoDateRoom];
    return std::string(buf, FormatIsoDateInto(days, buf));
}

size_t FormatRealInto(double value, char *buf) {
    if (!std::isfinite(value)) return 0;
    // std::to_chars without a format gives the shortest form that reads
    // back exactly, choosing fixed or exponent notation by length.
    const std::to_chars_result r = std::to_chars(buf, buf + kRealRoom, value);
    return r.ec == std::errc() ? static_cast<size_t>(r.ptr - buf) : 0;
}

std::string FormatReal(double value) {
    char buf[kRealRoom];
    return std::string(buf, FormatRealInto(value, buf));
}

bool FormatLanguageInto(uint32_t code, char *letters) {
    if (code >> 24 != 0) return false;
    for (int i = 0; i < 3; ++i) {
        const auto c = static_cast<char>(code >> (16 - 8 * i) & 0xFFu);
        if (c < 'a' || c > 'z') return false;
        letters[i] = c;
    }
    return true;
}

std::string FormatLanguage(uint32_t code) {
    char letters[3];
    return FormatLanguageInto(code, letters) ? std::string(letters, 3) : std::string();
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
