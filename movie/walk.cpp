#include "movie/walk.h"

#include "io/reader.h"
#include "movie/bounded_read.h"
#include "output/mode.h"

namespace movmeta {
namespace {

constexpr uint32_t kPlainHeaderBytes = 8;  // size and type

// The first row of the type that takes part in the instance's mode.
const WalkRow *RowFor(const WalkRows &rows, uint32_t type, const ProcRecord *proc) {
    for (size_t i = 0; i < rows.count; ++i) {
        const WalkRow &row = rows.first[i];
        if (row.type != type) continue;
        // Passing over an inactive row, not stopping at it, lets a later row of the same type
        // match.
        if (row.mode == RowMode::kExtendedOnly && !Extended(proc)) continue;
        return &row;
    }
    return nullptr;
}

// The walk's pause between two children, the next at next: true when it
// stops the walk there.
bool Pauses(const ContainerWalk &walk, int64_t next, ProcRecord *proc, bool *paused) {
    if (walk.pause == nullptr || !walk.pause(next, proc)) return false;
    if (paused != nullptr) *paused = true;
    return true;
}

}  // namespace

uint16_t SkipToEnd(int64_t end, ProcRecord *proc) {
    if (proc->reader == nullptr) return kErrNoReader;
    return ReaderSeek(proc->reader, end, 0);
}

uint16_t RunWalk(const ContainerWalk &walk, int64_t end, ProcRecord *proc, bool *paused) {
    if (paused != nullptr) *paused = false;
    BufferedReader *r = proc->reader;
    if (r == nullptr) return walk.returns_final_status ? kErrNoReader : kOk;
    const bool fail_bad = walk.bad_child == OnFault::kFails;
    const bool fail_seek = walk.failed_seek == OnFault::kFails;

    const bool entered = walk.enter == nullptr || walk.enter(end, proc) == kOk;
    for (int64_t position = ReaderTell(r), children = 0; entered; ++children) {
        if ((children != 0 || !walk.is_file) && (position >= end || AtEndOfData(proc))) break;
        if (children != 0 && Pauses(walk, position, proc, paused)) return kOk;  // the reader at the next child
        const AtomHeader h = ReadAtomHeader(r);
        if (walk.is_file && h.length != 0 && AddWrapping(h.start, h.length) > proc->file_length) break;
        if (h.status != kOk) {
            if (fail_bad) return h.status;
            break;
        }
        if (h.size == 0 && walk.is_file) break;  // the file ends here
        if (h.size == 0 || !EndsAfterStart(h)) {
            if (fail_bad) return kErrBadFile;
            break;
        }

        uint16_t status = kOk;
        int64_t child_end = h.end;  // where the child leaves the reader, the next child's position
        const WalkRow *row = RowFor(walk.rows, h.type, proc);
        if (row != nullptr) {
            if (row->end == ChildEnd::kClamped && h.end > end) child_end = end;
            status = row->parser(child_end, proc);
            if (row->seek == SeekToEnd::kStopsWalk) return kOk;
            if (row->seek == SeekToEnd::kByWalk) {
                status = ReaderSeek(r, h.end, 0);
                child_end = h.end;
            }
        } else {
            if (walk.others != nullptr) walk.others(h, proc);
            status = ReaderSeek(r, h.end, 0);
            if (walk.skips_fetch_header_only && ReaderBufferEmpty(r)) ReaderLimitNextRefill(r, kPlainHeaderBytes);
        }
        if (status != kOk && walk.is_file) {
            // A failed atom leaves the reader where it failed, which must lie
            // beyond its start; the host is still offered the break there,
            // and a read call it then makes resumes there.
            const int64_t at = ReaderTell(r);
            if (at <= h.start) return kErrBadFile;
            if (at < end && !AtEndOfData(proc)) Pauses(walk, at, proc, paused);
            return status;
        }
        if (status != kOk) {
            if (fail_seek) return status;
            break;
        }

        // The next child is read at this child's end, and only when the
        // reader stands there: on the 32-bit routines a seek to 2^31 or more
        // lands on a negative position, or on the low 32 bits of the end,
        // which can lie among the bytes just walked.
        if (ReaderTell(r) != child_end) {
            if (fail_bad) return kErrBadFile;
            break;
        }
        position = child_end;
        if (walk.complete != nullptr && walk.complete(proc)) break;
    }
    if (!walk.seeks_to_end || walk.is_file) return kOk;
    const uint16_t status = ReaderSeek(r, end, 0);
    return walk.returns_final_status ? status : kOk;
}

}  // namespace movmeta
