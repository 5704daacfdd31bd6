#include "host/spool.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <sys/types.h>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#endif

namespace movmeta::host {
namespace {

// A memory block up to this size is kept from stream to stream (a thread
// reading many URLs of a server without ranges); a larger one is given back.
constexpr size_t kKeptMemoryBytes = 1u << 20;
// Bytes taken from standard input by one read.
constexpr size_t kStdinChunkBytes = 65536;

bool SeekTo(std::FILE *f, int64_t at) {
#if defined(_WIN32)
    return _fseeki64(f, at, SEEK_SET) == 0;
#else
    return fseeko(f, static_cast<off_t>(at), SEEK_SET) == 0;
#endif
}

int64_t Position(std::FILE *f) {
#if defined(_WIN32)
    return _ftelli64(f);
#else
    return static_cast<int64_t>(ftello(f));
#endif
}

// The size of standard input when it is a regular file; -1 otherwise (a
// pipe, a terminal, a socket, a device).
int64_t StdinFileSize() {
#if defined(_WIN32)
    struct _stat64 st;
    if (_fstat64(_fileno(stdin), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return -1;
#else
    struct stat st;
    if (fstat(fileno(stdin), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
#endif
    return static_cast<int64_t>(st.st_size);
}

// An anonymous temporary file, open for reading and writing, gone when it
// is closed; null when none can be made.
std::FILE *AnonymousFile() {
#if defined(_WIN32)
    // The C runtime's tmpfile() makes its file in the root of the drive,
    // where a user often may not write. This one lies in the user's
    // temporary folder, made with CREATE_NEW (a name that exists, whoever
    // made it, is passed over, never opened), shared with no one while it
    // is open, and deleted by the system when it is closed.
    wchar_t dir[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, dir);
    if (n == 0 || n > MAX_PATH) return nullptr;
    static std::atomic<unsigned> counter{0};
    // Each pass tries one new name: the loop ends within 100 passes.
    for (int attempt = 0; attempt < 100; ++attempt) {
        wchar_t path[MAX_PATH + 64];
        _snwprintf(path, sizeof path / sizeof path[0], L"%lsmovmeta-%lu-%u-%lu.tmp", dir, GetCurrentProcessId(),
                   counter.fetch_add(1), GetTickCount());
        path[sizeof path / sizeof path[0] - 1] = 0;
        HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            return nullptr;
        }
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
        if (fd < 0) {
            CloseHandle(h);
            return nullptr;
        }
        std::FILE *f = _fdopen(fd, "w+b");
        if (f == nullptr) _close(fd);
        return f;
    }
    return nullptr;
#else
    // glibc opens it with O_TMPFILE where the file system allows (it never
    // has a name), or unlinks it as soon as it is made.
    return std::tmpfile();
#endif
}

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
    file_ = AnonymousFile();
    if (file_ == nullptr) {
        error_ =
            std::string("cannot make a temporary file to hold the stream: ") + std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    owns_file_ = true;
    if (!memory_.empty() && std::fwrite(memory_.data(), 1, memory_.size(), file_) != memory_.size()) {
        error_ = std::string("cannot write the stream to a temporary file: ") + std::strerror(errno != 0 ? errno : EIO);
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
        error_ = std::string("cannot write the stream to a temporary file: ") + std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    size_ += n;
    return true;
}

bool Spool::TakeStdin(uint64_t limit, std::string *error) {
    Reset(limit);
#if defined(_WIN32)
    // A movie is bytes: no CR LF turned into LF, no end at a byte 0x1A.
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    const int64_t file_size = StdinFileSize();
    const int64_t at = file_size >= 0 ? Position(stdin) : -1;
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
        *error = std::string("cannot read standard input: ") + std::strerror(errno != 0 ? errno : EIO);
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
    if (!SeekTo(self->file_, self->base_ + offset)) {
        *error = std::string("cannot seek in the stream: ") + std::strerror(errno != 0 ? errno : EIO);
        return -1;
    }
    const size_t n = std::fread(buf, 1, count, self->file_);
    if (n == 0 && std::ferror(self->file_) != 0) {
        *error = std::string("cannot read the stream: ") + std::strerror(errno != 0 ? errno : EIO);
        std::clearerr(self->file_);
        return -1;
    }
    return static_cast<int64_t>(n);
}

}  // namespace movmeta::host
