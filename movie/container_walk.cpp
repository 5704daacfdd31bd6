// The walks of the three containers on the way to the metadata, 'moov',
// 'trak' and 'mdia'. Each hands the children it recognises to their parsers
// and skips every other child with one seek. A child that would not move the
// walk forward fails it with ErrBadFile, so that no size can hold a walk in
// place.
#include "filter/extended_mode.h"
#include "io/atom_header.h"
#include "io/reader.h"
#include "movie/bounded_read.h"
#include "movie/walks.h"

namespace movmeta {
namespace {

enum class Container { kMovie, kTrack, kMedia };

// The form of every parser a container walk hands a child to: the child's
// end offset and the instance, the reader just after the child's header; a
// status of 0 leaves the reader at the child's end.
using ChildParser = uint16_t (*)(int64_t end, ProcRecord *proc);

struct ChildDispatch {
    Container container;
    uint32_t type;
    ChildParser parser;
    bool extended_only = false;  // a child the base mode skips
};

// Which child goes to which parser, per container; any other child is
// skipped. A type is recognised only in the containers listed for it.
constexpr ChildDispatch kChildDispatch[] = {
    {Container::kMovie, FourCC("mvhd"), &ReadMovieHeader},
    {Container::kMovie, FourCC("prfl"), &ReadProfile},
    {Container::kMovie, FourCC("trak"), &WalkTrack},
    {Container::kMovie, FourCC("udta"), &WalkUserData},
    {Container::kMovie, FourCC("meta"), &WalkMetaOutsideUserData, true},
    {Container::kTrack, FourCC("mdia"), &WalkMedia},
    {Container::kTrack, FourCC("udta"), &WalkUserData},
    {Container::kTrack, FourCC("meta"), &WalkMetaOutsideUserData, true},
    {Container::kMedia, FourCC("udta"), &WalkUserData},
};

ChildParser ParserFor(Container container, uint32_t type, bool extended) {
    for (const ChildDispatch &d : kChildDispatch)
        if (d.container == container && d.type == type && (extended || !d.extended_only)) return d.parser;
    return nullptr;
}

// A child that is itself a walk ends at this walk's end when it
// claims more. Walked past E, its bytes would be walked again from E by this
// walk, and with every level doing so the reading of a small file grew as
// its length to the power of the nesting depth.
bool IsWalk(ChildParser p) {
    return p == &WalkTrack || p == &WalkMedia || p == &WalkUserData || p == &WalkMetaOutsideUserData;
}

uint16_t WalkContainer(Container container, int64_t end, ProcRecord *proc) {
    BufferedReader *r = proc->reader;
    if (r == nullptr) return kErrNoReader;
    // The end of the data ends the walk as the container's end does: past it
    // every header reads as size 0xFEFEFEFF, and a container end near 2^63
    // would take 2^31 such skips.
    for (int64_t position = ReaderTell(r); position < end && !AtEndOfData(proc);) {
        const AtomHeader h = ReadAtomHeader(proc);
        if (h.status != kOk) return h.status;
        if (h.size == 0) return kErrBadFile;
        // A child must end beyond its header start (a large size of 2^63 or
        // more wraps its end below it), and the reader must stand beyond that
        // start once the child is handled (on the 32-bit routines positions
        // of 2^31 and more read as negative).
        if (!EndsAfterStart(h)) return kErrBadFile;
        const ChildParser parser = ParserFor(container, h.type, Extended(proc));
        const uint16_t status = parser != nullptr ? parser(IsWalk(parser) && h.end > end ? end : h.end, proc)
                                                  : ReaderSeek(r, h.end, 0);
        if (status != kOk) return status;
        position = ReaderTell(r);
        if (position <= h.start) return kErrBadFile;
    }
    return ReaderSeek(r, end, 0);
}

}  // namespace

uint16_t WalkMovie(int64_t end, ProcRecord *proc) { return WalkContainer(Container::kMovie, end, proc); }
uint16_t WalkTrack(int64_t end, ProcRecord *proc) { return WalkContainer(Container::kTrack, end, proc); }
uint16_t WalkMedia(int64_t end, ProcRecord *proc) { return WalkContainer(Container::kMedia, end, proc); }

}  // namespace movmeta
