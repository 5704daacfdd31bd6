// File identification, the host's job: which of the filter's file ids a file
// is, from its first bytes. 'ftyp' brands give 1705 (QuickTime), 1724
// (MPEG-4 family) or 1725 (MPEG-7); a QuickTime layout without 'ftyp' (the
// first atom 'moov', 'mdat', 'wide', 'free', 'skip' or 'pnot') is 1705.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace movmeta::host {

constexpr uint16_t kNotAMovie = 0;

struct Identification {
    uint16_t file_id = kNotAMovie;  // 1705, 1724, 1725, or kNotAMovie
    std::string brand;              // the brand that decided, or the first atom's type
};

// File id of a brand ('qt  ', 'isom', 'mp7t', ...): 0 for a brand of none of
// the three families.
uint16_t FileIdOfBrand(uint32_t brand);

// Identifies a file from its first n bytes (n may be the whole file). The
// major brand decides; when it is unknown, the first known compatible brand.
Identification IdentifyFile(const unsigned char *head, size_t n);

// The filter's format name of a file id: "Quicktime File", "MPEG-4 File",
// "MPEG-7 File"; empty for any other id.
const char *FormatNameOfFileId(uint32_t file_id);

// A four-character code as text, non-printable bytes as \xNN.
std::string FourCcText(uint32_t code);

}  // namespace movmeta::host
