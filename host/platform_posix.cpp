// POSIX side of the platform layer: dlopen, /proc/self/exe, pread.
#if defined(__linux__) && !defined(_GNU_SOURCE)
#define _GNU_SOURCE  // unshare
#endif
#include <dlfcn.h>
#include <fcntl.h>
#if defined(__linux__)
#include <sched.h>
#endif
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/platform.h"

namespace movmeta::host {

LibraryHandle *OpenLibrary(const std::string &path, std::string *error) {
    // A path without a slash would make dlopen search the system's folders;
    // the host always means a file.
    std::string p = path.find('/') == std::string::npos ? "./" + path : path;
    void *h = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr && error != nullptr) {
        const char *why = dlerror();
        *error = why != nullptr ? why : "dlopen failed";
    }
    return static_cast<LibraryHandle *>(h);
}

void CloseLibrary(LibraryHandle *lib) {
    if (lib != nullptr) dlclose(lib);
}

void *FindSymbol(LibraryHandle *lib, const char *name) {
    if (lib == nullptr) return nullptr;
    dlerror();
    return dlsym(lib, name);
}

void *FindDependencySymbol(LibraryHandle *lib, const char *, const char *name) {
    // dlsym on a handle searches the library and then the libraries it was
    // linked with, in load order: the filter's own halvet answers.
    return FindSymbol(lib, name);
}

const char *FilterLibraryFileName() { return "libmovmeta.so"; }

std::string ExecutableDir() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string path(buf, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

namespace {

// Why a file that is not a regular file is refused, for people.
const char *NotRegularReason(mode_t mode) {
    if (S_ISDIR(mode)) return "is a directory";
    if (S_ISFIFO(mode)) return "not a regular file (a FIFO)";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "not a regular file (a device)";
    if (S_ISSOCK(mode)) return "not a regular file (a socket)";
    return "not a regular file";
}

void SetOpenError(NativeFile::OpenError *kind, std::string *message, int e) {
    if (kind != nullptr)
        *kind = e == ENOENT || e == ENOTDIR ? NativeFile::OpenError::kMissing
                : e == EACCES || e == EPERM ? NativeFile::OpenError::kDenied
                                            : NativeFile::OpenError::kOther;
    if (message != nullptr) *message = std::strerror(e);
}

void SetNotRegular(NativeFile::OpenError *kind, std::string *message, mode_t mode) {
    if (kind != nullptr) *kind = NativeFile::OpenError::kNotRegular;
    if (message != nullptr) *message = NotRegularReason(mode);
}

}  // namespace

NativeFile::~NativeFile() {
    Close();
    if (folder_fd_ >= 0) ::close(folder_fd_);
}

int NativeFile::FolderOf(const std::string &path, size_t *name_at) {
    *name_at = 0;
    if (!keep_folders_) return AT_FDCWD;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size()) return AT_FDCWD;  // no folder, or no name
    const size_t folder_length = slash == 0 ? 1 : slash;                          // "/name": the root
    if (folder_fd_ < 0 || folder_.size() != folder_length || path.compare(0, folder_length, folder_) != 0) {
        if (folder_fd_ >= 0) ::close(folder_fd_);
        folder_.assign(path, 0, folder_length);
#if defined(O_PATH)
        constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;  // for lookups alone
#else
        constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
        folder_fd_ = ::open(folder_.c_str(), kFolderFlags);
        if (folder_fd_ < 0) {
            folder_.clear();
            return AT_FDCWD;
        }
    }
    *name_at = slash + 1;
    return folder_fd_;
}

bool NativeFile::Open(const std::string &path, OpenError *kind, std::string *message) {
    Close();
    size_t name_at = 0;
    const int folder = FolderOf(path, &name_at);
    const char *const name = path.c_str() + name_at;
    // Only regular files are read. A FIFO would block the open until a
    // writer comes, and opening a device can act on it (a tape rewinds), so
    // the name is examined first; the open cannot block (O_NONBLOCK) and its
    // descriptor is examined again, in case the name changed in between.
    struct stat st;
    if (::fstatat(folder, name, &st, 0) != 0) {
        SetOpenError(kind, message, errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        SetNotRegular(kind, message, st.st_mode);
        return false;
    }
    const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        SetOpenError(kind, message, errno);
        return false;
    }
    if (fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        SetOpenError(kind, message, e);
        if (kind != nullptr) *kind = OpenError::kOther;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        SetNotRegular(kind, message, st.st_mode);
        return false;
    }
    fd_ = fd;
    size_ = static_cast<int64_t>(st.st_size);
    if (kind != nullptr) *kind = OpenError::kNone;
    return true;
}

void NativeFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = 0;
}

bool NativeFile::IsOpen() const { return fd_ >= 0; }

int64_t NativeFile::ReadAt(int64_t offset, void *buf, size_t count, std::string *message) {
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd_, static_cast<char *>(buf) + done, count - done,
                                  static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (message != nullptr) *message = std::strerror(errno);
            return -1;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

// ThreadSanitizer models one table of open files for the process: with a
// table for each thread, descriptors of one number in two threads would
// look to it like one descriptor, opened in one thread and closed in the
// other. Its builds keep the shared table.
#if defined(__SANITIZE_THREAD__)
#define MOVMETA_ONE_FILE_TABLE 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MOVMETA_ONE_FILE_TABLE 1
#endif
#endif

bool UsePrivateFileTable() {
#if defined(MOVMETA_ONE_FILE_TABLE)
    return false;
#elif defined(__linux__)
    // Refused in some sandboxes (EPERM): the table stays shared, which
    // costs time, not correctness.
    return unshare(CLONE_FILES) == 0;
#else
    return false;
#endif
}

void SetStdinBinary() {}

int64_t StdinRegularFileSize() {
    struct stat st;
    if (fstat(STDIN_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

// glibc opens it with O_TMPFILE where the file system allows (it never has
// a name), or unlinks it as soon as it is made.
std::FILE *OpenAnonymousFile() { return std::tmpfile(); }

bool SeekStream(std::FILE *f, int64_t at) { return fseeko(f, static_cast<off_t>(at), SEEK_SET) == 0; }
int64_t StreamPosition(std::FILE *f) { return static_cast<int64_t>(ftello(f)); }

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }
bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

}  // namespace movmeta::host
