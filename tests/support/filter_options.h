// The filter's process-wide read buffer option (112) for the tests, bench
// and fuzz hosts that link the filter: set for the life of one object, and
// forgotten before and after it, so that no test leaves it to the next.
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

}  // namespace movmeta::test
