// The lower layer of the protocol driver: one filter instance over one file
// object into one sink, from VwAllocProc to VwFreeProc. Every host of the
// filter drives an instance through here: the tool and the read library (by
// way of DriveSource, which identifies the source and explains the outcome),
// and the test, bench and fuzz hosts, which set the loop's knobs and watch its
// steps. The entry points are the loaded filter's (FilterLibrary) or the
// linked ones (LinkedFilterApi in host/linked_filter.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/filter_loader.h"
#include "host/output_sink.h"
#include "movmeta/abi.h"

namespace movmeta::host {

// The steps of one drive a host may watch or act on. Each is called once per
// protocol call, never per output routine, so watching costs nothing on the
// per-character path.
class DriveWatcher {
public:
    // After VwLocalUp and the sink's installation, before VwStreamOpen; the
    // record the filter fills in (zeroed) may be written first.
    virtual void BeforeOpen(unsigned char * /*open_info*/, size_t /*size*/) {}
    virtual void AfterOpen(uint16_t /*status*/) {}
    virtual void BeforeSection() {}
    virtual void AfterSection(uint16_t /*status*/) {}
    virtual void BeforeRead() {}
    // After each VwStreamRead: true when the end break came in that call.
    // The sink knows it; asking here once per call keeps PutChar as it is.
    virtual bool AfterRead(uint16_t status) = 0;
    // The reading is over (ended or stopped), VwStreamClose comes next.
    virtual void BeforeClose(ProcRecord * /*proc*/) {}
    virtual void AfterClose(uint16_t /*status*/) {}
    // What VwLocalDown answered and the file object it handed back.
    virtual void AfterLocalDown(int32_t /*status*/, HostIo * /*back*/) {}

protected:
    ~DriveWatcher() = default;
};

// The loop's knobs.
struct InstanceSettings {
    uint16_t file_id = 0;
    // VwStreamRead calls at most. One call reads a whole file unless the sink
    // answers a chunk break with "stop"; the bound guards against a filter
    // that never sends its end break.
    uint32_t max_reads = 1;
    // VwGetData, then VwSetData of the same record, after each read call
    // that did not end the file, as a host that interleaves files does.
    bool save_between = false;
    // 0-255: between the two, a record of this byte is set first, as a host
    // that reuses the instance for another file meanwhile would; -1: none.
    int scribble = -1;
    // >= 0, with save_between: the resume offset in the save record must
    // rise from call to call and stay at or below this offset (the size of
    // the source), so that a sliced read ends within one call per byte.
    int64_t resume_limit = -1;
    // Read on after a failed VwStreamOpen (the filter's own tests: the read
    // call must then end the file cleanly). A host that shows files stops.
    bool read_after_failed_open = false;
};

enum class DriveEnd : uint8_t {
    kEnded,           // the end break came
    kNoInstance,      // VwAllocProc gave none
    kNoReader,        // VwLocalUp gave no read buffer
    kOpenFailed,      // VwStreamOpen failed and the settings do not read on
    kReadBound,       // max_reads calls without the end break
    kNoProgress,      // the resume offset did not rise
    kResumedPastEnd,  // the resume offset passed resume_limit
};

constexpr size_t kOpenInfoBytes = 64;  // room beyond MOVMETA_OPEN_INFO_SIZE

struct DriveOutcome {
    DriveEnd end = DriveEnd::kEnded;
    uint16_t open_status = 0;
    uint16_t last_read_status = 0;  // of the last VwStreamRead
    uint32_t reads = 0;             // VwStreamRead calls made
    int64_t resume = 0;             // the offending offset of kNoProgress and kResumedPastEnd
    alignas(8) unsigned char open_info[kOpenInfoBytes] = {};
    bool opened() const { return end != DriveEnd::kNoInstance && end != DriveEnd::kNoReader; }
};

// Drives one instance: VwAllocProc, VwLocalUp(file), InstallSink(sink),
// VwStreamOpen, VwStreamSection, VwStreamRead until the end break or a knob
// stops it, VwStreamClose, VwLocalDown, VwFreeProc.
DriveOutcome DriveInstance(const FilterApi &api, const InstanceSettings &settings, HostIo *file, OutputSink *sink,
                           DriveWatcher *watcher);

}  // namespace movmeta::host
