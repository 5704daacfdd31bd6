// Formatting of the filter's formatted values (ValueRecord, PutFieldValue):
// dates (type 4, days since 1904-01-01 00:00 UTC as a double), numbers
// (type 1, a 32-bit integer) and reals (type 8, a double); and of the
// language codes of language frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace movmeta::host {

// ISO 8601 UTC with seconds, "YYYY-MM-DDTHH:MM:SSZ", the day count rounded to
// the nearest second. Years outside 0000..9999 take the expanded form with a
// sign ("+10000-01-01T00:00:00Z"). Empty for NaN, infinities and day counts
// beyond +-1e15 (no calendar date that the filter can produce lies there).
std::string FormatIsoDate(double days_since_1904);
// The same into buf, which has room for kIsoDateRoom bytes; returns the
// length (0 where FormatIsoDate gives an empty string). No allocation.
constexpr size_t kIsoDateRoom = 64;
size_t FormatIsoDateInto(double days_since_1904, char *buf);

// The shortest decimal that reads back as the same double ("0.1", "3",
// "1e+21", "-2.5e-07"), a JSON number for every finite value. Empty for NaN
// and infinities, which have no JSON number.
std::string FormatReal(double value);
// The same into buf, which has room for kRealRoom bytes; returns the
// length (0 for NaN and infinities). No allocation.
constexpr size_t kRealRoom = 32;
size_t FormatRealInto(double value, char *buf);

// The three letters of a language code (bits 16-23, 8-15, 0-7), or empty
// when the code is not three lower-case ASCII letters.
std::string FormatLanguage(uint32_t code);
// The same into letters (three bytes); false when FormatLanguage gives an
// empty string.
bool FormatLanguageInto(uint32_t code, char *letters);

// Decoded ValueRecord (12 bytes: 8 bytes of value, a 32-bit zero word).
int32_t ValueRecordNumber(const void *record);                                         // type 1: the first four bytes
double ValueRecordDays(const void *record);                                            // type 4: the double
inline double ValueRecordReal(const void *record) { return ValueRecordDays(record); }  // type 8: the double

}  // namespace movmeta::host
