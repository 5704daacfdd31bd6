// A file cut short after its movie. The filter reports its I/O error when
// it seeks past the end of the file, whether the cut lies inside the 'moov'
// (the movie's metadata is incomplete: an error) or in the media data or an
// atom after the 'moov' (every property was read: a success with a
// warning). The filter's calls and statuses say nothing more, so the host
// tells the two apart itself: it walks the top-level atom headers (a read of
// 8 or 16 bytes each, through the same source, within the byte budget) and
// looks for a 'moov' that ends within the file before the atom that runs
// past its end, the atom the filter was seeking over.
#pragma once

#include <cstdint>
#include <string>

#include "host/file_result.h"
#include "host/source_file.h"

namespace movmeta::host {

// The top-level atoms the walk reads at most: past them the file stays an
// error (a fragmented movie of a few thousand fragments fits).
constexpr uint32_t kTruncationMaxAtoms = 4096;

// The top-level atom that runs past the end of the file.
struct CutAtom {
    uint32_t type = 0;
    int64_t offset = 0;        // of its header
    uint64_t size = 0;         // as its header claims
    uint64_t past = 0;         // bytes it claims beyond the end of the file
    bool moov_before = false;  // a 'moov' ends within the file before it
};

// Walks the top-level atom headers of source; true when one runs past the
// end of the file, described in *cut. False when none does, when the walk
// meets a header it cannot take (a size below the header's), when it would
// pass kTruncationMaxAtoms atoms, or when a read is refused.
bool FindCutAtom(SourceFile *source, CutAtom *cut);

// The warning of a file whose 'moov' was read whole: "the file is
// truncated: the 'mdat' atom at byte 2353 runs 632 bytes past its end; ...".
std::string TruncationWarning(const CutAtom &cut);

// After the filter's read of source into result: when its error is the seek
// past the end over an atom that follows a whole 'moov', the file reads as
// a success with the warning in result->warnings, or, with strict, keeps
// its error as it is. Any other outcome is left alone.
void ExplainTruncation(SourceFile *source, bool strict, FileResult *result);

}  // namespace movmeta::host
