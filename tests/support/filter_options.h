// The filter's process-wide options for the tests, bench and fuzz hosts that
// link the filter: the read buffer (112) and the extended mode (113), each
// set for the life of one object and forgotten after it, so that no test
// leaves it to the next.
#pragma once

#include <cstdint>

#include "movmeta/abi.h"

namespace movmeta::test {

class BufferOption {
public:
    BufferOption() { Forget(); }
    explicit BufferOption(uint32_t kb) {
        Forget();
        UTSetGlobalOption(MOVMETA_OPTION_BUFFER_KB, &kb, sizeof kb);
    }
    ~BufferOption() { Forget(); }
    BufferOption(const BufferOption &) = delete;
    BufferOption &operator=(const BufferOption &) = delete;
    static void Forget() { UTSetGlobalOption(MOVMETA_OPTION_BUFFER_KB, nullptr, 0); }
};

// The extended mode: option 113 set to the value (1 turns the mode on); the
// filter reads it at each open.
class ExtendedOption {
public:
    explicit ExtendedOption(uint32_t value = 1) { UTSetGlobalOption(MOVMETA_OPTION_EXTENDED, &value, sizeof value); }
    ~ExtendedOption() { UTSetGlobalOption(MOVMETA_OPTION_EXTENDED, nullptr, 0); }
    ExtendedOption(const ExtendedOption &) = delete;
    ExtendedOption &operator=(const ExtendedOption &) = delete;
};

}  // namespace movmeta::test
