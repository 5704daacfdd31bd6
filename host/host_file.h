// The host's file object handed to the filter: a HostIo record over a real
// file, with the 64-bit routines. The first piece of the file, read once for
// identification, is kept and serves the filter's first read, so a file
// costs one open, one size query and one read per filter buffer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/platform.h"
#include "movmeta/abi.h"

namespace movmeta::host {

class HostFile {
public:
    HostFile();
    HostFile(const HostFile &) = delete;
    HostFile &operator=(const HostFile &) = delete;

    // The record the filter receives: a HostIo followed by the way back to
    // this object.
    HostIo *io() { return &record_.io; }
    static HostFile *Of(HostIo *io) { return reinterpret_cast<Record *>(io)->owner; }

    bool Open(const std::string &path, NativeFile::OpenError *kind, std::string *message);
    void Close();

    // Reads the first head_bytes bytes of the file (fewer if it is shorter)
    // and keeps them; false on a read error.
    bool ReadHead(size_t head_bytes, std::string *message);
    const unsigned char *head() const { return head_.data(); }
    size_t head_size() const { return head_size_; }

    int64_t size() const { return file_.Size(); }
    // A seek beyond the end of the file was refused: some atom claims more
    // bytes than the file has (a truncated file).
    bool refused_past_end() const { return refused_past_end_; }
    // Why a read failed ("read error at offset N: ...", or the file shrank
    // while it was read), empty while none did.
    const std::string &read_error() const { return read_error_; }

    // Bytes this file may deliver (0: no limit). A read past them fails, so
    // the filter ends the file; bytes_limit_reached() then tells why.
    uint64_t max_bytes = 0;
    bool bytes_limit_reached() const { return bytes_limit_reached_; }
    uint64_t bytes_read() const { return bytes_read_; }
    // When *stop is true every read and seek fails: the host has stopped
    // taking what the filter sends and lets it end the file.
    const bool *stop = nullptr;

    std::FILE *trace = nullptr;  // file-object calls, one line each, when set

private:
    static int32_t Read(HostIo *f, void *buf, uint32_t count, uint32_t *got);
    static int32_t Seek(HostIo *f, uint16_t whence, int32_t offset);
    static int32_t Tell(HostIo *f, uint32_t *pos);
    static int32_t GetInfo(HostIo *f, uint32_t id, void *buf);
    static int32_t Seek64(HostIo *f, uint16_t whence, int64_t offset);
    static int32_t Tell64(HostIo *f, int64_t *pos);
    int32_t SeekTo(int64_t target);
    std::string ShrankMessage(int64_t end) const;
    bool Stopped() const { return stop != nullptr && *stop; }
    // Takes n bytes from the budget of max_bytes: how many may be read.
    size_t Budget(size_t n);

    struct Record {
        HostIo io;  // first, so the filter's pointer is the record's
        HostFile *owner;
    };
    Record record_;
    NativeFile file_;
    int64_t pos_ = 0;
    std::vector<unsigned char> head_;
    size_t head_size_ = 0;
    bool refused_past_end_ = false;
    bool bytes_limit_reached_ = false;
    uint64_t bytes_read_ = 0;
    std::string read_error_;
};

}  // namespace movmeta::host
