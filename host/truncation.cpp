#include "host/truncation.h"

#include "host/file_id.h"
#include "movmeta/abi.h"

namespace movmeta::host {
namespace {

constexpr uint32_t kMoov = 0x6D6F6F76;  // 'moov'

uint32_t Be32(const unsigned char *b) {
    return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 |
           b[3];
}

}  // namespace

bool FindCutAtom(SourceFile *source, CutAtom *cut) {
    const int64_t end = source->size();
    int64_t at = 0;
    bool moov_whole = false;
    for (uint32_t n = 0; n < kTruncationMaxAtoms; ++n) {
        // A file that ends within a header has no atom past its end: the
        // filter takes those bytes as the end.
        if (end - at < 8) return false;
        unsigned char header[16];
        const int64_t got = source->HostReadAt(at, header, end - at >= 16 ? 16 : 8);
        if (got < 8) return false;
        uint64_t size = Be32(header);
        const uint32_t type = Be32(header + 4);
        if (size == 1) {  // a 64-bit size follows the type
            if (got < 16) return false;
            size = static_cast<uint64_t>(Be32(header + 8)) << 32 | Be32(header + 12);
            if (size < 16) return false;
        } else if (size == 0) {  // to the end of the file
            size = static_cast<uint64_t>(end - at);
        } else if (size < 8) {
            return false;
        }
        const uint64_t left = static_cast<uint64_t>(end - at);
        if (size > left) {
            cut->type = type;
            cut->offset = at;
            cut->size = size;
            cut->past = size - left;
            cut->moov_before = moov_whole;
            return true;
        }
        if (type == kMoov) moov_whole = true;
        at += static_cast<int64_t>(size);  // within the file: size <= left
        if (at == end) return false;
    }
    return false;
}

std::string TruncationWarning(const CutAtom &cut) {
    return "the file is truncated: the '" + FourCcText(cut.type) + "' atom at byte " + std::to_string(cut.offset) +
           " runs " + std::to_string(cut.past) + " bytes past its end; the 'moov' atom before it was read whole";
}

void ExplainTruncation(SourceFile *source, bool strict, FileResult *result) {
    // The filter's I/O error after a seek past the end, and nothing the host
    // did or the source failed (those are reported as such).
    if (result->failure != Failure::kFilter || result->error_code != MOVMETA_ERR_IO || !source->refused_past_end() ||
        !source->read_error().empty() || source->bytes_limit_reached())
        return;
    // The filter bounds every atom by its parent: with the 'moov' whole, a
    // seek past the end came after it, over the atom that is cut.
    CutAtom cut;
    if (!FindCutAtom(source, &cut) || !cut.moov_before || strict) return;
    result->failure = Failure::kNone;
    result->error_code = 0;
    result->message.clear();
    result->warnings.push_back(TruncationWarning(cut));
}

}  // namespace movmeta::host
