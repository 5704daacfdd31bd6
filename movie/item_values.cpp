#include "movie/item_values.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "output/routines.h"
#include "io/atom_header.h"
#include "io/reader.h"
#include "movie/atom_types.h"
#include "movie/bounded_read.h"
#include "movie/box.h"
#include "movie/extended_output.h"
#include "movie/text_decode.h"
#include "movie/walk.h"
#include "movie/walks.h"

namespace movmeta {
namespace {

// The type indicators of 'data' atoms and the forms they name. Text types
// beside UTF-8 and UTF-16: the sort forms (4, 5), HTML (6), XML (7), ISRC
// (9), URL (15), the "genres" type 18 that real writers use for '©gen' text,
// and UPC (25), all UTF-8. Images: GIF (12), JPEG (13), PNG (14), BMP (27).
struct TypeRow {
    uint32_t type;
    TypeForm form;
};
constexpr TypeRow kTypeForms[] = {
    {1, {ValueForm::kUtf8, 0}},      {2, {ValueForm::kUtf16, 0}},     {4, {ValueForm::kUtf8, 0}},
    {5, {ValueForm::kUtf16, 0}},     {6, {ValueForm::kUtf8, 0}},      {7, {ValueForm::kUtf8, 0}},
    {9, {ValueForm::kUtf8, 0}},      {12, {ValueForm::kImage, 0}},    {13, {ValueForm::kImage, 0}},
    {14, {ValueForm::kImage, 0}},    {15, {ValueForm::kUtf8, 0}},     {18, {ValueForm::kUtf8, 0}},
    {21, {ValueForm::kSigned, 0}},   {22, {ValueForm::kUnsigned, 0}}, {23, {ValueForm::kFloat, 4}},
    {24, {ValueForm::kFloat, 8}},    {25, {ValueForm::kUtf8, 0}},     {27, {ValueForm::kImage, 0}},
    {65, {ValueForm::kSigned, 1}},   {66, {ValueForm::kSigned, 2}},   {67, {ValueForm::kSigned, 4}},
    {74, {ValueForm::kSigned, 8}},   {75, {ValueForm::kUnsigned, 1}}, {76, {ValueForm::kUnsigned, 2}},
    {77, {ValueForm::kUnsigned, 4}}, {78, {ValueForm::kUnsigned, 8}},
};

const char *ImageKind(uint32_t type) {
    switch (type) {
    case 12: return "GIF image";
    case 13: return "JPEG image";
    case 14: return "PNG image";
    case 27: return "BMP image";
    default: return "image";
    }
}

// clang-format off
// ID3v1 genres (0-79) and the Winamp additions (80-125), in code order.
constexpr std::array<const char *, 126> kGenres{{
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop", "Vocal",
    "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip",
    "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop",
    "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk",
    "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk",
    "Jungle", "Native American", "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi",
    "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock", "Folk",
    "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin", "Revival", "Celtic", "Bluegrass",
    "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock", "Symphonic Rock", "Slow Rock",
    "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera", "Chamber Music",
    "Sonata", "Symphony", "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba",
    "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo",
    "A capella", "Euro-House", "Dance Hall"
}};
// clang-format on

// A composed text of at most 64 bytes: digits, a kind, a separator.
struct ShortText {
    std::array<char, 64> bytes{};
    size_t length = 0;
    void Add(const char *s, size_t n) {
        for (size_t i = 0; i < n && length < bytes.size(); ++i) bytes[length++] = s[i];
    }
    void Add(const char *s) { Add(s, std::strlen(s)); }
    void AddUnsigned(uint64_t v) {
        char d[21];
        Add(d, FormatUnsigned(v, d));
    }
    void AddSigned(int64_t v) {
        char d[21];
        Add(d, FormatSigned(v, d));
    }
    // The shortest %g form that reads back as the same value: the C
    // library's formatting, so that the filter needs no C++ runtime.
    template <typename Real>
    void AddReal(Real v) {
        char d[32];
        constexpr int kMostDigits = sizeof(Real) == sizeof(float) ? 9 : 17;
        int n = 0;
        for (int digits = 1; digits <= kMostDigits; ++digits) {
            n = std::snprintf(d, sizeof d, "%.*g", digits, static_cast<double>(v));
            if (n <= 0 || static_cast<size_t>(n) >= sizeof d) return;
            const double back = std::strtod(d, nullptr);
            if (static_cast<Real>(back) == v) break;
        }
        Add(d, static_cast<size_t>(n));
    }
};

void PutShortText(ProcRecord *proc, const ShortText &t) {
    for (size_t i = 0; i < t.length; ++i) PutChar(proc, static_cast<uint8_t>(t.bytes[i]));
}

// length bytes at the reader as a big-endian number; false when a byte is
// missing.
bool ReadBigEndian(ProcRecord *proc, uint32_t length, uint64_t *out) {
    BufferedReader *r = proc->reader;
    uint64_t v = 0;
    for (uint32_t i = 0; i < length; ++i) {
        const uint16_t b = ReadByte(r);
        if (b == kEndOfData) return false;
        v = v << 8 | b;
    }
    *out = v;
    return true;
}

// UTF-16 big-endian text of length bytes: pairs pass as their two units,
// lone surrogates and 0x0000 and 0xFFFF are dropped (the unit after a lone
// high surrogate is read on its own), an odd last byte is ignored, and the
// end of the data ends it.
constexpr Utf16Policy kItemUtf16{BadForm::kCarry, false};
void PutUtf16Text(ProcRecord *proc, uint64_t length) { PutCountedUtf16({proc, 0, length, length}, kItemUtf16); }

TypeForm ResolvedForm(uint32_t type, ValueForm implicit) {
    if (type == 0) return {implicit, 0};
    return FormOfType(type);
}

// A number of the value, read in full before anything is emitted.
struct NumberValue {
    bool present = false;
    bool is_real = false;
    bool is_signed = false;
    bool is_single = false;  // a 32-bit float: its text is the shortest that reads back as one
    uint64_t bits = 0;       // the integer as read (sign-extended when signed)
    double real = 0;
};

NumberValue ReadNumber(ProcRecord *proc, const ItemValue &value, TypeForm tf) {
    NumberValue n;
    const uint64_t length = ValueLength(value);
    const uint64_t width = tf.width != 0 ? tf.width : length;
    if (width < 1 || width > 8 || width > length) return n;
    if (tf.form == ValueForm::kFloat && width != 4 && width != 8) return n;
    uint64_t raw = 0;
    if (!ReadBigEndian(proc, static_cast<uint32_t>(width), &raw)) return n;
    if (tf.form == ValueForm::kFloat) {
        if (width == 4) {
            float f;
            const auto b = static_cast<uint32_t>(raw);
            std::memcpy(&f, &b, sizeof f);
            n.real = f;
            n.is_single = true;
        } else {
            std::memcpy(&n.real, &raw, sizeof n.real);
        }
        n.is_real = true;
        n.present = std::isfinite(n.real);  // no number to give for NaN or infinity
        return n;
    }
    n.is_signed = tf.form == ValueForm::kSigned;
    if (n.is_signed && width < 8 && (raw >> (8 * width - 1) & 1u) != 0) raw |= ~uint64_t{0} << (8 * width);
    n.bits = raw;
    n.present = true;
    return n;
}

void AddNumber(ShortText *t, const NumberValue &n) {
    if (n.is_real && n.is_single)
        t->AddReal(static_cast<float>(n.real));
    else if (n.is_real)
        t->AddReal(n.real);
    else if (n.is_signed)
        t->AddSigned(static_cast<int64_t>(n.bits));
    else
        t->AddUnsigned(n.bits);
}

void EmitNumber(ProcRecord *proc, uint32_t property_id, const NumberValue &n) {
    if (n.is_real) {
        EmitRealProperty(property_id, n.real, proc);
        return;
    }
    const bool fits = n.is_signed
                          ? static_cast<int64_t>(n.bits) >= INT32_MIN && static_cast<int64_t>(n.bits) <= INT32_MAX
                          : n.bits <= static_cast<uint64_t>(INT32_MAX);
    if (fits) {
        EmitNumberProperty(property_id, static_cast<uint32_t>(n.bits), proc);
        return;
    }
    ShortText t;
    AddNumber(&t, n);
    EmitComposedText(proc, property_id, t.bytes.data(), t.length);
}

// "JPEG image, 225 bytes" for a value that lies wholly in the data.
bool DescribeImage(const ProcRecord *proc, const ItemValue &value, ShortText *t) {
    if (value.end > proc->file_length || value.end < value.start) return false;
    t->Add(ImageKind(value.type));
    t->Add(", ");
    t->AddUnsigned(ValueLength(value));
    t->Add(" bytes");
    return true;
}

// The value's characters inside an open text property.
void PutValueText(ProcRecord *proc, TypeForm tf, const ItemValue &value) {
    if (tf.form == ValueForm::kUtf8)
        PutUtf8Text(proc, ValueLength(value));
    else
        PutUtf16Text(proc, ValueLength(value));
}

bool IsText(ValueForm f) { return f == ValueForm::kUtf8 || f == ValueForm::kUtf16; }

// The range of the byte after a lead byte in well-formed UTF-8: narrower than
// 80-BF after E0 (no overlong form), ED (no surrogate), F0 (no overlong
// form) and F4 (nothing past U+10FFFF).
constexpr uint8_t SecondLow(uint8_t lead) { return lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80; }
constexpr uint8_t SecondHigh(uint8_t lead) { return lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF; }

// Well-formed UTF-8 in memory to the host, as PutUtf8Text passes the same
// bytes read from the file: each character one PutChar unless it is 0x0000
// or 0xFFFF, a character above U+FFFF as its surrogate pair. (On well-formed
// text the strict and the lax forms decode alike; the strict run takes every
// form in memory.)
constexpr Utf8Policy kKeptUtf8{Utf8Form::kStrict, BadForm::kDrop, false};
void PutKeptText(ProcRecord *proc, const char *bytes, uint64_t length) {
    const auto *start = reinterpret_cast<const uint8_t *>(bytes);
    uint64_t taken = 0;
    PutTextRun(proc, start, start + length, kKeptUtf8, &taken);
}

// What reading the charged spans from the file costs the name budget: the
// bytes of each before the file length (only they can be read), plus
// kNameReadCharge for each. Spans in memory cost nothing.
uint64_t NameReadCost(const ProcRecord *proc, const TextSpan *spans, size_t span_count) {
    const uint64_t length = proc->file_length > 0 ? static_cast<uint64_t>(proc->file_length) : 0;
    uint64_t cost = 0;
    for (size_t i = 0; i < span_count; ++i) {
        if (!spans[i].charged || spans[i].bytes != nullptr) continue;
        const uint64_t offset = spans[i].offset > 0 ? static_cast<uint64_t>(spans[i].offset) : 0;
        const uint64_t in_data = offset < length ? length - offset : 0;
        cost += (spans[i].length < in_data ? spans[i].length : in_data) + kNameReadCharge;
    }
    return cost;
}

// True when the rest of the file's name budget covers cost.
bool NameBudgetCovers(const ProcRecord *proc, uint64_t cost) {
    const uint64_t length = proc->file_length > 0 ? static_cast<uint64_t>(proc->file_length) : 0;
    const uint64_t budget = length + kNameBudgetFloor;
    const uint64_t spent = proc->technical.name_reads_charged;
    return spent <= budget && cost <= budget - spent;
}

}  // namespace

bool IsWellFormedUtf8(const char *bytes, size_t length) {
    for (size_t i = 0; i < length;) {  // each turn passes one whole form
        const auto lead = static_cast<uint8_t>(bytes[i]);
        const auto n = static_cast<size_t>(FormBytes(lead, Utf8Form::kStrict));
        if (n == 0 || n > length - i) return false;
        for (size_t k = 1; k < n; ++k) {
            const auto b = static_cast<uint8_t>(bytes[i + k]);
            const uint8_t low = k == 1 ? SecondLow(lead) : 0x80;
            const uint8_t high = k == 1 ? SecondHigh(lead) : 0xBF;
            if (b < low || b > high) return false;
        }
        i += n;
    }
    return true;
}

TypeForm FormOfType(uint32_t type_indicator) {
    for (const TypeRow &row : kTypeForms)
        if (row.type == type_indicator) return row.form;
    return {ValueForm::kNone, 0};
}

const char *GenreName(uint32_t code_plus_one) {
    if (code_plus_one < 1 || code_plus_one > kGenres.size()) return nullptr;
    return kGenres[code_plus_one - 1];
}

void WalkItemChildren(const ContainerWalk &walk, int64_t item_end, ProcRecord *proc, void *context) {
    void *const outer = proc->walk_context;
    proc->walk_context = context;
    RunWalk(walk, item_end, proc);
    proc->walk_context = outer;
}

bool ReadDataFields(ProcRecord *proc, int64_t value_end, ItemValue *value) {
    // Both fields lie inside the atom: a 'data' atom too short for them
    // takes none of the next atom's bytes.
    Box f{proc, value_end};
    const uint32_t type = f.U32();
    // The locale: a country code, then a language code as 'mdhd' and the
    // text lists write it (ExifTool gives each language of an item its own
    // 'data' atom so); 0 is the default locale, no language.
    const uint32_t locale = f.U32();
    if (f.missing) return false;
    const auto code = static_cast<uint16_t>(locale & 0xFFFFu);
    *value = {type, ReaderTell(proc->reader), value_end, code != 0 ? QuickTimeLanguage(code) : 0};
    return true;
}

void EmitItemValue(ProcRecord *proc, uint32_t property_id, const ItemValue &value, ValueForm implicit) {
    const TypeForm tf = ResolvedForm(value.type, implicit);
    if (IsText(tf.form)) {
        uint32_t id = property_id;
        BeginProperty(proc, &id);
        PutLanguage(proc, value.language);
        SetCharSet(proc, MOVMETA_CHARSET_UNICODE);
        PutValueText(proc, tf, value);
        EndProperty(proc, &id);
    } else if (tf.form == ValueForm::kImage) {
        EmitImageSize(proc, property_id, value);
    } else if (tf.form != ValueForm::kNone) {
        const NumberValue n = ReadNumber(proc, value, tf);
        if (n.present) EmitNumber(proc, property_id, n);
    }
}

void EmitNumberOfCount(ProcRecord *proc, uint32_t property_id, const ItemValue &value) {
    // Two bytes of padding, the number, and (from six bytes on) the count.
    const uint64_t length = ValueLength(value);
    if (length < 4) return;
    uint64_t head = 0;
    if (!ReadBigEndian(proc, 4, &head)) return;
    uint64_t count = 0;
    const bool has_count = length >= 6 && ReadBigEndian(proc, 2, &count);
    ShortText t;
    t.AddUnsigned(head & 0xFFFFu);
    if (has_count && count != 0) {
        t.Add(" of ");
        t.AddUnsigned(count);
    }
    EmitComposedText(proc, property_id, t.bytes.data(), t.length);
}

void EmitGenreCode(ProcRecord *proc, uint32_t property_id, const ItemValue &value) {
    if (ValueLength(value) < 2) return;
    uint64_t code = 0;
    if (!ReadBigEndian(proc, 2, &code)) return;
    const char *name = GenreName(static_cast<uint32_t>(code));
    if (name != nullptr) EmitComposedText(proc, property_id, name, std::strlen(name));
}

void EmitImageSize(ProcRecord *proc, uint32_t property_id, const ItemValue &value) {
    ShortText t;
    if (DescribeImage(proc, value, &t)) EmitComposedText(proc, property_id, t.bytes.data(), t.length);
}

void EmitNamedValue(ProcRecord *proc, uint32_t property_id, const TextSpan *spans, size_t span_count,
                    const ItemValue &value, ValueForm implicit) {
    BufferedReader *r = proc->reader;
    const TypeForm tf = ResolvedForm(value.type, implicit);
    if (tf.form == ValueForm::kNone) return;
    const uint64_t name_cost = NameReadCost(proc, spans, span_count);
    if (!NameBudgetCovers(proc, name_cost)) return;  // names not read again: no property
    // A number or an image is known in full before the property begins.
    ShortText composed;
    if (tf.form == ValueForm::kImage) {
        if (!DescribeImage(proc, value, &composed)) return;
    } else if (!IsText(tf.form)) {
        if (ReaderSeek(r, value.start, 0) != kOk) return;
        const NumberValue n = ReadNumber(proc, value, tf);
        if (!n.present) return;
        AddNumber(&composed, n);
    }
    proc->technical.name_reads_charged += name_cost;
    uint32_t id = property_id;
    BeginProperty(proc, &id);
    SetCharSet(proc, MOVMETA_CHARSET_UNICODE);
    bool cut = false;  // the end of the data ended a name: no value follows
    for (size_t i = 0; i < span_count && !cut; ++i) {
        if (i > 0) PutChar(proc, ':');
        if (spans[i].bytes != nullptr) {
            PutKeptText(proc, spans[i].bytes, spans[i].length);
        } else {
            cut = ReaderSeek(r, spans[i].offset, 0) != kOk || PutUtf8Text(proc, spans[i].length);
        }
    }
    if (!cut) {
        PutChar(proc, '=');
        if (IsText(tf.form)) {
            if (ReaderSeek(r, value.start, 0) == kOk) PutValueText(proc, tf, value);
        } else {
            PutShortText(proc, composed);
        }
    }
    EndProperty(proc, &id);
}

}  // namespace movmeta
