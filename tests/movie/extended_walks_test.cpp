// The containers only the extended mode enters: 'minf' and 'stbl' on the way
// to a track's technical properties, 'mvex' in a fragmented movie, and a
// 'meta' beside the tracks. The sample tables are skipped with one seek each
// and never read beyond the fixed fields of a header, a malformed child
// there ends that walk without failing the read, and the base mode passes
// over all of it as before.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/movie/movie_fixture.h"

namespace movmeta::test {
namespace {

// A mark in the unspecified Macintosh language: Macintosh text with no
// language frame in either mode.
Bytes Mark(const std::string &mark) { return UserData({TextItem("\xA9nam", {TextEntry(0x7FFF, mark)})}); }

constexpr size_t kTableBytes = 100000;  // far beyond the reader's buffer

// A track whose sample table holds two large tables (the sample sizes' of
// 5 samples), then a mark in 'mdia'; other children go before the sizes.
Bytes TrackWithSampleTables(std::initializer_list<Bytes> extra_stbl_children = {}) {
    const Bytes stbl = Atom("stbl", {Atom("stsd", {U32(0), U32(0)}), Cat(extra_stbl_children),
                                     Atom("stsz", {U32(0), U32(0), U32(5), Bytes(kTableBytes - 12, 0x5A)}),
                                     Atom("stco", {Bytes(kTableBytes, 0xA5)})});
    return Atom("trak", {Atom("mdia", {Atom("minf", {Atom("vmhd", {Bytes(12, 0)}), stbl}), Mark("after")})});
}

// The properties of a read as "id number", "id text": the base ones and,
// in the extended mode, the sample count (the file type's brands left out).
Lines Brief(const MovieRun &run) {
    Lines out;
    for (const Property &p : run.host.properties)
        if (!IsFileTypeProperty(p.id))
            out.push_back(std::to_string(p.id) +
                          (p.kind == Property::kNumber ? " " + std::to_string(p.number) : " " + p.text));
    return out;
}

bool Logged(const MemoryFile &file, const std::string &line) {
    return std::find(file.log.begin(), file.log.end(), line) != file.log.end();
}

// Offsets of the atoms in TrackWithSampleTables inside Movie(): ftyp 20,
// moov header 8, trak 8, mdia 8, minf 8, vmhd 20, stbl 8, stsd 16.
constexpr int64_t kMinf = 20 + 8 + 8 + 8;
constexpr int64_t kStsz = kMinf + 8 + 20 + 8 + 16;
constexpr int64_t kStsdEnd = kStsz;
constexpr int64_t kStszEnd = kStsz + 8 + static_cast<int64_t>(kTableBytes);
constexpr int64_t kStcoEnd = kStszEnd + 8 + static_cast<int64_t>(kTableBytes);

TEST(ExtendedWalks, SampleTablesAreSkippedWithOneSeekEach) {
    uint64_t base_bytes = 0;
    for (uint32_t mode : {0u, 1u}) {
        SCOPED_TRACE(mode);
        ExtendedOption option(mode);
        MemoryFile file(Movie({TrackWithSampleTables()}));
        MovieRun run;
        ReadAll(run, file);
        EXPECT_EQ(Brief(run), mode == 0 ? Lines{"187 after"} : (Lines{"1031 5", "187 after"}));
        EXPECT_EQ(run.result.read_statuses, std::vector<uint16_t>{0});
        // The tables' bytes are not read: one buffer at the start, one after
        // each skip.
        EXPECT_LT(file.count.bytes_read, 4u * 2048u);
        if (mode == 0) {
            base_bytes = file.count.bytes_read;
            // The whole 'minf' is one skip.
            EXPECT_TRUE(Logged(file, "seek64(0," + std::to_string(kStcoEnd) + ")"));
            EXPECT_FALSE(Logged(file, "seek64(0," + std::to_string(kStszEnd) + ")"));
        } else {
            // 'stbl' is walked up to the header of its 'stsz', the sample
            // count. A track that is not video wants nothing more of it (no
            // frame rate from 'stts'), so the walk ends there with one seek
            // to the end of the 'stbl' after the one to the end of the
            // 'stsz'; the tables after it cost not even their headers. (A
            // video track's walk goes on to its 'stts', skipping each table
            // before it with one seek: technical_values_test.cpp.)
            EXPECT_TRUE(Logged(file, "seek64(0," + std::to_string(kStcoEnd) + ")"));
            EXPECT_TRUE(Logged(file, "seek64(0," + std::to_string(kStszEnd) + ")"));
            // So it reads the base mode's bytes: the header after the
            // 'stbl' (of the 'udta') both modes read.
            EXPECT_EQ(file.count.bytes_read, base_bytes);
        }
    }
    static_assert(kStsdEnd == kStsz, "'stsz' follows 'stsd'");
}

// A malformed child under 'minf', 'stbl' (before the sample count, which
// is then not read) or 'mvex' ends that walk: the read goes on after the
// container and ends with status 0, as in the base mode.
TEST(ExtendedWalks, MalformedChildEndsTheWalkQuietly) {
    const struct {
        const char *name;
        Bytes movie;
    } cases[] = {
        {"SizeZeroInStbl", Movie({TrackWithSampleTables({AtomWithSize(0, "ctts")}), Mark("movie")})},
        {"WrappedInStbl", Movie({TrackWithSampleTables({AtomWithLargeSize(~uint64_t{0}, "stss")}), Mark("movie")})},
        {"LargeSizeZeroInMinf",
         Movie({Atom("trak", {Atom("mdia", {Atom("minf", {AtomWithLargeSize(0, "dinf")}), Mark("after")})}),
                Mark("movie")})},
        {"SizeZeroInMvex", Movie({Atom("mvex", {Atom("mehd", {U32(0), U32(5)}), AtomWithSize(0, "trex")}),
                                  Atom("trak", {Atom("mdia", {Mark("after")})}), Mark("movie")})},
    };
    for (const auto &c : cases) {
        for (uint32_t mode : {0u, 1u}) {
            SCOPED_TRACE(std::string(c.name) + (mode ? " extended" : " base"));
            ExtendedOption option(mode);
            MemoryFile file(c.movie);
            MovieRun run;
            ReadAll(run, file);
            EXPECT_EQ(WithoutFileType(run.content), Join({MacText(187, "after"), MacText(187, "movie")}));
            EXPECT_EQ(run.result.read_statuses, std::vector<uint16_t>{0});
            EXPECT_TRUE(run.host.faults.empty());
        }
    }
}

// The same tables after a good child: the extended mode reads the sample
// count of 'stsz' and nothing after it.
TEST(ExtendedWalks, SampleCountAfterTheOtherTables) {
    const Bytes movie = Movie({TrackWithSampleTables({Atom("stss", {U32(0), U32(2), U32(1), U32(3)})}), Mark("movie")});
    for (uint32_t mode : {0u, 1u}) {
        SCOPED_TRACE(mode);
        ExtendedOption option(mode);
        MemoryFile file(movie);
        MovieRun run;
        ReadAll(run, file);
        EXPECT_EQ(Brief(run),
                  mode == 0 ? (Lines{"187 after", "187 movie"}) : (Lines{"1031 5", "187 after", "187 movie"}));
        EXPECT_TRUE(run.host.faults.empty());
    }
}

// A 'meta' beside the tracks is walked in the extended mode only.
TEST(ExtendedWalks, MetaBesideTheTracks) {
    const Bytes movie =
        Movie({Meta({ItemList({Item("\xA9nam", "moov")})}),
               Atom("trak", {Meta({ItemList({Item("\xA9nam", "trak")})}), Atom("mdia", {})}), Mark("udta")});
    for (uint32_t mode : {0u, 1u}) {
        ExtendedOption option(mode);
        MemoryFile file(movie);
        MovieRun run;
        ReadAll(run, file);
        EXPECT_EQ(
            WithoutFileType(run.content),
            mode == 0 ? MacText(187, "udta") : Join({UniText(187, "moov"), UniText(187, "trak"), MacText(187, "udta")}))
            << mode;
    }
}

}  // namespace
}  // namespace movmeta::test
