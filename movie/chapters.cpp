// A chapter list 'chpl' in user data, read in the extended mode: a version
// byte, three bytes of flags, from version 1 on four reserved bytes, a count
// byte, then per chapter its start (a 64-bit count of 100-nanosecond units),
// a title length byte and that many bytes of UTF-8 title. Each chapter gives
// its start in seconds (chapter_start) and then its title (chapter). Inside
// a movie's walk the list is held back until the walk ends, where a chapter
// track's chapters take its place (movie/chapter_track.h).
#include "movie/box.h"
#include "movie/chapter_track.h"
#include "movie/extended_output.h"
#include "movie/walks.h"
#include "movmeta/properties.h"

namespace movmeta {
namespace {

constexpr double kUnitsPerSecond = 10000000.0;

}  // namespace

uint16_t extended_mode::ReadChapterList(int64_t end, ProcRecord *proc) {
    BufferedReader *r = proc->reader;
    if (!HoldChapterList(ReaderTell(r), end, proc)) EmitChapterList(end, proc);
    return ReaderSeek(r, end, 0);
}

void EmitChapterList(int64_t end, ProcRecord *proc) {
    BufferedReader *r = proc->reader;
    Box b = BoxUpTo(proc, end);
    const uint32_t version = b.U8();
    b.SkipBytes(3);
    if (version >= 1) b.SkipBytes(4);
    const uint32_t count = b.U8();
    // The count byte bounds the loop, and so does the box's end: a chapter
    // whose start or title length is cut gives nothing, and one whose title
    // runs past the box is the last.
    for (uint32_t i = 0; i < count && !b.missing && !b.AtEnd(); ++i) {
        const uint64_t start = b.Unsigned(8);
        const uint32_t length = b.U8();
        if (b.missing) break;
        EmitRealProperty(MOVMETA_PROP_CHAPTER_START, static_cast<double>(start) / kUnitsPerSecond, proc);
        const int64_t title_end = AddWrapping(ReaderTell(r), length);
        if (length == 0) {
            EmitComposedText(proc, MOVMETA_PROP_CHAPTER, "", 0);  // an untitled chapter keeps its title
            continue;
        }
        Box title = b.Sub(title_end);
        PutBoxText(title, MOVMETA_PROP_CHAPTER, 0, TextEnd::kLimit);
        if (title_end > end || ReaderSeek(r, title_end, 0) != kOk) break;
    }
}

}  // namespace movmeta
