// The header that begins every atom: a big-endian 32-bit size covering the
// whole atom, the four-character type as a big-endian 32-bit integer, and a
// 64-bit large size after the type when the size is 1.
#pragma once

#include <cstdint>

#include "record/records.h"

namespace movmeta {

// A four-character code as the big-endian integer it is read as: 'moov' is
// 0x6D6F6F76. The sign (C) of text item types is the byte 0xA9.
constexpr uint32_t FourCC(const char (&s)[5]) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[0])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[3]));
}
// '\xA9' followed by three characters, for the text item types.
constexpr uint32_t CopyrightSignCC(const char (&s)[4]) {
    return 0xA9000000u | static_cast<uint32_t>(static_cast<unsigned char>(s[0])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[2]));
}

struct AtomHeader {
    uint16_t status;  // kOk, kErrBadFile (large size 0) or kErrNoReader
    uint32_t type;
    uint64_t size;   // the 32-bit size, or the large size when that is 1
    int64_t start;   // file offset of the header's first byte
    int64_t end;     // start + size, wrapping modulo 2^64
    uint8_t length;  // bytes of the header itself: 8, or 16 with a large size; 0 when none was read
};

// Reads one atom header at the reader's position. A size of 0 passes with
// kOk; each caller decides what it means. No lower bound applies: a size
// smaller than the header gives an end inside the header itself. No reader
// (null): kErrNoReader, nothing read.
AtomHeader ReadAtomHeader(BufferedReader *r);

// True when the atom's end lies beyond its header start, which every walk
// needs to move forward. A large size of 2^63 or more wraps the end below the
// start and fails this test.
inline bool EndsAfterStart(const AtomHeader &h) { return h.end > h.start; }

}  // namespace movmeta
