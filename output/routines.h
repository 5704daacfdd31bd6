// Calls into the host's output routines, the layer every part that emits
// goes through: the read driver, the walks and the parsers. Each routine word
// is cast back to the routine's own type and called with the instance's two
// user values last. A word that still holds the empty default is not called
// at all: the default does nothing, and PutBreak's answer from it is taken
// as 0.
#pragma once

#include "record/records.h"

namespace movmeta {

// The empty routine every word starts out as (exported as SODummy).
inline SoRoutine DefaultRoutine() { return &SODummy; }

template <typename Fn>
inline Fn Routine(const ProcRecord *proc, int id) {
    const SoRoutine w = proc->words[static_cast<size_t>(kWordOfId[static_cast<size_t>(id)])];
    return w == DefaultRoutine() ? nullptr : reinterpret_cast<Fn>(w);
}

inline void PutChar(ProcRecord *p, uint16_t ch) {
    if (auto fn = Routine<SoPutCharFn>(p, SO_PUTCHAR)) fn(ch, p->user1, p->user2);
}
inline void PutSpecialChar(ProcRecord *p, uint32_t code) {
    if (auto fn = Routine<SoPutSpecialCharFn>(p, SO_PUTSPECIALCHAR)) fn(code, p->user1, p->user2);
}
inline uint16_t PutBreak(ProcRecord *p, uint32_t kind) {
    if (auto fn = Routine<SoPutBreakFn>(p, SO_PUTBREAK)) return fn(kind, 0, p->user1, p->user2);
    return 0;
}
inline void PutSectionType(ProcRecord *p, uint32_t type, uint32_t a, uint32_t b) {
    if (auto fn = Routine<SoPutSectionTypeFn>(p, SO_PUTSECTIONTYPE)) fn(type, a, b, p->user1, p->user2);
}
inline void ReportError(ProcRecord *p, uint32_t status) {
    if (auto fn = Routine<SoReportErrorFn>(p, SO_REPORTERROR)) fn(status, p->user1, p->user2);
}
inline void BeginTag(ProcRecord *p, uint32_t tag, uint32_t value, uint32_t *value_addr) {
    if (auto fn = Routine<SoBeginTagFn>(p, SO_BEGINTAG)) fn(tag, value, value_addr, p->user1, p->user2);
}
inline void EndTag(ProcRecord *p, uint32_t tag, uint32_t value) {
    if (auto fn = Routine<SoEndTagFn>(p, SO_ENDTAG)) fn(tag, value, p->user1, p->user2);
}
inline void PutFieldRef(ProcRecord *p, uint32_t kind, uint32_t field) {
    if (auto fn = Routine<SoPutFieldRefFn>(p, SO_PUTFIELDREF)) fn(kind, 0, field, p->user1, p->user2);
}
inline void PutFieldValue(ProcRecord *p, uint32_t type, const ValueRecord *value) {
    if (auto fn = Routine<SoPutFieldValueFn>(p, SO_PUTFIELDVALUE)) fn(type, 0, value, p->user1, p->user2);
}
inline void SetCharSet(ProcRecord *p, uint32_t charset) {
    if (auto fn = Routine<SoSetCharSetFn>(p, SO_SETCHARSET)) fn(charset, p->user1, p->user2);
}
inline void PutFieldFormat(ProcRecord *p, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    if (auto fn = Routine<SoPutFieldFormatFn>(p, SO_PUTFIELDFORMAT)) fn(a, b, c, d, p->user1, p->user2);
}
inline void PutSectionAttribute(ProcRecord *p, uint32_t attr) {
    if (auto fn = Routine<SoPutSectionAttributeFn>(p, SO_PUTSECTIONATTRIBUTE)) fn(attr, p->user1, p->user2);
}

// Property framing: BeginTag(PropertyTag, id, &id) ... EndTag(PropertyTag, id),
// where EndTag passes what the id variable holds at that moment.
inline void BeginProperty(ProcRecord *p, uint32_t *id) { BeginTag(p, MOVMETA_TAG_PROPERTY, *id, id); }
inline void EndProperty(ProcRecord *p, const uint32_t *id) { EndTag(p, MOVMETA_TAG_PROPERTY, *id); }

}  // namespace movmeta
