// The file kinds the filter reads, with the format names it reports at open.
#pragma once

#include <array>
#include <cstdint>

namespace movmeta {

struct FileKind {
    uint16_t id;
    const char *name;
};

constexpr std::array<FileKind, 3> kFileIdTable{{
    {1705, "Quicktime File"},
    {1724, "MPEG-4 File"},
    {1725, "MPEG-7 File"},
}};

// The table entry for a file id, or null when the filter does not read it.
inline const FileKind *FindFileKind(uint16_t id) {
    for (const FileKind &k : kFileIdTable)
        if (k.id == id) return &k;
    return nullptr;
}

}  // namespace movmeta
