#include "bench/support/counting_host.h"

#include "host/output_sink.h"
#include "movmeta/host.h"
#include "tests/support/test_heap.h"

namespace movmeta::bench {
namespace {

// The bench's sink: each routine only counts.
class CountingSink final : public host::OutputSink {
public:
    explicit CountingSink(OutputCounters *c) : c_(c) {}
    void PutChar(uint16_t) override { ++c_->chars; }
    void PutSpecialChar(uint32_t) override { ++c_->other; }
    uint16_t PutBreak(uint32_t kind, uint32_t) override {
        if (kind == MOVMETA_BREAK_CHUNK) ++c_->chunk_breaks;
        return 0;
    }
    void PutSectionType(uint32_t, uint32_t, uint32_t) override { ++c_->other; }
    void ReportError(uint32_t status) override {
        ++c_->errors;
        c_->last_error = status;
    }
    void BeginTag(uint32_t tag, uint32_t, const uint32_t *) override {
        if (tag == MOVMETA_TAG_PROPERTY) ++c_->properties;
        else ++c_->other;
    }
    void EndTag(uint32_t, uint32_t) override { ++c_->other; }
    void PutFieldRef(uint32_t, uint32_t, uint32_t) override { ++c_->other; }
    void PutFieldValue(uint32_t, uint32_t, const void *) override { ++c_->values; }
    void SetCharSet(uint32_t) override { ++c_->other; }
    void PutFieldFormat(uint32_t, uint32_t, uint32_t, uint32_t) override { ++c_->other; }
    void PutSectionAttribute(uint32_t) override { ++c_->other; }

private:
    OutputCounters *c_;
};

}  // namespace

uint16_t ReadThroughFilter(HostIo *file, uint16_t file_id, OutputCounters *out, AllocWindow *allocs) {
    ProcRecord *proc = VwAllocProc();
    if (proc == nullptr) return MOVMETA_ERR_NO_READER;
    BufferedReader *reader = nullptr;
    VwLocalUp(file, &reader, proc);
    CountingSink sink(out);
    host::InstallSink(&VwSetUser, &VwSetSoRtn, &sink, proc);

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
