/*
 * Turns the next 8 or 16 bytes of the reader into an atom's type, size and file range, leaving the
 * reader just past the header.
 */
#include "io/atom_header.h"

#include "io/reader.h"

namespace movmeta {

AtomHeader ReadAtomHeader(BufferedReader *r) {
    AtomHeader h{};
    if (r == nullptr) {
        h.status = kErrNoReader;
        return h;
    }
    // Taken before the reads below, because each of them moves the position.
    h.start = ReaderTell(r);
    h.size = ReadU32BE(r);
    h.type = ReadU32BE(r);
    h.length = 8;
    if (h.size == 1) {
        h.length = 16;
        const uint64_t high = ReadU32BE(r);
        const uint64_t low = ReadU32BE(r);
        h.size = high << 32 | low;
        if (h.size == 0) h.status = kErrBadFile;
    }
    h.end = AddWrapping(h.start, static_cast<int64_t>(h.size));
    return h;
}

}  // namespace movmeta
