// What a host does with the filter's output: one method per output routine,
// with the routine's arguments (the two user values aside). Every host of
// this project (the tool, the read library, the test, bench and fuzz hosts)
// receives the filter's output through a sink, and the twelve routines that
// call one are installed by InstallSink alone. A new output routine then
// touches the binary interface's list of routines and nothing here.
#pragma once

#include <cstdint>

#include "movmeta/abi.h"

namespace movmeta::host {

// Characters a sink takes without a call of its own: while the window is
// open (chars is not 0) and room is left, the PutChar routine stores each
// character at cursor itself, and calls the sink's PutChar for any other.
// A sink that opens it learns what was stored at its next call (the cursor
// and chars moved on) and closes it before it touches that buffer again.
struct CharWindow {
    char *cursor = nullptr;
    char *end = nullptr;  // a character is stored while 3 bytes or more are left
    uint64_t chars = 0;   // characters it may still take; 0: closed
    // true: each character's low byte (Macintosh text, decoded later); false:
    // a UTF-16 unit outside the surrogates, as its UTF-8 (a surrogate takes
    // the call).
    bool bytes = false;
};

// The output routines come from their one list, MOVMETA_ROUTINES (abi.h):
// the sink's methods, the trampolines that call them (output_sink.cpp) and
// the tracing sink's forwarding (tracing_sink.h) are all built from it, so
// that a routine added there reaches every sink, the trace included. Each
// method takes the routine's parameters, the two user values aside.

class OutputSink {
public:
    CharWindow char_window;  // closed unless the sink opens it

    // Each method does nothing until a sink overrides it (a chunk break is
    // answered "go on"), so that a routine added later reaches every sink
    // without touching those that ignore it.
#define MOVMETA_SINK_DEFAULT(id, ID, Name, member, R, params, args) \
    virtual R Name params { return IgnoreArguments<R> args; }
    MOVMETA_ROUTINES(MOVMETA_SINK_DEFAULT)
#undef MOVMETA_SINK_DEFAULT

    // The routines run inside the filter's frames, which an exception must
    // never cross: an allocation that fails inside a method ends there, and
    // the sink hears of it here.
    virtual void OutOfMemory() {}
    // A routine was called with user values other than the ones installed.
    virtual void ForeignUserValues() {}

protected:
    ~OutputSink() = default;

private:
    template <typename R, typename... A>
    static R IgnoreArguments(const A &...) {
        return R();  // 0 for PutBreak: go on
    }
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
