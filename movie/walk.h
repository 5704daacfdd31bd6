// The one walk over the children of a container atom. Every container the
// filter enters ('moov', 'trak', 'mdia', 'udta', 'meta', 'ilst', and in the
// extended mode 'minf', 'stbl', 'mvex', 'tref') is a ContainerWalk: a table of rows, one
// per child type it hands to a parser, and the few rules in which containers
// differ; the top level is one too, a walk over the file, and so are the
// walks over an item's children. The checks every walk needs are written
// once, in RunWalk:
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
#include "output/mode.h"

namespace movmeta {

// The form of every parser a row names: the child's end offset and the
// instance, called with the reader just after the child's header. A walk
// whose parsers share state from child to child (an item's 'mean', 'name'
// and 'data') keeps it on its caller's stack, at proc->walk_context while
// the walk runs.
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
    kByParser,   // the parser, when its status is 0 (a reader left elsewhere is
                 // a malformed child); a status other than 0 is a failed seek
                 // to the walk (see ContainerWalk::failed_seek)
    kByWalk,     // the walk, after the parser, whose status is not examined
    kStopsWalk,  // none: the child is the last the walk reads, and the walk
                 // stops after its parser, with no final seek and status 0,
                 // the reader where the parser left it (at the value of the
                 // first 'data' child of an item)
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
    // Whether the walk ends with its final seek to the container's end. A
    // walk without it leaves the reader where it stopped (the leaf walks of
    // an item, whose caller goes on from there or seeks to the item's end).
    bool seeks_to_end = true;
    // The top level: the walk over the file itself, from the offset where
    // the read call resumes, its end the end of the data. It differs from a
    // container's walk where a file differs from a container: its first
    // header is read wherever the walk starts (the end is checked between
    // atoms only); a header that the end of the data cuts (stray bytes after
    // the last atom, such as a CR LF) and a size of 0 end it without fault;
    // a failed atom must still have moved the reader beyond its start, or
    // the walk fails with ErrBadFile, and the walk ends there with its
    // status after its pause is offered (the next call resumes there when
    // the pause stops the walk); no final seek is made.
    bool is_file = false;
    // Offered between two children, after the end check and before the
    // next header is read, with that header's offset: true stops the walk
    // there (the chunk break, the next read call resuming at that offset),
    // and RunWalk reports it through *paused. Null: the walk never stops
    // between children.
    bool (*pause)(int64_t next, ProcRecord *proc) = nullptr;
};

// The walk over the children of one container, given its end offset E, the
// reader just after the container's header. Each child goes to the first row
// of its type that is active in the mode, else to others, else is skipped
// with one seek. With status 0 the reader is left at E (at the child where
// the walk stopped when it makes no final seek). paused, when not null,
// receives whether the walk's pause stopped it.
uint16_t RunWalk(const ContainerWalk &walk, int64_t end, ProcRecord *proc, bool *paused = nullptr);

// ---- The parsers of one mode --------------------------------------------
// The rows alone decide the mode: a parser of the extended mode alone stands
// in namespace extended_mode and is reached through a row of that mode
// (RowMode::kExtendedOnly); where the two modes read a child differently,
// each has its own parser (the base one in base_mode) and its own row, the
// extended one first. No parser asks the mode. For a caller that reaches a
// parser by its name rather than through a row, the name in movmeta goes by
// the instance's mode, here, as RowFor does in the walk: the base mode's
// parser, or SkipToEnd where the base mode has no row, which does what the
// walk does with a child of no row.

using ChildParserFunction = uint16_t(int64_t end, ProcRecord *proc);

template <ChildParser Base, ChildParser InExtendedMode>
uint16_t ByMode(int64_t end, ProcRecord *proc) {
    return Extended(proc) ? InExtendedMode(end, proc) : Base(end, proc);
}

// One seek to end; kErrNoReader without a reader.
uint16_t SkipToEnd(int64_t end, ProcRecord *proc);

}  // namespace movmeta
