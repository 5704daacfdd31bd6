// The one file object handed to the filter, for every byte source (a local
// file, a URL, a caller's callbacks): a HostIo with the 64-bit routines over
// a read-at function and a known size. Positions
// past the end are refused, so an atom that claims more bytes than the
// source holds shows as a failed seek (the filter's I/O error) instead of a
// silent short read. The first read that fails ends the file: every read
// and seek after it fails without asking the source again, so a source
// that failed (a server that stalls, a caller's object that ended before
// the size it claimed) costs one failed read, and the filter walks no
// further on bytes it cannot have. The first bytes, read once for identification, serve
// the filter's first read; a small local file (read_ahead bytes at most) is
// read whole by that first read, so it costs one open, one size query and
// one read, and a larger one a read per filter buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "movmeta/abi.h"

namespace movmeta::host {

// Reads at most count bytes at offset into buf: the number stored (fewer
// only at the end), or -1 with the reason in *error.
using ReadAtFn = int64_t (*)(void *user, int64_t offset, void *buf, size_t count, std::string *error);

class SourceFile {
public:
    SourceFile();
    SourceFile(const SourceFile &) = delete;
    SourceFile &operator=(const SourceFile &) = delete;

    HostIo *io() { return &record_.io; }

    // Starts a source of size bytes. The head buffer keeps its capacity
    // from source to source. A source of at most read_ahead bytes is read
    // whole by ReadHead: a source whose calls cost a system call each (a
    // local file) saves the filter's next reads; one that fetches blocks of
    // its own (HTTP) passes 0.
    void Start(ReadAtFn read_at, void *user, int64_t size, size_t read_ahead = 0);
    // Reads the first head_bytes bytes (fewer if the source is shorter);
    // false with the reason in *error. Bytes read ahead past them count
    // against max_bytes only when the filter reads them, and a read-ahead
    // that fails gives way to a read of the head alone: the outcome of every
    // read is what it would be without it.
    bool ReadHead(size_t head_bytes, std::string *error);
    const unsigned char *head() const { return head_.data(); }
    size_t head_size() const { return head_size_; }

    int64_t size() const { return size_; }
    bool refused_past_end() const { return refused_past_end_; }
    // Why the first read that failed did ("read error at offset N: ...", or
    // the source ended before its size), empty while none did.
    const std::string &read_error() const { return read_error_; }
    // True from the first failed read (of the source, or refused by
    // max_bytes) on: every read and seek then fails.
    bool ended() const { return ended_; }

    // Bytes the source may deliver (0: no limit). A read past them fails, so
    // the filter ends the file; bytes_limit_reached() then tells why.
    uint64_t max_bytes = 0;
    bool bytes_limit_reached() const { return bytes_limit_reached_; }
    // When *stop is true every read and seek fails: the host has stopped
    // taking what the filter sends and lets it end the file.
    const bool *stop = nullptr;

    std::FILE *trace = nullptr;  // file-object calls, one line each, when set

    // The host's own look at the source once the filter is done (the atom
    // headers of a file cut short, host/truncation.h): reads at most count
    // bytes at offset, leaving the filter's position alone. Bytes the head
    // holds cost nothing; others are read from the source and count against
    // max_bytes, and a read that would pass it is not made. The number of
    // bytes stored (fewer at the end of the source), or -1 when the source
    // failed, a read failed before, or the budget would be passed.
    int64_t HostReadAt(int64_t offset, void *buf, size_t count);

private:
    static SourceFile *Of(HostIo *io);
    static int32_t Read(HostIo *f, void *buf, uint32_t count, uint32_t *got);
    static int32_t Seek(HostIo *f, uint16_t whence, int32_t offset);
    static int32_t Tell(HostIo *f, uint32_t *pos);
    static int32_t GetInfo(HostIo *f, uint32_t id, void *buf);
    static int32_t Seek64(HostIo *f, uint16_t whence, int64_t offset);
    static int32_t Tell64(HostIo *f, int64_t *pos);
    // beyond: the target passed INT64_MAX, past the end whatever the size.
    int32_t SeekTo(int64_t target, bool beyond = false);
    // Ends the file at a read of count bytes that failed for why.
    int32_t Fail(uint32_t count, const char *why);
    bool Stopped() const { return stop != nullptr && *stop; }
    // How many of n bytes the budget of max_bytes still allows.
    size_t Budget(size_t n);
    std::string EndedMessage(int64_t end) const;
    void TraceRefusal(uint32_t count, const char *why) const;

    struct Record {
        HostIo io;  // first, so the filter's pointer is the record's
        SourceFile *owner;
    };
    Record record_;
    ReadAtFn read_at_ = nullptr;
    void *user_ = nullptr;
    int64_t size_ = 0;
    int64_t pos_ = 0;
    std::vector<unsigned char> head_;
    size_t head_size_ = 0;   // the head: identification's bytes, counted when read
    size_t ahead_size_ = 0;  // head_ holds bytes [0, ahead_size_), ahead_size_ >= head_size_
    size_t read_ahead_ = 0;
    bool refused_past_end_ = false;
    bool bytes_limit_reached_ = false;
    bool ended_ = false;
    uint64_t bytes_read_ = 0;
    std::string read_error_;
};

}  // namespace movmeta::host
