// The children of a 'udta' atom. '©xxx' text items go to ReadTextList with
// their property id, 'cprt' to ReadCopyright, 'meta' to WalkMeta; in the
// extended mode the children of kExtendedChildren go to their parsers too;
// every other child is skipped. After each child the walk seeks to that
// child's end itself. A size of 0 ends the list normally.
#include "filter/extended_mode.h"
#include "io/atom_header.h"
#include "io/reader.h"
#include "movie/bounded_read.h"
#include "movie/property_tables.h"
#include "movie/walks.h"
#include "movmeta/properties.h"

namespace movmeta {
namespace {

constexpr uint32_t kCopyrightAtom = FourCC("cprt");
constexpr uint32_t kMetaAtom = FourCC("meta");

using ChildParser = uint16_t (*)(int64_t end, ProcRecord *proc);
struct ExtendedChild {
    uint32_t type;
    ChildParser parser;
};

// The children read in the extended mode only; their statuses are not
// examined (the walk seeks to each child's end itself).
constexpr ExtendedChild kExtendedChildren[] = {
    {FourCC("titl"), &ReadTitleAsset},       {FourCC("auth"), &ReadAuthorAsset},
    {FourCC("perf"), &ReadPerformerAsset},   {FourCC("dscp"), &ReadDescriptionAsset},
    {FourCC("gnre"), &ReadGenreAsset},       {FourCC("albm"), &ReadAlbumAsset},
    {FourCC("yrrc"), &ReadYearAsset},        {FourCC("kywd"), &ReadKeywordsAsset},
    {FourCC("loci"), &ReadLocationAsset},    {FourCC("rtng"), &ReadRatingAsset},
    {FourCC("clsf"), &ReadClassificationAsset}, {CopyrightSignCC("xyz"), &ReadLocationItem},
    {FourCC("chpl"), &ReadChapterList},      {FourCC("XMP_"), &ReadXmpPacket},
    {FourCC("uuid"), &ReadXmpUuid},
};

ChildParser ExtendedParserFor(const ProcRecord *proc, uint32_t type) {
    if (!Extended(proc)) return nullptr;
    for (const ExtendedChild &c : kExtendedChildren)
        if (c.type == type) return c.parser;
    return nullptr;
}

}  // namespace

uint16_t ReadLocationItem(int64_t end, ProcRecord *proc) {
    if (Extended(proc)) ReadTextList(MOVMETA_PROP_LOCATION, end, proc);
    return ReaderSeek(proc->reader, end, 0);
}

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
        } else if (const ChildParser parser = ExtendedParserFor(proc, h.type)) {
            parser(child_end, proc);  // its status is not examined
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
