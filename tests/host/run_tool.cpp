#include "tests/host/run_tool.h"

#if defined(_WIN32)
#include <process.h>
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

std::vector<std::string> ToolRun::ErrLines() const {
    std::vector<std::string> lines;
    std::istringstream in(err);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string MakeTempDir(const std::string &tag) {
    static std::atomic<int> counter{0};
    fs::path dir = fs::temp_directory_path() /
                   ("movmeta-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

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

namespace {

#if defined(_WIN32)
std::string Quote(const std::string &s) { return "\"" + s + "\""; }
constexpr const char *kNullInput = " <NUL";
#else
std::string Quote(const std::string &s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}
constexpr const char *kNullInput = " </dev/null";
#endif

}  // namespace

ToolRun RunTool(const std::vector<std::string> &args, const std::string &stdin_text, const std::string &exe) {
    const std::string dir = MakeTempDir("run");
    const std::string out = dir + "/out", err = dir + "/err", in = dir + "/in";
    std::string cmd = Quote(exe.empty() ? std::string(MOVMETA_CLI_PATH) : exe);
    for (const std::string &a : args) cmd += " " + Quote(a);
    if (!stdin_text.empty()) {
        WriteFileBytes(in, stdin_text);
        cmd += " <" + Quote(in);
    } else {
        cmd += kNullInput;
    }
    cmd += " >" + Quote(out) + " 2>" + Quote(err);
#if defined(_WIN32)
    cmd = "\"" + cmd + "\"";  // cmd.exe /c strips one pair of quotes
#endif
    const int rc = std::system(cmd.c_str());
    ToolRun r;
#if defined(_WIN32)
    r.exit_code = rc;
#else
    r.exit_code = WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + (WIFSIGNALED(rc) ? WTERMSIG(rc) : 0);
#endif
    r.out = ReadFileBytes(out);
    r.err = ReadFileBytes(err);
    fs::remove_all(dir);
    return r;
}

std::vector<std::string> CorpusMovies() {
    std::vector<std::string> movies;
    for (const auto &e : fs::directory_iterator(MOVMETA_TEST_CORPUS)) {
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file() || name.find('.') == std::string::npos) continue;
        const std::string ext = e.path().extension().string();
        if (ext == ".json" || ext == ".txt" || ext == ".md" || ext == ".py" || ext == ".c") continue;
        if (!fs::exists(e.path().string() + ".expected.json")) continue;
        movies.push_back(e.path().string());
    }
    std::sort(movies.begin(), movies.end());
    return movies;
}

}  // namespace movmeta::test
