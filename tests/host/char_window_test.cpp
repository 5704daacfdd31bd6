// The PutChar routine stores most characters of a property's text in the
// sink's window itself, without calling the sink. The same calls made
// through the installed routines and straight to the collector's methods
// (where no routine ever fills the window) must give the same properties
// and the same stop, whatever the character sets, the limits, and where the
// window's room runs out.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/collector.h"
#include "host/output_sink.h"
#include "movmeta/abi.h"

namespace movmeta::host {
namespace {

// What InstallSink hands the filter, kept where a test can call it.
struct InstalledRoutines {
    // Both pointers are handed back untouched as the last two arguments of every routed call, as
    // the filter would do.
    void *user1 = nullptr;
    void *user2 = nullptr;
    // The array ends at SO_PUTSECTIONATTRIBUTE. A higher id, or a negative one that the cast turns
    // into a huge size_t, makes at() throw instead of writing past the end.
    std::array<SoRoutine, SO_PUTSECTIONATTRIBUTE + 1> words{};  // indexed by routine id
};

// The pointer must have started as the address of an InstalledRoutines, as in the constructor of
// Calls. It is only cast back here and never read as a ProcRecord.
InstalledRoutines *Installed(ProcRecord *proc) { return reinterpret_cast<InstalledRoutines *>(proc); }
void SetUser(void *u1, void *u2, ProcRecord *proc) {
    Installed(proc)->user1 = u1;
    Installed(proc)->user2 = u2;
}
void SetRoutine(int16_t id, SoRoutine routine, ProcRecord *proc) {
    Installed(proc)->words.at(static_cast<size_t>(id)) = routine;
}

// The calls a filter makes for properties' text, made either through the
// routines (as a filter makes them) or to the collector's methods.
class Calls {
public:
    // The routines are installed for direct calls too; routed_ alone decides which path a call
    // takes. The collector is held by reference, so it must outlive this object.
    Calls(Collector &c, bool routed) : c_(c), routed_(routed) {
        InstallSink(&SetUser, &SetRoutine, &c, reinterpret_cast<ProcRecord *>(&r_));
    }
    void Char(uint16_t ch) {
        if (routed_)
            Fn<SoPutCharFn>(SO_PUTCHAR)(ch, r_.user1, r_.user2);
        else
            c_.PutChar(ch);
    }
    void CharSet(uint32_t cs) {
        if (routed_)
            Fn<SoSetCharSetFn>(SO_SETCHARSET)(cs, r_.user1, r_.user2);
        else
            c_.SetCharSet(cs);
    }
    void Begin(uint32_t tag, uint32_t value) {
        // The callee gets the address of this local copy, so anything it writes there is dropped
        // and both paths start from the same value.
        uint32_t v = value;
        if (routed_)
            Fn<SoBeginTagFn>(SO_BEGINTAG)(tag, v, &v, r_.user1, r_.user2);
        else
            c_.BeginTag(tag, v, &v);
    }
    void End(uint32_t tag, uint32_t value) {
        if (routed_)
            Fn<SoEndTagFn>(SO_ENDTAG)(tag, value, r_.user1, r_.user2);
        else
            c_.EndTag(tag, value);
    }
    void Special(uint32_t code) {
        if (routed_)
            Fn<SoPutSpecialCharFn>(SO_PUTSPECIALCHAR)(code, r_.user1, r_.user2);
        else
            c_.PutSpecialChar(code);
    }
    void Units(const std::u16string &units) {
        for (char16_t u : units) Char(static_cast<uint16_t>(u));
    }
    void Bytes(const std::string &bytes) {
        // Without the step through unsigned char, a platform with signed char would widen 0x8E to
        // 0xFF8E, which is no longer a Macintosh byte.
        for (char b : bytes) Char(static_cast<unsigned char>(b));
    }

private:
    template <typename F>
    F Fn(int id) {
        // F must be the type the routine was defined with, since calling it through another one is
        // undefined. An id that was not installed yields a null pointer, so calling it would
        // crash.
        return reinterpret_cast<F>(r_.words.at(static_cast<size_t>(id)));
    }
    Collector &c_;
    bool routed_;
    InstalledRoutines r_;
};

std::u16string Repeat(const std::u16string &s, size_t times) {
    std::u16string out;
    for (size_t i = 0; i < times; ++i) out += s;
    return out;
}
std::string Repeat(const std::string &s, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += s;
    return out;
}

// Every byte value, as Macintosh text.
std::string AllBytes() {
    std::string s;
    // The counter is an int because an unsigned char would wrap at 255 and never end the loop. The
    // first byte is NUL, which std::string keeps, so the length is 256.
    for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
    return s;
}

struct Outcome {
    std::vector<Property> properties;
    Collector::Stop stop;
};

class Streamed final : public PropertySink {
public:
    // The property is copied, so the list does not depend on it living past this call.
    void OnProperty(const FileResult &, const Property &p) override { got.push_back(p); }
    std::vector<Property> got;
};

// Runs one script on a fresh collector, so no character set, limit or stop leaks between runs. The
// limit and the sink are set before Begin, and the stop is read once the script is over.
Outcome Collect(const std::function<void(Calls &)> &script, bool routed, bool streamed, uint64_t max_chars) {
    Collector c;
    c.limits.max_chars = max_chars;
    Streamed sink;
    if (streamed) c.sink = &sink;
    FileResult result;
    c.Begin(&result);
    Calls calls(c, routed);
    script(calls);
    // With a sink set, the properties are taken from what it received; otherwise from the file
    // result.
    Outcome o{streamed ? sink.got : std::vector<Property>(result.begin(), result.end()), c.stopped()};
    return o;
}

// Wraps the text calls in one property frame with id 187. The callback runs before this returns,
// so the scripts can capture their Calls by reference.
void Property1(Calls &k, const std::function<void()> &text) {
    k.Begin(MOVMETA_TAG_PROPERTY, 187);
    text();
    k.End(MOVMETA_TAG_PROPERTY, 187);
}

struct Case {
    const char *name;
    std::function<void(Calls &)> script;
};

const std::vector<Case> &Cases() {
    static const std::vector<Case> cases = {
        {"ASCII past several windows' room",
         [](Calls &k) {
             Property1(k, [&] {
                 k.CharSet(MOVMETA_CHARSET_UNICODE);
                 // 16 x 1300 is 20800 one-byte characters, well beyond 9000, so each non-zero
                 // limit in the test cuts this text.
                 k.Units(Repeat(u"0123456789abcdef", 1300));
             });
         }},
        {"two- and three-byte units, pairs and lone surrogates at every phase of the room",
         [](Calls &k) {
             Property1(k, [&] {
                 k.CharSet(MOVMETA_CHARSET_UNICODE);
                 // 1 + 2 + 3 + 4 + 3 bytes: the window fills at a different
                 // place in the pattern each time round.
                 k.Units(Repeat(u"a\u00e9\u65e5\U0001F600\xDC01", 900));
                 k.Units(u"\xD800");  // a high surrogate the property's end leaves alone
             });
         }},
        {"a high surrogate then a unit that is not its low half",
         [](Calls &k) {
             Property1(k, [&] {
                 k.CharSet(MOVMETA_CHARSET_UNICODE);
                 // Whether D801 starts a pair is known only at the next unit. Here that is 'y', so
                 // the pending half must be settled first and 'y' must still come out after it.
                 k.Units(Repeat(u"x\xD801y\u0416", 2100));
             });
         }},
        {"every Macintosh byte, the table's text",
         [](Calls &k) {
             Property1(k, [&] {
                 k.CharSet(MOVMETA_CHARSET_MACINTOSH);
                 // In each round 0x80 follows 0x7F, a continuation byte without a lead byte, so
                 // these 5120 bytes cannot pass for UTF-8.
                 k.Bytes(Repeat(AllBytes(), 20));
             });
         }},
        {"Macintosh bytes that are UTF-8, taken as UTF-8",
         [](Calls &k) {
             Property1(k, [&] {
                 k.CharSet(MOVMETA_CHARSET_MACINTOSH);
                 // The literal is split because a hex escape takes every hex digit after it:
                 // "\x9Fe" would be read as one escape.
                 k.Bytes(
                     Repeat("Gr\xC3\xBC\xC3\x9F"
                            "e ",
                            1000));
             });
         }},
        {"character sets changing inside one property, the initial set among them",
         [](Calls &k) {
             Property1(k, [&] {
                 // No SetCharSet comes before this, so the units are read under the set a new
                 // collector starts with.
                 k.Units(u"\u00e9t\u00e9 ");  // the initial set: Latin-1 code points
                 k.CharSet(MOVMETA_CHARSET_UNICODE);
                 k.Units(Repeat(u"\u0394x", 3000));
                 k.CharSet(MOVMETA_CHARSET_MACINTOSH);
                 k.Bytes(
                     Repeat("\x8E"
                            "a",
                            3000));
                 k.CharSet(MOVMETA_CHARSET_UNICODE);
                 k.Units(u"end");
             });
         }},
        {"characters inside a value frame are not text; the text after it is",
         [](Calls &k) {
             Property1(k, [&] {
                 k.CharSet(MOVMETA_CHARSET_UNICODE);
                 k.Units(u"before ");
                 k.Begin(MOVMETA_TAG_VALUE, 0);
                 // The 5000 units are more than the 12 characters of real text and more than
                 // limits such as 4097, so storing or counting them by mistake on one path would
                 // show as a different text or stop.
                 k.Units(Repeat(u"#", 5000));
                 k.End(MOVMETA_TAG_VALUE, 0);
                 k.Units(u"after");
             });
         }},
        {"special characters between the characters of a text",
         [](Calls &k) {
             Property1(k, [&] {
                 k.CharSet(MOVMETA_CHARSET_UNICODE);
                 for (int i = 0; i < 50; ++i) {
                     k.Units(Repeat(u"ab\u00e7", 100));
                     // It arrives after 300 characters that may have gone to the window, so both
                     // paths must agree on its place among them.
                     k.Special(1);
                 }
             });
         }},
        {"many properties, the character set carried from one to the next",
         [](Calls &k) {
             k.CharSet(MOVMETA_CHARSET_UNICODE);
             for (uint32_t i = 0; i < 40; ++i) {
                 k.Begin(MOVMETA_TAG_PROPERTY, 165 + i % 3);
                 // The lengths grow from 20 units for the first property to 2906 for the last (10
                 // + 37 x 39 = 1453 pairs), so the texts end at many different fill levels.
                 k.Units(Repeat(u"p\u00e4", 10 + 37 * i));
                 k.End(MOVMETA_TAG_PROPERTY, 165 + i % 3);
             }
         }},
        {"characters outside every property",
         [](Calls &k) {
             k.CharSet(MOVMETA_CHARSET_UNICODE);
             k.Units(u"stray");
             Property1(k, [&] { k.Units(u"kept"); });
             // These follow a closed property: a window left open by its end would take them in on
             // the routed path only.
             k.Units(Repeat(u"stray", 1000));
         }},
    };
    return cases;
}

// A count mismatch returns from this function before the loop could index past the shorter list,
// yet the caller goes on with its next combination. Only id, kind and text are compared, not
// language or real values.
void ExpectSame(const Outcome &want, const Outcome &got) {
    EXPECT_EQ(got.stop, want.stop);
    ASSERT_EQ(got.properties.size(), want.properties.size());
    for (size_t i = 0; i < want.properties.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got.properties[i].id, want.properties[i].id);
        EXPECT_EQ(got.properties[i].kind, want.properties[i].kind);
        EXPECT_EQ(got.properties[i].text, want.properties[i].text);
    }
}

TEST(CharWindow, RoutedCallsAssembleAsDirectCalls) {
    // No limit, then limits that end a text inside the first window, at its
    // room's edge and in a later one.
    const uint64_t limits[] = {0, 1, 7, 1364, 1365, 1366, 4095, 4096, 4097, 9000};
    for (const Case &c : Cases()) {
        for (const bool streamed : {false, true}) {
            for (const uint64_t limit : limits) {
                SCOPED_TRACE(std::string(c.name) + (streamed ? ", streamed" : ", kept") + ", --max-chars " +
                             std::to_string(limit));
                // The direct run supplies the wanted outcome and the routed run the one under
                // test, so a failure reads the right way round.
                ExpectSame(Collect(c.script, false, streamed, limit), Collect(c.script, true, streamed, limit));
            }
        }
    }
}

TEST(CharWindow, TextsAndStops) {
    // The routed path on its own, against texts written out by hand.
    struct Want {
        const char *name;
        std::function<void(Calls &)> script;
        uint64_t max_chars;
        std::string text;
        Collector::Stop stop;
    };
    const std::vector<Want> wants = {
        {"UTF-16 of one, two, three and four bytes of UTF-8",
         [](Calls &k) {
             Property1(k, [&] {
                 k.CharSet(MOVMETA_CHARSET_UNICODE);
                 k.Units(u"a\u00e9\u65e5\U0001F600");
             });
         },
         0, "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80", Collector::Stop::kNone},
        {"a lone low surrogate becomes U+FFFD",
         [](Calls &k) {
             Property1(k, [&] {
                 k.CharSet(MOVMETA_CHARSET_UNICODE);
                 k.Units(u"a\xDC00z");
             });
         },
         0, "a\xEF\xBF\xBDz", Collector::Stop::kNone},
        {"Macintosh bytes beyond ASCII through the table",
         [](Calls &k) {
             Property1(k, [&] {
                 k.CharSet(MOVMETA_CHARSET_MACINTOSH);
                 // 0x8E is a continuation byte with no lead, so this is not UTF-8 and the table
                 // applies: 0x8E gives U+00E9, and 0xF0 gives the private-use U+F8FF.
                 k.Bytes("\x8E\xF0");
             });
         },
         0, "\xC3\xA9\xEF\xA3\xBF", Collector::Stop::kNone},
        {"a long Macintosh text that is not UTF-8, decoded in blocks as byte by byte",
         [](Calls &k) {
             Property1(k, [&] {
                 k.CharSet(MOVMETA_CHARSET_MACINTOSH);
                 k.Bytes(Repeat(AllBytes(), 40));
             });
         },
         0, MacRomanToUtf8(Repeat(AllBytes(), 40)), Collector::Stop::kNone},
        {"the limit keeps the first characters",
         [](Calls &k) {
             Property1(k, [&] {
                 k.CharSet(MOVMETA_CHARSET_UNICODE);
                 k.Units(Repeat(u"\u00e9", 5000));
             });
         },
         4097, Repeat("\xC3\xA9", 4097), Collector::Stop::kChars},
        {"a text of exactly the limit is whole",
         [](Calls &k) {
             Property1(k, [&] {
                 k.CharSet(MOVMETA_CHARSET_MACINTOSH);
                 k.Bytes(Repeat("ab", 2048));
             });
         },
         4096, Repeat("ab", 2048), Collector::Stop::kNone},
    };
    for (const Want &w : wants) {
        SCOPED_TRACE(w.name);
        const Outcome o = Collect(w.script, true, true, w.max_chars);
        EXPECT_EQ(o.stop, w.stop);
        // This guards the index below. A failure here ends the whole test, so the remaining
        // entries are not run.
        ASSERT_EQ(o.properties.size(), 1u);
        EXPECT_EQ(o.properties[0].text, w.text);
    }
}

}  // namespace
}  // namespace movmeta::host
