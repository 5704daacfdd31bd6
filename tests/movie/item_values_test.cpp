// The extended mode's item-list values: the types a 'data' atom names (text
// of UTF-8 and UTF-16, integers of 1 to 8 bytes, floats), the item forms
// ("n of m", ID3v1 genres, cover images, freeform items), and values cut by
// the end of the data, which give no number and keep the text before the cut.
// Each case also runs in the base mode, which must give what it always gave.
// Names that name many values (one key for every item, one 'mean' for every
// 'data' atom) are read again within the file's name budget only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/instance_driver.h"
#include "host/linked_filter.h"
#include "host/output_sink.h"
#include "movie/item_values.h"
#include "movmeta/host.h"
#include "tests/movie/movie_fixture.h"

namespace movmeta::test {
namespace {

// As ReadBrief, a text's language after its id: "187[fra] text Salut".
std::vector<std::string> Read(const Bytes &bytes, bool extended, RecordingHost *host_out = nullptr) {
    RecordingHost host;
    std::vector<std::string> out = ReadBrief(bytes, extended, &host);
    for (size_t i = 0; i < out.size() && i < host.properties.size(); ++i) {
        const Property &p = host.properties[i];
        if (p.language != 0) out[i].insert(std::to_string(p.id).size(), "[" + LanguageLetters(p.language) + "]");
    }
    if (host_out != nullptr) host_out->properties = host.properties;
    return out;
}

Bytes Ilst(std::initializer_list<Bytes> items) { return Movie({UserData({Meta({Handler("mdir"), ItemList(items)})})}); }
Bytes Value(uint32_t type, const Bytes &bytes) { return DataBytes(type, bytes); }
Bytes One(const std::string &type, uint32_t data_type, const Bytes &bytes) {
    return Atom(type, {Value(data_type, bytes)});
}
Bytes Utf16(std::initializer_list<uint16_t> units) {
    Bytes b;
    for (uint16_t u : units) {
        b.push_back(static_cast<uint8_t>(u >> 8));
        b.push_back(static_cast<uint8_t>(u));
    }
    return b;
}
Bytes FloatBytes(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return U32(bits);
}
Bytes DoubleBytes(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return U64(bits);
}
Bytes Freeform(std::initializer_list<Bytes> children) { return Atom("----", {Cat(children)}); }
Bytes Mean(const std::string &s) { return Atom("mean", {U32(0), Str(s)}); }
Bytes Name(const std::string &s) { return Atom("name", {U32(0), Str(s)}); }

struct ValueCase {
    const char *name;
    Bytes file;
    std::vector<std::string> extended;  // the properties in the extended mode
    std::vector<std::string> base;      // and in the base mode
};
void PrintTo(const ValueCase &c, std::ostream *os) { *os << c.name; }

std::vector<ValueCase> ValueCases() {
    return {
        // Text of the other text types, under the base ids.
        {"Utf16BaseItem", Ilst({One("\xA9nam", 2, Utf16({'H', 'i'}))}), {"187 text Hi"}, {}},
        {"Utf16LoneSurrogatesDropped",
         Ilst({One("\xA9nam", 2, Utf16({0xD83D, 'A', 0xDE00, 'B', 0, 0xFFFF}))}),
         {"187 text AB"},
         {}},
        {"Utf16OddByteIgnored", Ilst({One("\xA9nam", 2, Cat({Utf16({'H'}), U8('i')}))}), {"187 text H"}, {}},
        {"GenreOfType18", Ilst({One("\xA9gen", 18, Str("Rock"))}), {"178 text Rock"}, {}},
        {"ImplicitTextBaseItem", Ilst({One("\251ART", 0, Str("Who"))}), {"165 text Who"}, {}},
        {"Utf8StaysAsItWas",
         Ilst({Item("\xA9nam", "T"), Item("aART", "A")}),
         {"187 text T", "1100 text A"},
         {"187 text T"}},
        {"UnknownTypeGivesNothing", Ilst({One("\xA9nam", 3, Str("sjis")), One("aART", 99, Str("x"))}), {}, {}},
        // Integers: type 21 and 22 of 1 to 8 bytes, the fixed widths 65-78.
        {"SignedOneByte", Ilst({One("tmpo", 21, U8(0xFF))}), {"1103 number -1"}, {}},
        {"SignedTwoBytes", Ilst({One("tmpo", 21, U16(0xFF85))}), {"1103 number -123"}, {}},
        {"SignedThreeBytes", Ilst({One("tmpo", 21, Bytes{0x01, 0x00, 0x00})}), {"1103 number 65536"}, {}},
        {"SignedMostNegative32", Ilst({One("tmpo", 21, U32(0x80000000u))}), {"1103 number -2147483648"}, {}},
        {"SignedBeyond32AsText",
         Ilst({One("cnID", 21, U64(0x7FFFFFFFFFFFFFFFu))}),
         {"1133 text 9223372036854775807"},
         {}},
        {"SignedNegative64AsText",
         Ilst({One("cnID", 74, U64(0x8000000000000000u))}),
         {"1133 text -9223372036854775808"},
         {}},
        {"UnsignedBeyond31AsText", Ilst({One("geID", 22, U32(0xFFFFFFFFu))}), {"1134 text 4294967295"}, {}},
        {"UnsignedOneByte", Ilst({One("stik", 75, U8(10))}), {"1106 number 10"}, {}},
        {"FixedWidthReadsItsBytesOnly", Ilst({One("stik", 76, Bytes{0x00, 0x07, 0xEE})}), {"1106 number 7"}, {}},
        {"FixedWidthTooShort", Ilst({One("stik", 67, U16(7))}), {}, {}},
        {"NineBytesAreNoInteger", Ilst({One("tmpo", 21, Bytes(9, 1))}), {}, {}},
        {"NoBytesAreNoInteger", Ilst({One("tmpo", 21, {})}), {}, {}},
        {"ImplicitIntegerItem", Ilst({One("cpil", 0, U8(1))}), {"1104 number 1"}, {}},
        {"TextInAnIntegerItem", Ilst({One("tmpo", 1, Str("120"))}), {"1103 text 120"}, {}},
        // Floats.
        {"Float32", Ilst({One("tmpo", 23, FloatBytes(29.97f))}), {"1103 real 29.9699993"}, {}},
        {"Float64", Ilst({One("tmpo", 24, DoubleBytes(-0.5))}), {"1103 real -0.5"}, {}},
        {"Float32Short", Ilst({One("tmpo", 23, Bytes{0x41, 0xEF, 0xC2})}), {}, {}},
        {"FloatNaNGivesNothing", Ilst({One("tmpo", 23, U32(0x7FC00000u))}), {}, {}},
        // "n of m".
        {"TrackOfCount", Ilst({One("trkn", 0, Cat({U16(0), U16(3), U16(12), U16(0)}))}), {"1101 text 3 of 12"}, {}},
        {"DiscOfSixBytes", Ilst({One("disk", 0, Cat({U16(0), U16(1), U16(2)}))}), {"1102 text 1 of 2"}, {}},
        {"CountZero", Ilst({One("trkn", 0, Cat({U16(0), U16(7), U16(0), U16(0)}))}), {"1101 text 7"}, {}},
        {"NumberOnly", Ilst({One("trkn", 0, Cat({U16(0), U16(5)}))}), {"1101 text 5"}, {}},
        {"PairTooShort", Ilst({One("trkn", 0, Bytes{0, 0, 5})}), {}, {}},
        // ID3v1 genres, the code plus one.
        {"GenreCode", Ilst({One("gnre", 0, U16(18))}), {"178 text Rock"}, {}},
        {"GenreFirstAndLast",
         Ilst({One("gnre", 0, U16(1)), One("gnre", 0, U16(126))}),
         {"178 text Blues", "178 text Dance Hall"},
         {}},
        {"GenreOutsideTheList",
         Ilst({One("gnre", 0, U16(0)), One("gnre", 0, U16(127)), One("gnre", 0, U8(5))}),
         {},
         {}},
        // Cover images: each 'data' atom, by kind and size.
        {"CoverImages",
         Ilst({Atom("covr",
                    {Value(13, Bytes(40, 0xFF)), Value(14, Bytes(3, 0x89)), Value(0, Bytes(2, 0)), Value(27, {})})}),
         {"1114 text JPEG image, 40 bytes", "1114 text PNG image, 3 bytes", "1114 text image, 2 bytes",
          "1114 text BMP image, 0 bytes"},
         {}},
        {"CoverSkipsOtherChildren",
         Ilst({Atom("covr", {Atom("free", {Bytes(4, 0)}), Value(12, Bytes(5, 0))})}),
         {"1114 text GIF image, 5 bytes"},
         {}},
        // Freeform items, named by their 'mean' and 'name'.
        {"Freeform",
         Ilst({Freeform({Mean("com.apple.iTunes"), Name("iTunSMPB"), Value(1, Str(" 00000000"))})}),
         {"1199 text com.apple.iTunes:iTunSMPB= 00000000"},
         {}},
        {"FreeformWithoutMean", Ilst({Freeform({Name("MOOD"), Value(1, Str("calm"))})}), {"1199 text MOOD=calm"}, {}},
        {"FreeformNumber",
         Ilst({Freeform({Mean("org.x"), Name("n"), Value(21, U16(0xFFFE))})}),
         {"1199 text org.x:n=-2"},
         {}},
        {"FreeformImplicitIsText",
         Ilst({Freeform({Mean("org.x"), Name("t"), Value(0, Str("v"))})}),
         {"1199 text org.x:t=v"},
         {}},
        {"FreeformEachData",
         Ilst({Freeform({Mean("org.x"), Name("t"), Value(1, Str("a")), Value(1, Str("b"))})}),
         {"1199 text org.x:t=a", "1199 text org.x:t=b"},
         {}},
        {"FreeformDataBeforeName", Ilst({Freeform({Mean("org.x"), Value(1, Str("v")), Name("t")})}), {}, {}},
        {"FreeformUnknownType", Ilst({Freeform({Name("t"), Value(99, Str("v"))})}), {}, {}},
        // Text items of the extended mode.
        {"TextItems",
         Ilst({Item("sonm", "1"), Item("soar", "2"), Item("soal", "3"), Item("soaa", "4"), Item("soco", "5"),
               Item("sosn", "6"), Item("ldes", "7"), Item("\xA9pub", "8"), Item("\xA9wrk", "9"), Item("\xA9mvn", "a"),
               One("purl", 0, Str("u")), One("egid", 0, Str("g"))}),
         {"1116 text 1", "1117 text 2", "1118 text 3", "1119 text 4", "1120 text 5", "1121 text 6", "1115 text 7",
          "1122 text 8", "1123 text 9", "1124 text a", "1112 text u", "1113 text g"},
         {}},
        // Each 'data' child is a value, wherever it stands; the base mode
        // reads a first child that is one, of UTF-8 text, alone.
        {"DataAfterAnotherChild",
         Ilst({Atom("aART", {Atom("itif", {U32(0)}), DataAtom(1, "A")}),
               Atom("\251nam", {Atom("itif", {U32(0)}), DataAtom(1, "T")})}),
         {"1100 text A", "187 text T"},
         {}},
        {"SeveralArtists",
         Ilst({Atom("\251ART", {DataAtom(1, "One"), DataAtom(1, "Two"), DataAtom(1, "Three")})}),
         {"165 text One", "165 text Two", "165 text Three"},
         {"165 text One"}},
        {"SeveralValuesOfOtherTypes",
         Ilst({Atom("\251nam", {Value(2, Utf16({'u'})), DataAtom(1, "t"), Value(21, U8(5))})}),
         {"187 text u", "187 text t", "187 number 5"},
         {}},
        {"SeveralOfAnExtendedItem",
         Ilst({Atom("aART", {DataAtom(1, "A"), DataAtom(1, "B")}),
               Atom("trkn", {Value(0, Cat({U16(0), U16(1), U16(2)})), Value(0, Cat({U16(0), U16(2), U16(2)}))}),
               Atom("gnre", {Value(0, U16(18)), Value(0, U16(1))})}),
         {"1100 text A", "1100 text B", "1101 text 1 of 2", "1101 text 2 of 2", "178 text Rock", "178 text Blues"},
         {}},
        // The locale's language frames a text (0: the default locale, none),
        // as ExifTool writes the languages of one item.
        {"LanguagesOfOneItem",
         Ilst({Atom("\251nam", {DataAtom(1, "Hi"), DataAtom(1, "Salut", 0x1A41), DataAtom(1, "Hallo", 0x10B5),
                                Value(21, U8(1))})}),
         {"187 text Hi", "187[fra] text Salut", "187[deu] text Hallo", "187 number 1"},
         {"187 text Hi"}},
        // A 'data' atom too short for its type and locale gives nothing; the
        // values around it are given.
        {"ShortDataAmongOthers",
         Ilst({Atom("\251ART", {DataAtom(1, "One"), Atom("data", {U32(1)}), DataAtom(1, "Two")})}),
         {"165 text One", "165 text Two"},
         {"165 text One"}},
        {"NoDataChild", Ilst({Atom("aART", {Atom("itif", {U32(0)})})}), {}, {}},
        {"DataOfSizeZeroEndsTheItem",
         Ilst({Atom("aART", {AtomWithSize(0, "data", {U32(1), U32(0), Str("A")})}), Item("soar", "s")}),
         {"1117 text s"},
         {}},
        // A value is read no further than its item.
        {"DataPastItsItemIsClamped",
         Ilst({Cat({U32(8 + 16 + 2), Type("aART"), U32(16 + 10), Type("data"), U32(1), U32(0), Str("ab")}),
               Item("soar", "s")}),
         {"1100 text ab", "1117 text s"},
         {}},
    };
}

class ItemValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ItemValues, DecodeByTypeAndItem) {
    const ValueCase &c = GetParam();
    EXPECT_EQ(Read(c.file, true), c.extended);
    EXPECT_EQ(Read(c.file, false), c.base);
}

INSTANTIATE_TEST_SUITE_P(Cases, ItemValues, ::testing::ValuesIn(ValueCases()),
                         [](const ::testing::TestParamInfo<ValueCase> &i) { return std::string(i.param.name); });

// A UTF-16 pair passes as its two units, in order.
TEST(ItemValuesText, Utf16PairPassesAsTwoUnits) {
    RecordingHost host;
    Read(Ilst({One("\xA9nam", 2, Utf16({'a', 0xD83D, 0xDE00, 'b'}))}), true, &host);
    ASSERT_EQ(host.properties.size(), 1u);
    EXPECT_EQ(host.properties[0].chars, (std::vector<uint16_t>{'a', 0xD83D, 0xDE00, 'b'}));
}

// ---- Values cut by the end of the data -------------------------------------

// The movie ends inside the last item's value: a number or an image gives
// nothing, a text keeps the characters before the cut, a name cut before its
// value gives a property without the value.
TEST(ItemValuesCut, NoValueFromMissingBytes) {
    const struct {
        const char *name;
        Bytes item;           // the file's last item; its value is its last bytes
        size_t value_length;  // the value's bytes
        size_t keep;          // of which the file keeps these
        std::vector<std::string> extended;
    } cases[] = {
        {"Integer", One("tmpo", 21, U32(0x01020304)), 4, 3, {}},
        {"Float", One("tmpo", 24, DoubleBytes(1.5)), 8, 7, {}},
        {"Pair", One("trkn", 0, Cat({U16(0), U16(3), U16(12), U16(0)})), 8, 5, {"1101 text 3"}},
        {"PairNumberCut", One("trkn", 0, Cat({U16(0), U16(3), U16(12), U16(0)})), 8, 3, {}},
        {"Genre", One("gnre", 0, U16(18)), 2, 1, {}},
        {"Image", Atom("covr", {Value(13, Bytes(100, 0xFF))}), 100, 99, {}},
        {"Utf8Text", One("aART", 1, Str("abcdef")), 6, 3, {"1100 text abc"}},
        {"Utf16Text", One("aART", 2, Utf16({'a', 'b', 'c'})), 6, 5, {"1100 text ab"}},
        {"FreeformText", Freeform({Mean("m"), Name("n"), Value(1, Str("value"))}), 5, 2, {"1199 text m:n=va"}},
        {"FreeformNumber", Freeform({Mean("m"), Name("n"), Value(21, U32(7))}), 4, 3, {}},
    };
    for (const auto &c : cases) {
        const Bytes whole = Ilst({c.item});
        const Bytes cut(whole.begin(), whole.end() - static_cast<long>(c.value_length - c.keep));
        EXPECT_EQ(Read(cut, true), c.extended) << c.name;
        EXPECT_EQ(Read(whole, true).size(), 1u) << c.name;
    }
}

// An item of several 'data' atoms cut at every length: the values before the
// cut in order, the one it cuts as far as it goes (a text) or not at all (a
// number), none after it.
TEST(ItemValuesCut, SeveralValuesCutAtEveryLength) {
    const Bytes whole = Ilst({Atom("\251ART", {DataAtom(1, "One"), Value(21, U16(300)), DataAtom(1, "Three")})});
    const std::vector<std::string> all = {"165 text One", "165 number 300", "165 text Three"};
    ASSERT_EQ(Read(whole, true), all);
    for (size_t n = 0; n < whole.size(); ++n) {
        const std::vector<std::string> got = Read(Bytes(whole.begin(), whole.begin() + static_cast<long>(n)), true);
        ASSERT_LE(got.size(), all.size()) << n;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(all[i].compare(0, got[i].size(), got[i]), 0) << "cut at " << n << ": " << got[i];
        for (size_t i = 0; i + 1 < got.size(); ++i) EXPECT_EQ(got[i], all[i]) << "cut at " << n;
    }
}

// ---- Decoders by themselves --------------------------------------------------

TEST(ItemValueForms, TypeIndicators) {
    const struct {
        uint32_t type;
        ValueForm form;
        uint8_t width;
    } cases[] = {
        {1, ValueForm::kUtf8, 0},      {2, ValueForm::kUtf16, 0},         {4, ValueForm::kUtf8, 0},
        {5, ValueForm::kUtf16, 0},     {18, ValueForm::kUtf8, 0},         {13, ValueForm::kImage, 0},
        {14, ValueForm::kImage, 0},    {21, ValueForm::kSigned, 0},       {22, ValueForm::kUnsigned, 0},
        {23, ValueForm::kFloat, 4},    {24, ValueForm::kFloat, 8},        {65, ValueForm::kSigned, 1},
        {66, ValueForm::kSigned, 2},   {67, ValueForm::kSigned, 4},       {74, ValueForm::kSigned, 8},
        {75, ValueForm::kUnsigned, 1}, {76, ValueForm::kUnsigned, 2},     {77, ValueForm::kUnsigned, 4},
        {78, ValueForm::kUnsigned, 8}, {0, ValueForm::kNone, 0},          {3, ValueForm::kNone, 0},
        {28, ValueForm::kNone, 0},     {0x01000001, ValueForm::kNone, 0},
    };
    for (const auto &c : cases) {
        const TypeForm f = FormOfType(c.type);
        EXPECT_EQ(f.form, c.form) << c.type;
        EXPECT_EQ(f.width, c.width) << c.type;
    }
}

TEST(ItemValueForms, GenreNames) {
    EXPECT_EQ(GenreName(0), nullptr);
    EXPECT_STREQ(GenreName(1), "Blues");
    EXPECT_STREQ(GenreName(18), "Rock");
    EXPECT_STREQ(GenreName(80), "Hard Rock");  // the last of ID3v1 itself
    EXPECT_STREQ(GenreName(81), "Folk");       // the first addition
    EXPECT_STREQ(GenreName(126), "Dance Hall");
    EXPECT_EQ(GenreName(127), nullptr);
    EXPECT_EQ(GenreName(0xFFFFFFFFu), nullptr);
}

// ---- Names read again for many values ----------------------------------------

// A host that keeps no text: it counts each property's characters, so that a
// file that makes the filter emit gigabytes fails by its counts, not by the
// memory of a recording host.
class CountingSink final : public host::OutputSink {
public:
    std::vector<uint64_t> property_chars;  // characters of each property, in order
    uint64_t chars = 0;
    bool ended = false;

