// The tool's output routines assembling properties from the calls a filter
// makes: language frames, real values, and frames or value types the tool
// does not know, which must leave the rest of the file's properties intact.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/collector.h"
#include "movmeta/abi.h"

namespace movmeta::host {
namespace {

// A code packs three letters, one per byte, with the first letter highest: 0x66, 0x72, 0x61.
constexpr uint32_t kFra = 0x667261;  // 'f' 'r' 'a'
constexpr uint32_t kEng = 0x656E67;

// The calls of one property the way the filter frames it.
void Begin(Collector &c, uint32_t id) {
    uint32_t v = id;
    c.BeginTag(MOVMETA_TAG_PROPERTY, v, &v);
}
void End(Collector &c, uint32_t id) { c.EndTag(MOVMETA_TAG_PROPERTY, id); }
// The frame is empty: the code travels as the tag's value, not as characters inside it.
void Language(Collector &c, uint32_t code) {
    uint32_t v = code;
    c.BeginTag(MOVMETA_TAG_LANGUAGE, v, &v);
    c.EndTag(MOVMETA_TAG_LANGUAGE, v);
}
void Units(Collector &c, const std::u16string &units) {
    // Set on every call, so no case depends on the collector's initial character set.
    c.SetCharSet(MOVMETA_CHARSET_UNICODE);
    for (char16_t u : units) c.PutChar(static_cast<uint16_t>(u));
}
// n must not exceed the size of record.value, as nothing checks it. The record starts zeroed, so
// bytes past n are zero. The value is delivered after its frame has closed, and the frame itself
// holds no characters.
void Value(Collector &c, uint32_t type, const void *bytes, size_t n) {
    ValueRecord record{};
    std::memcpy(record.value, bytes, n);
    c.BeginTag(MOVMETA_TAG_VALUE, 0, nullptr);
    c.EndTag(MOVMETA_TAG_VALUE, 0);
    c.PutFieldValue(type, 0, &record);
}
void Real(Collector &c, double v) { Value(c, MOVMETA_VALUE_REAL, &v, sizeof v); }

// The real field is compared only when kind is kReal; elsewhere its 0 is a filler. A language of 0
// means the property has none.
struct Expected {
    uint32_t id;
    ValueKind kind;
    std::string text;
    double real;
    uint32_t language;
};

struct Case {
    const char *name;
    std::function<void(Collector &)> calls;
    std::vector<Expected> properties;
    uint32_t faults;
};

TEST(Collector, LanguagesRealsAndUnknownFrames) {
    // One third has no exact binary form, so a detour through float or short decimal text would
    // change its bits.
    const double third = 1.0 / 3.0;
    const std::vector<Case> cases = {
        {"a language frame before the characters",
         [](Collector &c) {
             Begin(c, 187);
             Language(c, kFra);
             Units(c, u"Titre");
             End(c, 187);
         },
         {{187, ValueKind::kText, "Titre", 0, kFra}},
         0},
        {"a language frame after the characters still names the property's language",
         [](Collector &c) {
             Begin(c, 187);
             Units(c, u"Title");
             // The property is still open here, so its language can be set after its text has
             // arrived.
             Language(c, kEng);
             End(c, 187);
         },
         {{187, ValueKind::kText, "Title", 0, kEng}},
         0},
        {"the language does not carry over to the next property",
         [](Collector &c) {
             Begin(c, 187);
             Language(c, kFra);
             Units(c, u"Un");
             End(c, 187);
             Begin(c, 165);
             Units(c, u"Deux");
             End(c, 165);
         },
         {{187, ValueKind::kText, "Un", 0, kFra}, {165, ValueKind::kText, "Deux", 0, 0}},
         0},
        {"a language frame outside a property names nothing",
         [](Collector &c) {
             // With no property open, the code is counted as one fault and must not wait for the
             // property that begins next.
             Language(c, kFra);
             Begin(c, 187);
             Units(c, u"T");
             End(c, 187);
         },
         {{187, ValueKind::kText, "T", 0, 0}},
         1},
        {"codes that are not three lower-case letters are dropped",
         [](Collector &c) {
             Begin(c, 187);
             Language(c, 0x465241);
             Units(c, u"A");
             End(c, 187);  // "FRA"
             Begin(c, 187);
             // The low three bytes spell "fra", so a check that masked off the top byte would
             // wrongly accept this code.
             Language(c, 0x01667261);
             Units(c, u"B");
             End(c, 187);  // a fourth byte
             Begin(c, 187);
             Language(c, 0x006672);
             Units(c, u"C");
             End(c, 187);  // two letters
             Begin(c, 187);
             // Zero counts as a fault as well, which makes four for the four properties. Each
             // property still keeps its text.
             Language(c, 0);
             Units(c, u"D");
             End(c, 187);
         },
         {{187, ValueKind::kText, "A", 0, 0},
          {187, ValueKind::kText, "B", 0, 0},
          {187, ValueKind::kText, "C", 0, 0},
          {187, ValueKind::kText, "D", 0, 0}},
         4},
        {"a surrogate pair joins into one character",
         [](Collector &c) {
             Begin(c, 187);
             // The emoji arrives as two units, D83C and DFAC, and must leave as the four bytes F0
             // 9F 8E AC. \U takes exactly eight digits, so the final B is a letter of its own.
             Units(c, u"A\U0001F3ACB");
             End(c, 187);
         },
         {{187, ValueKind::kText,
           "A\xF0\x9F\x8E\xAC"
           "B",
           0, 0}},
         0},
        {"real values keep every bit of the double",
         [third](Collector &c) {
             Begin(c, 1500);
             Real(c, 2.5);
             End(c, 1500);
             Begin(c, 1501);
             Real(c, third);
             End(c, 1501);
             Begin(c, 1502);
             Real(c, -0.0);
             End(c, 1502);
         },
         {{1500, ValueKind::kReal, "", 2.5, 0},
          {1501, ValueKind::kReal, "", third, 0},
          {1502, ValueKind::kReal, "", -0.0, 0}},
         0},
        {"a real with a language",
         [](Collector &c) {
             Begin(c, 1500);
             Language(c, kFra);
             Real(c, 1.5);
             End(c, 1500);
         },
         {{1500, ValueKind::kReal, "", 1.5, kFra}},
         0},
        {"the value of one property does not carry over to a text after it",
         [](Collector &c) {
             Begin(c, 1500);
             // If this value stayed behind in the collector, the next property would come out as a
             // real instead of a text.
             Real(c, 2.0);
             End(c, 1500);
             Begin(c, 187);
             Units(c, u"after");
             End(c, 187);
         },
         {{1500, ValueKind::kReal, "", 2.0, 0}, {187, ValueKind::kText, "after", 0, 0}},
         0},
        {"an unknown value type leaves a text",
         [](Collector &c) {
             const uint32_t seven = 7;
             Begin(c, 203);
             // Type 99 is dropped with one fault, but the property itself is still delivered, as
             // an empty text.
             Value(c, 99, &seven, sizeof seven);
             End(c, 203);
         },
         {{203, ValueKind::kText, "", 0, 0}},
         1},
        {"characters inside an unknown tag stay the property's text",
         [](Collector &c) {
             uint32_t v = 5;
             Begin(c, 172);
             // Unlike an unknown value type, an unknown tag counts no fault, and unlike a value
             // frame it does not hide the characters inside it.
             c.BeginTag(0xA0019999u, v, &v);
             Units(c, u"x");
             c.EndTag(0xA0019999u, v);
             End(c, 172);
         },
         {{172, ValueKind::kText, "x", 0, 0}},
         0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        FileResult result;
        result.Reset("fake.mp4");
        Collector c;
        // The collector fills the result through this pointer, so the result is declared first and
        // outlives it.
        c.Begin(&result);
        k.calls(c);
        EXPECT_EQ(c.faults(), k.faults);
        // Both lists are indexed together below, so unequal counts must end the test here.
        ASSERT_EQ(result.size(), k.properties.size());
        for (size_t i = 0; i < result.size(); ++i) {
            const Property &p = result[i];
            const Expected &e = k.properties[i];
            EXPECT_EQ(p.id, e.id) << i;
            EXPECT_EQ(p.kind, e.kind) << i;
            EXPECT_EQ(p.text, e.text) << i;
            EXPECT_EQ(p.language, e.language) << i;
            if (e.kind == ValueKind::kReal) {
                // The bits are compared because == treats -0.0 and 0.0 as equal and would miss a
                // lost sign.
                EXPECT_EQ(std::memcmp(&p.real, &e.real, sizeof p.real), 0) << i << ": " << p.real;
            }
        }
    }
}

}  // namespace
}  // namespace movmeta::host
