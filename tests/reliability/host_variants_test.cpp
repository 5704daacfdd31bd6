// Generated movies with large sizes (size 1 and a 64-bit large size: the
// true size, the true size plus multiples of 2^32, 2^32, 2^40) read under
// every host variant, against the read on the 64-bit routines R:
// - slices of every size give R's properties and errors;
// - the 32-bit routines give R's properties, or, where an end of 2^31 or
//   more stopped them with ErrBadFile (9), the start of R's: never a property
//   R lacks, never one twice (a seek to the low 32 bits of such an end must
//   not send a walk back into bytes it has read);
// - a host that refuses seeks past its data gives R's properties, or the
//   start of them and a reported error;
// and every read ends, with one end break and no protocol fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "tests/support/atom_builder.h"
#include "tests/support/atom_trees.h"
#include "tests/support/host_variants.h"

namespace movmeta::test {
namespace {

constexpr uint64_t kMovies = 600;

bool Has(const std::vector<uint32_t> &errors, uint32_t status) {
    return std::find(errors.begin(), errors.end(), status) != errors.end();
}

struct Tally {
    uint64_t same = 0, cut_32bit = 0, cut_refused = 0;
};

void Compare(const Bytes &movie, const std::string &what, bool extended, Tally *tally) {
    const std::vector<HostVariant> variants = HostVariants(AtomTrees::kMaxTopLevel);
    const VariantRun reference = ReadUnder(movie, variants.front(), extended);
    for (const HostVariant &v : variants) {
        SCOPED_TRACE(what + ", " + v.name);
        const VariantRun run = v.name == variants.front().name ? reference : ReadUnder(movie, v, extended);
        ASSERT_TRUE(run.faults.empty()) << run.faults.front();
        ASSERT_EQ(run.end_breaks, 1);
        if (v.slice > 0) {
            EXPECT_EQ(run.properties, reference.properties);
            EXPECT_EQ(run.errors, reference.errors);
            continue;
        }
        ASSERT_TRUE(IsPrefixOf(run.properties, reference.properties))
            << ::testing::PrintToString(run.properties) << " against "
            << ::testing::PrintToString(reference.properties);
        if (run.properties == reference.properties) {
            ++tally->same;
            continue;
        }
        if (!v.seek_past_end_ok) {
            EXPECT_FALSE(run.errors.empty());
            ++tally->cut_refused;
        } else {
            EXPECT_TRUE(Has(run.errors, MOVMETA_ERR_BAD_FILE)) << ::testing::PrintToString(run.errors);
            ++tally->cut_32bit;
        }
    }
}

// The texts of a run's properties, in order.
std::vector<std::string> Texts(const VariantRun &run) {
    std::vector<std::string> out;
    for (const std::string &p : run.properties) {
        const size_t at = p.find(" text \"");
        out.push_back(at == std::string::npos ? p : p.substr(at + 7, p.size() - at - 8));
    }
    return out;
}

// A top-level atom whose large size is its true size plus k * 2^32: on the
// 32-bit routines the seek to its end reaches the host as the low 32 bits,
// the atom's true end, so the reader stands inside the file where the 64-bit
// read has passed its end. The 32-bit read ends there with ErrBadFile: it
// never goes on to the atoms after it, which the 64-bit read skips with the
// 'free' and walks as children of the 'moov' (the second 'moov' among them,
// skipped: its title is never read).
TEST(HostVariants, TopLevelEndsPast2To32) {
    const Bytes title = Atom("moov", {Atom("udta", {Atom("\xA9nam", {TextEntry(0, "A")})})});
    const Bytes next = Atom("moov", {Atom("udta", {Atom("\251ART", {TextEntry(0, "B")})})});
    for (const uint64_t beyond : {uint64_t{1} << 32, uint64_t{3} << 32, uint64_t{1} << 40}) {
        const Bytes free_atom = AtomWithLargeSize(beyond + 24, "free", {Bytes(8, 0x11)});
        const Bytes big_moov =
            AtomWithLargeSize(beyond + 8 + title.size(), "moov", {Bytes(title.begin() + 8, title.end())});
        struct Case {
            const char *name;
            Bytes movie;
            std::vector<std::string> texts;  // on the 64-bit routines
        };
        const Case cases[] = {
            {"skipped atom", Cat({FileType("isom"), free_atom, title}), {}},
            {"moov", Cat({FileType("isom"), big_moov, next}), {"A"}},
        };
        for (const Case &c : cases) {
            for (const HostVariant &v : HostVariants(3)) {
                SCOPED_TRACE(std::string(c.name) + " past " + std::to_string(beyond) + ", " + v.name);
                const VariantRun run = ReadUnder(c.movie, v);
                EXPECT_TRUE(run.faults.empty());
                EXPECT_EQ(run.end_breaks, 1);
                EXPECT_EQ(Texts(run), c.texts);
                std::vector<uint32_t> errors;  // the 64-bit read ends without error
                if (!v.wide)
                    errors = {MOVMETA_ERR_BAD_FILE};
                else if (!v.seek_past_end_ok)
                    errors = {MOVMETA_ERR_IO};
                EXPECT_EQ(run.errors, errors);
            }
        }
    }
}

TEST(HostVariants, GeneratedMoviesWithLargeSizes) {
    Tally tally;
    for (uint64_t seed = 1; seed <= kMovies; ++seed) {
        const Bytes movie = AtomTrees(seed).Movie();
        for (const bool extended : {false, true}) {
            Compare(movie, "movie " + std::to_string(seed) + (extended ? " extended" : ""), extended, &tally);
            if (HasFatalFailure()) return;
        }
    }
    // Some variants must have differed, or the sizes tried nothing.
    EXPECT_GT(tally.cut_32bit, 0u);
    EXPECT_GT(tally.cut_refused, 0u);
    std::printf(
        "host variants: %llu reads as on the 64-bit routines, %llu cut on the 32-bit routines, %llu cut "
        "where seeks past the end are refused\n",
        static_cast<unsigned long long>(tally.same), static_cast<unsigned long long>(tally.cut_32bit),
        static_cast<unsigned long long>(tally.cut_refused));
}

}  // namespace
}  // namespace movmeta::test
