// The file object over a source: a small source read whole by its first
// read (a local file's) gives the filter what reads of the source alone give
// it, byte for byte and failure for failure, in fewer calls of the source.
#include <gtest/gtest.h>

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
        {"a larger file, a seek back and one past the read ahead", 20000, 0, -1, 0,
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
        for (size_t i = 0; i < alone.outcomes.size(); ++i) EXPECT_TRUE(ahead.outcomes[i] == alone.outcomes[i]) << "op " << i;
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

}  // namespace
}  // namespace movmeta::host
