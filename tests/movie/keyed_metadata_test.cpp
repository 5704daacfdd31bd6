// Keyed metadata in the extended mode: the 'keys' table and the items of its
// 'ilst' typed by key index, at the 'moov', 'trak' and 'udta' levels, in full
// and plain 'meta' atoms; keys that name a property and keys that do not;
// the stored keys and the forward scan beyond them; broken tables and
// indexes. The base mode gives nothing for any of it.
#include <gtest/gtest.h>

#include <cstring>

#include "movie/keyed_metadata.h"
#include "tests/movie/movie_fixture.h"

namespace movmeta::test {
namespace {

std::vector<std::string> Read(const Bytes &bytes, bool extended, IoCounters *counts = nullptr) {
    return ReadBrief(bytes, extended, nullptr, counts);
}

Bytes Keys(std::initializer_list<Bytes> entries, uint32_t declared) {
    return Atom("keys", {U32(0), U32(declared), Cat(entries)});
}
Bytes Keys(const std::vector<Bytes> &entries) {
    Bytes body = Cat({U32(0), U32(static_cast<uint32_t>(entries.size()))});
    for (const Bytes &e : entries) body.insert(body.end(), e.begin(), e.end());
    return Cat({U32(static_cast<uint32_t>(8 + body.size())), Type("keys"), body});
}
Bytes Key(const std::string &name) { return KeyEntry("mdta", name); }
Bytes Keyed(uint32_t index, const std::string &text) { return IndexedAtom(index, {DataAtom(1, text)}); }
Bytes KeyedValue(uint32_t index, uint32_t type, const Bytes &value) {
    return IndexedAtom(index, {DataBytes(type, value)});
}
// QuickTime's plain 'meta': the 'hdlr' right after the header.
Bytes PlainMeta(std::initializer_list<Bytes> children) { return Atom("meta", {Cat(children)}); }

struct KeyedCase {
    const char *name;
    Bytes file;
    std::vector<std::string> extended;
};
void PrintTo(const KeyedCase &c, std::ostream *os) { *os << c.name; }

std::vector<KeyedCase> KeyedCases() {
    const Bytes keys = Keys({Key("com.apple.quicktime.make"), Key("com.apple.quicktime.model"),
                             Key("com.apple.quicktime.title"), Key("com.example.custom")},
                            4);
    const Bytes items = ItemList({Keyed(1, "Acme"), Keyed(2, "P1"), Keyed(3, "Hi"), Keyed(4, "v")});
    const std::vector<std::string> all = {"1201 text Acme", "1202 text P1", "187 text Hi",
                                          "1200 text com.example.custom=v"};
    uint32_t fps_bits;
    const float fps = 29.97f;
    std::memcpy(&fps_bits, &fps, sizeof fps_bits);
    return {
        {"UserDataLevel", Movie({UserData({Meta({Handler("mdta"), keys, items})})}), all},
        {"MovieLevelPlainMeta", Movie({PlainMeta({Handler("mdta"), keys, items})}), all},
        {"MovieLevelFullMeta", Movie({Meta({Handler("mdta"), keys, items})}), all},
        {"TrackLevel", Movie({Atom("trak", {PlainMeta({Handler("mdta"), keys, items})})}), all},
        // A key table makes the items keyed whatever the handler.
        {"KeysWithoutHandler", Movie({PlainMeta({Handler("mdir"), keys, items})}), all},
        // Plain names, as ffmpeg writes them, and the other properties.
        {"PlainNames",
         Movie({Meta({Handler("mdta"),
                      Keys({Key("title"), Key("artist"), Key("creationdate"), Key("com.android.version"),
                            Key("com.apple.quicktime.location.ISO6709"), Key("software")},
                           6),
                      ItemList({Keyed(1, "t"), Keyed(2, "a"), Keyed(3, "2024"), Keyed(4, "14"),
                                Keyed(5, "+48.85+002.29/"), Keyed(6, "s")})})}),
         {"187 text t", "165 text a", "171 text 2024", "1206 text 14", "1300 text +48.85+002.29/", "198 text s"}},
        // The prefix names a known key only when a name follows it.
        {"PrefixAlone",
         Movie({Meta({Handler("mdta"), Keys({Key("com.apple.quicktime.")}, 1), ItemList({Keyed(1, "x")})})}),
         {"1200 text com.apple.quicktime.=x"}},
        // Namespace 'udta': a four-character item type.
        {"UserDataNamespace",
         Movie({Meta({Handler("mdta"), Keys({KeyEntry("udta", "\xA9nam"), KeyEntry("udta", "zzzz")}, 2),
                      ItemList({Keyed(1, "T"), Keyed(2, "z")})})}),
         {"187 text T", "1200 text zzzz=z"}},
        {"OtherNamespace",
         Movie({Meta({Handler("mdta"), Keys({KeyEntry("xxxx", "title")}, 1), ItemList({Keyed(1, "T")})})}),
         {"1200 text title=T"}},
        // Values of other types.
        {"FloatValue",
         Movie({Meta({Handler("mdta"), Keys({Key("com.android.capture.fps"), Key("org.n")}, 2),
                      ItemList({KeyedValue(1, 23, U32(fps_bits)), KeyedValue(2, 22, U16(300))})})}),
         {"1207 real 29.9699993", "1200 text org.n=300"}},
        {"ImplicitTypeGivesNothing",
         Movie({Meta({Handler("mdta"), Keys({Key("title")}, 1), ItemList({KeyedValue(1, 0, Str("x"))})})}),
         {}},
        // Indexes without a key.
        {"IndexZeroAndBeyond",
         Movie({Meta({Handler("mdta"), keys, ItemList({Keyed(0, "z"), Keyed(5, "f"), Keyed(3, "Hi")})})}),
         {"187 text Hi"}},
        // Items out of order among the stored keys.
        {"StoredKeysInAnyOrder",
         Movie({Meta({Handler("mdta"), keys, ItemList({Keyed(4, "v"), Keyed(1, "Acme")})})}),
         {"1200 text com.example.custom=v", "1201 text Acme"}},
        // A count beyond the entries present, and an entry too small: the
        // keys end there.
        {"CountBeyondEntries",
         Movie({Meta({Handler("mdta"), Keys({Key("title")}, 9), ItemList({Keyed(1, "T"), Keyed(2, "x")})})}),
         {"187 text T"}},
        {"EntrySizeBelowEight",
         Movie({Meta({Handler("mdta"), Keys({Key("title"), Cat({U32(4), Type("mdta")}), Key("artist")}, 3),
                      ItemList({Keyed(1, "T"), Keyed(2, "x"), Keyed(3, "y")})})}),
         {"187 text T"}},
        {"EntryPastTheKeysAtom",
         Movie({Meta({Handler("mdta"), Keys({Key("title"), Cat({U32(100), Type("mdta"), Str("artist")})}, 2),
                      ItemList({Keyed(1, "T"), Keyed(2, "x")})})}),
         {"187 text T"}},
        // The keys of one 'meta' hold for its own items only.
        {"KeysForgottenAfterTheirMeta",
         Movie({Meta({Handler("mdta"), keys, ItemList({Keyed(3, "Hi")})}),
                UserData({Meta({Handler("mdir"), ItemList({Item("\xA9nam", "plain")})})})}),
         {"187 text Hi", "187 text plain"}},
        // An item list's own types still count in a keyed 'meta' when their
        // type is no key index.
        {"BaseItemInKeyedList",
         Movie({Meta({Handler("mdta"), keys, ItemList({Item("\251ART", "A")})})}),
         {"165 text A"}},
        // Every 'data' atom of an item is one value, in file order; one
        // whose type and locale are not all there gives nothing.
        {"EachDataOfAnItem",
         Movie({Meta({Handler("mdta"), keys,
                      ItemList({IndexedAtom(3, {DataAtom(1, "One"), Atom("data", {U32(1)}), DataAtom(1, "Two")}),
                                IndexedAtom(4, {DataAtom(1, "a"), DataAtom(1, "b")})})})}),
         {"187 text One", "187 text Two", "1200 text com.example.custom=a", "1200 text com.example.custom=b"}},
    };
}

class KeyedMetadata : public ::testing::TestWithParam<KeyedCase> {};

TEST_P(KeyedMetadata, ItemsComeOutUnderTheirKeys) {
    const KeyedCase &c = GetParam();
    EXPECT_EQ(Read(c.file, true), c.extended);
    // The base mode walks a 'udta' 'meta' only, and finds no item type there.
    const std::vector<std::string> base = Read(c.file, false);
    if (std::string(c.name) == "KeysForgottenAfterTheirMeta")
        EXPECT_EQ(base, (std::vector<std::string>{"187 text plain"}));
    else if (std::string(c.name) == "BaseItemInKeyedList")
        EXPECT_TRUE(base.empty());  // a 'meta' directly in 'moov'
    else
        EXPECT_TRUE(base.empty()) << base.front();
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyedMetadata, ::testing::ValuesIn(KeyedCases()),
                         [](const ::testing::TestParamInfo<KeyedCase> &i) { return std::string(i.param.name); });

// ---- Beyond the stored keys -------------------------------------------------

Bytes ManyKeys(uint32_t count, const std::vector<uint32_t> &item_order) {
    std::vector<Bytes> entries;
    for (uint32_t i = 1; i <= count; ++i)
        entries.push_back(i == count ? Key("title") : Key("org.k" + std::to_string(i)));
    Bytes ilst_body;
    for (uint32_t i : item_order) {
        const Bytes item = Keyed(i, "v" + std::to_string(i));
        ilst_body.insert(ilst_body.end(), item.begin(), item.end());
    }
    const Bytes ilst = Cat({U32(static_cast<uint32_t>(8 + ilst_body.size())), Type("ilst"), ilst_body});
    return Movie({Meta({Handler("mdta"), Keys(entries), ilst})});
}

// The window of stored keys moves forward to an item beyond it; a key before
// the window gives nothing (the key table is not read again), the keys in it
// do, in any order.
TEST(KeyedMetadataScan, KeysBeyondTheWindow) {
    const uint32_t n = static_cast<uint32_t>(kStoredKeys) + 8;
    const struct {
        std::vector<uint32_t> items;
        std::vector<std::string> extended;
    } cases[] = {
        {{2, 1, kStoredKeys, kStoredKeys + 1, kStoredKeys + 3, n},
         {"1200 text org.k2=v2", "1200 text org.k1=v1", "1200 text org.k32=v32", "1200 text org.k33=v33",
          "1200 text org.k35=v35", "187 text v40"}},
        {{kStoredKeys + 5, kStoredKeys + 2, 2, n, kStoredKeys + 6},
         {"1200 text org.k37=v37", "187 text v40", "1200 text org.k38=v38"}},
        {{n, 1}, {"187 text v40"}},
    };
    for (const auto &c : cases) EXPECT_EQ(Read(ManyKeys(n, c.items), true), c.extended);
}

// A long table costs one pass over the keys and one seek back to them per
// window of items, however the items are ordered: the host reads stay a
// small multiple of the file's buffers.
TEST(KeyedMetadataScan, LinearInTheKeys) {
    const uint32_t n = 3000;
    std::vector<uint32_t> forward, backward;
    for (uint32_t i = 1; i <= n; ++i) {
        forward.push_back(i);
        backward.push_back(n + 1 - i);
    }
    for (const auto &order : {forward, backward}) {
        const Bytes file = ManyKeys(n, order);
        IoCounters counts{};
        const std::vector<std::string> got = Read(file, true, &counts);
        EXPECT_EQ(got.size(), order == forward ? n : 1u);
        const uint64_t buffers = file.size() / 2048 + 1;
        EXPECT_LT(counts.reads, 3 * buffers + 2 * (n / kStoredKeys) + 16);
    }
}

// ---- The key table by itself -------------------------------------------------

TEST(KeyedMetadataNames, KeyProperty) {
    const struct {
        const char *ns;
        const char *name;
        uint32_t property;
    } cases[] = {
        {"mdta", "com.apple.quicktime.title", 187},
        {"mdta", "title", 187},
        {"mdta", "com.apple.quicktime.make", 1201},
        {"mdta", "com.apple.quicktime.location.ISO6709", 1300},
        {"mdta", "com.android.capture.fps", 1207},
        {"mdta", "com.apple.quicktime.com.android.version", 1206},
        {"mdta", "com.apple.quicktime.Title", 0},
        {"mdta", "com.apple.quicktime.titlex", 0},
        {"mdta", "", 0},
        {"udta", "\251ART", 165},
        {"udta", "aART", 0},
        {"udta", "\251ART!", 0},
        {"abcd", "title", 0},
    };
    for (const auto &c : cases) {
        const uint32_t ns = FourCC(*reinterpret_cast<const char(*)[5]>(c.ns));
        EXPECT_EQ(KeyProperty(ns, c.name, static_cast<uint32_t>(std::strlen(c.name))), c.property) << c.name;
    }
}

}  // namespace
}  // namespace movmeta::test
