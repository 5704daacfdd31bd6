#include "bench/support/counting_host.h"

#include "tests/support/test_heap.h"
#include "movmeta/host.h"

namespace movmeta::bench {
namespace {

OutputCounters *C(void *u1) { return static_cast<OutputCounters *>(u1); }

void PutCharRtn(uint16_t, void *u1, void *) { ++C(u1)->chars; }
void PutSpecialCharRtn(uint32_t, void *u1, void *) { ++C(u1)->other; }
uint16_t PutBreakRtn(uint32_t kind, uint32_t, void *u1, void *) {
    if (kind == MOVMETA_BREAK_CHUNK) ++C(u1)->chunk_breaks;
    return 0;
}
void PutSectionTypeRtn(uint32_t, uint32_t, uint32_t, void *u1, void *) { ++C(u1)->other; }
void ReportErrorRtn(uint32_t status, void *u1, void *) {
    ++C(u1)->errors;
    C(u1)->last_error = status;
}
void BeginTagRtn(uint32_t tag, uint32_t, uint32_t *, void *u1, void *) {
    if (tag == MOVMETA_TAG_PROPERTY) ++C(u1)->properties;
    else ++C(u1)->other;
}
void EndTagRtn(uint32_t, uint32_t, void *u1, void *) { ++C(u1)->other; }
void PutFieldRefRtn(uint32_t, uint32_t, uint32_t, void *u1, void *) { ++C(u1)->other; }
void PutFieldValueRtn(uint32_t, uint32_t, const void *, void *u1, void *) { ++C(u1)->values; }
void SetCharSetRtn(uint32_t, void *u1, void *) { ++C(u1)->other; }
void PutFieldFormatRtn(uint32_t, uint32_t, uint32_t, uint32_t, void *u1, void *) { ++C(u1)->other; }
void PutSectionAttributeRtn(uint32_t, void *u1, void *) { ++C(u1)->other; }

constexpr MovmetaRoutines kRoutines = {
    &PutCharRtn,
    &PutSpecialCharRtn,
    &PutBreakRtn,
    &PutSectionTypeRtn,
    &ReportErrorRtn,
    &BeginTagRtn,
    &EndTagRtn,
    &PutFieldRefRtn,
    &PutFieldValueRtn,
    &SetCharSetRtn,
    &PutFieldFormatRtn,
    &PutSectionAttributeRtn,
};

}  // namespace

uint16_t ReadThroughFilter(HostIo *file, uint16_t file_id, OutputCounters *out, AllocWindow *allocs) {
    ProcRecord *proc = VwAllocProc();
    if (proc == nullptr) return MOVMETA_ERR_NO_READER;
    BufferedReader *reader = nullptr;
    VwLocalUp(file, &reader, proc);
    VwSetUser(out, nullptr, proc);
    MovmetaInstallRoutines(&VwSetSoRtn, &kRoutines, proc);

    // The reading window: from open to close, no block may be allocated.
    const uint64_t heap_before = test::HeapCounters().allocs;
    AllocCountingOn();
    unsigned char open_info[MOVMETA_OPEN_INFO_SIZE] = {};
    VwStreamOpen(reader, file_id, nullptr, open_info, proc);
    VwStreamSection(nullptr, proc);
    // The counting host never stops at a chunk break: one call reads the file.
    const uint16_t status = VwStreamRead(nullptr, proc);
    VwStreamClose(nullptr, proc);
    allocs->mallocs += AllocCountingOff();
    allocs->heap_blocks += test::HeapCounters().allocs - heap_before;

    if (reader != nullptr) VwLocalDown(reader, nullptr);
    VwFreeProc(proc);
    return status;
}

}  // namespace movmeta::bench
