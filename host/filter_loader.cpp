/*
 * Finds the filter library, binds its entry points by name and makes them available once its
 * VwGetInfo answers pass. Load chooses the path and LoadFrom does the rest on a local FilterApi,
 * copied to the member only at the very end. A failed load therefore closes what it opened and
 * leaves the earlier state as it was. Load must have succeeded before the pointers from api() are
 * called.
 */
#include "host/filter_loader.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/platform.h"

#ifndef MOVMETA_REL_LIBDIR
// Relative to the executable's folder; the build may define another value.
#define MOVMETA_REL_LIBDIR "../lib"
#endif

namespace movmeta::host {

// False for every id until a load has succeeded, as the list is empty before that.
bool FilterApi::Serves(uint16_t file_id) const {
    for (uint16_t id : file_ids)
        if (id == file_id) return true;
    return false;
}

FilterLibrary::~FilterLibrary() {
    // The library stays loaded until the process ends: output routines and
    // instances never outlive it, but unloading buys nothing at exit.
}

std::vector<std::string> FilterLibrary::SearchPaths() {
    std::vector<std::string> paths;
    const std::string dir = ExecutableDir();
    // Without the executable's folder there is nothing to search; Load then words its message for
    // an empty list.
    if (dir.empty()) return paths;
    const std::string name = FilterLibraryFileName();
    paths.push_back(dir + "/" + name);
    std::string rel = MOVMETA_REL_LIBDIR;
    paths.push_back(dir + "/" + rel + "/" + name);
    // With the default folder this path would repeat the one just added, so it is added only when
    // the build chose another.
    if (rel != "../lib") paths.push_back(dir + "/../lib/" + name);
    return paths;
}

bool FilterLibrary::Load(const std::string &path, std::string *error) {
    // A path given by the caller is final: if it fails, the search paths are not tried.
    if (!path.empty()) return LoadFrom(path, error);
    const std::vector<std::string> candidates = SearchPaths();
    std::error_code ec;
    for (const std::string &p : candidates) {
        // The first candidate that exists decides, even when loading it fails, so a broken library
        // is reported rather than hidden by a later one. Passing ec keeps exists from throwing; a
        // path that cannot be checked counts as absent.
        if (std::filesystem::exists(std::filesystem::u8path(p), ec)) return LoadFrom(p, error);
    }
    std::string where;
    for (const std::string &p : candidates) where += (where.empty() ? "" : ", ") + p;
    *error = std::string("cannot find the filter library ") + FilterLibraryFileName() + " (looked for " +
             (where.empty() ? "it next to the executable" : where) + "); give its path with --filter PATH";
    return false;
}

namespace {

// Collects the names it cannot find in *missing, separated by commas, so that one message can list
// them all. The cast checks nothing: Fn has to match the signature the library really exports.
template <typename Fn>
bool Resolve(LibraryHandle *lib, const char *name, Fn *out, std::string *missing) {
    void *sym = FindSymbol(lib, name);
    if (sym == nullptr) {
        if (!missing->empty()) *missing += ", ";
        *missing += name;
        return false;
    }
    *out = reinterpret_cast<Fn>(sym);
    return true;
}

}  // namespace

bool FilterLibrary::LoadFrom(const std::string &path, std::string *error) {
    std::string why;
    // From here on, each failure return has to close lib, since lib_ takes it over only at the
    // end.
    LibraryHandle *lib = OpenLibrary(path, &why);
    if (lib == nullptr) {
        *error = "cannot load the filter library " + path + ": " + why;
        return false;
    }
    FilterApi api;
    std::string missing;
    Resolve(lib, "VwGetInfo", &api.GetInfo, &missing);
    Resolve(lib, "VwAllocProc", &api.AllocProc, &missing);
    Resolve(lib, "VwFreeProc", &api.FreeProc, &missing);
    Resolve(lib, "VwSetUser", &api.SetUser, &missing);
    Resolve(lib, "VwSetSoRtn", &api.SetSoRtn, &missing);
    Resolve(lib, "VwLocalUp", &api.LocalUp, &missing);
    Resolve(lib, "VwLocalDown", &api.LocalDown, &missing);
    Resolve(lib, "VwGetData", &api.GetData, &missing);
    Resolve(lib, "VwSetData", &api.SetData, &missing);
    Resolve(lib, "VwStreamOpen", &api.StreamOpen, &missing);
    Resolve(lib, "VwStreamSection", &api.StreamSection, &missing);
    Resolve(lib, "VwStreamRead", &api.StreamRead, &missing);
    Resolve(lib, "VwStreamClose", &api.StreamClose, &missing);
    // Must come before the first GetInfo call, whose pointer is null if its name was not found.
    if (!missing.empty()) {
        CloseLibrary(lib);
        *error = path + " is not a movmeta filter: it does not export " + missing;
        return false;
    }
    // Optional, unlike the names above: when it is not found the load still succeeds and
    // SetGlobalOption stays null, so callers have to test it.
    void *set = FindDependencySymbol(lib, "halvet", "UTSetGlobalOption");
    api.SetGlobalOption = reinterpret_cast<int32_t (*)(uint32_t, const void *, uint32_t)>(set);

    // VwGetInfo: the save record must be the 24 bytes this host keeps, and
    // the filter must say which file ids it serves.
    alignas(8) unsigned char answer[64] = {};
    uint16_t save_size = 0;
    // The comma expression copies the size out only after GetInfo returned 1. Otherwise save_size
    // stays 0, which the message words as "not stated".
    if (api.GetInfo(answer, MOVMETA_INFO_SAVE_SIZE) != 1 ||
        (std::memcpy(&save_size, answer, sizeof save_size), save_size != MOVMETA_SAVE_SIZE)) {
        CloseLibrary(lib);
        *error = path + " is not a filter this host can drive: its save record is " +
                 (save_size == 0 ? std::string("not stated") : std::to_string(save_size) + " bytes") +
                 " (VwGetInfo 1), not " + std::to_string(MOVMETA_SAVE_SIZE);
        return false;
    }
    // Cleared before each question so that bytes of the previous answer cannot pass for part of
    // the next.
    std::memset(answer, 0, sizeof answer);
    uint16_t count = 0;
    // If the question is refused, count stays 0 and the check below rejects the library.
    if (api.GetInfo(answer, MOVMETA_INFO_FILE_COUNT) == 1) std::memcpy(&count, answer, sizeof count);
    std::memset(answer, 0, sizeof answer);
    // The answer buffer holds at most 32 ids; a count beyond that is a
    // broken answer.
    if (count == 0 || count > 32 || api.GetInfo(answer, MOVMETA_INFO_FILE_IDS) != 1) {
        CloseLibrary(lib);
        *error = path + " is not a filter this host can drive: it states no file ids (VwGetInfo 6 and 7)";
        return false;
    }
    // The ids stand packed, two bytes each: with a count of 3 they are read at bytes 0, 2 and 4.
    // The limit of 32 keeps the last read within the 64 bytes of answer.
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t id;
        std::memcpy(&id, answer + 2 * i, sizeof id);
        api.file_ids.push_back(id);
    }
    api.path = path;
    lib_ = lib;
    api_ = api;
    return true;
}

}  // namespace movmeta::host
