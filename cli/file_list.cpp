#include "cli/file_list.h"

#include "host/file_id.h"
#include "movmeta/abi.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <cerrno>
#include <iterator>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace movmeta::host {

namespace fs = std::filesystem;

// As many bytes as the filter's default read buffer: the identification of
// a read sees the same first bytes.
constexpr size_t kHeadBytes = MOVMETA_DEFAULT_BUFFER_KB * 1024u;

bool IsMovieByContent(const std::string &path) {
    std::ifstream in(fs::u8path(path), std::ios::binary);
    if (!in) return true;
    std::array<char, kHeadBytes> head{};
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    if (in.bad()) return true;
    const auto n = static_cast<size_t>(in.gcount());
    return IdentifyFile(reinterpret_cast<const unsigned char *>(head.data()), n).file_id != kNotAMovie;
}

bool AppendListFile(const std::string &list, bool null_separated, std::vector<std::string> *files,
                    std::vector<std::string> *skipped, std::string *error) {
    std::FILE *in = list == "-" ? stdin : std::fopen(list.c_str(), "rb");
    if (in == nullptr) {
        *error = std::string("cannot open the file list: ") + std::strerror(errno);
        return false;
    }
    const char separator = null_separated ? '\0' : '\n';
    // The entry being read: its first bytes (up to one more than a name may
    // hold, so that a trailing CR is dropped), its whole length, its last byte.
    constexpr size_t kHeld = kMaxListNameBytes + 1;
    std::string line;
    uint64_t length = 0;
    char last = 0;
    bool has_nul = false;
    uint64_t number = 1;  // of the entry being read, for messages
    char buf[65536];
    size_t n;
    auto flush = [&] {
        if (!null_separated && length != 0 && last == '\r') {
            --length;
            if (line.size() > length) line.pop_back();
        }
        const std::string where = (null_separated ? "entry " : "line ") + std::to_string(number);
        if (length > kMaxListNameBytes) {
            // Its first bytes, cut before a UTF-8 sequence (at most 3
            // continuation bytes back); the message escapes what it shows.
            size_t shown = kLongLineShownBytes;
            for (int back = 0; back < 3 && (static_cast<unsigned char>(line[shown]) & 0xC0) == 0x80; ++back) --shown;
            skipped->push_back(where + ": " + std::to_string(length) + " bytes, longer than a path can be (" +
                               std::to_string(kMaxListNameBytes) + " bytes); skipped: " + line.substr(0, shown) +
                               "...");
        } else if (has_nul) {
            skipped->push_back(where + ": the name holds a NUL byte (-0 reads NUL-separated lists); skipped");
        } else if (!line.empty()) {
            files->push_back(line);
        }
        line.clear();
        length = 0;
        has_nul = false;
        ++number;
    };
    // A list of tens of thousands of names: room for them all is made once,
    // from the names in the first chunk and the list's size, instead of
    // moving the names each time the vector outgrows its memory.
    std::error_code size_ec;
    const uintmax_t list_bytes = list == "-" ? 0 : fs::file_size(fs::u8path(list), size_ec);
    bool sized = size_ec || list_bytes == 0;
    // A chunk is cut at its separators, each piece appended whole: a
    // character at a time would cost more than the list's reads.
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
        if (!sized) {
            sized = true;
            size_t in_chunk = 0;
            // Each pass passes one separator: the loop ends within n passes.
            for (const char *p = buf;
                 (p = static_cast<const char *>(std::memchr(p, separator, buf + n - p))) != nullptr; ++p)
                ++in_chunk;
            const uintmax_t estimate = list_bytes / n * in_chunk + in_chunk + 1;
            if (estimate < (uintmax_t{1} << 24)) files->reserve(files->size() + static_cast<size_t>(estimate));
        }
        size_t at = 0;
        // Each pass takes at least one byte of the chunk: the loop ends within n passes.
        while (at < n) {
            const void *end = std::memchr(buf + at, separator, n - at);
            const size_t piece_end = end != nullptr ? static_cast<size_t>(static_cast<const char *>(end) - buf) : n;
            const size_t piece = piece_end - at;
            if (!null_separated && !has_nul) has_nul = std::memchr(buf + at, '\0', piece) != nullptr;
            // Bytes past what a name may hold are counted, not kept.
            if (line.size() < kHeld) line.append(buf + at, std::min(piece, kHeld - line.size()));
            if (piece != 0) last = buf[piece_end - 1];
            length += piece;
            if (end == nullptr) break;
            flush();
            at = piece_end + 1;
        }
    }
    if (length != 0) flush();
    const bool failed = std::ferror(in) != 0;
    if (in != stdin) std::fclose(in);
    if (failed) {
        *error = "cannot read the file list";
        return false;
    }
    return true;
}

bool AppendTree(const std::string &dir, std::vector<std::string> *files, std::vector<std::string> *errors) {
    std::error_code ec;
    const fs::path root = fs::u8path(dir);
    if (!fs::is_directory(root, ec)) {
        errors->push_back(dir + ": " + (ec ? ec.message() : std::string("not a directory")));
        return false;
    }
    // Folder by folder, so that one folder that cannot be read is named and
    // the walk goes on with the others. Links to folders are not followed.
    std::vector<std::string> found;
    std::vector<fs::path> pending{root};
    while (!pending.empty()) {
        const fs::path here = std::move(pending.back());
        pending.pop_back();
        fs::directory_iterator it(here, ec), end;
        if (ec) {
            errors->push_back(here.u8string() + ": " + ec.message());
            continue;
        }
        for (; it != end; it.increment(ec)) {
            if (ec) break;
            const fs::directory_entry &entry = *it;
            std::error_code type_ec;
            if (entry.is_symlink(type_ec)) {
                if (entry.is_regular_file(type_ec)) {
                    std::string p = entry.path().u8string();
                    if (IsMovieByContent(p)) found.push_back(std::move(p));
                }
            } else if (entry.is_directory(type_ec)) {
                pending.push_back(entry.path());
            } else if (entry.is_regular_file(type_ec)) {
                std::string p = entry.path().u8string();
                if (IsMovieByContent(p)) found.push_back(std::move(p));
            }
        }
        if (ec) errors->push_back(here.u8string() + ": " + ec.message());
    }
    std::sort(found.begin(), found.end());
    files->insert(files->end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    return true;
}

}  // namespace movmeta::host
