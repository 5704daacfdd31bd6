// An XMP packet, read in the extended mode as one UTF-8 text property: the
// whole payload of a 'XMP_' user-data atom, or of a 'uuid' box whose
// identifier is the XMP one (at the top level and in user data). A 'uuid' box
// with any other identifier gives nothing.
#include <array>

#include "movie/box.h"
#include "movie/walks.h"
#include "movmeta/properties.h"

namespace movmeta {
namespace {

// BE7ACFCB-97A9-42E8-9C71-999491E3AFAC
constexpr std::array<uint8_t, 16> kXmpUuid{
    {0xBE, 0x7A, 0xCF, 0xCB, 0x97, 0xA9, 0x42, 0xE8, 0x9C, 0x71, 0x99, 0x94, 0x91, 0xE3, 0xAF, 0xAC}};

}  // namespace

uint16_t extended_mode::ReadXmpPacket(int64_t end, ProcRecord *proc) {
    Box b = BoxUpTo(proc, end);
    PutBoxText(b, MOVMETA_PROP_XMP, 0, TextEnd::kLimit);
    return ReaderSeek(proc->reader, end, 0);
}

uint16_t extended_mode::ReadXmpUuid(int64_t end, ProcRecord *proc) {
    Box b = BoxUpTo(proc, end);
    bool xmp = true;
    for (const uint8_t byte : kXmpUuid) {  // up to the first byte that differs
        if (b.U8() != byte || b.missing) {
            xmp = false;
            break;
        }
    }
    if (xmp) PutBoxText(b, MOVMETA_PROP_XMP, 0, TextEnd::kLimit);
    return ReaderSeek(proc->reader, end, 0);
}

}  // namespace movmeta
