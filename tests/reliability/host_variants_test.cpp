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
            << ::testing::PrintToString(run.properties) << " against " << ::testing::PrintToString(reference.properties);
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
    std::printf("host variants: %llu reads as on the 64-bit routines, %llu cut on the 32-bit routines, %llu cut "
                "where seeks past the end are refused\n",
                static_cast<unsigned long long>(tally.same), static_cast<unsigned long long>(tally.cut_32bit),
                static_cast<unsigned long long>(tally.cut_refused));
}

}  // namespace
}  // namespace movmeta::test