    void PutChar(uint16_t) override {
        ++chars;
        if (in_property_) ++property_chars.back();
    }
    // The file type's properties are not the values counted here.
    void BeginTag(uint32_t tag, uint32_t id, uint32_t *) override {
        if (tag != MOVMETA_TAG_PROPERTY || IsFileTypeProperty(id)) return;
        in_property_ = true;
        property_chars.push_back(0);
    }
    void EndTag(uint32_t tag, uint32_t) override {
        if (tag == MOVMETA_TAG_PROPERTY) in_property_ = false;
    }
    uint16_t PutBreak(uint32_t kind, uint32_t) override {
        if (kind == MOVMETA_BREAK_END) ended = true;
        return 0;
    }
    void PutSpecialChar(uint32_t) override {}
    void PutSectionType(uint32_t, uint32_t, uint32_t) override {}
    void ReportError(uint32_t) override {}
    void PutFieldRef(uint32_t, uint32_t, uint32_t) override {}
    void PutFieldValue(uint32_t, uint32_t, const void *) override {}
    void SetCharSet(uint32_t) override {}
    void PutFieldFormat(uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void PutSectionAttribute(uint32_t) override {}

private:
    bool in_property_ = false;
};

class EndWatch final : public host::DriveWatcher {
public:
    explicit EndWatch(const CountingSink &sink) : sink_(sink) {}
    bool AfterRead(uint16_t) override { return sink_.ended; }

private:
    const CountingSink &sink_;
};

struct Tally {
    std::vector<uint64_t> property_chars;
    uint64_t chars = 0;
    uint64_t bytes_read = 0;  // through the file object, at the default 2 KB buffer
    uint16_t status = 0;
};

Tally ReadCounted(const Bytes &bytes) {
    ExtendedOption extended;
    MemoryFile file(bytes);
    file.log_calls = false;
    CountingSink sink;
    EndWatch watch(sink);
    host::InstanceSettings settings;
    settings.file_id = MOVMETA_FILE_MPEG4;
    const host::DriveOutcome outcome = host::DriveInstance(host::LinkedFilterApi(), settings, file.Io(), &sink, &watch);
    return {sink.property_chars, sink.chars, file.count.bytes_read, outcome.last_read_status};
}

// A keyed 'meta' of one key and count items, every one of them typed by it.
Bytes OneKeyForAll(const std::string &key_name, size_t count) {
    Bytes items;
    const Bytes item = IndexedAtom(1, {DataAtom(1, "v")});
    for (size_t i = 0; i < count; ++i) items.insert(items.end(), item.begin(), item.end());
    const Bytes keys = Atom("keys", {U32(0), U32(1), KeyEntry("mdta", key_name)});
    return Movie(
        {Meta({Handler("mdta"), keys, Cat({U32(static_cast<uint32_t>(8 + items.size())), Type("ilst"), items})})});
}

// A freeform item of the given 'mean' and 'name' and count 'data' atoms.
Bytes OneFreeformForAll(const std::string &mean, const std::string &name, size_t count) {
    Bytes children = Cat({Mean(mean), Name(name)});
    const Bytes data = DataAtom(1, "v");
    for (size_t i = 0; i < count; ++i) children.insert(children.end(), data.begin(), data.end());
    const Bytes item = Cat({U32(static_cast<uint32_t>(8 + children.size())), Type("----"), children});
    return Movie(
        {UserData({Meta({Handler("mdir"), Cat({U32(static_cast<uint32_t>(8 + item.size())), Type("ilst"), item})})})});
}

// One name for every value of a file: a long key or 'mean' or 'name', or a
// short one that lies far from the values (a name that is not well-formed
// UTF-8 is read from the file each time: a key from the 'keys' atom, a
// freeform item's names from its start). Each property given is whole (the name, '=' and the value),
// the first one always, and what the filter emits and reads stays within a
// small multiple of the file's size; without the budget these files give
// hundreds of times their size.
TEST(ItemValuesNameBudget, OneNameForEveryValue) {
    constexpr size_t kHalf = 64 * 1024;
    const std::string long_text = "com.example." + std::string(kHalf, 'k');
    const struct {
        const char *name;
        Bytes file;
        uint64_t whole;  // the characters of a whole property
    } cases[] = {
        {"LongKey", OneKeyForAll(long_text, kHalf / 25), long_text.size() + 2},
        {"FarShortKey", OneKeyForAll("cl\xED\xA0\x80", 2 * kHalf / 25), 5},  // a surrogate's form: one unit
        {"LongMean", OneFreeformForAll(long_text, "n", kHalf / 17), long_text.size() + 4},
        {"LongName", OneFreeformForAll("m", long_text, kHalf / 17), long_text.size() + 4},
        {"FarShortNames", OneFreeformForAll("m", "n", 2 * kHalf / 17), 5},
        {"FarShortNamesNotKept", OneFreeformForAll("m", "\x80n", 2 * kHalf / 17), 5},  // 0x80 is dropped
    };
    for (const auto &c : cases) {
        const Tally t = ReadCounted(c.file);
        const uint64_t size = c.file.size();
        EXPECT_EQ(t.status, 0) << c.name;
        ASSERT_FALSE(t.property_chars.empty()) << c.name;
        for (uint64_t n : t.property_chars) ASSERT_EQ(n, c.whole) << c.name;
        EXPECT_LE(t.chars, 3 * size) << c.name;
        EXPECT_LE(t.bytes_read, 4 * size) << c.name;
    }
}

// Files whose names name a few values each give every value in full, as they
// did before the budget: a long key, a key that is not ASCII, a long 'mean',
// each for three values, in a small file.
TEST(ItemValuesNameBudget, AFewValuesPerNameAreAllGiven) {
    const std::string long_key = "com.example." + std::string(200, 'k');
    const std::string mean = "org.example." + std::string(300, 'm');
    const struct {
        const char *name;
        Bytes file;
        std::vector<std::string> extended;
    } cases[] = {
        {"LongKey", OneKeyForAll(long_key, 3), std::vector<std::string>(3, "1200 text " + long_key + "=v")},
        {"NonAsciiKey", OneKeyForAll("cl\xC3\xA9", 3), std::vector<std::string>(3, "1200 text cl\xC3\xA9=v")},
        {"LongMean", OneFreeformForAll(mean, "n", 3), std::vector<std::string>(3, "1199 text " + mean + ":n=v")},
    };
    for (const auto &c : cases) EXPECT_EQ(Read(c.file, true), c.extended) << c.name;
}

// The budget is each file's own: an instance that read a file which spent
// all of it reads the next file's values in full.
TEST(ItemValuesNameBudget, EachFileHasItsOwn) {
    ExtendedOption extended;
    // What the first file leaves of its budget pays for less than the two
    // readings of the second's key.
    const Bytes spender = OneKeyForAll("com.example." + std::string(64 * 1024, 'k'), 64 * 1024 / 25);
    const Bytes ordinary = OneKeyForAll("com.example." + std::string(30 * 1024, 'k'), 2);
    ProcRecord *proc = VwAllocProc();
    ASSERT_NE(proc, nullptr);
    std::vector<size_t> properties;
    for (const Bytes *bytes : {&spender, &ordinary}) {
        MemoryFile file(*bytes);
        file.log_calls = false;
        RecordingHost host;
        BufferedReader *reader = nullptr;
        VwLocalUp(file.Io(), &reader, proc);
        host.Install(proc);
        unsigned char info[MOVMETA_OPEN_INFO_SIZE] = {};
        EXPECT_EQ(VwStreamOpen(reader, MOVMETA_FILE_MPEG4, nullptr, info, proc), 0);
        VwStreamSection(nullptr, proc);
        EXPECT_EQ(VwStreamRead(nullptr, proc), 0);
        VwStreamClose(nullptr, proc);
        VwLocalDown(reader, nullptr);
        properties.push_back(
            static_cast<size_t>(std::count_if(host.properties.begin(), host.properties.end(),
                                              [](const Property &p) { return !IsFileTypeProperty(p.id); })));
    }
    VwFreeProc(proc);
    EXPECT_LT(properties[0], 64 * 1024 / 25);
    EXPECT_EQ(properties[1], 2u);
}

// A key name, or a freeform 'mean' or 'name', of at most 96 bytes of
// well-formed UTF-8 is kept in memory and costs no read; it gives the
// characters that the same bytes read from the file give (as a title's
// text: '\xA9nam' is always read from the file). Names that are not
// well-formed are read from the file as before.
TEST(ItemValuesNameBudget, KeptNamesDecodeAsTheFileDoes) {
    const struct {
        const char *name;
        std::string text;
        bool well_formed;
    } cases[] = {
        {"Ascii", "com.example.key", true},
        {"ZeroByteDropped", std::string("a\0b", 3), true},
        {"TwoAndThreeBytes", "cl\xC3\xA9 \xE6\x97\xA5", true},
        {"FourBytes", "\xF0\x9F\x98\x80x\xF4\x8F\xBF\xBF", true},
        {"NonCharacterFFFFDropped",
         "a\xEF\xBF\xBF"
         "b",
         true},
        {"ByteOrderMark", "\xEF\xBB\xBFk", true},
        {"Surrogate", "a\xED\xA0\x80", false},
        {"Overlong", "\xC0\xAF", false},
        {"OverlongThree", "\xE0\x80\xAF", false},
        {"PastTheLastCharacter", "\xF4\x90\x80\x80", false},
        {"LoneContinuation", "\x80z", false},
        {"FormCutInside", "\xE6\x97z", false},
        {"FiveByteLead", "\xF8\x88\x80\x80\x80", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(IsWellFormedUtf8(c.text.data(), c.text.size()), c.well_formed) << c.name;
        RecordingHost title, keyed, freeform;
        Read(Ilst({Item("\xA9nam", c.text)}), true, &title);
        Read(OneKeyForAll(c.text, 2), true, &keyed);
        Read(Ilst({Freeform({Mean(c.text), Name(c.text), DataAtom(1, "v"), DataAtom(1, "v")})}), true, &freeform);
        ASSERT_EQ(title.properties.size(), 1u) << c.name;
        std::vector<uint16_t> named = title.properties[0].chars;  // "text=v"
        named.insert(named.end(), {'=', 'v'});
        std::vector<uint16_t> both = title.properties[0].chars;  // "text:text=v"
        both.push_back(':');
        both.insert(both.end(), named.begin(), named.end());
        ASSERT_EQ(keyed.properties.size(), 2u) << c.name;
        ASSERT_EQ(freeform.properties.size(), 2u) << c.name;
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(keyed.properties[i].chars, named) << c.name;
            EXPECT_EQ(freeform.properties[i].chars, both) << c.name;
        }
    }
}

}  // namespace
}  // namespace movmeta::test
