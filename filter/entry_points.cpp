// The filter's face towards the host apart from reading: the entry table,
// the info answers, the instance's life cycle, its user values and output
// routines, and the save record.
#include <array>
#include <cstddef>
#include <cstring>

#include "filter/export.h"
#include "filter/file_ids.h"
#include "record/records.h"
#include "io/reader.h"
#include "output/routines.h"
#include "platform/heap.h"

using namespace movmeta;

namespace {

// Answers of VwGetInfo by info id: a 16-bit value, the file ids, or bytes.
void Put16(void *answer, uint16_t v) { std::memcpy(answer, &v, sizeof v); }
void Put32(void *answer, uint32_t v) { std::memcpy(answer, &v, sizeof v); }

// The build stamp is fixed, whatever day the library is compiled: hosts
// compare it with the stamp of the filter they were certified with.
constexpr char kBuildDate[] = MOVMETA_INFO_BUILD_DATE_TEXT;  // 12 bytes with the NUL
constexpr char kBuildTime[] = MOVMETA_INFO_BUILD_TIME_TEXT;  // 9 bytes with the NUL
static_assert(sizeof kBuildDate == 12 && sizeof kBuildTime == 9, "build stamp widths");

template <typename Fn>
void *Slot(Fn fn) {
    return reinterpret_cast<void *>(fn);
}

// The entry table is written from the rows of abi.h (MOVMETA_ENTRY_POINTS,
// MOVMETA_ENTRY_NULLS), the one list of its slots; a row is written by the
// table versions from its since on.
bool Writes(uint16_t version, unsigned since) { return version >= since; }

// The rows name every slot of the table once.
constexpr bool EverySlotOnce() {
    std::array<int, MOVMETA_ENTRY_SLOTS> rows{};
#define MOVMETA_COUNT_POINT(slot, NAME, symbol, since) ++rows[slot];
#define MOVMETA_COUNT_NULLS(first, last, since) \
    for (int slot = first; slot <= last; ++slot) ++rows[static_cast<size_t>(slot)];
    MOVMETA_ENTRY_POINTS(MOVMETA_COUNT_POINT)
    MOVMETA_ENTRY_NULLS(MOVMETA_COUNT_NULLS)
#undef MOVMETA_COUNT_POINT
#undef MOVMETA_COUNT_NULLS
    for (int n : rows)
        if (n != 1) return false;
    return true;
}
static_assert(EverySlotOnce(), "the entry table's rows name each of its 36 slots once");

}  // namespace

