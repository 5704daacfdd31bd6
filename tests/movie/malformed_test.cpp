// Malformed and truncated files end every read call cleanly: truncations at
// every length, tiny and wrapped sizes at every offset, on the host's 64-bit
// and 32-bit routines, with seeks past the end accepted or refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/movie/movie_fixture.h"
#include "tests/support/test_heap.h"

namespace movmeta::test {
namespace {

// A movie with every kind of atom the movie parsers read.
Bytes RichMovie() {
    const Bytes udta = UserData({
        TextItem("\xA9nam", {MacEntry("Mac title"),
                             TextEntry(0x15C7, Bytes{0xFE, 0xFF, 0x00, 0x54, 0xD8, 0x3D, 0xDE, 0x00, 0x00, 0x21}),
                             TextEntry(0x55C4, Str("Caf\xC3\xA9 \xE2\x82\xAC"))}),
        TextItem("\251ed3", {MacEntry("edit")}),
        Copyright(Bytes{0xFE, 0xFF, 0x00, 0x43, 0x00, 0x00}),
        Copyright(Str(std::string("utf8 \xC2\xA9\0", 9))),
        Meta({Atom("hdlr", {Bytes(25, 0)}),
              ItemList({Item("\251ART", "Art\xC3\xADst"), Item("trkn", "x"), Atom("covr", {DataAtom(13, "img")}),
                        Item("tvsh", "Show"), Atom("\251cmt", {DataAtom(1, "two"), DataAtom(1, "data")})})}),
        AtomWithSize(0, "free"),
    });
    const Bytes prfl = Atom("prfl", {U32(0), U32(3), ProfileEntry(0x20202020, "achc", 2),
                                     ProfileEntry(0x20202020, "mvsz", 0x02800168), ProfileEntry(1, "mabr", 9)});
    const Bytes trak = Atom(
        "trak", {Atom("tkhd", {Bytes(20, 0)}),
                 Atom("mdia", {Atom("mdhd", {Bytes(24, 0)}), UserData({TextItem("\251ART", {MacEntry("media")})})}),
                 UserData({TextItem("\251swr", {TextEntry(0x7FFF, "track")})})});
    return Cat({FileType("isom"), Atom("mdat", {Bytes(40, 0x11)}),
                Atom("moov", {MovieHeader(3800000000u), prfl, trak, udta}), Atom("free", {Bytes(8, 0)})});
}

struct Variant {
    bool wide;
    bool past_end_ok;
    bool extended = false;
};
const Variant kVariants[] = {{true, true}, {true, false}, {false, true}, {false, false}};
const Variant kExtendedVariants[] = {{true, true, true}, {false, false, true}};

// A movie with every kind of atom the extended mode's item and key parsers
// read: a plain keyed 'meta' in 'moov', and item-list items of every form.
Bytes ExtendedRichMovie() {
    const Bytes keyed = Atom(
        "meta", {Handler("mdta"),
                 Atom("keys", {U32(0), U32(3), KeyEntry("mdta", "com.apple.quicktime.make"),
                               KeyEntry("mdta", "org.example.k"), KeyEntry("udta", "\xA9nam")}),
                 Atom("ilst", {IndexedAtom(1, {DataAtom(1, "Acme")}), IndexedAtom(2, {DataBytes(23, U32(0x41EFC28F))}),
                               IndexedAtom(3, {DataBytes(2, Bytes{0, 'T', 0xD8, 0x3D, 0xDE, 0})})})});
    const Bytes items =
        Atom("ilst", {
                         Atom("trkn", {DataBytes(0, Bytes{0, 0, 0, 3, 0, 12, 0, 0})}),
                         Atom("gnre", {DataBytes(0, Bytes{0, 18})}),
                         Atom("tmpo", {DataBytes(21, Bytes{0, 120})}),
                         Atom("cnID", {DataBytes(22, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF})}),
                         Atom("covr", {DataBytes(13, Bytes(12, 0xFF)), DataBytes(14, Bytes(6, 0x89))}),
                         Atom("----", {Atom("mean", {U32(0), Str("com.apple.iTunes")}),
                                       Atom("name", {U32(0), Str("iTunSMPB")}), DataAtom(1, "00000000")}),
                         Atom("\xA9gen", {DataAtom(18, "Rock")}),
                         Atom("aART", {DataAtom(1, "Album artist")}),
                     });
    return Cat({FileType("isom"),
                Atom("moov", {MovieHeader(3800000000u), keyed, UserData({Meta({Handler("mdir"), items})})})});
}

// One read of the bytes through the whole protocol; checks that it ended.
void ExpectEnds(const Bytes &bytes, const Variant &v, const std::string &what) {
    MemoryFile file(bytes, v.wide);
    file.seek_past_end_ok = v.past_end_ok;
    RecordingHost host;
    ReadOptions options;
    options.extended = v.extended;
    const ReadResult r = ReadWholeFile(file, host, options);
    ASSERT_EQ(host.end_breaks, 1) << what;
    ASSERT_EQ(r.read_statuses.size(), 1u) << what;
    ASSERT_TRUE(host.faults.empty()) << what << ": " << host.faults.front();
    // Past the end every byte read asks the host again; the loops on
    // lengths and counts stop there, so the host calls stay few.
    ASSERT_LT(file.count.reads, 4000u) << what;
}

TEST(Malformed, RichMovieReadsWhole) {
    MemoryFile file(RichMovie());
    MovieRun run;
    ReadAll(run, file);
    EXPECT_TRUE(run.host.faults.empty());
    std::vector<std::string> got;
    for (const Property &p : run.host.properties)
        got.push_back(std::to_string(p.id) + (p.kind == Property::kText ? " " + p.text : ""));
    const std::vector<std::string> want = {"171",
                                           "224",
                                           "203",
                                           "204",
                                           "165 media",
                                           "198 track",
                                           "187 Mac title",
                                           "187 T\xF0\x9F\x98\x80!",
                                           "187 Caf\xC3\xA9 \xE2\x82\xAC",
                                           "175 edit",
                                           "170 C",
                                           "170 utf8 \xC2\xA9",
                                           "165 Art\xC3\xADst",
                                           "230 Show",
                                           "168 two"};
    EXPECT_EQ(got, want);
    EXPECT_EQ(run.result.read_statuses[0], 0);
}

// Nothing is allocated while reading: the three blocks of the instance, the
// reader and its buffer, all released again.
TEST(Malformed, NothingIsAllocatedWhileReading) {
    for (const bool extended : {false, true}) {
        MemoryFile file(extended ? ExtendedRichMovie() : RichMovie());
        const HeapStats before = HeapCounters();
        RecordingHost host;
        ReadOptions options;
        options.extended = extended;
        ReadWholeFile(file, host, options);
        const HeapStats after = HeapCounters();
        EXPECT_EQ(after.allocs - before.allocs, 3u) << extended;
        EXPECT_EQ(after.live, before.live) << extended;
    }
}

TEST(Malformed, RichMovieTruncatedAtEveryLength) {
    const Bytes whole = RichMovie();
    for (const Variant &v : kVariants)
        for (size_t n = 0; n <= whole.size(); ++n)
            ExpectEnds(Bytes(whole.begin(), whole.begin() + static_cast<long>(n)), v,
                       "length " + std::to_string(n) + (v.wide ? " wide" : " narrow"));
}

TEST(Malformed, ExtendedRichMovieReadsWhole) {
    MemoryFile file(ExtendedRichMovie());
    RecordingHost host;
    ReadOptions options;
    options.extended = true;
    ReadWholeFile(file, host, options);
    EXPECT_TRUE(host.faults.empty());
    std::vector<std::string> got;
    for (const Property &p : host.properties)
        got.push_back(std::to_string(p.id) + (p.kind == Property::kText ? " " + p.text : ""));
    const std::vector<std::string> want = {"1005 isom",
                                           "1006",
                                           "1007 isom",
                                           "171",
                                           "1000",
                                           "1001",
                                           "1002",
                                           "1201 Acme",
                                           "1200 org.example.k=29.97",
                                           "187 T\xF0\x9F\x98\x80",
                                           "1101 3 of 12",
                                           "178 Rock",
                                           "1103",
                                           "1133 1099511627775",
                                           "1114 JPEG image, 12 bytes",
                                           "1114 PNG image, 6 bytes",
                                           "1199 com.apple.iTunes:iTunSMPB=00000000",
                                           "178 Rock",
                                           "1100 Album artist"};
    EXPECT_EQ(got, want);
}

TEST(Malformed, ExtendedRichMovieTruncatedAtEveryLength) {
    const Bytes whole = ExtendedRichMovie();
    for (const Variant &v : kExtendedVariants)
        for (size_t n = 0; n <= whole.size(); ++n)
            ExpectEnds(Bytes(whole.begin(), whole.begin() + static_cast<long>(n)), v,
                       "length " + std::to_string(n) + (v.wide ? " wide" : " narrow"));
}

// Sizes 0 to 8 and 0xFFFFFFFF, and size 1 with large sizes 0, small, and of
// 2^63 or more (which wrap), written at every offset of the movie; the
// extended movie in the extended mode too.
TEST(Malformed, TinyAndWrappedSizesAtEveryOffset) {
    for (const bool extended : {false, true}) {
        const Bytes whole = extended ? ExtendedRichMovie() : RichMovie();
        const Variant wide = extended ? kExtendedVariants[0] : kVariants[0];
        const Variant narrow = extended ? kExtendedVariants[1] : kVariants[3];
        const uint32_t sizes[] = {0, 1, 2, 4, 7, 8, 0xFFFFFFFFu};
        const uint64_t large[] = {0, 1, 8, 15, 16, 24, uint64_t{1} << 63, ~uint64_t{0}, 0xFFFFFFFFFFFFFFF0u};
        for (size_t at = 0; at + 4 <= whole.size(); ++at) {
            for (uint32_t s : sizes) {
                if (s == 1) continue;
                Bytes b = whole;
                const Bytes v = U32(s);
                std::copy(v.begin(), v.end(), b.begin() + static_cast<long>(at));
                ExpectEnds(b, wide, "size " + std::to_string(s) + " at " + std::to_string(at));
                ExpectEnds(b, narrow, "size " + std::to_string(s) + " at " + std::to_string(at) + " narrow");
            }
            if (at + 16 > whole.size()) continue;
            for (uint64_t l : large) {
                Bytes b = whole;
                const Bytes one = U32(1);
                const Bytes v = U64(l);
                std::copy(one.begin(), one.end(), b.begin() + static_cast<long>(at));
                std::copy(v.begin(), v.end(), b.begin() + static_cast<long>(at + 8));
                ExpectEnds(b, wide, "large " + std::to_string(l) + " at " + std::to_string(at));
                ExpectEnds(b, narrow, "large " + std::to_string(l) + " at " + std::to_string(at) + " narrow");
            }
        }
    }
}

// Lengths and counts claimed far beyond the file end at the end of the data.
TEST(Malformed, HugeLengthsAndCountsAtTheEnd) {
    const Bytes cases[] = {
        // A text list whose entry claims 65535 bytes; the item claims 2^62.
        Cat({FileType("isom"), U32(1), Type("moov"), U64(uint64_t{1} << 40), U32(1), Type("udta"),
             U64(uint64_t{1} << 40), U32(1), Type("\xA9nam"), U64(uint64_t{1} << 40), U16(0xFFFF), U16(0), Str("ab")}),
        // Many empty entries would follow: the file ends after one.
        Cat({FileType("isom"), Atom("moov", {UserData({AtomWithSize(0x7FFFFFFF, "\xA9nam", {MacEntry("")})})})}),
        // A 'cprt' notice claimed to 2^40.
        Cat({FileType("isom"), U32(1), Type("moov"), U64(uint64_t{1} << 40), U32(1), Type("udta"),
             U64(uint64_t{1} << 40), U32(1), Type("cprt"), U64(uint64_t{1} << 40), U32(0), U16(0), Str("abc")}),
        // A 'data' value claimed to 2^62.
        Cat({FileType("isom"),
             Atom("moov", {UserData({Atom("meta", {U32(0), Atom("ilst", {Cat({U32(0x7FFFFFFF), Type("\xA9nam"), U32(1),
                                                                              Type("data"), U64(uint64_t{1} << 62),
                                                                              U32(1), U32(0), Str("text")})})})})})}),
        // A profile count of 2^32 - 1.
        Cat({FileType("isom"), Atom("moov", {Atom("prfl", {U32(0), U32(0xFFFFFFFFu)})})}),
    };
    for (const Bytes &c : cases)
        for (const Variant &v : kVariants) ExpectEnds(c, v, "huge " + std::to_string(c.size()));
}

// Every corpus movie, cut at every length.
TEST(Malformed, CorpusTruncatedAtEveryLength) {
    namespace fs = std::filesystem;
    int files = 0;
    for (const auto &entry : fs::directory_iterator(MOVMETA_TEST_CORPUS)) {
        const std::string name = entry.path().filename().string();
        const std::string ext = entry.path().extension().string();
        if (ext != ".mp4" && ext != ".mov" && ext != ".m4a" && ext != ".m4v" && ext != ".3gp") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ++files;
        for (size_t n = 0; n <= whole.size(); ++n) {
            const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(n));
            ExpectEnds(cut, kVariants[0], name + " cut at " + std::to_string(n));
            ExpectEnds(cut, kVariants[3], name + " cut at " + std::to_string(n) + " narrow");
            ExpectEnds(cut, kExtendedVariants[0], name + " cut at " + std::to_string(n) + " extended");
        }
    }
    EXPECT_EQ(files, 46);
}

// A container claimed to end far beyond the file: past the end of the data
// every header would read as size 0xFEFEFEFF and be skipped by a seek that
// far, one header per 4 GiB claimed (2^40 here: about 257; near 2^63 about
// 2^31). The walk stops at the end of the data instead and seeks to its end.
TEST(Malformed, ContainerClaimedFarPastTheEndStopsAtTheEndOfTheData) {
    for (const uint64_t claimed : {uint64_t{1} << 40, (uint64_t{1} << 62) + 5}) {
        MemoryFile file(Cat({FileType("isom"), U32(1), Type("moov"), U64(claimed)}));
        RecordingHost host;
        const ReadResult r = ReadWholeFile(file, host);
        EXPECT_EQ(r.read_statuses.at(0), 0) << claimed;
        EXPECT_LE(file.count.seek64s, 4u) << claimed;
    }
}

}  // namespace
}  // namespace movmeta::test
