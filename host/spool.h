// The bytes of a stream kept so that they can be read at any offset. A
// source that can be read only once, front to back (standard input through
// a pipe, the body of an HTTP answer from a server without range requests),
// is spooled whole before the filter reads it: the filter seeks, and the
// 'moov' of a movie often lies at its end. The first kMemoryBytes stay in
// memory; a longer stream moves to an anonymous temporary file (POSIX:
// tmpfile(), removed from its folder at once or never named at all;
// Windows: a file of the user's temporary folder that no one else may open
// and that the system deletes when it is closed), gone when the spool closes.
// The spool holds at most a limit of bytes (the byte limit of the read):
// a stream that passes it is refused, not cut.
//
// Standard input that is a regular file (`movmeta - < f.mov`) is not
// copied: the spool reads it in place, from where its position stood, and
// its size is no limit's concern (the reads are, as for a path).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace movmeta::host {

class Spool {
public:
    // Bytes held in memory before the spool moves to a temporary file.
    static constexpr size_t kMemoryBytes = 8u << 20;

    Spool() = default;
    ~Spool();
    Spool(const Spool &) = delete;
    Spool &operator=(const Spool &) = delete;

    // Empties the spool (its temporary file closed, a large memory block
    // given back) and sets the bytes it may hold (0: no limit).
    void Reset(uint64_t limit);
    // Appends n bytes: false when they would pass the limit (over_limit())
    // or the temporary file fails (the reason in error()); nothing of them
    // is kept then.
    bool Append(const void *data, size_t n);
    // True when n more bytes fit within the limit; otherwise false, and the
    // spool is over its limit (a stream whose length is known beforehand).
    bool Fits(uint64_t n);
    // Spools standard input to its end, or reads it in place when it is a
    // regular file; false when it cannot be read, a stream passes the limit
    // (over_limit()) or cannot be kept, with the reason in *error. Standard
    // input is switched to binary mode where the system has text modes.
    bool TakeStdin(uint64_t limit, std::string *error);

    uint64_t size() const { return size_; }
    uint64_t limit() const { return limit_; }
    bool over_limit() const { return over_limit_; }
    const std::string &error() const { return error_; }

    // host::ReadAtFn over the spooled bytes.
    static int64_t ReadAt(void *user, int64_t offset, void *buf, size_t count, std::string *error);

private:
    bool ToFile();
    std::vector<unsigned char> memory_;
    std::FILE *file_ = nullptr;  // the temporary file, or standard input read in place
    bool owns_file_ = false;     // file_ is the temporary file: closed with the spool
    int64_t base_ = 0;           // where the bytes begin in file_
    uint64_t size_ = 0;
    uint64_t limit_ = 0;
    bool over_limit_ = false;
    std::string error_;
};

}  // namespace movmeta::host