extern "C" {

MOVMETA_EXPORT void SODummy(void) {}

MOVMETA_EXPORT int32_t VwDoSpecial(void) { return 0; }

MOVMETA_EXPORT void VwGetRtns(void **table, uint16_t version) {
#define MOVMETA_CLEAR_SLOTS(first, last, since) \
    if (Writes(version, since)) \
        for (int slot = first; slot <= last; ++slot) table[slot] = nullptr;
    MOVMETA_ENTRY_NULLS(MOVMETA_CLEAR_SLOTS)
#undef MOVMETA_CLEAR_SLOTS
#define MOVMETA_FILL_SLOT(slot, NAME, symbol, since) \
    if (Writes(version, since)) table[slot] = Slot(&symbol);
    MOVMETA_ENTRY_POINTS(MOVMETA_FILL_SLOT)
#undef MOVMETA_FILL_SLOT
}

MOVMETA_EXPORT int32_t VwGetInfo(void *answer, uint16_t info_id) {
    switch (info_id) {
    case MOVMETA_INFO_SAVE_SIZE:
    case MOVMETA_INFO_SAVE_SIZE_AGAIN: Put16(answer, sizeof(SaveData)); return 1;
    case MOVMETA_INFO_WORD_2: Put16(answer, MOVMETA_INFO_WORD_2_VALUE); return 1;
    case MOVMETA_INFO_WORD_3:
    case MOVMETA_INFO_WORD_11: Put16(answer, 0); return 1;
    case MOVMETA_INFO_WORD_4: Put16(answer, MOVMETA_INFO_WORD_4_VALUE); return 1;
    case MOVMETA_INFO_WORD_5: Put16(answer, MOVMETA_INFO_WORD_5_VALUE); return 1;
    case MOVMETA_INFO_FILE_COUNT: Put16(answer, static_cast<uint16_t>(kFileIdTable.size())); return 1;
    case MOVMETA_INFO_FILE_IDS: {
        auto *out = static_cast<unsigned char *>(answer);
        for (size_t i = 0; i < kFileIdTable.size(); ++i) Put16(out + 2 * i, kFileIdTable[i].id);
        return 1;
    }
    case MOVMETA_INFO_BUILD_DATE: std::memcpy(answer, kBuildDate, sizeof kBuildDate); return 1;
    case MOVMETA_INFO_BUILD_TIME: std::memcpy(answer, kBuildTime, sizeof kBuildTime); return 1;
    case MOVMETA_INFO_SIGNATURE: Put32(answer, MOVMETA_INFO_SIGNATURE_VALUE); return 1;
    case MOVMETA_INFO_WORD_13: Put32(answer, 0); return 1;
    default: return 0;
    }
}

MOVMETA_EXPORT ProcRecord *VwAllocProc(void) {
    auto *proc = static_cast<ProcRecord *>(HeapBlockAlloc(sizeof(ProcRecord), true));
    if (proc == nullptr) return nullptr;
    std::memset(static_cast<void *>(proc), 0, sizeof(ProcRecord));
    proc->own_block = proc;
    return proc;
}

MOVMETA_EXPORT void VwFreeProc(ProcRecord *proc) {
    if (proc->own_block != nullptr) HeapBlockFree(proc->own_block);
}

MOVMETA_EXPORT void VwSetUser(void *user1, void *user2, ProcRecord *proc) {
    proc->user1 = user1;
    proc->user2 = user2;
}

MOVMETA_EXPORT void VwSetSoRtn(int16_t id, SoRoutine routine, ProcRecord *proc) {
    if (routine == nullptr) routine = DefaultRoutine();
    if (id < 1 || id > kMaxRoutineId) return;
    const int16_t word = kWordOfId[static_cast<size_t>(id)];
    if (word == kNoWord) return;  // 119 and 120
    proc->words[static_cast<size_t>(word)] = routine;
}

MOVMETA_EXPORT void VwLocalUp(HostIo *file, BufferedReader **reader_out, ProcRecord *proc) {
    *reader_out = ReaderCreate(file);
    proc->words.fill(DefaultRoutine());
}

MOVMETA_EXPORT int32_t VwLocalDown(BufferedReader *reader, HostIo **file_out) {
    return ReaderDestroy(reader, file_out);
}

MOVMETA_EXPORT void VwGetData(void *save24, ProcRecord *proc) { std::memcpy(save24, &proc->save, sizeof(SaveData)); }

MOVMETA_EXPORT void VwSetData(const void *save24, ProcRecord *proc) {
    std::memcpy(&proc->save, save24, sizeof(SaveData));
}

}  // extern "C"

// The alias names, one address each. ELF exports them from here; the Windows
// build exports the same names through its module-definition file.
extern "C" {
MOVMETA_EXPORT int32_t VwStreamSeek(void) __attribute__((alias("VwDoSpecial")));
MOVMETA_EXPORT int32_t VwStreamTell(void) __attribute__((alias("VwDoSpecial")));
MOVMETA_EXPORT void VwStreamReadRecord(void) __attribute__((alias("SODummy")));
MOVMETA_EXPORT void VwGetSectionData(void) __attribute__((alias("SODummy")));
MOVMETA_EXPORT void VwSetSectionData(void) __attribute__((alias("SODummy")));
}
