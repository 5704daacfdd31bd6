// The platform layer of the movmeta host: loading a shared library, the
// executable's own folder, a file opened for reading with 64-bit
// positions, and the streams a spool keeps (standard input, a temporary
// file). Everything else in the host is portable; only
// platform_posix.cpp and platform_win32.cpp implement this header.
// Paths are UTF-8 strings everywhere; the Windows side converts them to
// UTF-16 at the system call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace movmeta::host {

#if defined(_WIN32)
// The UTF-8 form of len UTF-16 units (a command-line argument, a system
// message, a path): the one conversion of the tool's Windows side.
std::string Utf8FromWide(const wchar_t *w, size_t len);
#endif

// ---- Shared libraries --------------------------------------------------

struct LibraryHandle;  // opaque: a dlopen/LoadLibrary handle

// Loads the library at path, resolving all its symbols now. Null on failure,
// with the system's reason in *error.
LibraryHandle *OpenLibrary(const std::string &path, std::string *error);
void CloseLibrary(LibraryHandle *lib);
// An exported symbol of lib itself, or null.
void *FindSymbol(LibraryHandle *lib, const char *name);
// A symbol of one of the libraries lib depends on, by the dependency's base
// name ("halvet"): the instance that lib itself uses. Null when not found.
void *FindDependencySymbol(LibraryHandle *lib, const char *dependency, const char *name);

// File name of the filter library: "libmovmeta.so" or "movmeta.dll".
const char *FilterLibraryFileName();

// Folder of the running executable, UTF-8, without a trailing separator;
// empty if unknown.
std::string ExecutableDir();

// ---- Files -------------------------------------------------------------

// A file opened for reading. Positions are 64-bit; reads are positioned, so
// the object keeps no file position of its own in the system.
class NativeFile {
public:
    NativeFile() = default;
    ~NativeFile();
    NativeFile(const NativeFile &) = delete;
    NativeFile &operator=(const NativeFile &) = delete;

    enum class OpenError { kNone, kMissing, kDenied, kNotRegular, kOther };

    // Opens path (UTF-8) for reading and learns its size. On failure the
    // kind and the system's message are left for the caller.
    bool Open(const std::string &path, OpenError *kind, std::string *message);
    // From now on the folder of each file opened stays open for the names
    // after it (where the system allows a name to be looked up in an open
    // folder: POSIX): a name in the same folder as the one before is then
    // looked up there, its own part alone, instead of every folder of its
    // path once more. A batch's names are mostly in a few folders. The
    // names of one folder are so looked up in the folder that the first of
    // them found, even if another takes its path during the run. Where the
    // folder cannot be opened the whole path is used, with its outcome.
    void KeepFolders() { keep_folders_ = true; }
    void Close();
    bool IsOpen() const;
    int64_t Size() const { return size_; }

    // Reads up to count bytes at offset; the number obtained, 0 at the end,
    // -1 on a read error (message in *message when given).
    int64_t ReadAt(int64_t offset, void *buf, size_t count, std::string *message = nullptr);

private:
#if defined(_WIN32)
    void *handle_ = nullptr;  // HANDLE; null when closed
#else
    // The folder descriptor for path's own name, with the name's offset in
    // path; AT_FDCWD and 0 when the whole path is to be used.
    int FolderOf(const std::string &path, size_t *name_at);
    int fd_ = -1;
    int folder_fd_ = -1;  // the folder kept open, or -1
    std::string folder_;  // its path, as the names gave it
#endif
    int64_t size_ = 0;
    bool keep_folders_ = false;
};

// ---- Streams (host/spool.h) -------------------------------------------

// Switches standard input to binary mode where the system has text modes
// (Windows: no CR LF turned into LF, no end at a byte 0x1A); a movie is bytes.
void SetStdinBinary();
// The size of standard input when it is a regular file; -1 otherwise (a
// pipe, a terminal, a socket, a device).
int64_t StdinRegularFileSize();
// An anonymous temporary file, open for reading and writing, gone when it
// is closed; null when none can be made (errno may say why). The tests
// capture output in it too: on Windows the C runtime's tmpfile() names its
// files in the drive's root from a count each process starts alike, so
// test programs running at once take one another's name and get none.
std::FILE *OpenAnonymousFile();
// A stdio stream's position, 64-bit: set (false on failure) and read (-1).
bool SeekStream(std::FILE *f, int64_t at);
int64_t StreamPosition(std::FILE *f);

// ---- Threads -----------------------------------------------------------

// Gives the calling thread a table of open files of its own where the
// system offers one (Linux), a copy of the process's: the files it opens
// and closes then no longer take the lock of the table every thread
// shares, which 15 threads opening 400,000 files a second wait on. Only for
// a thread that closes every file it opens and hands none to another
// thread. False where there is none; the thread then shares the table.
bool UsePrivateFileTable();

// ---- Terminal ----------------------------------------------------------

bool StderrIsTerminal();
bool StdoutIsTerminal();

}  // namespace movmeta::host
