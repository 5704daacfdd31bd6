// Placeholder container walk: passes over the whole 'moov' atom.
#include "io/reader.h"
#include "movie/walks.h"

namespace movmeta {

uint16_t WalkMovie(int64_t end, ProcRecord *proc) { return ReaderSeek(proc->reader, end, 0); }

}  // namespace movmeta
