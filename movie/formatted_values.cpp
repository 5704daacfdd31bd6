// The creation date of 'mvhd' and the numbers of 'prfl', each as a property
// holding one formatted value numbered by the field counter of SaveData (the
// extended mode reads on in 'mvhd': movie_timing.cpp). No
// value made from missing bytes is emitted, and the profile's entry loop ends
// at the end of the data.
#include <cstring>

#include "io/atom_header.h"
#include "io/reader.h"
#include "movmeta/properties.h"
#include "movie/bounded_read.h"
#include "movie/technical_values.h"
#include "movie/walks.h"
#include "output/routines.h"

namespace movmeta {
namespace {

constexpr uint32_t kDateProperty = MOVMETA_PROP_DATE;
constexpr uint32_t kWidthProperty = MOVMETA_PROP_MOVIE_WIDTH;    // 'mvsz', first 16-bit value
constexpr uint32_t kHeightProperty = MOVMETA_PROP_MOVIE_HEIGHT;  // 'mvsz', second 16-bit value
constexpr uint32_t kChannelsProperty = MOVMETA_PROP_AUDIO_CHANNELS;
constexpr uint32_t kBitRateProperty = MOVMETA_PROP_MAX_AUDIO_BITRATE;

constexpr uint32_t kWholeMoviePart = 0x20202020;  // four spaces
constexpr uint32_t kChannelCount = FourCC("achc");
constexpr uint32_t kMaxBitRate = FourCC("mabr");
constexpr uint32_t kMovieSize = FourCC("mvsz");

constexpr double kSecondsPerDay = 86400.0;
constexpr uint32_t kJulianDay1904 = 2416481;  // 1 January 1904, where the day count starts

// PutFieldFormat(84, 2416481, 0, 0) before a date's value picture.
constexpr uint32_t kDateFormat = 84;
// PutFieldRef(2, 0, n).
constexpr uint32_t kFieldRefKind = 2;
// A number's value picture: PutSpecialChar(257), 13 times.
constexpr uint32_t kNumberPictureCode = 257;
constexpr int kNumberPictureLength = 13;

// A date's value picture, twelve calls: special characters and one space.
struct PictureCall {
    bool is_char;  // PutChar instead of PutSpecialChar
    uint32_t code;
};
constexpr PictureCall kDatePicture[] = {
    {false, 292}, {false, 304}, {false, 290}, {false, 304}, {false, 295}, {true, 32},
    {false, 306}, {false, 297}, {false, 305}, {false, 299}, {false, 305}, {false, 301},
};
static_assert(sizeof kDatePicture / sizeof kDatePicture[0] == 12, "the date picture is twelve calls");

enum class ValueKind { kNumber, kDate, kReal };

// The nine steps of a formatted-value property, in the order the host expects.
void EmitFormattedValue(ProcRecord *proc, uint32_t property_id, ValueKind kind, const ValueRecord &value) {
    uint32_t id = property_id;
    BeginProperty(proc, &id);                                                               // 1
    if (kind == ValueKind::kDate) PutFieldFormat(proc, kDateFormat, kJulianDay1904, 0, 0);  // 2
    const uint32_t n = proc->save.field_counter;
    BeginTag(proc, MOVMETA_TAG_VALUE, n, nullptr);  // 3
    if (kind == ValueKind::kDate) {                 // 4
        for (const PictureCall &c : kDatePicture) {
            if (c.is_char)
                PutChar(proc, static_cast<uint16_t>(c.code));
            else
                PutSpecialChar(proc, c.code);
        }
    } else {
        for (int i = 0; i < kNumberPictureLength; ++i) PutSpecialChar(proc, kNumberPictureCode);
    }
    EndTag(proc, MOVMETA_TAG_VALUE, n);   // 5
    proc->save.field_counter = n + 1;     // 6
    PutFieldRef(proc, kFieldRefKind, n);  // 7
    PutFieldValue(proc,
                  kind == ValueKind::kDate   ? MOVMETA_VALUE_DATE
                  : kind == ValueKind::kReal ? MOVMETA_VALUE_REAL
                                             : MOVMETA_VALUE_NUMBER,
                  &value);   // 8
    EndProperty(proc, &id);  // 9
}

}  // namespace

void EmitDateProperty(uint32_t property_id, double days, ProcRecord *proc) {
    ValueRecord value{};
    std::memcpy(value.value, &days, sizeof days);
    EmitFormattedValue(proc, property_id, ValueKind::kDate, value);
}

void EmitRealProperty(uint32_t property_id, double number, ProcRecord *proc) {
    ValueRecord value{};  // the double in the first eight bytes; a real has the number picture
    std::memcpy(value.value, &number, sizeof number);
    EmitFormattedValue(proc, property_id, ValueKind::kReal, value);
}

void EmitNumberProperty(uint32_t property_id, uint32_t value, ProcRecord *proc) {
    ValueRecord record{};  // the number in the first four bytes, zeros after
    std::memcpy(record.value, &value, sizeof value);
    EmitFormattedValue(proc, property_id, ValueKind::kNumber, record);
}

namespace {

// The creation date of 'mvhd', and in the extended mode the fields after it.
uint16_t ReadMovieHeaderFields(int64_t end, ProcRecord *proc, bool timing) {
    BufferedReader *r = proc->reader;
    if (r == nullptr) return kErrNoReader;
    // A creation time (or the version that says how to read it) with bytes
    // past the end of the data gives no property.
    bool missing = false;
    const uint32_t version = ReadU32Checked(r, &missing) >> 24;
    uint64_t seconds = 0;
    bool known = true;
    if (version == 0) {
        seconds = ReadU32Checked(r, &missing);
    } else if (version == 1) {
        const uint64_t high = ReadU32Checked(r, &missing);
        const uint64_t low = ReadU32Checked(r, &missing);
        seconds = high << 32 | low;
    } else {
        known = false;
    }
    if (known && !missing) {
        const double days = static_cast<double>(seconds) / kSecondsPerDay;
        if (days != 0) EmitDateProperty(kDateProperty, days, proc);
        if (timing) ReadMovieTiming(version, end, proc);
    }
    return ReaderSeek(r, end, 0);
}

}  // namespace

uint16_t base_mode::ReadMovieHeader(int64_t end, ProcRecord *proc) { return ReadMovieHeaderFields(end, proc, false); }
uint16_t extended_mode::ReadMovieHeader(int64_t end, ProcRecord *proc) {
    return ReadMovieHeaderFields(end, proc, true);
}

uint16_t ReadProfile(int64_t end, ProcRecord *proc) {
    BufferedReader *r = proc->reader;
    if (r == nullptr) return kErrNoReader;
    bool missing = false;
    const uint32_t version = ReadU32Checked(r, &missing) >> 24;
    if (version == 0) {
        const uint32_t count = ReadU32Checked(r, &missing);
        // The count from the file is trusted only up to the end of the data:
        // past it every entry would be made of missing bytes.
        // No entry is read at or past the file length, nor after a read met
        // EndOfData (the count's own read included); an entry in which one
        // did makes all of its reads and seeks, emits no value with missing
        // bytes, and is the last.
        for (uint32_t i = 0; i < count && !missing; ++i) {
            if (AtEndOfData(proc)) break;
            uint16_t status = ReaderSeek(r, 4, 1);  // the reserved word
            if (status != kOk) return status;
            const uint32_t part = ReadU32Checked(r, &missing);
            const uint32_t code = ReadU32Checked(r, &missing);
            const bool named = !missing;  // part and code both read from data
            if (part == kWholeMoviePart && code == kChannelCount) {
                const uint32_t v = ReadU32Checked(r, &missing);
                if (!missing) EmitNumberProperty(kChannelsProperty, v, proc);
            } else if (part == kWholeMoviePart && code == kMaxBitRate) {
                const uint32_t v = ReadU32Checked(r, &missing);
                if (!missing) EmitNumberProperty(kBitRateProperty, v, proc);
            } else if (part == kWholeMoviePart && code == kMovieSize) {
                // Each half is judged by itself.
                bool first_missing = !named;
                const uint32_t first = static_cast<uint16_t>(ReadU16Checked(r, &first_missing));
                if (!first_missing) EmitNumberProperty(kWidthProperty, first, proc);
                bool second_missing = !named;
                const uint32_t second = static_cast<uint16_t>(ReadU16Checked(r, &second_missing));
                if (!second_missing) EmitNumberProperty(kHeightProperty, second, proc);
                missing = missing || first_missing || second_missing;
            } else {
                status = ReaderSeek(r, 4, 1);  // the feature value
                if (status != kOk) return status;
            }
        }
    }
    return ReaderSeek(r, end, 0);
}

}  // namespace movmeta
