#include "host/spool.h"

#include <cerrno>
#include <cstring>

#include "host/platform.h"

namespace movmeta::host {
namespace {

// A memory block up to this size is kept from stream to stream (a thread
// reading many URLs of a server without ranges); a larger one is given back.
constexpr size_t kKeptMemoryBytes = 1u << 20;
// Bytes taken from standard input by one read.
constexpr size_t kStdinChunkBytes = 65536;

// What failed, with the system's words for errno (EIO's when it is unset).
std::string Failed(const char *what) { return std::string(what) + std::strerror(errno != 0 ? errno : EIO); }

std::string LimitMessage(uint64_t limit) {
    return "standard input holds more than " + std::to_string(limit) +
           " bytes (--max-bytes): a stream is read whole before its metadata, never past that limit";
}

}  // namespace

Spool::~Spool() { Reset(0); }

void Spool::Reset(uint64_t limit) {
    if (owns_file_ && file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    owns_file_ = false;
    base_ = 0;
    memory_.clear();
    if (memory_.capacity() > kKeptMemoryBytes) std::vector<unsigned char>().swap(memory_);
    size_ = 0;
    limit_ = limit;
    over_limit_ = false;
    error_.clear();
}

bool Spool::ToFile() {
    errno = 0;
    file_ = OpenAnonymousFile();
    if (file_ == nullptr) {
        error_ = Failed("cannot make a temporary file to hold the stream: ");
        return false;
    }
    owns_file_ = true;
    if (!memory_.empty() && std::fwrite(memory_.data(), 1, memory_.size(), file_) != memory_.size()) {
        error_ = Failed("cannot write the stream to a temporary file: ");
        return false;
    }
    memory_.clear();
    if (memory_.capacity() > kKeptMemoryBytes) std::vector<unsigned char>().swap(memory_);
    return true;
}

bool Spool::Fits(uint64_t n) {
    if (limit_ != 0 && n > limit_ - size_) over_limit_ = true;
    return !over_limit_;
}

bool Spool::Append(const void *data, size_t n) {
    if (!error_.empty() || !Fits(n)) return false;
    if (file_ == nullptr && size_ + n <= kMemoryBytes) {
        const auto *bytes = static_cast<const unsigned char *>(data);
        memory_.insert(memory_.end(), bytes, bytes + n);
        size_ += n;
        return true;
    }
    if (file_ == nullptr && !ToFile()) return false;
    // A read may have moved the position: appends go to the end.
    errno = 0;
    if (std::fseek(file_, 0, SEEK_END) != 0 || std::fwrite(data, 1, n, file_) != n) {
        error_ = Failed("cannot write the stream to a temporary file: ");
        return false;
    }
    size_ += n;
    return true;
}

bool Spool::TakeStdin(uint64_t limit, std::string *error) {
    Reset(limit);
    SetStdinBinary();
    const int64_t file_size = StdinRegularFileSize();
    const int64_t at = file_size >= 0 ? StreamPosition(stdin) : -1;
    if (file_size >= 0 && at >= 0) {
        // A regular file: read in place, from the position the caller left,
        // as its path would be (the byte limit bounds the filter's reads,
        // not the file's size).
        const uint64_t left = at < file_size ? static_cast<uint64_t>(file_size - at) : 0;
        file_ = stdin;
        base_ = at;
        size_ = left;
        return true;
    }
    std::vector<unsigned char> chunk(kStdinChunkBytes);
    // Each pass keeps at least one byte or ends; with a limit the loop ends
    // within limit + 1 bytes, without one at the end of the stream.
    for (;;) {
        const size_t n = std::fread(chunk.data(), 1, chunk.size(), stdin);
        if (n == 0) break;
        if (!Append(chunk.data(), n)) {
            *error = over_limit_ ? LimitMessage(limit) : error_;
            return false;
        }
    }
    if (std::ferror(stdin) != 0) {
        *error = Failed("cannot read standard input: ");
        return false;
    }
    return true;
}

int64_t Spool::ReadAt(void *user, int64_t offset, void *buf, size_t count, std::string *error) {
    Spool *self = static_cast<Spool *>(user);
    if (offset < 0 || static_cast<uint64_t>(offset) >= self->size_) return 0;
    const uint64_t left = self->size_ - static_cast<uint64_t>(offset);
    if (count > left) count = static_cast<size_t>(left);
    if (self->file_ == nullptr) {
        std::memcpy(buf, self->memory_.data() + offset, count);
        return static_cast<int64_t>(count);
    }
    errno = 0;
    if (!SeekStream(self->file_, self->base_ + offset)) {
        *error = Failed("cannot seek in the stream: ");
        return -1;
    }
    const size_t n = std::fread(buf, 1, count, self->file_);
    if (n == 0 && std::ferror(self->file_) != 0) {
        *error = Failed("cannot read the stream: ");
        std::clearerr(self->file_);
        return -1;
    }
    return static_cast<int64_t>(n);
}

}  // namespace movmeta::host
