/*
 * Starts a program as a child process with its standard streams redirected to files in a fresh
 * temporary folder, waits for it to end, then loads those files into a ToolRun and removes the
 * folder. On Windows, RunTool builds the command line and the inherited handles itself. Elsewhere
 * RunTool, RunToolWithPrefix and RunToolWithStdout all go through RunShell, which composes one
 * shell command for std::system. The remaining functions find the corpus movies and parse JSON
 * output for the tests.
 */
#include "tests/host/run_tool.h"

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#define getpid _getpid
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace movmeta::test {

namespace fs = std::filesystem;

// Blank lines in the middle are kept, while a final newline adds no extra entry: "a\n\nb\n" gives
// "a", "" and "b", and empty text gives no lines.
std::vector<std::string> ToolRun::ErrLines() const {
    std::vector<std::string> lines;
    std::istringstream in(err);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();  // Windows' standard error is text
        lines.push_back(line);
    }
    return lines;
}

std::string MakeTempDir(const std::string &tag) {
    // The process id separates test processes that run at once, the counter separates calls within
    // one process. It is atomic so that threads get different numbers.
    static std::atomic<int> counter{0};
    fs::path dir = fs::temp_directory_path() /
                   ("movmeta-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    // Process ids are reused, so a folder of the same name may remain from an earlier run; its
    // files must not mix with the new ones.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

// Binary mode keeps "\r\n" as it is on Windows. A file that cannot be opened gives an empty
// string, just as an empty file does.
std::string ReadFileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFileBytes(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

#if defined(_WIN32)
namespace {

// The first call measures, the second fills. Lengths are passed explicitly, so n counts no
// terminator. Empty text returns early because the conversion rejects a length of zero.
std::wstring Widen(const std::string &s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// One argument, quoted so that the C runtime's command-line parser gives it
// back. CreateProcessW rather than std::system: no cmd.exe quoting rules, and
// UTF-16 arguments, so Unicode file names arrive intact.
std::wstring Quote(const std::wstring &a) {
    std::wstring q = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : a) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only in front of a quote. There, each is doubled and one more
        // escapes the quote, so one backslash and a quote become three backslashes and a quote;
        // before other characters the run is copied as it stands.
        q.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        q += c;
        backslashes = 0;
    }
    // The closing quote follows, so a trailing run is doubled to keep it from escaping that quote.
    q.append(2 * backslashes, L'\\');
    return q + L"\"";
}

HANDLE OpenInherited(const std::wstring &path, bool write) {
    // TRUE makes the handle inheritable; without it the child could not use it as a standard
    // stream.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ToolRun RunTool(const std::vector<std::string> &args, const std::string &stdin_text, const std::string &exe) {
    const std::string dir = MakeTempDir("run");
    const std::string out = dir + "/out", err = dir + "/err", in = dir + "/in";
    const std::wstring program = Widen(exe.empty() ? std::string(MOVMETA_CLI_PATH) : exe);
    std::wstring cmd = Quote(program);
    for (const std::string &a : args) cmd += L" " + Quote(Widen(a));
    if (!stdin_text.empty()) WriteFileBytes(in, stdin_text);
    // With no input the child reads from NUL and meets end of file at once instead of waiting on
    // the console.
    HANDLE hin = OpenInherited(stdin_text.empty() ? L"NUL" : Widen(in), false);
    HANDLE hout = OpenInherited(Widen(out), true);
    HANDLE herr = OpenInherited(Widen(err), true);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = hin;
    si.hStdOutput = hout;
    si.hStdError = herr;
    PROCESS_INFORMATION pi{};
    ToolRun r;
    // CreateProcessW may write into the command line, hence the mutable cmd.data().
    if (CreateProcessW(program.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        r.exit_code = static_cast<int>(code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    } else {
        r.exit_code = 127;  // as a shell answers for a program it cannot start
    }
    // Closed before the folder is removed: the handles were opened without delete sharing, so
    // Windows would refuse to delete their files.
    for (HANDLE h : {hin, hout, herr})
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    r.out = ReadFileBytes(out);
    r.err = ReadFileBytes(err);
    fs::remove_all(dir);
    return r;
}

#else
namespace {

std::string Quote(const std::string &s) {
    std::string q = "'";
    for (char c : s) {
        // Nothing can be escaped inside single quotes, so the string is closed, an escaped quote
        // added and the string reopened: it's becomes 'it'\''s'.
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// The prefix goes in unquoted because the shell must interpret it; the program, arguments and
// paths are quoted.
ToolRun RunShell(const std::string &prefix, const std::vector<std::string> &args, const std::string &stdin_text,
                 const std::string &exe, const std::string &stdout_path = {}) {
    const std::string dir = MakeTempDir("run");
    const std::string out = dir + "/out", err = dir + "/err", in = dir + "/in";
    std::string cmd = prefix + " " + Quote(exe.empty() ? std::string(MOVMETA_CLI_PATH) : exe);
    for (const std::string &a : args) cmd += " " + Quote(a);
    if (!stdin_text.empty()) {
        WriteFileBytes(in, stdin_text);
        cmd += " <" + Quote(in);
    } else {
        cmd += " </dev/null";
    }
    // The redirections come last, so after a prefix such as "ulimit -v 32768;" they apply to the
    // tool alone. With stdout_path given, the out file is never created and r.out reads as empty.
    cmd += " >" + Quote(stdout_path.empty() ? out : stdout_path) + " 2>" + Quote(err);
    const int rc = std::system(cmd.c_str());
    ToolRun r;
    // std::system returns a wait status, not an exit code. Death by a signal maps to 128 plus its
    // number, as shells report it: signal 9 gives 137.
    r.exit_code = WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + (WIFSIGNALED(rc) ? WTERMSIG(rc) : 0);
    r.out = ReadFileBytes(out);
    r.err = ReadFileBytes(err);
    fs::remove_all(dir);
    return r;
}

}  // namespace

ToolRun RunTool(const std::vector<std::string> &args, const std::string &stdin_text, const std::string &exe) {
    return RunShell({}, args, stdin_text, exe);
}

ToolRun RunToolWithPrefix(const std::string &prefix, const std::vector<std::string> &args,
                          const std::string &stdin_text) {
    return RunShell(prefix, args, stdin_text, {});
}

ToolRun RunToolWithStdout(const std::string &stdout_path, const std::vector<std::string> &args) {
    return RunShell({}, args, {}, {}, stdout_path);
}

#endif

std::vector<std::string> CorpusMovies() {
    std::vector<std::string> movies;
    for (const auto &e : fs::directory_iterator(MOVMETA_TEST_CORPUS)) {
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file() || name.find('.') == std::string::npos) continue;
        const std::string ext = e.path().extension().string();
        if (ext == ".json" || ext == ".txt" || ext == ".md" || ext == ".py" || ext == ".c") continue;
        // A movie counts only with its expectation beside it, clip.mov with
        // clip.mov.expected.json.
        if (!fs::exists(e.path().string() + ".expected.json")) continue;
        movies.push_back(e.path().string());
    }
    // Directory iteration has no specified order; sorting makes runs repeatable.
    std::sort(movies.begin(), movies.end());
    return movies;
}

// Each line must be a whole document: parse throws on malformed text, and on a blank line too.
std::vector<nlohmann::json> JsonLines(const std::string &out) {
    std::vector<nlohmann::json> docs;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) docs.push_back(nlohmann::json::parse(line));
    return docs;
}

}  // namespace movmeta::test
