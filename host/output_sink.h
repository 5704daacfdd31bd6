// What a host does with the filter's output: one method per output routine,
// with the routine's arguments (the two user values aside). Every host of
// this project (the tool, the read library, the test, bench and fuzz hosts)
// receives the filter's output through a sink, and the twelve routines that
// call one are installed by InstallSink alone. A new output routine then
// touches the binary interface's header and the list below.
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

// The twelve output routines, once: the sink's methods, the trampolines
// that call them (output_sink.cpp) and the tracing sink's forwarding
// (tracing_sink.h) are all built from this list, so that a routine added
// here reaches every sink, the trace included. Each row: the return type,
// the method, its member of MovmetaRoutines, the method's parameters, the
// routine's parameters (the two user values aside), and the arguments.
#define MOVMETA_SINK_ROUTINES(X)                                                                                  \
    X(void, PutChar, put_char, (uint16_t ch), (uint16_t ch), (ch))                                                 \
    X(void, PutSpecialChar, put_special_char, (uint32_t code), (uint32_t code), (code))                            \
    X(uint16_t, PutBreak, put_break, (uint32_t kind, uint32_t info), (uint32_t kind, uint32_t info), (kind, info)) \
    X(void, PutSectionType, put_section_type, (uint32_t type, uint32_t a, uint32_t b),                            \
      (uint32_t type, uint32_t a, uint32_t b), (type, a, b))                                                      \
    X(void, ReportError, report_error, (uint32_t status), (uint32_t status), (status))                             \
    X(void, BeginTag, begin_tag, (uint32_t tag, uint32_t value, const uint32_t *addr),                            \
      (uint32_t tag, uint32_t value, uint32_t *addr), (tag, value, addr))                                         \
    X(void, EndTag, end_tag, (uint32_t tag, uint32_t value), (uint32_t tag, uint32_t value), (tag, value))         \
    X(void, PutFieldRef, put_field_ref, (uint32_t kind, uint32_t zero, uint32_t field),                           \
      (uint32_t kind, uint32_t zero, uint32_t field), (kind, zero, field))                                        \
    X(void, PutFieldValue, put_field_value, (uint32_t type, uint32_t zero, const void *value),                    \
      (uint32_t type, uint32_t zero, const void *value), (type, zero, value))                                     \
    X(void, SetCharSet, set_char_set, (uint32_t charset), (uint32_t charset), (charset))                           \
    X(void, PutFieldFormat, put_field_format, (uint32_t a, uint32_t b, uint32_t c, uint32_t d),                   \
      (uint32_t a, uint32_t b, uint32_t c, uint32_t d), (a, b, c, d))                                             \
    X(void, PutSectionAttribute, put_section_attribute, (uint32_t attr), (uint32_t attr), (attr))

// A parenthesised list without its parentheses.
#define MOVMETA_UNPAREN(...) __VA_ARGS__

class OutputSink {
public:
    CharWindow char_window;  // closed unless the sink opens it

    // Each method does nothing until a sink overrides it (a chunk break is
    // answered "go on"), so that a routine added later reaches every sink
    // without touching those that ignore it.
#define MOVMETA_SINK_DEFAULT(R, Name, field, params, abi_params, args) \
    virtual R Name params { return IgnoreArguments<R> args; }
    MOVMETA_SINK_ROUTINES(MOVMETA_SINK_DEFAULT)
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
