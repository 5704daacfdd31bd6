// Calls into the host's output routines, the layer every part that emits
// goes through: the read driver, the walks and the parsers. Each routine word
// is cast back to the routine's own type and called with the instance's two
// user values last. A word that still holds the empty default is not called
// at all: the default does nothing, and PutBreak's answer from it is taken
// as 0.
#pragma once

#include <type_traits>

#include "record/records.h"

namespace movmeta {

// The empty routine every word starts out as (exported as SODummy).
inline SoRoutine DefaultRoutine() { return &SODummy; }

template <typename Fn>
inline Fn Routine(const ProcRecord *proc, int id) {
    const SoRoutine w = proc->words[static_cast<size_t>(kWordOfId[static_cast<size_t>(id)])];
    return w == DefaultRoutine() ? nullptr : reinterpret_cast<Fn>(w);
}

// One call per routine of the list (abi.h), with the routine's parameters
// before the user values: PutChar(p, ch), PutBreak(p, kind, info), ... A
// void routine's call has no return of its own, so that the compiler inlines
// it as it does a plain call.
#define MOVMETA_FILTER_CALL(id, ID, Name, member, R, params, args) \
    inline R Name(ProcRecord *p, MOVMETA_UNPAREN params) { \
        const auto fn = Routine<So##Name##Fn>(p, SO_##ID); \
        if constexpr (std::is_void_v<R>) { \
            if (fn) fn(MOVMETA_UNPAREN args, p->user1, p->user2); \
        } else { \
            if (fn) return fn(MOVMETA_UNPAREN args, p->user1, p->user2); \
            return R(); \
        } \
    }
MOVMETA_ROUTINES(MOVMETA_FILTER_CALL)
#undef MOVMETA_FILTER_CALL

// The forms the filter calls, with the arguments that are always 0 left out.
inline uint16_t PutBreak(ProcRecord *p, uint32_t kind) { return PutBreak(p, kind, 0); }
inline void PutFieldRef(ProcRecord *p, uint32_t kind, uint32_t field) { PutFieldRef(p, kind, 0, field); }
inline void PutFieldValue(ProcRecord *p, uint32_t type, const ValueRecord *value) { PutFieldValue(p, type, 0, value); }

// Property framing: BeginTag(PropertyTag, id, &id) ... EndTag(PropertyTag, id),
// where EndTag passes what the id variable holds at that moment.
inline void BeginProperty(ProcRecord *p, uint32_t *id) { BeginTag(p, MOVMETA_TAG_PROPERTY, *id, id); }
inline void EndProperty(ProcRecord *p, const uint32_t *id) { EndTag(p, MOVMETA_TAG_PROPERTY, *id); }

}  // namespace movmeta
