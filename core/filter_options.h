// The filter's options are process-wide: its option library keeps one value
// per option id for every instance. A reader that needs its own buffer size
// and mode holds an OptionsHold for the life of an instance, from before
// VwLocalUp (which reads option 112) to after the last read (the filter
// reads option 113 at VwStreamOpen, but nothing binds a filter to read it
// there only). Holds of the same values share the options and never wait
// for each other; a hold of other values waits until no instance is
// running, sets them, and runs alone.
#pragma once

#include <cstdint>
#include <mutex>
#include <shared_mutex>

#include "host/filter_loader.h"

namespace movmeta::core {

struct FilterOptions {
    uint32_t buffer_kb = 0;  // option 112; 0 leaves it unset (the filter's 2 KB)
    bool extended = true;    // option 113 set to 1; false leaves it unset
};

class OptionsHold {
public:
    OptionsHold(const host::FilterApi &api, const FilterOptions &options);
    OptionsHold(const OptionsHold &) = delete;
    OptionsHold &operator=(const OptionsHold &) = delete;

private:
    std::shared_lock<std::shared_mutex> shared_;
    std::unique_lock<std::shared_mutex> alone_;
};

}  // namespace movmeta::core
