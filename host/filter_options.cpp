#include "host/filter_options.h"

#include <shared_mutex>

#include "movmeta/abi.h"

namespace movmeta::host {
namespace {

// What the option library holds, as last set through a hold; guarded by
// the mutex. This mirrors the filter's own process-wide store: it is not
// state of a reader.
struct OptionMirror {
    std::shared_mutex lock;
    bool known = false;
    FilterOptions set;
};

OptionMirror &Mirror() {
    static OptionMirror mirror;
    return mirror;
}

// How this thread holds the mirror's lock, and how many of its holds are
// open (outermost first: a read_at reading with another reader nests one).
// A thread never asks again for a lock it holds: the standard mutexes take
// that for a deadlock, or hang.
enum class Held { kNone, kShared, kAlone };
struct ThreadHolds {
    Held held = Held::kNone;
    uint32_t depth = 0;
};
thread_local ThreadHolds t_holds;

bool Same(const FilterOptions &a, const FilterOptions &b) {
    return a.buffer_kb == b.buffer_kb && a.extended == b.extended;
}

// Sets the values in the option library; the caller runs alone.
void Set(const host::FilterApi &api, const FilterOptions &options) {
    OptionMirror &m = Mirror();
    SetFilterOption(api, MOVMETA_OPTION_BUFFER_KB, options.buffer_kb != 0 ? &options.buffer_kb : nullptr);
    const uint32_t on = 1;
    SetFilterOption(api, MOVMETA_OPTION_EXTENDED, options.extended ? &on : nullptr);
    m.known = true;
    m.set = options;
}

}  // namespace

void SetFilterOption(const host::FilterApi &api, uint32_t id, const uint32_t *value) {
    if (api.SetGlobalOption == nullptr) return;
    if (value != nullptr)
        api.SetGlobalOption(id, value, sizeof *value);
    else
        api.SetGlobalOption(id, nullptr, 0);
}

OptionsHold::OptionsHold(const host::FilterApi &api, const FilterOptions &options) : api_(api) {
    OptionMirror &m = Mirror();
    ThreadHolds &t = t_holds;
    if (t.held == Held::kNone) {
        m.lock.lock_shared();
        if (m.known && Same(m.set, options)) {
            t.held = Held::kShared;
        } else {
            // Other values: set them with no other instance running, and
            // keep the lock for this instance, so that no one changes them
            // before it is done.
            m.lock.unlock_shared();
            m.lock.lock();
            t.held = Held::kAlone;
            Set(api, options);
        }
    } else if (!Same(m.set, options)) {
        // Nested, with other values than the outer instance's (which the
        // lock this thread holds keeps in force). That instance waits in its
        // read_at, so it may meet other values meanwhile; the other threads
        // may not. A shared lock is given up for the whole one: while this
        // thread waits for it, its outer instance runs no code, and the
        // outer values are set again before it does.
        outer_ = m.set;
        restore_ = true;
        if (t.held == Held::kShared) {
            m.lock.unlock_shared();
            m.lock.lock();
            t.held = Held::kAlone;
        }
        Set(api, options);
    }
    ++t.depth;
}

OptionsHold::~OptionsHold() {
    ThreadHolds &t = t_holds;
    if (restore_) Set(api_, outer_);  // this thread runs alone
    if (--t.depth != 0) return;
    OptionMirror &m = Mirror();
    if (t.held == Held::kShared)
        m.lock.unlock_shared();
    else
        m.lock.unlock();
    t.held = Held::kNone;
}

}  // namespace movmeta::host
