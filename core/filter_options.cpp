#include "core/filter_options.h"

#include "movmeta/abi.h"

namespace movmeta::core {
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

bool Same(const FilterOptions &a, const FilterOptions &b) {
    return a.buffer_kb == b.buffer_kb && a.extended == b.extended;
}

}  // namespace

OptionsHold::OptionsHold(const host::FilterApi &api, const FilterOptions &options) {
    OptionMirror &m = Mirror();
    shared_ = std::shared_lock<std::shared_mutex>(m.lock);
    if (m.known && Same(m.set, options)) return;
    shared_.unlock();
    // Other values: set them with no other instance running, and keep the
    // lock for this instance, so that no one changes them before it is done.
    alone_ = std::unique_lock<std::shared_mutex>(m.lock);
    if (api.SetGlobalOption != nullptr) {
        if (options.buffer_kb != 0)
            api.SetGlobalOption(MOVMETA_OPTION_BUFFER_KB, &options.buffer_kb, sizeof options.buffer_kb);
        else
            api.SetGlobalOption(MOVMETA_OPTION_BUFFER_KB, nullptr, 0);
        const uint32_t on = 1;
        if (options.extended)
            api.SetGlobalOption(MOVMETA_OPTION_EXTENDED, &on, sizeof on);
        else
            api.SetGlobalOption(MOVMETA_OPTION_EXTENDED, nullptr, 0);
    }
    m.known = true;
    m.set = options;
}

}  // namespace movmeta::core
