// Opening, the single section, and the read driver with its resume protocol.
// Reading goes in slices: after every top-level atom that does not end the
// file the host is offered a break; a non-zero answer records where the next
// call resumes.
#include <cstring>

#include "filter/export.h"
#include "filter/extended_mode.h"
#include "filter/file_ids.h"
#include "io/atom_header.h"
#include "io/reader.h"
#include "movie/atom_types.h"
#include "movie/walks.h"
#include "output/routines.h"

using namespace movmeta;

namespace {

constexpr uint32_t kOpenKind = 9;
constexpr size_t kOpenNameOffset = 24;
constexpr uint32_t kSectionType = 9;
constexpr uint32_t kSectionAttribute = 0x8000;

// A top-level atom: 'moov' is walked; in the extended mode a 'uuid' box is
// read for an XMP packet; every other atom is skipped with one seek.
uint16_t ReadTopLevelAtom(const AtomHeader &h, ProcRecord *proc) {
    if (h.type == atom::kMovie) return WalkMovie(h.end, proc);
    if (h.type == atom::kUuid && Extended(proc)) return ReadXmpUuid(h.end, proc);
    return ReaderSeek(proc->reader, h.end, 0);
}

void PutU32(unsigned char *at, uint32_t v) { std::memcpy(at, &v, sizeof v); }

}  // namespace

extern "C" {

MOVMETA_EXPORT uint16_t VwStreamOpen(BufferedReader *reader, uint16_t file_id, void * /*unused*/,
                                     void *open_info, ProcRecord *proc) {
    proc->file_id = 0;
    proc->file_length = 0;
    std::memset(&proc->save, 0, sizeof proc->save);
    proc->reader = reader;
    proc->file_id = file_id;
    proc->save.more_data = 1;
    proc->extended = ReadExtendedOption();
    proc->technical = TechnicalState{};

    // Without a reader nothing can be measured; the read calls will report
    // kErrNoReader, and so does the open rather than claim success.
    uint16_t status = kErrNoReader;
    if (reader != nullptr) {
        status = ReaderSeek(reader, 0, 2);
        proc->file_length = ReaderTell(reader);  // the old position when the seek failed
    }

    auto *info = static_cast<unsigned char *>(open_info);
    PutU32(info + 0, kOpenKind);
    PutU32(info + 4, MOVMETA_CHARSET_INITIAL);

    const FileKind *kind = FindFileKind(file_id);
    if (kind == nullptr) return kErrBadFile;
    std::memcpy(info + kOpenNameOffset, kind->name, std::strlen(kind->name) + 1);
    return status;
}

MOVMETA_EXPORT uint16_t VwStreamSection(void * /*unused*/, ProcRecord *proc) {
    PutSectionType(proc, kSectionType, 0, 0);
    SetCharSet(proc, MOVMETA_CHARSET_INITIAL);
    PutSectionAttribute(proc, kSectionAttribute);
    return kOk;
}

MOVMETA_EXPORT uint16_t VwStreamRead(void * /*unused*/, ProcRecord *proc) {
    BufferedReader *r = proc->reader;
    uint16_t status = kOk;
    uint16_t answer = 0;  // the host's answer to the last BreakChunk
    int64_t next = 0;     // where the atom just handled left the reader: its end, unless it failed

    if (r != nullptr) status = ReaderSeek(r, proc->save.resume_offset, 0);

    if (proc->save.more_data != 0) {
        for (;;) {
            if (status != kOk) break;
            const AtomHeader h = ReadAtomHeader(r);
            // A header that the end of the data cuts (a complete movie with
            // stray bytes after its last atom, such as a CR LF) ends the file
            // as a size of 0 does: its bytes are no atom to skip.
            if (h.length != 0 && AddWrapping(h.start, h.length) > proc->file_length) break;
            status = h.status;
            if (status != kOk) break;
            if (h.size == 0) break;  // the file ends here, without error
            if (!EndsAfterStart(h)) {  // a wrapped large size would lead back
                status = kErrBadFile;
                break;
            }
            status = ReadTopLevelAtom(h, proc);
            next = ReaderTell(r);
            // The next atom is read at this atom's end, and only when the
            // reader stands there. On the 32-bit routines an end of 2^31 or
            // more is reached as a negative position, or as its low 32 bits,
            // which can lie among the atoms just read or before atoms the
            // 64-bit read never reaches. A failed atom leaves the reader where
            // it failed, where the next call resumes; it must still have
            // moved beyond the atom's start.
            if (status == kOk ? next != h.end : next <= h.start) {
                status = kErrBadFile;
                break;
            }
            if (next >= proc->file_length) break;
            answer = PutBreak(proc, MOVMETA_BREAK_CHUNK);
            if (answer != 0) break;
        }
    }

    if (status != kOk) {
        if (status == kSeekFailed) status = kErrIo;
        ReportError(proc, status);
    }
    if (answer != 0) {
        proc->save.resume_offset = next;
        return status;
    }
    proc->save.more_data = 0;
    PutBreak(proc, MOVMETA_BREAK_END);
    return status;
}

MOVMETA_EXPORT uint16_t VwStreamClose(void * /*unused*/, ProcRecord *proc) {
    proc->reader = nullptr;
    proc->file_id = 0;
    proc->file_length = 0;
    std::memset(&proc->save, 0, sizeof proc->save);
    return kOk;
}

}  // extern "C"
