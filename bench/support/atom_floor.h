// An independent, deliberately small atom walker that computes the least any
// reader of the metadata must take from a file: the headers of the atoms the
// filter walks (top level; children of 'moov', 'trak', 'mdia', 'udta',
// 'meta', 'ilst'; the first child of a known item) plus the metadata
// payloads (text lists, copyright notices, item-list values with their type
// and locale words, the 'mvhd' version and creation time, 'prfl' entries).
// For the extended mode it also walks 'minf', 'stbl' and 'mvex' and counts
// the technical fields ('mvhd' timing, 'tkhd' id and size, 'mdhd', the
// 'hdlr' type, the first sample description, the first 'stts' entry of a
// video track, 'mehd'). In both modes it lists the sample-table bytes that
// no reader of metadata needs.
// It shares no code with the filter: its type tables are written out here
// from the file format's type lists, and it reads the bytes at random.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace movmeta::bench {

struct SparseFile;

struct AtomFloor {
    uint64_t header_bytes = 0;   // headers of every atom walked
    uint64_t payload_bytes = 0;  // metadata bytes a reader must see
    uint64_t atoms_walked = 0;
    uint64_t text_items = 0;                          // udta text items of the table, and 'cprt'
    uint64_t list_items = 0;                          // ilst items of the table with a text 'data'
    uint64_t moov_bytes = 0;                          // size of the top-level 'moov' atoms
    std::vector<std::pair<int64_t, int64_t>> media;   // payload ranges of the top-level 'mdat' atoms
    std::vector<std::pair<int64_t, int64_t>> needed;  // [begin, end) of every byte range counted, in walk order
    // [begin, end) of the sample tables: the payloads of 'stsz', 'stz2',
    // 'stco', 'co64', 'stss', 'stsc', 'ctts', 'sdtp', and of 'stts' after its
    // first entry.
    std::vector<std::pair<int64_t, int64_t>> tables;
    uint64_t Minimum() const { return header_bytes + payload_bytes; }
    // The fewest reads of `capacity` bytes that a reader going through the
    // file in walk order needs to see every needed byte: a read starts at the
    // first needed byte that the last read did not bring.
    uint64_t MinimumReads(uint32_t capacity) const;
};

AtomFloor ComputeFloor(const SparseFile &file, bool extended = false);

}  // namespace movmeta::bench
