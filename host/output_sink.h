// What a host does with the filter's output: one method per output routine,
// with the routine's arguments (the two user values aside). Every host of
// this project (the tool, the read library, the test, bench and fuzz hosts)
// receives the filter's output through a sink, and the twelve routines that
// call one are installed by InstallSink alone. A new output routine then
// touches the binary interface's header, this class and its trampolines.
#pragma once

#include <cstdint>

#include "movmeta/abi.h"

namespace movmeta::host {

class OutputSink {
public:
    virtual void PutChar(uint16_t ch) = 0;
    virtual void PutSpecialChar(uint32_t code) = 0;
    virtual uint16_t PutBreak(uint32_t kind, uint32_t info) = 0;  // the answer to the filter
    virtual void PutSectionType(uint32_t type, uint32_t a, uint32_t b) = 0;
    virtual void ReportError(uint32_t status) = 0;
    virtual void BeginTag(uint32_t tag, uint32_t value, const uint32_t *addr) = 0;
    virtual void EndTag(uint32_t tag, uint32_t value) = 0;
    virtual void PutFieldRef(uint32_t kind, uint32_t zero, uint32_t field) = 0;
    virtual void PutFieldValue(uint32_t type, uint32_t zero, const void *value) = 0;
    virtual void SetCharSet(uint32_t charset) = 0;
    virtual void PutFieldFormat(uint32_t a, uint32_t b, uint32_t c, uint32_t d) = 0;
    virtual void PutSectionAttribute(uint32_t attr) = 0;

    // The routines run inside the filter's frames, which an exception must
    // never cross: an allocation that fails inside a method ends there, and
    // the sink hears of it here.
    virtual void OutOfMemory() {}
    // A routine was called with user values other than the ones installed.
    virtual void ForeignUserValues() {}

protected:
    ~OutputSink() = default;
};

// Sets the instance's user values (the sink, and SinkSecondUserValue()) and
// installs the twelve routines that call the sink (after VwLocalUp, which
// resets the routine words). The entry points are the loaded filter's, or
// the linked ones.
void InstallSink(VwSetUserFn set_user, VwSetSoRtnFn set_so_rtn, OutputSink *sink, ProcRecord *proc);

// The second user value: a fixed address apart from every sink, so that a
// routine can tell the two values were passed back in their places.
void *SinkSecondUserValue();

}  // namespace movmeta::host
