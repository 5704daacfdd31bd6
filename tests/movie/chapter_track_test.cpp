// QuickTime chapter tracks in the extended mode, on built movies: a sound
// track names a text track in its 'tref'/'chap'; the text track's samples in
// the 'mdat' are the chapters, found through its 'stts', 'stsc', 'stsz' or
// 'stz2' and 'stco' or 'co64'. The layouts (the chapter track before or
// after the track naming it, the samples before or after the 'moov'), the
// table forms, malformed tables, the bounds, a 'chpl' beside the track,
// slices and cuts at every length; the base mode reads none of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movmeta/properties.h"
#include "tests/movie/movie_fixture.h"
#include "tests/support/host_variants.h"

namespace movmeta::test {
namespace {

using Strings = std::vector<std::string>;

// A text sample: its 16-bit length, then the bytes.
Bytes TextSample(const Bytes &text) { return Cat({U16(static_cast<uint32_t>(text.size())), text}); }
Bytes TextSample(const std::string &text) { return TextSample(Str(text)); }

struct ChapterMovie {
    std::vector<Bytes> samples;                                     // each sample's bytes
    std::vector<std::pair<uint32_t, uint32_t>> times = {{1, 100}};  // 'stts' entries
    std::vector<uint32_t> per_chunk;                                // samples of each chunk; empty: one chunk
    uint32_t size_bits = 32;  // 32: 'stsz' entries; 0: one 'stsz' size for all; 4, 8, 16: 'stz2'
    bool co64 = false;
    bool moov_first = false;           // the samples after the 'moov'
    bool chapter_track_first = false;  // the text track before the sound track
    std::string handler = "text";
    std::vector<uint32_t> chap_ids = {2};
    uint32_t scale = 1000;
    uint32_t extra_count = 0;  // added to each table's entry count
    Bytes movie_user_data;     // after the tracks
    Bytes after_moov;          // top-level atoms after the 'moov'
};

Bytes Tkhd(uint32_t id) {
    return Atom("tkhd", {U32(0), U32(0), U32(0), U32(id), U32(0), U32(0), Bytes(8, 0), Bytes(8, 0), Bytes(36, 0),
                         U32(0), U32(0)});
}
Bytes Mdhd(uint32_t scale) { return Atom("mdhd", {U32(0), U32(0), U32(0), U32(scale), U32(400), U16(0x55C4), U16(0)}); }
Bytes MediaHandler(const std::string &type) { return Atom("hdlr", {U32(0), U32(0), Type(type), Bytes(12, 0), U8(0)}); }
Bytes Track(uint32_t id, const std::string &handler, uint32_t scale, const Bytes &tref, const Bytes &stbl_children) {
    return Atom("trak",
                {Tkhd(id), tref,
                 Atom("mdia", {Mdhd(scale), MediaHandler(handler), Atom("minf", {Atom("stbl", {stbl_children})})})});
}

// The sound track that names the chapter tracks: 5 samples.
Bytes SoundTrack(const std::vector<uint32_t> &chap_ids) {
    Bytes ids;
    for (uint32_t id : chap_ids) ids = Cat({ids, U32(id)});
    const Bytes tref = chap_ids.empty() ? Bytes{} : Atom("tref", {Atom("chap", {ids})});
    const Bytes entry = Atom("mp4a", {Bytes(6, 0), U16(1), Bytes(8, 0), U16(1), U16(16), U32(0), U32(8000u << 16)});
    return Track(1, "soun", 8000, tref,
                 Cat({Atom("stsd", {U32(0), U32(1), entry}), Atom("stsz", {U32(0), U32(0), U32(5), Bytes(20, 0)})}));
}

Bytes TextTables(const ChapterMovie &m, const std::vector<uint64_t> &chunk_offsets,
                 const std::vector<uint32_t> &per_chunk) {
    const uint32_t extra = m.extra_count;
    const auto n = [&](size_t count) { return U32(static_cast<uint32_t>(count) + extra); };
    Bytes stts = Cat({U32(0), n(m.times.size())});
    for (const auto &t : m.times) stts = Cat({stts, U32(t.first), U32(t.second)});
    // Runs of equal samples per chunk.
    Bytes runs;
    size_t run_count = 0;
    for (size_t c = 0; c < per_chunk.size(); ++c) {
        if (c > 0 && per_chunk[c] == per_chunk[c - 1]) continue;
        runs = Cat({runs, U32(static_cast<uint32_t>(c + 1)), U32(per_chunk[c]), U32(1)});
        ++run_count;
    }
    Bytes sizes;
    if (m.size_bits == 32 || m.size_bits == 0) {
        sizes =
            Cat({U32(0), U32(m.size_bits == 0 ? static_cast<uint32_t>(m.samples[0].size()) : 0), n(m.samples.size())});
        if (m.size_bits == 32)
            for (const Bytes &s : m.samples) sizes = Cat({sizes, U32(static_cast<uint32_t>(s.size()))});
    } else {
        sizes = Cat({U32(0), U8(0), U16(0), U8(m.size_bits), n(m.samples.size())});
        for (size_t i = 0; i < m.samples.size(); ++i) {
            const uint32_t v = static_cast<uint32_t>(m.samples[i].size());
            if (m.size_bits == 16) sizes = Cat({sizes, U16(v)});
            if (m.size_bits == 8) sizes = Cat({sizes, U8(v)});
            if (m.size_bits == 4 && i % 2 == 0) {
                const uint32_t next = i + 1 < m.samples.size() ? static_cast<uint32_t>(m.samples[i + 1].size()) : 0;
                sizes = Cat({sizes, U8(v << 4 | next)});
            }
        }
    }
    Bytes offsets = Cat({U32(0), n(chunk_offsets.size())});
    for (uint64_t o : chunk_offsets) offsets = Cat({offsets, m.co64 ? U64(o) : U32(static_cast<uint32_t>(o))});
    const Bytes text_entry = Atom("text", {Bytes(6, 0), U16(1), Bytes(43, 0)});
    return Cat({Atom("stsd", {U32(0), U32(1), text_entry}), Atom("stts", {stts}),
                Atom("stsc", {U32(0), n(run_count), runs}),
                Atom(m.size_bits == 32 || m.size_bits == 0 ? "stsz" : "stz2", {sizes}),
                Atom(m.co64 ? "co64" : "stco", {offsets})});
}

// The movie: 'ftyp', then the 'mdat' and 'moov' in the order asked; each
// chunk in the 'mdat' after two filler bytes, so that its offset matters.
Bytes Build(const ChapterMovie &m) {
    std::vector<uint32_t> per_chunk = m.per_chunk;
    if (per_chunk.empty()) per_chunk = {static_cast<uint32_t>(m.samples.size())};
    Bytes media;
    std::vector<uint64_t> relative;
    size_t s = 0;
    for (uint32_t count : per_chunk) {
        media = Cat({media, Bytes(2, 0xAB)});
        relative.push_back(media.size());
        for (uint32_t k = 0; k < count && s < m.samples.size(); ++k) media = Cat({media, m.samples[s++]});
    }
    const auto moov = [&](uint64_t base) {
        std::vector<uint64_t> offsets;
        for (uint64_t r : relative) offsets.push_back(base + r);
        const Bytes text = Track(2, m.handler, m.scale, Bytes{}, TextTables(m, offsets, per_chunk));
        const Bytes sound = SoundTrack(m.chap_ids);
        return Atom("moov",
                    {m.chapter_track_first ? text : sound, m.chapter_track_first ? sound : text, m.movie_user_data});
    };
    const Bytes ftyp = FileType("isom");
    if (m.moov_first) {
        const uint64_t base = ftyp.size() + moov(0).size() + 8;
        return Cat({ftyp, moov(base), Atom("mdat", {media}), m.after_moov});
    }
    return Cat({ftyp, Atom("mdat", {media}), moov(ftyp.size() + 8), m.after_moov});
}

// The chapter properties of a read, and those of the references, the
// limit and the sample counts, as ReadBrief writes them.
Strings ChapterProperties(const Bytes &bytes, bool extended = true, IoCounters *counts = nullptr) {
    Strings out;
    for (const std::string &p : ReadBrief(bytes, extended, nullptr, counts)) {
        const uint32_t id = static_cast<uint32_t>(std::stoul(p));
        if (id == MOVMETA_PROP_CHAPTER || id == MOVMETA_PROP_CHAPTER_START || id == MOVMETA_PROP_CHAPTER_TRACK_ID ||
            id == MOVMETA_PROP_CHAPTER_LIMIT || id == MOVMETA_PROP_SAMPLE_COUNT)
            out.push_back(p);
    }
    return out;
}

// The properties of chapters at the given starts with the given titles.
Strings Chapters(const std::vector<std::pair<std::string, std::string>> &chapters) {
    Strings out;
    for (const auto &c : chapters) {
        out.push_back("1320 real " + c.first);
        out.push_back("167 text " + c.second);
    }
    return out;
}

// The sound track's reference and sample count, the text track's count.
Strings Counts(uint32_t text_samples, bool chapter_track_first = false, const Strings &references = {"1033 number 2"}) {
    Strings sound = references;
    sound.push_back("1031 number 5");
    const Strings text = {"1031 number " + std::to_string(text_samples)};
    Strings out = chapter_track_first ? text : sound;
    const Strings &second = chapter_track_first ? sound : text;
    out.insert(out.end(), second.begin(), second.end());
    return out;
}
Strings Join(Strings a, const Strings &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Chpl(const std::string &title) {
    return Atom(
        "udta",
        {Atom("chpl", {U32(0x01000000), U32(0), U8(1), U64(0), U8(static_cast<uint32_t>(title.size())), Str(title)})});
}

ChapterMovie Three() {
    ChapterMovie m;
    m.samples = {TextSample("Intro"), TextSample("Zweiter Teil \xC3\xBC"), TextSample("End")};
    m.times = {{2, 100}, {1, 250}};
    return m;
}
const Strings kThree = Chapters({{"0", "Intro"}, {"0.1", "Zweiter Teil ü"}, {"0.2", "End"}});

struct LayoutCase {
    const char *name;
    ChapterMovie movie;
    Strings want;
};
void PrintTo(const LayoutCase &c, std::ostream *os) { *os << c.name; }

std::vector<LayoutCase> LayoutCases() {
    std::vector<LayoutCase> cases;
    const auto add = [&](const char *name, ChapterMovie m, const Strings &want) { cases.push_back({name, m, want}); };
    ChapterMovie m = Three();
    add("SamplesBeforeTheMoov", m, Join(Counts(3), kThree));
    m.moov_first = true;
    add("SamplesAfterTheMoov", m, Join(Counts(3), kThree));
    m.chapter_track_first = true;
    add("ChapterTrackFirst", m, Join(Counts(3, true), kThree));
    m = Three();
    m.co64 = true;
    add("ChunkOffsets64", m, Join(Counts(3), kThree));
    m = Three();
    m.size_bits = 0;
    m.samples = {TextSample("One"), TextSample("Two"), TextSample("Six")};
    add("OneSizeForAll", m, Join(Counts(3), Chapters({{"0", "One"}, {"0.1", "Two"}, {"0.2", "Six"}})));
    for (const uint32_t bits : {4u, 8u, 16u}) {
        m = Three();
        m.size_bits = bits;
        if (bits == 4) m.samples = {TextSample("a"), TextSample("bcd"), TextSample("efghijk")};
        add(bits == 4   ? "CompactSizes4"
            : bits == 8 ? "CompactSizes8"
                        : "CompactSizes16",
            m, Join(Counts(3), bits == 4 ? Chapters({{"0", "a"}, {"0.1", "bcd"}, {"0.2", "efghijk"}}) : kThree));
    }
    // Chunks of 2, 2, 1 and 3 samples: runs of 'stsc' of two chunks and of one.
    m = ChapterMovie{};
    for (const char *t : {"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8"}) m.samples.push_back(TextSample(t));
    m.times = {{8, 500}};
    m.per_chunk = {2, 2, 1, 3};
    m.scale = 1000;
    add("SeveralChunkRuns", m,
        Join(Counts(8), Chapters({{"0", "c1"},
                                  {"0.5", "c2"},
                                  {"1", "c3"},
                                  {"1.5", "c4"},
                                  {"2", "c5"},
                                  {"2.5", "c6"},
                                  {"3", "c7"},
                                  {"3.5", "c8"}})));
    // Titles: UTF-16 after its mark, empty, and a 'tx3g' style box after
    // the text (not read).
    m = Three();
    m.samples = {TextSample(Bytes{0xFE, 0xFF, 0x00, 'H', 0x00, 'i'}), TextSample(""),
                 Cat({TextSample("Styled"), Atom("styl", {U16(0)}), Atom("encd", {U32(0x100)})})};
    add("TitleForms", m, Join(Counts(3), Chapters({{"0", "Hi"}, {"0.1", ""}, {"0.2", "Styled"}})));
    // Counts beyond the tables: no entry past an atom's end is read.
    m = Three();
    m.extra_count = 1000;
    add("CountsLargerThanTheTables", m, Join(Counts(1003), kThree));
    // Fewer durations than samples: the chapters end with the durations.
    m = Three();
    m.times = {{2, 100}};
    add("FewerDurationsThanSamples", m, Join(Counts(3), Chapters({{"0", "Intro"}, {"0.1", "Zweiter Teil ü"}})));
    // A sample too short for its length, or whose length runs past it, is no chapter.
    m = Three();
    m.samples = {TextSample("Intro"), Bytes{0x00}, Cat({U16(40), Str("short")})};
    add("BrokenSamples", m, Join(Counts(3), Chapters({{"0", "Intro"}})));
    // The reference: a track that is not there, a video track, none.
    m = Three();
    m.chap_ids = {7};
    add("ReferenceToNoTrack", m, Counts(3, false, {"1033 number 7"}));
    m.handler = "vide";
    m.chap_ids = {2};
    add("ReferenceToAVideoTrack", m, Counts(3));
    m = Three();
    m.chap_ids = {0, 7, 2, 2};
    add("ReferencesZeroOtherAndRepeated", m,
        Join(Counts(3, false, {"1033 number 7", "1033 number 2", "1033 number 2"}), kThree));
    m = Three();
    m.handler = "sbtl";
    m.scale = 0;
    add("NoTimeScale", m, Counts(3));
    // Beside a 'chpl': the track's chapters take its place; without a
    // readable chapter track, the 'chpl' gives them.
    m = Three();
    m.movie_user_data = Chpl("Listed");
    add("TrackWinsOverTheList", m, Join(Counts(3), kThree));
    m.chap_ids = {};
    add("ListWithoutReference", m, Join({"1031 number 5", "1031 number 3"}, Chapters({{"0", "Listed"}})));
    return cases;
}

class ChapterTrackLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ChapterTrackLayouts, GiveTheTrackChapters) {
    const LayoutCase &c = GetParam();
    const Bytes file = Build(c.movie);
    EXPECT_EQ(ChapterProperties(file), c.want);
    EXPECT_EQ(ChapterProperties(file, false), Strings{});
}

INSTANTIATE_TEST_SUITE_P(Cases, ChapterTrackLayouts, ::testing::ValuesIn(LayoutCases()),
                         [](const ::testing::TestParamInfo<LayoutCase> &i) { return std::string(i.param.name); });

// The last sample runs past the end of the file: its title keeps the
// characters that are there.
TEST(ChapterTrack, SamplePastTheEndOfTheFile) {
    ChapterMovie m = Three();
    m.moov_first = true;
    Bytes file = Build(m);
    file.resize(file.size() - 2);
    EXPECT_EQ(ChapterProperties(file),
              Join(Counts(3), Chapters({{"0", "Intro"}, {"0.1", "Zweiter Teil ü"}, {"0.2", "E"}})));
}

// The bounds: 4,096 chapters, and 1 MiB of tables and samples; past
// either, the chapters before it and chapter_limit with their number.
TEST(ChapterTrack, BoundsStopTheReadingAndSaySo) {
    ChapterMovie many;
    many.samples.assign(5000, TextSample("c"));
    many.times = {{5000, 10}};
    many.size_bits = 0;
    Strings got = ChapterProperties(Build(many));
    // The reference and the two sample counts, then the chapters.
    ASSERT_EQ(got.size(), 3u + 2 * 4096 + 1);
    EXPECT_EQ(got[3], "1320 real 0");
    EXPECT_EQ(got[3 + 2 * 4095], "1320 real 40.95");
    EXPECT_EQ(got.back(), "1037 number 4096");

    // Each title 20,000 bytes of UTF-16: the 53rd would pass 1 MiB.
    ChapterMovie big;
    Bytes title = {0xFE, 0xFF};
    for (int i = 0; i < 9999; ++i) title = Cat({title, U16('x')});
    big.samples.assign(100, TextSample(title));
    big.times = {{100, 10}};
    big.size_bits = 0;
    big.moov_first = true;
    IoCounters counts;
    got = ChapterProperties(Build(big), true, &counts);
    ASSERT_EQ(got.size(), 3u + 2 * 52 + 1);
    EXPECT_EQ(got.back(), "1037 number 52");
    EXPECT_LT(counts.bytes_read, 1100000u);  // not the 2 MB of the samples
}

// The movie read in slices (a break after every top-level atom, the state
// saved and restored) and on the 32-bit routines gives what one read gives.
TEST(ChapterTrack, EveryHostVariantGivesTheSame) {
    for (const bool moov_first : {false, true}) {
        ChapterMovie m = Three();
        m.moov_first = moov_first;
        m.after_moov = Atom("free", {Bytes(4, 0)});
        const Bytes file = Build(m);
        const std::vector<HostVariant> variants = HostVariants(4);
        const VariantRun reference = ReadUnder(file, variants[0], true);
        size_t chapters = 0;
        for (const std::string &p : reference.properties)
            chapters += p.rfind("167 ", 0) == 0 || p.rfind("1320 ", 0) == 0;
        EXPECT_GE(chapters, 6u) << moov_first;
        for (const HostVariant &v : variants) {
            const VariantRun run = ReadUnder(file, v, true);
            EXPECT_EQ(run.properties, reference.properties) << v.name;
            EXPECT_TRUE(run.faults.empty()) << v.name;
            EXPECT_EQ(run.end_breaks, 1) << v.name;
        }
    }
}

// True when every line of part appears in whole, in the same order.
bool IsSubsequence(const Strings &part, const Strings &whole) {
    size_t i = 0;
    for (const std::string &line : whole)
        if (i < part.size() && part[i] == line) ++i;
    return i == part.size();
}

// Cut at every length: every read ends without fault, and with the samples
// before the 'moov' every chapter property is one of the whole movie's, in
// its order (a title cut by the end comes out shorter, so with the samples
// after the 'moov' only the ends are checked).
TEST(ChapterTrack, CutAtEveryLength) {
    for (const bool moov_first : {false, true}) {
        ChapterMovie m = Three();
        m.moov_first = moov_first;
        m.per_chunk = {1, 2};
        const Bytes whole = Build(m);
        const Strings all = ChapterProperties(whole);
        for (size_t n = 0; n <= whole.size(); ++n) {
            MemoryFile file(Bytes(whole.begin(), whole.begin() + static_cast<long>(n)));
            RecordingHost host;
            ReadOptions options;
            options.extended = true;
            const ReadResult r = ReadWholeFile(file, host, options);
            ASSERT_EQ(host.end_breaks, 1) << n;
            ASSERT_TRUE(host.faults.empty()) << n;
            ASSERT_EQ(r.read_statuses.size(), 1u) << n;
            ASSERT_LT(file.count.reads, 100u) << n;
            if (moov_first) continue;
            Strings got;
            for (const Property &p : host.properties) {
                const std::string b = Brief(p);
                if (p.id == MOVMETA_PROP_CHAPTER || p.id == MOVMETA_PROP_CHAPTER_START ||
                    p.id == MOVMETA_PROP_CHAPTER_TRACK_ID || p.id == MOVMETA_PROP_SAMPLE_COUNT)
                    got.push_back(b);
            }
            ASSERT_TRUE(IsSubsequence(got, all)) << "cut at " << n;
        }
    }
}

// Sizes, counts and offsets of 0 to 9 and of all bits set, and one of
// 2^31, written at every offset of the movie: every read ends without
// fault, with few host reads.
TEST(ChapterTrack, OddWordsAtEveryOffsetEnd) {
    ChapterMovie m = Three();
    m.per_chunk = {1, 2};
    m.movie_user_data = Chpl("Listed");
    const Bytes whole = Build(m);
    for (size_t at = 0; at + 4 <= whole.size(); ++at) {
        for (const uint32_t word : {0u, 1u, 7u, 8u, 9u, 0x80000000u, 0xFFFFFFFFu}) {
            Bytes b = whole;
            const Bytes v = U32(word);
            std::copy(v.begin(), v.end(), b.begin() + static_cast<long>(at));
            MemoryFile file(b, at % 2 == 0);
            file.seek_past_end_ok = at % 3 != 0;
            RecordingHost host;
            ReadOptions options;
            options.extended = true;
            const ReadResult r = ReadWholeFile(file, host, options);
            ASSERT_EQ(host.end_breaks, 1) << word << " at " << at;
            ASSERT_TRUE(host.faults.empty()) << word << " at " << at;
            ASSERT_EQ(r.read_statuses.size(), 1u) << word << " at " << at;
            ASSERT_LT(file.count.reads, 200u) << word << " at " << at;
        }
    }
}

}  // namespace
}  // namespace movmeta::test
