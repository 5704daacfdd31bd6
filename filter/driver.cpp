// Opening, the single section, and the read driver with its resume protocol.
// Reading goes in slices: the top level is a walk whose pause offers the host
// a break after every atom that does not end the file; a non-zero answer
// records where the next call resumes.
#include <cstring>

#include "filter/export.h"
#include "filter/extended_mode.h"
#include "filter/file_ids.h"
#include "io/atom_header.h"
#include "io/reader.h"
#include "movie/atom_types.h"
#include "movie/technical_values.h"
#include "movie/walk.h"
#include "movie/walks.h"
#include "output/routines.h"

using namespace movmeta;

namespace {

constexpr uint32_t kOpenKind = 9;
constexpr size_t kOpenNameOffset = 24;
constexpr uint32_t kSectionType = 9;
constexpr uint32_t kSectionAttribute = 0x8000;

// The top level, a walk over the file (movie/walk.h): 'moov' is walked; in
// the extended mode the first 'ftyp' is read for the file's brands and a
// 'uuid' box for an XMP packet; every other atom is skipped with one seek.
// After every atom that does not end the file the host is offered a chunk
// break.
constexpr WalkRow kFileRows[] = {
    {atom::kMovie, &WalkMovie, ChildEnd::kOwn, SeekToEnd::kByParser, RowMode::kBoth},
    {atom::kUuid, &extended_mode::ReadXmpUuid, ChildEnd::kOwn, SeekToEnd::kByParser, RowMode::kExtendedOnly},
    {atom::kFileType, &extended_mode::ReadFileType, ChildEnd::kOwn, SeekToEnd::kByParser, RowMode::kExtendedOnly},
};

// A non-zero answer to the chunk break stops the read call there: the save
// record keeps the next atom's offset, where the next call resumes.
bool OfferChunkBreak(int64_t next, ProcRecord *proc) {
    if (PutBreak(proc, MOVMETA_BREAK_CHUNK) == 0) return false;
    proc->save.resume_offset = next;
    return true;
}

constexpr ContainerWalk kFileWalk = {RowsOf(kFileRows), nullptr, OnFault::kFails, OnFault::kFails, true,
                                     nullptr,           false,   nullptr,         false,           true,
                                     &OfferChunkBreak};

void PutU32(unsigned char *at, uint32_t v) { std::memcpy(at, &v, sizeof v); }

}  // namespace

extern "C" {

MOVMETA_EXPORT uint16_t VwStreamOpen(BufferedReader *reader, uint16_t file_id, void * /*unused*/, void *open_info,
                                     ProcRecord *proc) {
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
    bool paused = false;  // the host took a chunk break: the next call resumes

    if (r != nullptr) status = ReaderSeek(r, proc->save.resume_offset, 0);
    if (status == kOk && proc->save.more_data != 0) status = RunWalk(kFileWalk, proc->file_length, proc, &paused);

    if (status != kOk) {
        if (status == kSeekFailed) status = kErrIo;
        ReportError(proc, status);
    }
    if (paused) return status;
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
