#include "movie/walk.h"

#include "io/reader.h"
#include "movie/bounded_read.h"
#include "output/mode.h"

namespace movmeta {
namespace {

// The first row of the type that takes part in the instance's mode.
const WalkRow *RowFor(const WalkRows &rows, uint32_t type, const ProcRecord *proc) {
    for (size_t i = 0; i < rows.count; ++i) {
        const WalkRow &row = rows.first[i];
        if (row.type != type) continue;
        if (row.mode == RowMode::kExtendedOnly && !Extended(proc)) continue;
        return &row;
    }
    return nullptr;
}

}  // namespace

uint16_t RunWalk(const WalkSpec &spec, int64_t end, ProcRecord *proc) {
    BufferedReader *r = proc->reader;
    if (r == nullptr) return spec.returns_final_status ? kErrNoReader : kOk;
    const bool fail_bad = spec.bad_child == OnFault::kFails;
    const bool fail_seek = spec.failed_seek == OnFault::kFails;

    const bool entered = spec.enter == nullptr || spec.enter(end, proc) == kOk;
    for (int64_t position = ReaderTell(r); entered && position < end && !AtEndOfData(proc);) {
        const AtomHeader h = ReadAtomHeader(r);
        if (h.status != kOk) {
            if (fail_bad) return h.status;
            break;
        }
        if (h.size == 0 || !EndsAfterStart(h)) {
            if (fail_bad) return kErrBadFile;
            break;
        }

        uint16_t status = kOk;
        const WalkRow *row = RowFor(spec.rows, h.type, proc);
        if (row != nullptr) {
            const int64_t child_end = row->end == ChildEnd::kClamped && h.end > end ? end : h.end;
            status = row->parser(child_end, proc);
            if (row->seek == SeekToEnd::kByWalk) status = ReaderSeek(r, h.end, 0);
        } else {
            if (spec.others != nullptr) spec.others(h, proc);
            status = ReaderSeek(r, h.end, 0);
        }
        if (status != kOk) {
            if (fail_seek) return status;
            break;
        }

        position = ReaderTell(r);
        if (position <= h.start) {
            if (fail_bad) return kErrBadFile;
            break;
        }
    }
    const uint16_t status = ReaderSeek(r, end, 0);
    return spec.returns_final_status ? status : kOk;
}

}  // namespace movmeta
