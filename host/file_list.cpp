/*
 * Gathers the names of the files to read, from a list file or from a walk of a folder tree, and
 * appends them to the caller's vector. AppendListFile splits the raw bytes of the list at a
 * separator and does not check that the names exist. AppendTree walks with a stack of pending
 * folders and keeps the regular files that HasMovieExtension accepts by name, without opening
 * them. Trouble with a single entry or folder goes into a message list, and the work goes on.
 */
#include "host/file_list.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace movmeta::host {

namespace fs = std::filesystem;

// Looks at the name alone, ignoring ASCII case: "clip.MOV" passes. A dot before the last slash
// belongs to a folder, so "dir.mov/clip" has no extension.
bool HasMovieExtension(const std::string &path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return false;
    const size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos && slash > dot) return false;
    std::string ext = path.substr(dot + 1);
    for (char &c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == "mov" || ext == "mp4" || ext == "m4a" || ext == "m4v" || ext == "3gp" || ext == "qt";
}

bool AppendListFile(const std::string &list, bool null_separated, std::vector<std::string> *files,
                    std::vector<std::string> *skipped, std::string *error) {
    std::FILE *in = list == "-" ? stdin : std::fopen(list.c_str(), "rb");
    if (in == nullptr) {
        *error = std::string("cannot open the file list: ") + std::strerror(errno);
        return false;
    }
    const char separator = null_separated ? '\0' : '\n';
    std::string line;
    bool has_nul = false;
    uint64_t number = 1;  // of the entry being read, for messages
    char buf[65536];
    size_t n;
    auto flush = [&] {
        // Done before the empty test, so that a blank line ending in CR LF counts as empty. In a
        // NUL-separated list a CR is part of the name.
        if (!null_separated && !line.empty() && line.back() == '\r') line.pop_back();
        if (has_nul) {
            skipped->push_back((null_separated ? "entry " : "line ") + std::to_string(number) +
                               ": the name holds a NUL byte (-0 reads NUL-separated lists); skipped");
        } else if (!line.empty()) {
            files->push_back(line);
        }
        line.clear();
        has_nul = false;
        // Empty and skipped entries count as well, so the number in a message matches the line in
        // the list.
        ++number;
    };
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
        for (size_t i = 0; i < n; ++i) {
            if (buf[i] == separator) {
                flush();
            } else {
                has_nul = has_nul || buf[i] == '\0';
                line += buf[i];
            }
        }
    }
    // The last name may lack a separator after it.
    if (!line.empty()) flush();
    // fread returns 0 both at the end and on an error, so ferror tells them apart; it must be
    // asked before the stream is closed.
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
    // A stack instead of recursion, so deep trees do not use up the call stack. The order of
    // visits does not matter, as the result is sorted.
    std::vector<fs::path> pending{root};
    while (!pending.empty()) {
        const fs::path here = std::move(pending.back());
        pending.pop_back();
        fs::directory_iterator it(here, ec), end;
        if (ec) {
            errors->push_back(here.u8string() + ": " + ec.message());
            continue;
        }
        // A failed increment turns the iterator into the end one, so the loop stops with ec still
        // set and the check after it reports the folder. Files found there before the failure are
        // kept.
        for (; it != end; it.increment(ec)) {
            if (ec) break;
            const fs::directory_entry &entry = *it;
            std::error_code type_ec;
            // Must come first: is_directory and is_regular_file look through a link to its target.
            // A link to a movie file is taken, while a link to a folder is dropped, which keeps
            // the walk out of cycles.
            if (entry.is_symlink(type_ec)) {
                if (entry.is_regular_file(type_ec)) {
                    std::string p = entry.path().u8string();
                    if (HasMovieExtension(p)) found.push_back(std::move(p));
                }
            } else if (entry.is_directory(type_ec)) {
                pending.push_back(entry.path());
            } else if (entry.is_regular_file(type_ec)) {
                std::string p = entry.path().u8string();
                if (HasMovieExtension(p)) found.push_back(std::move(p));
            }
        }
        if (ec) errors->push_back(here.u8string() + ": " + ec.message());
    }
    // Sorts only what this walk found, by byte value ("B.mov" before "a.mov"); names already in
    // *files keep their places.
    std::sort(found.begin(), found.end());
    files->insert(files->end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    return true;
}

}  // namespace movmeta::host
