// The one walk over the children of a container atom. Every container the
// filter enters ('moov', 'trak', 'mdia', 'udta', 'meta', 'ilst', and in the
// extended mode 'minf', 'stbl', 'mvex') is a ContainerWalk: a table of rows, one
// per child type it hands to a parser, and the few rules in which containers
// differ. The checks every walk needs are written once, in RunWalk:
//  - the end: children are read while the reader stands before the
//    container's end and before the end of the data (past it every header
//    reads as size 0xFEFEFEFF, and a container end near 2^63 would take 2^31
//    such skips);
//  - progress: a child must end beyond its header start (a large size of
//    2^63 or more wraps its end below it), and once the child is handled the
//    reader must stand at the child's end, which is where the next child is
//    read (on the host's 32-bit routines an end of 2^31 or more is reached as
//    a negative position or as its low 32 bits), so no size holds a walk in
//    place or sends it back into bytes it has walked;
//  - the clamp: a nested walk ends at most at its parent's end. Walked past
//    it, its bytes would be walked again by the parent, and with every level
//    doing so reading grew as the file's length to the power of the depth.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/atom_header.h"

namespace movmeta {

// The form of every parser a row names: the child's end offset and the
// instance, called with the reader just after the child's header.
using ChildParser = uint16_t (*)(int64_t end, ProcRecord *proc);

// For the children of no row, in a walk that looks their types up in tables
// of its own (text items, item-list items): the whole header. The walk seeks
// to the child's end afterwards; the status is not examined.
using OtherChildParser = uint16_t (*)(const AtomHeader &child, ProcRecord *proc);

// The end a row's parser is given.
enum class ChildEnd : uint8_t {
    kOwn,      // the child's own end, as its size says
    kClamped,  // a nested walk: the child's end, at most the parent's
};

// Who brings the reader to the child's end.
enum class SeekToEnd : uint8_t {
    kByParser,  // the parser, when its status is 0 (a reader left elsewhere is
                // a malformed child); a status other than 0 is a failed seek
                // to the walk (see ContainerWalk::failed_seek)
    kByWalk,    // the walk, after the parser, whose status is not examined
};

// Whether a row takes part in the base mode.
enum class RowMode : uint8_t {
    kBoth,          // both modes
    kExtendedOnly,  // ignored in the base mode, as if the row were not there
};

struct WalkRow {
    uint32_t type;
    ChildParser parser;
    ChildEnd end;
    SeekToEnd seek;
    RowMode mode;
};

struct WalkRows {
    const WalkRow *first;
    size_t count;
};
template <size_t N>
constexpr WalkRows RowsOf(const WalkRow (&rows)[N]) {
    return {rows, N};
}

// What a walk does with a malformed child or a failed seek.
enum class OnFault : uint8_t {
    kFails,     // the walk returns at once, with no final seek: the header's
                // status, ErrBadFile, or the seek's status
    kEndsWalk,  // the walk stops there as at its end, and makes its final seek
};

struct ContainerWalk {
    WalkRows rows;
    // Children of no row: skipped with one seek when null.
    OtherChildParser others;
    // A header with a status other than 0, a size of 0, an end that does not
    // lie beyond the start, or a child that left the reader elsewhere than at
    // its end.
    OnFault bad_child;
    // A failed seek to a child's end, the walk's or its parser's.
    OnFault failed_seek;
    // Whether the walk returns the status of its final seek to its end, or 0
    // (a walk that reports nothing to the walks above).
    bool returns_final_status;
    // Moves the reader from just after the container's header to its first
    // child (over the version and flags of a full box); null when the
    // children follow the header. A status other than 0: no child is read,
    // the final seek is made.
    ChildParser enter;
    // After a skip that leaves the reader's buffer, the refill for the next
    // header asks for that header's 8 bytes only, not a whole buffer: in a
    // sample table the bytes after a header are the next table's entries,
    // which are never read.
    bool skips_fetch_header_only = false;
    // True once the container has given all that is wanted of it: the walk
    // then stops after that child and makes its final seek, so the children
    // after it cost no read of their headers. Null: the walk goes to its end.
    bool (*complete)(const ProcRecord *proc) = nullptr;
};

// The walk over the children of one container, given its end offset E, the
// reader just after the container's header. Each child goes to the first row
// of its type that is active in the mode, else to others, else is skipped
// with one seek. With status 0 the reader is left at E.
uint16_t RunWalk(const ContainerWalk &walk, int64_t end, ProcRecord *proc);

}  // namespace movmeta
