// The host's look at the top-level atoms of a file the filter found cut
// short: which atom runs past the end, whether a whole 'moov' lies before
// it, and how far the look may go (atoms, bytes, a source that fails).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/source_file.h"
#include "host/truncation.h"
#include "movmeta/abi.h"
#include "tests/support/atom_builder.h"

namespace movmeta::host {
namespace {

using test::Atom;
using test::AtomWithLargeSize;
using test::AtomWithSize;
using test::Bytes;
using test::Cat;
using test::Str;

// A source in memory that fails every read from fail_at on and counts the
// bytes it gave.
struct MemorySource {
    Bytes bytes;
    // A negative value, the default, switches the scripted failure off; zero would fail every read
    // that asks for at least one byte.
    int64_t fail_at = -1;
    uint64_t given = 0;
    static int64_t ReadAt(void *user, int64_t offset, void *buf, size_t count, std::string *error) {
        auto *s = static_cast<MemorySource *>(user);
        // The end of the range asked for is what counts, not the bytes there are to give: with
        // fail_at 100 a 16-byte read at 84 passes and one at 85 fails whole, with nothing copied
        // or counted.
        if (s->fail_at >= 0 && offset + static_cast<int64_t>(count) > s->fail_at) {
            *error = "scripted failure";
            return -1;
        }
        // Zero means the end of the data, as against -1 for a failure. Returning here also keeps
        // the unsigned subtraction below from wrapping when the offset lies past the end.
        if (offset >= static_cast<int64_t>(s->bytes.size())) return 0;
        size_t n = s->bytes.size() - static_cast<size_t>(offset);
        // A read that crosses the end is cut to the bytes left, so the caller gets a short count
        // and no error.
        if (n > count) n = count;
        std::memcpy(buf, s->bytes.data() + offset, n);
        // Counts what was handed over, not what was asked for, so a short read adds its short
        // length.
        s->given += n;
        return static_cast<int64_t>(n);
    }
};

const Bytes kFtyp = Atom("ftyp", {Str("isom"), test::U32(0x200), Str("isom")});  // 20 bytes
// With kFtyp before it, the next atom starts at 20 + 116 = 136, the offset many cases below
// expect.
const Bytes kMoov = Atom("moov", {Atom("mvhd", {Bytes(100, 0)})});               // 116 bytes

// Bare headers of 8 bytes, so n of them move the atom that follows by 8 * n.
Bytes Frees(size_t n) {
    Bytes out;
    for (size_t i = 0; i < n; ++i) {
        const Bytes f = Atom("free");
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

TEST(Truncation, FindsTheAtomThatRunsPastTheEndAndWhatLiesBeforeIt) {
    struct Case {
        const char *name;
        Bytes file;
        bool found;
        const char *type;
        int64_t offset;
        // Bytes of the atom's stated size that lie beyond the end of the file.
        uint64_t past;
        bool moov_before;
        // Zero stands for no budget here; the cases that leave it out still expect their atom to
        // be found.
        uint64_t max_bytes = 0;
        int64_t fail_at = -1;
    };
    // The usual 'mdat' says 1000 bytes but has its 8-byte header and 92 more, so 900 are past the
    // end. The 64-bit form has a 16-byte header and 84 bytes, again 100 present. Where the movie
    // comes last, the file is 20 + 100 + 116 = 236 bytes and the atom would end at 5020, which
    // leaves 4784 past.
    const std::vector<Case> cases = {
        {"the media data cut after the movie", Cat({kFtyp, kMoov, AtomWithSize(1000, "mdat", {Bytes(92, 1)})}), true,
         "mdat", 136, 900, true},
        {"a 64-bit media data cut", Cat({kFtyp, kMoov, AtomWithLargeSize(1ull << 33, "mdat", {Bytes(84, 1)})}), true,
         "mdat", 136, (1ull << 33) - 100, true},
        {"a 'free' after the movie, cut", Cat({kFtyp, kMoov, AtomWithSize(48, "free", {Bytes(10, 0)})}), true, "free",
         136, 30, true},
        {"the media data cut before the movie", Cat({kFtyp, AtomWithSize(5000, "mdat", {Bytes(92, 1)}), kMoov}), true,
         "mdat", 20, 5000 - 216, false},
        {"the movie itself cut", Cat({kFtyp, AtomWithSize(500, "moov", {Bytes(92, 1)})}), true, "moov", 20, 400, false},
        {"every atom whole", Cat({kFtyp, kMoov, Atom("mdat", {Bytes(50, 1)})}), false, "", 0, 0, false},
        {"a last atom to the end of the file", Cat({kFtyp, kMoov, AtomWithSize(0, "mdat", {Bytes(50, 1)})}), false, "",
         0, 0, false},
        {"the file ends within a header", Cat({kFtyp, kMoov, Bytes{0, 0, 1}}), false, "", 0, 0, false},
        {"a size below the header's", Cat({kFtyp, AtomWithSize(4, "junk"), kMoov}), false, "", 0, 0, false},
        {"a 64-bit size below its header's", Cat({kFtyp, kMoov, AtomWithLargeSize(12, "mdat", {Bytes(20, 0)})}), false,
         "", 0, 0, false},
        {"as many atoms as the walk reads, the cut one among them",
         Cat({kFtyp, kMoov, Frees(kTruncationMaxAtoms - 3), AtomWithSize(100, "mdat")}), true, "mdat",
         136 + 8 * static_cast<int64_t>(kTruncationMaxAtoms - 3), 92, true},
        {"more atoms than the walk reads",
         Cat({kFtyp, kMoov, Frees(kTruncationMaxAtoms - 2), AtomWithSize(100, "mdat")}), false, "", 0, 0, false},
        // 16 bytes a header: three headers fit 48 bytes, not two.
        {"the byte budget holds the headers", Cat({kFtyp, kMoov, AtomWithSize(1000, "mdat", {Bytes(92, 1)})}), true,
         "mdat", 136, 900, true, 48},
        {"the byte budget is spent before the cut atom",
         Cat({kFtyp, kMoov, AtomWithSize(1000, "mdat", {Bytes(92, 1)})}), false, "", 0, 0, false, 40},
        {"the source fails", Cat({kFtyp, kMoov, AtomWithSize(1000, "mdat", {Bytes(92, 1)})}), false, "", 0, 0, false, 0,
         100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the SourceFile that is given its address, so it outlives it.
        MemorySource source{c.file, c.fail_at};
        SourceFile file;
        file.max_bytes = c.max_bytes;
        file.Start(&MemorySource::ReadAt, &source, static_cast<int64_t>(c.file.size()));
        CutAtom cut;
        // An assertion, since the fields of cut are compared below on the strength of this answer;
        // a mismatch ends the test with the later cases not run.
        ASSERT_EQ(FindCutAtom(&file, &cut), c.found);
        if (c.max_bytes != 0) {
            // Measured at the source, so a walk that found the right atom by reading too much
            // still fails.
            EXPECT_LE(source.given, c.max_bytes);
        }
        if (!c.found) continue;
        uint32_t type = 0;
        // Packs the four characters with the first in the top byte: "mdat" gives 0x6D646174. The
        // cast keeps a character above 0x7F from being sign-extended over the bytes already
        // packed.
        for (int i = 0; i < 4; ++i) type = type << 8 | static_cast<unsigned char>(c.type[i]);
        EXPECT_EQ(cut.type, type);
        EXPECT_EQ(cut.offset, c.offset);
        EXPECT_EQ(cut.past, c.past);
        EXPECT_EQ(cut.moov_before, c.moov_before);
    }
}

// The filter's outcome is changed only for its I/O error at a seek past the
// end with a whole 'moov' before the atom that is cut; --strict keeps it.
TEST(Truncation, OnlyTheSeekPastTheEndAfterTheMovieReadsAsASuccess) {
    // Both files are 236 bytes. Here the 'mdat' starts at 136 and would end at 1136; in the other
    // it starts at 20 and would end at 1020, with the whole movie after it.
    const Bytes after = Cat({kFtyp, kMoov, AtomWithSize(1000, "mdat", {Bytes(92, 1)})});
    const Bytes before = Cat({kFtyp, AtomWithSize(1000, "mdat", {Bytes(92, 1)}), kMoov});
    struct Case {
        const char *name;
        Bytes file;
        int64_t seek_to;      // the filter's seek
        uint32_t error_code;  // what it reported
        bool strict;
        bool ok;
    };
    // The first row meets all the conditions, and each later one breaks a single condition. The
    // last row's seek to 200 stays inside the 236 bytes, so no seek is refused.
    const Case cases[] = {
        {"a seek over the media data", after, 1136, MOVMETA_ERR_IO, false, true},
        {"the same, strict", after, 1136, MOVMETA_ERR_IO, true, false},
        {"the media data cut before the movie", before, 1020, MOVMETA_ERR_IO, false, false},
        {"another error of the filter", after, 1136, MOVMETA_ERR_BAD_FILE, false, false},
        {"an I/O error without a seek past the end", after, 200, MOVMETA_ERR_IO, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes &file = c.file;
        MemorySource source{file};
        SourceFile src;
        src.Start(&MemorySource::ReadAt, &source, static_cast<int64_t>(file.size()));
        // Within the file the seek is taken, past its end refused.
        HostIo *io = src.io();
        ASSERT_EQ(io->seek64(io, 0, 100), 0);
        // Must come before ExplainTruncation, which is handed this same source and no seek offset
        // of its own. A nonzero answer is a refusal.
        EXPECT_EQ(io->seek64(io, 0, c.seek_to) != 0, c.seek_to > static_cast<int64_t>(file.size()));
        FileResult result;
        result.Reset("cut.mp4");
        // Set after Reset, to stand for a run that the filter ended with an error; the call below
        // may then rewrite it.
        result.failure = Failure::kFilter;
        result.error_code = c.error_code;
        result.message = "as the protocol driver said";
        ExplainTruncation(&src, c.strict, &result);
        if (c.ok) {
            // A success clears both the failure and its message and leaves one warning in their
            // place, with the numbers of the cut atom: 1136 - 236 = 900.
            EXPECT_EQ(result.failure, Failure::kNone);
            EXPECT_EQ(result.message, "");
            EXPECT_EQ(result.warnings, std::vector<std::string>{
                                           "the file is truncated: the 'mdat' atom at byte 136 runs 900 bytes past its "
                                           "end; the 'moov' atom before it was read whole"});
        } else {
            // In the other cases the filter's own failure and message must come through unchanged,
            // with no warning added.
            EXPECT_EQ(result.failure, Failure::kFilter);
            EXPECT_EQ(result.message, "as the protocol driver said");
            EXPECT_TRUE(result.warnings.empty());
        }
    }
}

}  // namespace
}  // namespace movmeta::host
