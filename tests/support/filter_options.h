// The filter's process-wide options for the tests, bench and fuzz hosts that
// link the filter: the read buffer (112) and the extended mode (113), each
// set for the life of one object and forgotten after it, so that no test
// leaves it to the next. They are written as every host writes them
// (host::SetFilterOption), into the linked option library.
#pragma once

#include <cstdint>

#include "host/filter_loader.h"
#include "host/filter_options.h"
#include "movmeta/abi.h"

namespace movmeta::test {

// The linked option library as a host's FilterApi sees it.
inline host::FilterApi LinkedOptionLibrary() {
    host::FilterApi api;
    api.SetGlobalOption = &UTSetGlobalOption;
    return api;
}

class BufferOption {
public:
    BufferOption() { Forget(); }
    explicit BufferOption(uint32_t kb) {
        Forget();
        host::SetFilterOption(LinkedOptionLibrary(), MOVMETA_OPTION_BUFFER_KB, &kb);
    }
    ~BufferOption() { Forget(); }
    BufferOption(const BufferOption &) = delete;
    BufferOption &operator=(const BufferOption &) = delete;
    static void Forget() { host::SetFilterOption(LinkedOptionLibrary(), MOVMETA_OPTION_BUFFER_KB, nullptr); }
};

// The extended mode: option 113 set to the value (1 turns the mode on); the
// filter reads it at each open.
class ExtendedOption {
public:
    explicit ExtendedOption(uint32_t value = 1) {
        host::SetFilterOption(LinkedOptionLibrary(), MOVMETA_OPTION_EXTENDED, &value);
    }
    ~ExtendedOption() { host::SetFilterOption(LinkedOptionLibrary(), MOVMETA_OPTION_EXTENDED, nullptr); }
    ExtendedOption(const ExtendedOption &) = delete;
    ExtendedOption &operator=(const ExtendedOption &) = delete;
};

}  // namespace movmeta::test
