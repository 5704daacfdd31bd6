// The fixed headers of a track's sample tables in the extended mode: the
// sample count of 'stsz' or 'stz2' for every track, and for a text track
// (a chapter track, perhaps) where the entries of 'stsz', 'stz2', 'stsc',
// 'stco' and 'co64' begin, how many there are and where their atom ends,
// kept in the instance for the chapters read when the 'moov' walk ends
// (movie/chapter_track.h). No entry is read here: each parser reads the
// header's fields and seeks to the atom's end.
#include "movie/box.h"
#include "movie/chapter_track.h"
#include "movie/technical_values.h"
#include "movie/walks.h"
#include "movmeta/properties.h"

namespace movmeta {
namespace {

constexpr int64_t kVersionAndFlags = 4;
// The bits of one 'stz2' size; no other field size is valid.
constexpr bool IsCompactFieldSize(uint32_t bits) { return bits == 4 || bits == 8 || bits == 16; }
// Bits per entry of the chunk offset tables.
constexpr uint32_t kOffsetBits = 32;
constexpr uint32_t kOffset64Bits = 64;
// Bits per 'stsz' entry, and per 'stsc' entry (first chunk, samples per
// chunk, description index).
constexpr uint32_t kSizeBits = 32;
constexpr uint32_t kChunkRunBits = 96;
// The size and type of an atom header.
constexpr uint32_t kAtomHeaderBytes = 8;

// A table's header fields, when the buffer does not hold them and the
// table runs on beyond what a refill would bring: the refill brings those
// fields alone, not the first buffer of the entries behind them.
void FetchFieldsOnly(BufferedReader *r, int64_t bytes, int64_t end) {
    if (r->remaining >= bytes || end - ReaderTell(r) <= static_cast<int64_t>(r->capacity)) return;
    ReaderLimitNextRefill(r, static_cast<uint32_t>(bytes - r->remaining));
}

// A table of one count after the version and flags ('stsc', 'stco',
// 'co64'): kept for a text track, else passed over unread.
uint16_t ReadCountedTable(int64_t end, ProcRecord *proc, uint32_t read_bit, TableSpan TextTrackTables::*span,
                          uint32_t bits) {
    BufferedReader *r = proc->reader;
    if (r == nullptr) return kErrNoReader;
    proc->technical.sample_tables_read |= read_bit;
    TextTrackTables *text = TextTablesOf(proc);
    if (text != nullptr) {
        FetchFieldsOnly(r, kVersionAndFlags + 4, end);
        Box f{proc, end};
        f.U32();  // version and flags, read rather than skipped: the fields come in the same refill
        const uint32_t count = f.U32();
        if (!f.missing) text->*span = TableSpan{ReaderTell(r), end, count, bits};
    }
    return SeekPastEntries(end, proc);
}

void EmitSampleCount(uint32_t count, ProcRecord *proc) {
    EmitWholeOrReal(MOVMETA_PROP_SAMPLE_COUNT, static_cast<double>(count), proc);
}

}  // namespace

uint16_t SeekPastEntries(int64_t end, ProcRecord *proc) {
    BufferedReader *r = proc->reader;
    const uint16_t status = ReaderSeek(r, end, 0);
    if (!SampleTableComplete(proc) && ReaderBufferEmpty(r)) ReaderLimitNextRefill(r, kAtomHeaderBytes);
    return status;
}

// Version and flags, the size of every sample (0: each has its entry), the
// sample count.
uint16_t extended_mode::ReadSampleSizes(int64_t end, ProcRecord *proc) {
    BufferedReader *r = proc->reader;
    if (r == nullptr) return kErrNoReader;
    proc->technical.sample_tables_read |= kSampleSizesRead;
    FetchFieldsOnly(r, kVersionAndFlags + 8, end);
    Box f{proc, end};
    f.U32();  // version and flags, read rather than skipped: the fields come in the same refill
    const uint32_t size = f.U32();
    const uint32_t count = f.U32();
    if (!f.missing) {
        EmitSampleCount(count, proc);
        if (TextTrackTables *text = TextTablesOf(proc)) {
            text->sample_size = size;
            text->sizes = TableSpan{ReaderTell(r), end, count, size == 0 ? kSizeBits : 0};
        }
    }
    return SeekPastEntries(end, proc);
}

// Version and flags, three reserved bytes and the field size in bits, the
// sample count.
uint16_t extended_mode::ReadCompactSampleSizes(int64_t end, ProcRecord *proc) {
    BufferedReader *r = proc->reader;
    if (r == nullptr) return kErrNoReader;
    proc->technical.sample_tables_read |= kSampleSizesRead;
    FetchFieldsOnly(r, kVersionAndFlags + 8, end);
    Box f{proc, end};
    f.U32();  // version and flags, read rather than skipped: the fields come in the same refill
    const uint32_t bits = f.U32() & 0xFF;
    const uint32_t count = f.U32();
    if (!f.missing && IsCompactFieldSize(bits)) {
        EmitSampleCount(count, proc);
        if (TextTrackTables *text = TextTablesOf(proc)) {
            text->sample_size = 0;
            text->sizes = TableSpan{ReaderTell(r), end, count, bits};
        }
    }
    return SeekPastEntries(end, proc);
}

uint16_t extended_mode::ReadSampleToChunk(int64_t end, ProcRecord *proc) {
    return ReadCountedTable(end, proc, kSampleToChunkRead, &TextTrackTables::chunks, kChunkRunBits);
}

uint16_t extended_mode::ReadChunkOffsets(int64_t end, ProcRecord *proc) {
    return ReadCountedTable(end, proc, kChunkOffsetsRead, &TextTrackTables::offsets, kOffsetBits);
}

uint16_t extended_mode::ReadChunkOffsets64(int64_t end, ProcRecord *proc) {
    return ReadCountedTable(end, proc, kChunkOffsetsRead, &TextTrackTables::offsets, kOffset64Bits);
}

}  // namespace movmeta
