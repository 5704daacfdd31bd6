// Loading the filter at run time: finding the library, resolving its entry
// points by name, and checking its VwGetInfo answers before use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "movmeta/abi.h"

namespace movmeta::host {

struct LibraryHandle;

// The entry points the host calls, and what the filter said about itself.
struct FilterApi {
    VwGetInfoFn GetInfo = nullptr;
    VwAllocProcFn AllocProc = nullptr;
    VwFreeProcFn FreeProc = nullptr;
    VwSetUserFn SetUser = nullptr;
    VwSetSoRtnFn SetSoRtn = nullptr;
    VwLocalUpFn LocalUp = nullptr;
    VwLocalDownFn LocalDown = nullptr;
    VwGetDataFn GetData = nullptr;
    VwSetDataFn SetData = nullptr;
    VwStreamOpenFn StreamOpen = nullptr;
    VwStreamCallFn StreamSection = nullptr;
    VwStreamCallFn StreamRead = nullptr;
    VwStreamCallFn StreamClose = nullptr;
    // halvet, the instance the filter imports.
    int32_t (*SetGlobalOption)(uint32_t, const void *, uint32_t) = nullptr;

    std::string path;                // the library that was loaded
    std::vector<uint16_t> file_ids;  // VwGetInfo 7
    bool Serves(uint16_t file_id) const;
};

class FilterLibrary {
public:
    FilterLibrary() = default;
    ~FilterLibrary();
    FilterLibrary(const FilterLibrary &) = delete;
    FilterLibrary &operator=(const FilterLibrary &) = delete;

    // Loads the filter from path, or, when path is empty, from the first of
    // SearchPaths() that exists. False with a message for people in *error.
    bool Load(const std::string &path, std::string *error);
    const FilterApi &api() const { return api_; }

    // Where the filter is looked for: next to the executable, then the
    // installed library folder beside its bin folder (../lib).
    static std::vector<std::string> SearchPaths();

private:
    bool LoadFrom(const std::string &path, std::string *error);
    LibraryHandle *lib_ = nullptr;
    FilterApi api_;
};

}  // namespace movmeta::host
