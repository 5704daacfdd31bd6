// Runs the built movmeta executable with arguments and collects its exit
// status, standard output and standard error.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace movmeta::test {

struct ToolRun {
    int exit_code = -1;
    std::string out;
    std::string err;
    // Lines of standard error.
    std::vector<std::string> ErrLines() const;
};

// Runs MOVMETA_CLI_PATH (or exe when given) with args; stdin_text, when not
// empty, is fed to its standard input.
ToolRun RunTool(const std::vector<std::string> &args, const std::string &stdin_text = {}, const std::string &exe = {});

#if !defined(_WIN32)
// As RunTool, with shell text run before the tool in the same shell:
// "ulimit -v 32768;" or "LD_PRELOAD=/path/shim.so" (placed before the command).
ToolRun RunToolWithPrefix(const std::string &prefix, const std::vector<std::string> &args,
                          const std::string &stdin_text = {});
// As RunTool with standard output sent to stdout_path ("/dev/full"); out stays empty.
ToolRun RunToolWithStdout(const std::string &stdout_path, const std::vector<std::string> &args);
#endif

// A fresh empty folder under the system's temporary folder.
std::string MakeTempDir(const std::string &tag);

std::string ReadFileBytes(const std::string &path);
void WriteFileBytes(const std::string &path, const std::string &bytes);

// The documents of JSON-lines output, one per line.
std::vector<nlohmann::json> JsonLines(const std::string &out);

// The corpus movies (tests/corpus/*, without the files beside them), sorted.
std::vector<std::string> CorpusMovies();

}  // namespace movmeta::test
