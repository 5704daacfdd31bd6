// The corpus of real movies (tests/corpus, MOVMETA_TEST_CORPUS) for the
// tests: which movies carry a companion file of expectations, and the bytes
// of a file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace movmeta::test {

// The names of the corpus movies that have a companion "<movie><suffix>"
// (".expected.json", ".trace", ".technical.json"), sorted.
inline std::vector<std::string> CorpusMoviesWith(const std::string &suffix) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(MOVMETA_TEST_CORPUS)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.push_back(name.substr(0, name.size() - suffix.size()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The whole file; empty when it cannot be read.
inline std::vector<uint8_t> ReadBytes(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace movmeta::test
