// The walks of the containers on the way to the metadata, 'moov', 'trak' and
// 'mdia', and in the extended mode also 'minf', 'stbl' and 'mvex'. Each hands
// the children it recognises to their parsers and skips every other child
// with one seek. A child that would not move the
// walk forward fails it with ErrBadFile, so that no size can hold a walk in
// place.
#include "io/atom_header.h"
#include "io/reader.h"
#include "filter/extended_mode.h"
#include "movie/bounded_read.h"
#include "movie/technical_values.h"
#include "movie/walks.h"

namespace movmeta {
namespace {

enum class Container { kMovie, kTrack, kMedia, kMediaInfo, kSampleTable, kMovieExtends };

uint16_t WalkMediaInfo(int64_t end, ProcRecord *proc);
uint16_t WalkSampleTable(int64_t end, ProcRecord *proc);
uint16_t WalkMovieExtends(int64_t end, ProcRecord *proc);

// The form of every parser a container walk hands a child to: the child's
// end offset and the instance, the reader just after the child's header; a
// status of 0 leaves the reader at the child's end.
using ChildParser = uint16_t (*)(int64_t end, ProcRecord *proc);

struct ChildDispatch {
    Container container;
    uint32_t type;
    ChildParser parser;
    bool extended_only;  // the base mode skips the child with one seek
};

// Which child goes to which parser, per container; any other child is
// skipped. A type is recognised only in the containers listed for it.
constexpr ChildDispatch kChildDispatch[] = {
    {Container::kMovie, FourCC("mvhd"), &ReadMovieHeader, false},
    {Container::kMovie, FourCC("prfl"), &ReadProfile, false},
    {Container::kMovie, FourCC("trak"), &WalkTrack, false},
    {Container::kMovie, FourCC("udta"), &WalkUserData, false},
    {Container::kMovie, FourCC("mvex"), &WalkMovieExtends, true},
    {Container::kTrack, FourCC("tkhd"), &ReadTrackHeader, true},
    {Container::kTrack, FourCC("mdia"), &WalkMedia, false},
    {Container::kTrack, FourCC("udta"), &WalkUserData, false},
    {Container::kMedia, FourCC("mdhd"), &ReadMediaHeader, true},
    {Container::kMedia, FourCC("hdlr"), &ReadHandler, true},
    {Container::kMedia, FourCC("minf"), &WalkMediaInfo, true},
    {Container::kMedia, FourCC("udta"), &WalkUserData, false},
    {Container::kMediaInfo, FourCC("stbl"), &WalkSampleTable, true},
    {Container::kSampleTable, FourCC("stsd"), &ReadSampleDescription, true},
    {Container::kSampleTable, FourCC("stts"), &ReadTimeToSample, true},
    {Container::kMovieExtends, FourCC("mehd"), &ReadMovieExtendsHeader, true},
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
    return p == &WalkTrack || p == &WalkMedia || p == &WalkUserData || p == &WalkMediaInfo || p == &WalkSampleTable ||
           p == &WalkMovieExtends;
}

// A container that has given everything wanted of it: the rest of it is
// passed over with one seek to its end. In a 'stbl' only 'stsd' and 'stts'
// are read, and the tables after them ('stsz', 'stco', ...) are the large
// ones: landing on each of their headers would cost a buffer of reading.
bool WalkComplete(Container container, const ProcRecord *proc) {
    return container == Container::kSampleTable &&
           proc->technical.sample_tables_read == (kSampleDescriptionRead | kTimeToSampleRead);
}

// The containers only the extended mode walks. A bad child in one of them
// ends that walk as its end does, and no child of theirs reaches past their
// end: what the base mode passes over with one seek must not cost the
// extended mode the base properties after it.
bool IsExtendedOnly(Container container) {
    return container == Container::kMediaInfo || container == Container::kSampleTable ||
           container == Container::kMovieExtends;
}

uint16_t WalkContainer(Container container, int64_t end, ProcRecord *proc) {
    BufferedReader *r = proc->reader;
    if (r == nullptr) return kErrNoReader;
    const bool lenient = IsExtendedOnly(container);
    // The end of the data ends the walk as the container's end does: past it
    // every header reads as size 0xFEFEFEFF, and a container end near 2^63
    // would take 2^31 such skips.
    for (int64_t position = ReaderTell(r); position < end && !AtEndOfData(proc);) {
        const AtomHeader h = ReadAtomHeader(proc);
        // A child must end beyond its header start (a large size of 2^63 or
        // more wraps its end below it), and the reader must stand beyond that
        // start once the child is handled (on the 32-bit routines positions
        // of 2^31 and more read as negative).
        const bool bad = h.status != kOk || h.size == 0 || !EndsAfterStart(h);
        if (bad && lenient) break;
        if (h.status != kOk) return h.status;
        if (bad) return kErrBadFile;
        const ChildParser parser = ParserFor(container, h.type, Extended(proc));
        const int64_t child_end = (lenient || IsWalk(parser)) && h.end > end ? end : h.end;
        const uint16_t status = parser != nullptr ? parser(child_end, proc) : ReaderSeek(r, child_end, 0);
        if (status != kOk) return status;
        position = ReaderTell(r);
        if (position <= h.start) {
            if (lenient) break;
            return kErrBadFile;
        }
        if (WalkComplete(container, proc)) break;
    }
    return ReaderSeek(r, end, 0);
}

}  // namespace

uint16_t WalkMovie(int64_t end, ProcRecord *proc) { return WalkContainer(Container::kMovie, end, proc); }
uint16_t WalkTrack(int64_t end, ProcRecord *proc) { return WalkContainer(Container::kTrack, end, proc); }
uint16_t WalkMedia(int64_t end, ProcRecord *proc) { return WalkContainer(Container::kMedia, end, proc); }

namespace {
uint16_t WalkMediaInfo(int64_t end, ProcRecord *proc) { return WalkContainer(Container::kMediaInfo, end, proc); }
uint16_t WalkSampleTable(int64_t end, ProcRecord *proc) {
    proc->technical.sample_tables_read = 0;
    return WalkContainer(Container::kSampleTable, end, proc);
}
uint16_t WalkMovieExtends(int64_t end, ProcRecord *proc) { return WalkContainer(Container::kMovieExtends, end, proc); }
}  // namespace

}  // namespace movmeta
