// The children of a 'udta' atom. '©xxx' text items go to ReadTextList with
// their property id, 'cprt' to ReadCopyright, 'meta' to WalkMeta; every other
// child is skipped. After each child the walk seeks to that child's end
// itself. A size of 0 ends the list normally.
#include "io/atom_header.h"
#include "io/reader.h"
#include "movie/bounded_read.h"
#include "movie/property_tables.h"
#include "movie/walks.h"

namespace movmeta {
namespace {

constexpr uint32_t kCopyrightAtom = FourCC("cprt");
constexpr uint32_t kMetaAtom = FourCC("meta");

}  // namespace

uint16_t WalkUserData(int64_t end, ProcRecord *proc) {
    BufferedReader *r = proc->reader;
    if (r == nullptr) return kErrNoReader;
    // The walk's own position: the start of the next child header.
    for (int64_t position = ReaderTell(r); position < end && !AtEndOfData(proc);) {  // or the end of the data
        const AtomHeader h = ReadAtomHeader(proc);
        if (h.status != kOk || h.size == 0) break;  // the end of the list, no failure
        const int64_t child_end = AddWrapping(position, static_cast<int64_t>(h.size));
        // The list ends, as for a size of 0, at a child that does not end
        // beyond the walk's position (a wrapped large size) ...
        if (child_end <= position) break;

        if (h.type == kCopyrightAtom) {
            ReadCopyright(child_end, proc);  // its status is not examined
        } else if (h.type == kMetaAtom) {
            WalkMeta(child_end > end ? end : child_end, proc);  // a nested walk ends at most at this one's end
        } else if (const uint32_t id = UserDataTextProperty(h.type); id != kNoProperty) {
            ReadTextList(id, child_end, proc);
        }

        const uint16_t status = ReaderSeek(r, child_end, 0);
        if (status != kOk) return status;
        // ... and where the seek to its end leaves the reader no further than
        // the walk's position (negative positions on the 32-bit routines).
        if (ReaderTell(r) <= position) break;
        position = child_end;
    }
    return ReaderSeek(r, end, 0);
}

}  // namespace movmeta
