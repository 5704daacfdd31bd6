// Windows side of the platform layer: LoadLibraryExW, GetModuleFileNameW,
// CreateFileW with SetFilePointerEx for 64-bit positions, and wmain, which
// hands the UTF-16 command line to the portable Main as UTF-8.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "host/platform.h"

namespace movmeta::host {
namespace {

// The first call only measures and the second fills the string. As the length is passed
// explicitly, no terminator is counted: the 6 bytes of "é.mov" give 5 units. Empty input returns
// early because the system call fails on a length of zero. With flags 0, malformed UTF-8 becomes
// replacement characters instead of an error.
std::wstring Widen(const std::string &s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::string SystemMessage(DWORD code) {
    wchar_t *buf = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t *>(&buf), 0, nullptr);
    std::string msg = n != 0 ? Utf8FromWide(buf, n) : "error " + std::to_string(code);
    if (buf != nullptr) LocalFree(buf);
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r' || msg.back() == '.')) msg.pop_back();
    return msg;
}

}  // namespace

// Measures, then converts, like Widen in the other direction. Exactly len units are read, so w
// needs no terminator and a part of a longer string can be passed.
std::string Utf8FromWide(const wchar_t *w, size_t len) {
    if (len == 0) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(len), s.data(), n, nullptr, nullptr);
    return s;
}

LibraryHandle *OpenLibrary(const std::string &path, std::string *error) {
    // LOAD_WITH_ALTERED_SEARCH_PATH: the filter's own folder is searched
    // first for the libraries it imports (halvet.dll).
    HMODULE h = LoadLibraryExW(Widen(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (h == nullptr && error != nullptr) *error = SystemMessage(GetLastError());
    return reinterpret_cast<LibraryHandle *>(h);
}

void CloseLibrary(LibraryHandle *lib) {
    if (lib != nullptr) FreeLibrary(reinterpret_cast<HMODULE>(lib));
}

// GetProcAddress looks only at the exports of lib itself, not at those of the libraries it
// imports, which is why FindDependencySymbol needs the dependency's name here.
void *FindSymbol(LibraryHandle *lib, const char *name) {
    if (lib == nullptr) return nullptr;
    return reinterpret_cast<void *>(GetProcAddress(reinterpret_cast<HMODULE>(lib), name));
}

void *FindDependencySymbol(LibraryHandle *lib, const char *dependency, const char *name) {
    if (lib == nullptr) return nullptr;
    // The imported DLL is already loaded by the filter; its handle is the
    // instance the filter calls.
    const std::wstring dll = Widen(std::string(dependency) + ".dll");
    // This adds no reference to the DLL, so there is nothing to free; the handle holds only while
    // the DLL stays loaded.
    HMODULE dep = GetModuleHandleW(dll.c_str());
    if (dep == nullptr) return nullptr;
    return reinterpret_cast<void *>(GetProcAddress(dep, name));
}

const char *FilterLibraryFileName() { return "movmeta.dll"; }

std::string ExecutableDir() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        // A path that does not fit is cut and the buffer's size returned, so only a smaller n
        // proves the path whole. Otherwise the buffer doubles, 260 to 520 units and so on, and the
        // call is repeated.
        if (n < buf.size()) {
            std::wstring path(buf.data(), n);
            const size_t slash = path.find_last_of(L"\\/");
            if (slash == std::wstring::npos) return {};
            return Utf8FromWide(path.data(), slash);
        }
        buf.resize(buf.size() * 2);
    }
}

NativeFile::~NativeFile() { Close(); }

// Names are opened by their whole path here: KeepFolders changes nothing.
bool NativeFile::Open(const std::string &path, OpenError *kind, std::string *message) {
    // Closing first means that a failed open leaves the object closed with size 0, not still on
    // the previous file.
    Close();
    HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Saved at once, because the attribute query below can replace the thread's last error.
        const DWORD e = GetLastError();
        if (kind != nullptr) {
            *kind = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND || e == ERROR_INVALID_NAME
                        ? OpenError::kMissing
                    : e == ERROR_ACCESS_DENIED || e == ERROR_SHARING_VIOLATION ? OpenError::kDenied
                                                                               : OpenError::kOther;
        }
        // A folder opens with ERROR_ACCESS_DENIED without backup semantics.
        const DWORD attr = GetFileAttributesW(Widen(path).c_str());
        // Replaces the kDenied set above, so that a folder is reported as such and not as a
        // permission problem.
        if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            if (kind != nullptr) *kind = OpenError::kNotRegular;
            if (message != nullptr) *message = "is a directory";
            return false;
        }
        if (message != nullptr) *message = SystemMessage(e);
        return false;
    }
    // Names such as NUL can open successfully but are not disk files; pipes and consoles are
    // refused here too.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        if (kind != nullptr) *kind = OpenError::kNotRegular;
        if (message != nullptr) *message = "not a regular file";
        return false;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size)) {
        const DWORD e = GetLastError();
        CloseHandle(h);
        if (kind != nullptr) *kind = OpenError::kOther;
        if (message != nullptr) *message = SystemMessage(e);
        return false;
    }
    // Stored only after every check has passed. INVALID_HANDLE_VALUE never gets here, so null
    // alone means closed.
    handle_ = h;
    size_ = size.QuadPart;
    if (kind != nullptr) *kind = OpenError::kNone;
    return true;
}

void NativeFile::Close() {
    if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
    size_ = 0;
}

bool NativeFile::IsOpen() const { return handle_ != nullptr; }

int64_t NativeFile::ReadAt(int64_t offset, void *buf, size_t count, std::string *message) {
    HANDLE h = static_cast<HANDLE>(handle_);
    LARGE_INTEGER pos;
    pos.QuadPart = offset;
    // One seek serves the whole loop, as each ReadFile moves the handle's position on by the bytes
    // it got.
    if (!SetFilePointerEx(h, pos, nullptr, FILE_BEGIN)) {
        if (message != nullptr) *message = SystemMessage(GetLastError());
        return -1;
    }
    size_t done = 0;
    while (done < count) {
        // ReadFile takes a 32-bit count, so a large request goes in pieces of at most 1 GiB: 2.5
        // GiB is asked for as 1, 1 and 0.5.
        const DWORD want = static_cast<DWORD>(count - done > 0x40000000u ? 0x40000000u : count - done);
        DWORD got = 0;
        if (!ReadFile(h, static_cast<char *>(buf) + done, want, &got, nullptr)) {
            const DWORD e = GetLastError();
            if (e == ERROR_HANDLE_EOF) break;
            if (message != nullptr) *message = SystemMessage(e);
            // Bytes obtained by earlier passes are not reported: the caller sees only the failure.
            return -1;
        }
        // A successful read of no bytes is the end of the file, so the result may be less than
        // count.
        if (got == 0) break;
        done += got;
    }
    return static_cast<int64_t>(done);
}

// A process's handle table is not behind one lock a thread could avoid.
bool UsePrivateFileTable() { return false; }

void SetStdinBinary() { _setmode(_fileno(stdin), _O_BINARY); }

int64_t StdinRegularFileSize() {
    struct _stat64 st;
    if (_fstat64(_fileno(stdin), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return -1;
    return static_cast<int64_t>(st.st_size);
}

std::FILE *OpenAnonymousFile() {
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
}

bool SeekStream(std::FILE *f, int64_t at) { return _fseeki64(f, at, SEEK_SET) == 0; }
int64_t StreamPosition(std::FILE *f) { return _ftelli64(f); }

// _isatty promises only a nonzero value for a character device, so the test is against 0, not 1.
bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }
bool StdoutIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

}  // namespace movmeta::host
