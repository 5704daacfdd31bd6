// The file object over a source: a small source read whole by its first
// read (a local file's) gives the filter what reads of the source alone give
// it, byte for byte and failure for failure, in fewer calls of the source.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/source_file.h"

namespace movmeta::host {
namespace {

// A source in memory that answers at most `piece` bytes a call and fails
// every call whose bytes reach `fail_at`; it records each call.
struct ScriptedSource {
    std::vector<unsigned char> bytes;
    size_t piece = 0;      // 0: whole answers
    int64_t fail_at = -1;  // -1: no failure
    struct Call {
        int64_t offset;
        size_t count;
    };
    std::vector<Call> calls;

    static int64_t ReadAt(void *user, int64_t offset, void *buf, size_t count, std::string *error) {
        auto *s = static_cast<ScriptedSource *>(user);
        s->calls.push_back({offset, count});
        if (s->fail_at >= offset && s->fail_at < offset + static_cast<int64_t>(count)) {
            *error = "scripted failure";
            return -1;
        }
        if (offset >= static_cast<int64_t>(s->bytes.size())) return 0;
        size_t n = s->bytes.size() - static_cast<size_t>(offset);
        if (n > count) n = count;
        if (s->piece != 0 && n > s->piece) n = s->piece;
        std::memcpy(buf, s->bytes.data() + offset, n);
        return static_cast<int64_t>(n);
    }
};

// What the filter sees of one read or seek.
struct Outcome {
    int32_t status;
    std::vector<unsigned char> bytes;
    bool operator==(const Outcome &o) const { return status == o.status && bytes == o.bytes; }
};

struct SeenRun {
    bool head_ok = false;
    std::string head_error;
    std::vector<unsigned char> head;
    std::vector<Outcome> outcomes;
    std::string read_error;
    bool limit_reached = false;
    std::vector<ScriptedSource::Call> calls;
};

// An operation of the filter: a read of `count` bytes, or (count 0) a seek
// to `offset` from the start.
struct Op {
    uint32_t count;
    int64_t offset;
};

struct Case {
    const char *name;
    size_t size;
    size_t piece;
    int64_t fail_at;
    uint64_t max_bytes;
    std::vector<Op> ops;
};

SeenRun Drive(const Case &c, size_t read_ahead) {
    ScriptedSource source;
    source.bytes.resize(c.size);
    for (size_t i = 0; i < c.size; ++i) source.bytes[i] = static_cast<unsigned char>(i * 7 + i / 251);
    source.piece = c.piece;
    source.fail_at = c.fail_at;
    SourceFile file;
    file.max_bytes = c.max_bytes;
    // A file object used before keeps its buffer, not its bytes.
    file.Start(&ScriptedSource::ReadAt, &source, static_cast<int64_t>(c.size), read_ahead);
    SeenRun run;
    run.head_ok = file.ReadHead(2048, &run.head_error);
    run.head.assign(file.head(), file.head() + file.head_size());
    HostIo *io = file.io();
    for (const Op &op : c.ops) {
        Outcome o;
        if (op.count == 0) {
            o.status = io->seek64(io, 0, op.offset);
        } else {
            std::vector<unsigned char> buf(op.count);
            uint32_t got = 0;
            o.status = io->read(io, buf.data(), op.count, &got);
            buf.resize(got);
            o.bytes = buf;
        }
        run.outcomes.push_back(o);
    }
    run.read_error = file.read_error();
    run.limit_reached = file.bytes_limit_reached();
    run.calls = source.calls;
    return run;
}

std::vector<Op> Sequential(int reads) { return std::vector<Op>(static_cast<size_t>(reads), Op{2048, 0}); }

TEST(SourceFileReadAhead, TheFilterSeesWhatReadsOfTheSourceAloneGive) {
    const std::vector<Case> cases = {
        {"a small file read to its end", 5000, 0, -1, 0, Sequential(4)},
        {"a file of the read ahead's size exactly", 8192, 0, -1, 0, Sequential(5)},
        {"a file one byte larger: read as the filter asks", 8193, 0, -1, 0, Sequential(5)},
        {"a larger file, a seek back and one past the read ahead",
         20000,
         0,
         -1,
         0,
         {{2048, 0}, {2048, 0}, {0, 100}, {4000, 0}, {0, 15000}, {2048, 0}, {0, 7000}, {3000, 0}}},
        {"a read across the end of the read ahead", 20000, 0, -1, 0, {{0, 7000}, {4000, 0}, {2048, 0}}},
        {"the byte limit within the read ahead", 5000, 0, -1, 3000, Sequential(3)},
        {"the byte limit within the head", 5000, 0, -1, 1000, Sequential(2)},
        {"the byte limit past the read ahead", 20000, 0, -1, 9000, Sequential(6)},
        {"a failure past the head, within the read ahead", 12000, 0, 5000, 0, Sequential(4)},
        {"a failure in the head", 12000, 0, 10, 0, Sequential(1)},
        {"a source that answers in pieces", 6000, 700, -1, 0, Sequential(4)},
        {"an empty source", 0, 0, -1, 0, Sequential(1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SeenRun alone = Drive(c, 0);
        const SeenRun ahead = Drive(c, 8192);
        EXPECT_EQ(ahead.head_ok, alone.head_ok);
        EXPECT_EQ(ahead.head_error, alone.head_error);
        EXPECT_EQ(ahead.head, alone.head);
        ASSERT_EQ(ahead.outcomes.size(), alone.outcomes.size());
        for (size_t i = 0; i < alone.outcomes.size(); ++i)
            EXPECT_TRUE(ahead.outcomes[i] == alone.outcomes[i]) << "op " << i;
        EXPECT_EQ(ahead.read_error, alone.read_error);
        EXPECT_EQ(ahead.limit_reached, alone.limit_reached);
        // Never a byte past the limit asked of the source, and never more
        // calls than without the read ahead.
        for (const ScriptedSource::Call &call : ahead.calls) {
            if (c.max_bytes != 0) {
                EXPECT_LE(call.offset + static_cast<int64_t>(call.count), static_cast<int64_t>(c.max_bytes));
            }
        }
        EXPECT_LE(ahead.calls.size(), alone.calls.size() + (c.fail_at >= 0 ? 1 : 0));
    }
}

TEST(SourceFileReadAhead, ASmallFileIsOneCallOfTheSourceALargerOneNoByteMore) {
    const Case small{"small", 5000, 0, -1, 0, Sequential(3)};
    EXPECT_EQ(Drive(small, 8192).calls.size(), 1u);
    EXPECT_EQ(Drive(small, 0).calls.size(), 3u);
    // A larger file: the same calls as without the read ahead, so no byte
    // of it is read that the filter does not ask for.
    const Case large{"large", 8193, 0, -1, 0, {{2048, 0}, {0, 8000}, {100, 0}}};
    const SeenRun ahead = Drive(large, 8192), alone = Drive(large, 0);
    ASSERT_EQ(ahead.calls.size(), alone.calls.size());
    for (size_t i = 0; i < alone.calls.size(); ++i) {
        EXPECT_EQ(ahead.calls[i].offset, alone.calls[i].offset) << i;
        EXPECT_EQ(ahead.calls[i].count, alone.calls[i].count) << i;
    }
}

// The first read that fails ends the file: every read and seek after it
// fails without a call of the source, and the error is the first one. A
// source that fails at one offset and would serve the others (a server that
// stalls once), or that claims more bytes than it holds, costs one failed
// read instead of a walk over the bytes it claims.
TEST(SourceFileEnd, TheFirstFailedReadEndsTheFile) {
    struct EndCase {
        const char *name;
        size_t bytes;        // the source holds these
        int64_t size;        // and claims this size
        int64_t fail_at;     // -1: no failure of its own
        uint64_t max_bytes;  // 0: no limit
        const char *error;   // the start of read_error(); "" for the byte limit
    };
    const std::vector<EndCase> cases = {
        {"a failure past the head", 20000, 20000, 9000, 0, "read error at offset 8192: scripted failure"},
        {"a size of 2^62 for 5000 bytes", 5000, int64_t{1} << 62, -1, 0, "the file shrank while it was read"},
        {"a size of 2^63 - 1 for 5000 bytes", 5000, INT64_MAX, -1, 0, "the file shrank while it was read"},
        {"the byte limit", 20000, 20000, -1, 6000, ""},
    };
    for (const EndCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSource source;
        source.bytes.assign(c.bytes, 7);
        source.fail_at = c.fail_at;
        SourceFile file;
        file.max_bytes = c.max_bytes;
        file.Start(&ScriptedSource::ReadAt, &source, c.size);
        std::string why;
        ASSERT_TRUE(file.ReadHead(2048, &why)) << why;
        HostIo *io = file.io();
        std::vector<unsigned char> buf(4096);
        uint32_t got = 0;
        // Reads of 4 KB from the head on, until one fails.
        int reads = 0;
        while (io->read(io, buf.data(), 4096, &got) == 0 && reads < 100) ++reads;
        ASSERT_LT(reads, 100);
        EXPECT_TRUE(file.ended());
        const std::string first_error = file.read_error();
        EXPECT_EQ(first_error.compare(0, std::strlen(c.error), c.error), 0) << first_error;
        EXPECT_EQ(file.bytes_limit_reached(), c.max_bytes != 0);
        const size_t calls = source.calls.size();
        // What the filter does then: the same read again, the next header
        // 4 GiB on, back to the start, from the end, by the 32-bit routines.
        EXPECT_NE(io->read(io, buf.data(), 4096, &got), 0);
        EXPECT_EQ(got, 0u);
        EXPECT_NE(io->seek64(io, 0, int64_t{1} << 32), 0);
        EXPECT_NE(io->seek64(io, 0, 0), 0);
        EXPECT_NE(io->seek64(io, 1, 8), 0);
        EXPECT_NE(io->seek64(io, 2, 0), 0);
        EXPECT_NE(io->seek(io, 0, 0), 0);
        EXPECT_NE(io->read(io, buf.data(), 16, &got), 0);
        EXPECT_EQ(source.calls.size(), calls) << "the source was asked again";
        EXPECT_EQ(file.read_error(), first_error);
        EXPECT_FALSE(file.refused_past_end());
        // The next source starts whole.
        ScriptedSource next;
        next.bytes.assign(3000, 1);
        file.Start(&ScriptedSource::ReadAt, &next, 3000);
        ASSERT_TRUE(file.ReadHead(2048, &why));
        EXPECT_FALSE(file.ended());
        EXPECT_EQ(io->seek64(io, 0, 2048), 0);
        EXPECT_EQ(io->read(io, buf.data(), 4096, &got), 0);
        EXPECT_EQ(got, 952u);
        EXPECT_TRUE(file.read_error().empty());
    }
}

// A hostile size near INT64_MAX: seeks relative to the position or to the
// end never wrap around to a position before them.
TEST(SourceFileEnd, SeeksNearTheLargestSizeDoNotWrap) {
    ScriptedSource source;
    source.bytes.assign(100, 3);
    SourceFile file;
    file.Start(&ScriptedSource::ReadAt, &source, INT64_MAX);
    HostIo *io = file.io();
    int64_t pos = -1;
    EXPECT_EQ(io->seek64(io, 2, 0), 0);
    EXPECT_EQ(io->tell64(io, &pos), 0);
    EXPECT_EQ(pos, INT64_MAX);
    EXPECT_NE(io->seek64(io, 1, 1), 0);
    EXPECT_NE(io->seek64(io, 2, INT64_MAX), 0);
    EXPECT_NE(io->seek(io, 2, 5), 0);
    EXPECT_EQ(io->tell64(io, &pos), 0);
    EXPECT_EQ(pos, INT64_MAX);
    EXPECT_TRUE(file.refused_past_end());
    EXPECT_EQ(io->seek64(io, 2, -INT64_MAX), 0);
    EXPECT_EQ(io->tell64(io, &pos), 0);
    EXPECT_EQ(pos, 0);
}

}  // namespace
}  // namespace movmeta::host
