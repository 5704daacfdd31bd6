// The one set of twelve output routines: each passes its arguments on to the
// sink its first user value points at.
#include "host/output_sink.h"

#include <new>

#include "movmeta/host.h"

namespace movmeta::host {
namespace {

char second_user_value;

// The first user value is the sink (InstallSink); a routine whose second one
// comes back other than installed tells the sink.
template <typename Call>
void Pass(void *u1, void *u2, Call call) noexcept {
    OutputSink *sink = static_cast<OutputSink *>(u1);
    if (u2 != &second_user_value) sink->ForeignUserValues();
    try {
        call(sink);
    } catch (const std::bad_alloc &) {
        sink->OutOfMemory();
    }
}

// Stores ch in the sink's open window, as the sink's PutChar would have
// assembled it; false when it must take the call (window closed or full, a
// surrogate).
inline bool StoreInWindow(CharWindow &w, uint16_t ch) {
    if (w.chars == 0 || w.end - w.cursor < 3) return false;
    char *c = w.cursor;
    if (w.bytes || ch < 0x80) {
        c[0] = static_cast<char>(ch & 0xFF);
        w.cursor = c + 1;
    } else if (ch < 0x800) {
        c[0] = static_cast<char>(0xC0 | ch >> 6);
        c[1] = static_cast<char>(0x80 | (ch & 0x3F));
        w.cursor = c + 2;
    } else if (ch < 0xD800 || ch > 0xDFFF) {
        c[0] = static_cast<char>(0xE0 | ch >> 12);
        c[1] = static_cast<char>(0x80 | (ch >> 6 & 0x3F));
        c[2] = static_cast<char>(0x80 | (ch & 0x3F));
        w.cursor = c + 3;
    } else {
        return false;
    }
    --w.chars;
    return true;
}

// The call of the sink's PutChar, apart, so that the routine's common path
// below stays a leaf with no frame to set up.
[[gnu::noinline]] void CallPutChar(uint16_t ch, void *u1, void *u2) {
    Pass(u1, u2, [&](OutputSink *s) { s->PutChar(ch); });
}

// A property's text arrives one call per character: the common character
// is stored here, with no call of the sink (bench/: the host's assembly).
void PutCharRtn(uint16_t ch, void *u1, void *u2) {
    if (u2 == &second_user_value && StoreInWindow(static_cast<OutputSink *>(u1)->char_window, ch)) return;
    CallPutChar(ch, u1, u2);
}
void PutSpecialCharRtn(uint32_t code, void *u1, void *u2) {
    Pass(u1, u2, [&](OutputSink *s) { s->PutSpecialChar(code); });
}
uint16_t PutBreakRtn(uint32_t kind, uint32_t info, void *u1, void *u2) {
    uint16_t answer = 0;
    Pass(u1, u2, [&](OutputSink *s) { answer = s->PutBreak(kind, info); });
    return answer;
}
void PutSectionTypeRtn(uint32_t type, uint32_t a, uint32_t b, void *u1, void *u2) {
    Pass(u1, u2, [&](OutputSink *s) { s->PutSectionType(type, a, b); });
}
void ReportErrorRtn(uint32_t status, void *u1, void *u2) {
    Pass(u1, u2, [&](OutputSink *s) { s->ReportError(status); });
}
void BeginTagRtn(uint32_t tag, uint32_t value, uint32_t *addr, void *u1, void *u2) {
    Pass(u1, u2, [&](OutputSink *s) { s->BeginTag(tag, value, addr); });
}
void EndTagRtn(uint32_t tag, uint32_t value, void *u1, void *u2) {
    Pass(u1, u2, [&](OutputSink *s) { s->EndTag(tag, value); });
}
void PutFieldRefRtn(uint32_t kind, uint32_t zero, uint32_t field, void *u1, void *u2) {
    Pass(u1, u2, [&](OutputSink *s) { s->PutFieldRef(kind, zero, field); });
}
void PutFieldValueRtn(uint32_t type, uint32_t zero, const void *value, void *u1, void *u2) {
    Pass(u1, u2, [&](OutputSink *s) { s->PutFieldValue(type, zero, value); });
}
void SetCharSetRtn(uint32_t charset, void *u1, void *u2) {
    Pass(u1, u2, [&](OutputSink *s) { s->SetCharSet(charset); });
}
void PutFieldFormatRtn(uint32_t a, uint32_t b, uint32_t c, uint32_t d, void *u1, void *u2) {
    Pass(u1, u2, [&](OutputSink *s) { s->PutFieldFormat(a, b, c, d); });
}
void PutSectionAttributeRtn(uint32_t attr, void *u1, void *u2) {
    Pass(u1, u2, [&](OutputSink *s) { s->PutSectionAttribute(attr); });
}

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

void InstallSink(VwSetUserFn set_user, VwSetSoRtnFn set_so_rtn, OutputSink *sink, ProcRecord *proc) {
    set_user(sink, &second_user_value, proc);
    MovmetaInstallRoutines(set_so_rtn, &kRoutines, proc);
}

void *SinkSecondUserValue() { return &second_user_value; }

}  // namespace movmeta::host
