// The one set of twelve output routines: each passes its arguments on to the
// sink its first user value points at. They are built from the routine list
// of output_sink.h.
#include "host/output_sink.h"

#include <new>
#include <type_traits>

#include "movmeta/host.h"

namespace movmeta::host {
namespace {

char second_user_value;

// The first user value is the sink (InstallSink); a routine whose second one
// comes back other than installed tells the sink.
template <typename R, typename Call>
R Pass(void *u1, void *u2, Call call) noexcept {
    OutputSink *sink = static_cast<OutputSink *>(u1);
    if (u2 != &second_user_value) sink->ForeignUserValues();
    if constexpr (std::is_void_v<R>) {
        try {
            call(sink);
        } catch (const std::bad_alloc &) {
            sink->OutOfMemory();
        }
    } else {
        R answer{};
        try {
            answer = call(sink);
        } catch (const std::bad_alloc &) {
            sink->OutOfMemory();
        }
        return answer;
    }
}

// Each routine's trampoline, from the one list: it passes its arguments on
// to the sink's method of the same name. Apart from the routine installed
// for PutChar (below), so that the routine's common path stays a leaf with
// no frame to set up.
#define MOVMETA_TRAMPOLINE(id, ID, Name, member, R, params, args) \
    [[gnu::noinline]] R Name##Call(MOVMETA_UNPAREN params, void *u1, void *u2) { \
        return Pass<R>(u1, u2, [&](OutputSink *s) { return s->Name args; }); \
    }
MOVMETA_ROUTINES(MOVMETA_TRAMPOLINE)
#undef MOVMETA_TRAMPOLINE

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

// A property's text arrives one call per character: the common character
// is stored here, with no call of the sink (bench/: the host's assembly).
// The routine starts a cache line of its own, so that its speed does not
// move with the size of the code linked before it (the filter's, in the
// benchmark): placed mid-line it took a tenth more time per character.
[[gnu::aligned(64)]] void PutCharRtn(uint16_t ch, void *u1, void *u2) {
    if (u2 == &second_user_value && StoreInWindow(static_cast<OutputSink *>(u1)->char_window, ch)) return;
    PutCharCall(ch, u1, u2);
}

// Every member of the record has its row in the list.
#define MOVMETA_COUNT(id, ID, Name, member, R, params, args) +1
static_assert(sizeof(MovmetaRoutines) == (0 MOVMETA_ROUTINES(MOVMETA_COUNT)) * sizeof(SoPutCharFn),
              "an output routine of MovmetaRoutines is missing from MOVMETA_ROUTINES");
#undef MOVMETA_COUNT

constexpr MovmetaRoutines Routines() {
    MovmetaRoutines r{};
#define MOVMETA_INSTALL(id, ID, Name, member, R, params, args) r.member = &Name##Call;
    MOVMETA_ROUTINES(MOVMETA_INSTALL)
#undef MOVMETA_INSTALL
    r.put_char = &PutCharRtn;
    return r;
}
constexpr MovmetaRoutines kRoutines = Routines();

}  // namespace

void InstallSink(VwSetUserFn set_user, VwSetSoRtnFn set_so_rtn, OutputSink *sink, ProcRecord *proc) {
    set_user(sink, &second_user_value, proc);
    MovmetaInstallRoutines(set_so_rtn, &kRoutines, proc);
}

void *SinkSecondUserValue() { return &second_user_value; }

}  // namespace movmeta::host
