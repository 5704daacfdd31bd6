// The host's option library: global options kept in memory, by id. The
// filter asks it for one option, the read buffer size (id 112); a host sets
// options before it creates readers.
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "movmeta/abi.h"

namespace {

struct OptionStore {
    std::mutex lock;
    std::map<uint32_t, std::vector<unsigned char>> values;
};

// Made once and never destroyed: a host thread may still set or read an
// option while the process exits and static objects are destroyed.
OptionStore &Store() {
    static OptionStore *const store = new OptionStore;
    return *store;
}

}  // namespace

extern "C" {

int32_t UTGetGlobalOption(uint32_t id, void *value, uint32_t *size) {
    if (value == nullptr || size == nullptr) return 1;
    OptionStore &s = Store();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.values.find(id);
    if (it == s.values.end()) return 1;
    const uint32_t n = *size < it->second.size() ? *size : static_cast<uint32_t>(it->second.size());
    if (n != 0) std::memcpy(value, it->second.data(), n);
    *size = n;
    return 0;
}

int32_t UTSetGlobalOption(uint32_t id, const void *value, uint32_t size) {
    OptionStore &s = Store();
    std::lock_guard<std::mutex> guard(s.lock);
    if (size == 0) {
        s.values.erase(id);
        return 0;
    }
    if (value == nullptr) return 1;
    const auto *bytes = static_cast<const unsigned char *>(value);
    s.values[id].assign(bytes, bytes + size);
    return 0;
}

}  // extern "C"
