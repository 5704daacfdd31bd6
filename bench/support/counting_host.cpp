/*
 * Runs the filter once over a file object and tallies its output calls and allocations.
 * ReadThroughFilter hands a counting sink and a watcher to the instance driver; the sink notes the
 * end break, and the watcher passes that on after each read. The watcher also brackets the span
 * from open to close with two allocation counters. Results are added to the caller's structs, so
 * several runs can be summed.
 */
#include "bench/support/counting_host.h"

#include "host/instance_driver.h"
#include "host/linked_filter.h"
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
    // Kinds other than chunk and end leave no trace in the counters, and the answer is 0 whatever
    // the kind.
    uint16_t PutBreak(uint32_t kind, uint32_t) override {
        if (kind == MOVMETA_BREAK_CHUNK) ++c_->chunk_breaks;
        if (kind == MOVMETA_BREAK_END) ended = true;
        return 0;
    }
    void PutSectionType(uint32_t, uint32_t, uint32_t) override { ++c_->other; }
    void ReportError(uint32_t status) override {
        ++c_->errors;
        // Only the latest status is kept; errors tells how many there were.
        c_->last_error = status;
    }
    void BeginTag(uint32_t tag, uint32_t, uint32_t *) override {
        if (tag == MOVMETA_TAG_PROPERTY)
            ++c_->properties;
        else
            ++c_->other;
    }
    void EndTag(uint32_t, uint32_t) override { ++c_->other; }
    void PutFieldRef(uint32_t, uint32_t, uint32_t) override { ++c_->other; }
    void PutFieldValue(uint32_t, uint32_t, const void *) override { ++c_->values; }
    void SetCharSet(uint32_t) override { ++c_->other; }
    void PutFieldFormat(uint32_t, uint32_t, uint32_t, uint32_t) override { ++c_->other; }
    void PutSectionAttribute(uint32_t) override { ++c_->other; }

    bool ended = false;

private:
    OutputCounters *c_;
};

// The reading window, from open to close, in which no block may be
// allocated; and the end break, which the sink heard.
class CountingWatch final : public host::DriveWatcher {
public:
    // Keeps a reference to the sink, so the sink must outlive the watch.
    CountingWatch(const CountingSink &sink, AllocWindow *allocs) : sink_(sink), allocs_(allocs) {}
    void BeforeOpen(unsigned char *, size_t) override {
        // The heap count is a running total, so its value here is subtracted at close: 40 before
        // and 47 after adds 7.
        heap_before_ = test::HeapCounters().allocs;
        AllocCountingOn();
    }
    bool AfterRead(uint16_t) override { return sink_.ended; }
    void AfterClose(uint16_t) override {
        allocs_->mallocs += AllocCountingOff();
        allocs_->heap_blocks += test::HeapCounters().allocs - heap_before_;
    }

private:
    const CountingSink &sink_;
    AllocWindow *allocs_;
    uint64_t heap_before_ = 0;
};

}  // namespace

uint16_t ReadThroughFilter(HostIo *file, uint16_t file_id, OutputCounters *out, AllocWindow *allocs) {
    // Built on the first call and shared by later ones.
    static const host::FilterApi api = host::LinkedFilterApi();
    CountingSink sink(out);
    CountingWatch watch(sink, allocs);
    host::InstanceSettings settings;
    settings.file_id = file_id;
    // The counting host never stops at a chunk break: one call reads the file.
    settings.max_reads = 1;
    const host::DriveOutcome outcome = host::DriveInstance(api, settings, file, &sink, &watch);
    return outcome.opened() ? outcome.last_read_status : static_cast<uint16_t>(MOVMETA_ERR_NO_READER);
}

}  // namespace movmeta::bench
