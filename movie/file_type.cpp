// The file type box of the extended mode: the first 'ftyp' at the top level
// gives the major brand, the minor version and each compatible brand, in
// file order. A later 'ftyp' (a file joined to another) is not the file's.
#include "movie/box.h"
#include "movie/extended_output.h"
#include "movie/technical_values.h"
#include "movie/walks.h"
#include "movmeta/properties.h"

namespace movmeta {
namespace {

// The compatible brands read of one 'ftyp': real files list a handful; the
// bound keeps a huge one from giving a property per four bytes.
constexpr int kMostCompatibleBrands = 64;

}  // namespace

uint16_t extended_mode::ReadFileType(int64_t end, ProcRecord *proc) {
    BufferedReader *r = proc->reader;
    if (r == nullptr) return kErrNoReader;
    if (proc->technical.file_type_read != 0) return ReaderSeek(r, end, 0);
    proc->technical.file_type_read = 1;
    Box f{proc, end};
    // A brand of 0 is a writer's padding, no brand.
    const uint32_t major = f.U32();
    if (!f.missing && major != 0) EmitFourCCText(proc, MOVMETA_PROP_MAJOR_BRAND, major);
    const uint32_t minor = f.U32();
    if (!f.missing) EmitWholeOrReal(MOVMETA_PROP_MINOR_VERSION, minor, proc);
    for (int i = 0; i < kMostCompatibleBrands && f.Has(4); ++i) {
        const uint32_t brand = f.U32();
        if (!f.missing && brand != 0) EmitFourCCText(proc, MOVMETA_PROP_COMPATIBLE_BRAND, brand);
    }
    return ReaderSeek(r, end, 0);
}

}  // namespace movmeta
