#include "host/url_mask.h"

namespace movmeta::host {

void MaskUrlPasswords(std::string *text) {
    constexpr char kMask[] = "***";
    constexpr size_t kMaskLength = sizeof kMask - 1;
    // Each pass starts past the "://" it found, and a replacement holds no
    // "://", so the loop ends within text->size() / 3 passes.
    size_t from = 0;
    for (;;) {
        const size_t slashes = text->find("://", from);
        if (slashes == std::string::npos) return;
        const size_t start = slashes + 3;
        from = start;
        size_t end = text->find_first_of("/?#", start);
        if (end == std::string::npos) end = text->size();
        size_t at = std::string::npos;
        for (size_t i = end; i > start; --i) {
            if ((*text)[i - 1] == '@') {
                at = i - 1;
                break;
            }
        }
        if (at == std::string::npos) continue;
        const size_t colon = text->find(':', start);
        if (colon == std::string::npos || colon > at) continue;  // a user name alone: no secret
        text->replace(colon + 1, at - colon - 1, kMask);
        from = colon + 1 + kMaskLength + 1;  // past the '@'
    }
}

}  // namespace movmeta::host
