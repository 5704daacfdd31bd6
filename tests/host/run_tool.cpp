#include "tests/host/run_tool.h"

#include <sys/wait.h>
#include <unistd.h>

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
    while (std::getline(in, line)) lines.push_back(line);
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

std::string Quote(const std::string &s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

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
        cmd += " </dev/null";
    }
    cmd += " >" + Quote(out) + " 2>" + Quote(err);
    const int rc = std::system(cmd.c_str());
    ToolRun r;
    r.exit_code = WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + (WIFSIGNALED(rc) ? WTERMSIG(rc) : 0);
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
