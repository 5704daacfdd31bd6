// An in-memory host file object for the benchmark: the data extents of a
// real file (found with SEEK_DATA/SEEK_HOLE, so a sparse file of several GiB
// costs only its written bytes), zeros in the holes, the 64-bit routines, and
// a counter for every host call. Ranges may be marked as media (the payload
// of 'mdat' atoms) or as sample tables (the entries of 'stsz', 'stco', ...)
// to count the bytes of each that reads hand out.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "movmeta/abi.h"

namespace movmeta::bench {

struct HostCounters {
    uint64_t reads = 0, seeks = 0, tells = 0, get_infos = 0;  // seeks and tells: 32- and 64-bit
    uint64_t bytes_read = 0;                                  // bytes handed out by read
    uint64_t media_bytes_read = 0;                            // of those, bytes inside a media range
    uint64_t reads_in_media = 0;                              // reads that started inside a media range
    uint64_t table_bytes_read = 0;                            // of those, bytes inside a sample-table range
    uint64_t reads_in_tables = 0;                             // reads that started inside a sample-table range
    uint64_t Calls() const { return reads + seeks + tells + get_infos; }
};

struct SparseFile : HostIo {
    struct Extent {
        int64_t offset;
        std::vector<uint8_t> bytes;
    };
    std::vector<Extent> extents;  // sorted, not overlapping
    int64_t size = 0;
    int64_t pos = 0;
    std::vector<std::pair<int64_t, int64_t>> media;   // [begin, end) ranges, sorted
    std::vector<std::pair<int64_t, int64_t>> tables;  // [begin, end): sample-table bytes no reader of metadata needs
    HostCounters count;

    SparseFile();
    SparseFile(const SparseFile &) = delete;
    SparseFile &operator=(const SparseFile &) = delete;

    // Loads path; false (with a message in *error) when it cannot be read.
    bool Load(const std::string &path, std::string *error);
    // Bytes [offset, offset + n) as the file holds them (zeros in holes).
    void Copy(int64_t offset, uint8_t *out, size_t n) const;
    uint64_t DataBytes() const;

    HostIo *Io() { return this; }
    void Rewind() {
        pos = 0;
        count = HostCounters{};
    }
};

}  // namespace movmeta::bench
