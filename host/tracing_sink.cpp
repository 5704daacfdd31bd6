/*
 * Turns each output-routine call into one line of text on the trace stream and passes the same
 * call on to the inner sink. A macro expanded over the routine list defines the TracingSink
 * methods; each hands Forward two lambdas, one that calls the inner sink and one that writes the
 * line through the Trace function of the same name. Those functions only format their arguments,
 * so the inner sink gets them unchanged and its answer goes back to the caller as it came.
 */
#include "host/tracing_sink.h"

#include <type_traits>

#include "host/collector.h"
#include "host/property_names.h"
#include "host/value_format.h"

namespace movmeta::host {
namespace {

const char *CharSetName(uint32_t cs) {
    switch (cs) {
    case MOVMETA_CHARSET_INITIAL: return "initial";
    case MOVMETA_CHARSET_MACINTOSH: return "Macintosh";
    case MOVMETA_CHARSET_UNICODE: return "Unicode";
    default: return "unknown";
    }
}

const char *TagName(uint32_t tag) {
    switch (tag) {
    case MOVMETA_TAG_PROPERTY: return "property";
    case MOVMETA_TAG_VALUE: return "value";
    case MOVMETA_TAG_LANGUAGE: return "language";
    default: return "unknown";
    }
}

// One function per routine, writing its line; the list of routines (abi.h)
// calls each, so that a routine without one does not build.
void TracePutChar(std::FILE *trace, uint16_t ch) {
    // The character is shown only when it is printable ASCII, so a control character cannot break
    // the line: 0x41 gives PutChar(0x0041 'A'), while 0x0A and the quote itself give the
    // hexadecimal form alone.
    if (ch >= 0x20 && ch < 0x7F && ch != '\'')
        std::fprintf(trace, "PutChar(0x%04X '%c')\n", ch, ch);
    else
        std::fprintf(trace, "PutChar(0x%04X)\n", ch);
}

void TracePutSpecialChar(std::FILE *trace, uint32_t code) { std::fprintf(trace, "PutSpecialChar(%u)\n", code); }

void TracePutBreak(std::FILE *trace, uint32_t kind, uint32_t info, uint16_t answer) {
    std::fprintf(trace, "PutBreak(%s %u, %u) -> %u\n",
                 kind == MOVMETA_BREAK_CHUNK ? "chunk"
                 : kind == MOVMETA_BREAK_END ? "end"
                                             : "unknown",
                 kind, info, answer);
}

void TracePutSectionType(std::FILE *trace, uint32_t type, uint32_t a, uint32_t b) {
    std::fprintf(trace, "PutSectionType(%u, %u, %u)\n", type, a, b);
}

void TraceReportError(std::FILE *trace, uint32_t status) {
    std::fprintf(trace, "ReportError(%u %s)\n", status, FilterStatusName(status));
}

void TraceBeginTag(std::FILE *trace, uint32_t tag, uint32_t value, const uint32_t *addr) {
    // The meaning of value depends on the tag: a property id shown with its name, a language code
    // in hexadecimal with its text, otherwise a plain number. addr is only tested for null, never
    // read through.
    if (tag == MOVMETA_TAG_PROPERTY)
        std::fprintf(trace, "BeginTag(property 0x%08X, %u %s, %s)\n", tag, value,
                     PropertyName(value, ValueKind::kText).c_str(), addr != nullptr ? "&id" : "null");
    else if (tag == MOVMETA_TAG_LANGUAGE)
        std::fprintf(trace, "BeginTag(language 0x%08X, 0x%06X %s, %s)\n", tag, value, FormatLanguage(value).c_str(),
                     addr != nullptr ? "&code" : "null");
    else
        std::fprintf(trace, "BeginTag(%s 0x%08X, %u, %s)\n", TagName(tag), tag, value,
                     addr != nullptr ? "&value" : "null");
}

void TraceEndTag(std::FILE *trace, uint32_t tag, uint32_t value) {
    std::fprintf(trace, "EndTag(%s 0x%08X, %u)\n", TagName(tag), tag, value);
}

void TracePutFieldRef(std::FILE *trace, uint32_t kind, uint32_t zero, uint32_t field) {
    std::fprintf(trace, "PutFieldRef(%u, %u, %u)\n", kind, zero, field);
}

// The type selects how the record is read, so an unknown type prints its number and leaves the
// record untouched. Seventeen significant digits are enough to tell any two doubles apart.
void TracePutFieldValue(std::FILE *trace, uint32_t type, uint32_t zero, const void *value) {
    if (type == MOVMETA_VALUE_NUMBER) {
        std::fprintf(trace, "PutFieldValue(number 1, %u, %u)\n", zero, static_cast<uint32_t>(ValueRecordNumber(value)));
    } else if (type == MOVMETA_VALUE_DATE) {
        const double days = ValueRecordDays(value);
        std::fprintf(trace, "PutFieldValue(date 4, %u, %.17g days = %s)\n", zero, days, FormatIsoDate(days).c_str());
    } else if (type == MOVMETA_VALUE_REAL) {
        std::fprintf(trace, "PutFieldValue(real 8, %u, %.17g)\n", zero, ValueRecordReal(value));
    } else {
        std::fprintf(trace, "PutFieldValue(unknown %u, %u)\n", type, zero);
    }
}

void TraceSetCharSet(std::FILE *trace, uint32_t charset) {
    std::fprintf(trace, "SetCharSet(0x%08X %s)\n", charset, CharSetName(charset));
}

void TracePutFieldFormat(std::FILE *trace, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    std::fprintf(trace, "PutFieldFormat(%u, %u, %u, %u)\n", a, b, c, d);
}

void TracePutSectionAttribute(std::FILE *trace, uint32_t attr) {
    std::fprintf(trace, "PutSectionAttribute(0x%X)\n", attr);
}

// The line, then the inner sink's method; a routine that answers is
// written after the answer, which its line shows.
template <typename R, typename Call, typename Trace>
R Forward(Call call, Trace trace) {
    // Without an answer to wait for, the line goes first, so it precedes whatever the inner sink
    // writes to the same stream.
    if constexpr (std::is_void_v<R>) {
        trace();
        call();
    } else {
        const R answer = call();
        trace(answer);
        return answer;
    }
}

}  // namespace

// MOVMETA_UNPAREN drops the parentheses around args so that trace_ can stand before them. The
// answer pack is empty for a void routine and holds one value otherwise, which TracePutBreak takes
// as its last parameter.
#define MOVMETA_TRACE_FORWARD(id, ID, Name, member, R, params, args) \
    R TracingSink::Name params { \
        return Forward<R>([&] { return inner_->Name args; }, \
                          [&](auto... answer) { Trace##Name(trace_, MOVMETA_UNPAREN args, answer...); }); \
    }
MOVMETA_ROUTINES(MOVMETA_TRACE_FORWARD)
#undef MOVMETA_TRACE_FORWARD

}  // namespace movmeta::host
