// The filter's options are process-wide: its option library keeps one value
// per option id for every instance. A reader that needs its own buffer size
// and mode holds an OptionsHold for the life of an instance, from before
// VwLocalUp (which reads option 112) to after the last read (the filter
// reads option 113 at VwStreamOpen, but nothing binds a filter to read it
// there only). Holds of the same values share the options and never wait
// for each other; a hold of other values waits until no instance is
// running, sets them, and runs alone.
//
// Holds nest within a thread: a caller's read_at may read with another
// reader while its own instance waits for the bytes. A nested hold of the
// values in force takes nothing more; one of other values makes the thread
// run alone (from then until its outermost hold ends), sets them, and sets
// the outer hold's values back when it ends, so that each instance of the
// thread meets its own values whenever it runs.
#pragma once

#include <cstdint>

#include "host/filter_loader.h"

namespace movmeta::host {

// Sets option id (MOVMETA_OPTION_BUFFER_KB, MOVMETA_OPTION_EXTENDED) in the
// filter's option library to *value, or forgets it (value null): the one
// place where a host writes the filter's options (OptionsHold below for the
// tool and the read library, the test hosts' scoped options). Without
// UTSetGlobalOption there are no options to set.
void SetFilterOption(const host::FilterApi &api, uint32_t id, const uint32_t *value);

struct FilterOptions {
    uint32_t buffer_kb = 0;  // option 112; 0 leaves it unset (the filter's 2 KB)
    bool extended = true;    // option 113 set to 1; false leaves it unset
};

class OptionsHold {
public:
    OptionsHold(const host::FilterApi &api, const FilterOptions &options);
    ~OptionsHold();
    OptionsHold(const OptionsHold &) = delete;
    OptionsHold &operator=(const OptionsHold &) = delete;

private:
    const host::FilterApi &api_;
    bool restore_ = false;  // a nested hold that set other values: the outer ones go back at its end
    FilterOptions outer_;
};

}  // namespace movmeta::host
