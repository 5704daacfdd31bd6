// movmeta.dll loaded as a Windows host loads it (LoadLibraryEx, GetProcAddress):
// the names of the binary interface (include/movmeta/abi.h) resolve, the aliases are one address with their
// function, the entry table holds the exported addresses, the filter asks
// the host's own halvet.dll, and its blocks come from the process heap.
// Built for Windows only; ci/check-pe.sh reads the same tables from the file.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "movmeta/abi.h"
#include "record/records.h"
#include "tests/support/memory_file.h"

namespace movmeta::test {
namespace {

const std::string kFilterPath = MOVMETA_FILTER_PATH;

class LoadedDll : public ::testing::Test {
protected:
    void SetUp() override {
        dll_ = LoadLibraryExA(kFilterPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        ASSERT_NE(dll_, nullptr) << kFilterPath << ": error " << GetLastError();
    }
    void TearDown() override {
        UTSetGlobalOption(MOVMETA_OPTION_BUFFER_KB, nullptr, 0);
        if (dll_ != nullptr) FreeLibrary(dll_);
    }
    void *Sym(const char *name) {
        void *p = reinterpret_cast<void *>(GetProcAddress(dll_, name));
        EXPECT_NE(p, nullptr) << name;
        return p;
    }
    template <typename Fn>
    Fn Fun(const char *name) {
        return reinterpret_cast<Fn>(Sym(name));
    }
    static bool InProcessHeap(const void *block) { return HeapValidate(GetProcessHeap(), 0, block) != FALSE; }
    static size_t HeapBlockSize(const void *block) { return HeapSize(GetProcessHeap(), 0, block); }

    HMODULE dll_ = nullptr;
};

TEST_F(LoadedDll, AliasesShareOneAddress) {
    for (const char *a : {"VwStreamSeek", "VwStreamTell"}) EXPECT_EQ(Sym(a), Sym("VwDoSpecial")) << a;
    for (const char *a : {"VwStreamReadRecord", "VwGetSectionData", "VwSetSectionData"})
        EXPECT_EQ(Sym(a), Sym("SODummy")) << a;
    EXPECT_NE(Sym("VwDoSpecial"), Sym("SODummy"));
    EXPECT_EQ(GetProcAddress(dll_, "HeapBlockAlloc"), nullptr);
    EXPECT_EQ(GetProcAddress(dll_, "UTGetGlobalOption"), nullptr) << "the filter must not carry its own copy";
}

// Every named slot of abi.h's rows holds the export of its name; the cleared ones are null.
TEST_F(LoadedDll, EntryTableHoldsTheExportedAddresses) {
    void *table[MOVMETA_ENTRY_SLOTS];
    for (auto &slot : table) slot = &table;
    Fun<VwGetRtnsFn>("VwGetRtns")(table, 0xFFFF);
#define MOVMETA_NAMED_SLOT(slot, NAME, symbol, since) EXPECT_EQ(table[MOVMETA_SLOT_##NAME], Sym(#symbol)) << #symbol;
    MOVMETA_ENTRY_POINTS(MOVMETA_NAMED_SLOT)
#undef MOVMETA_NAMED_SLOT
#define MOVMETA_NULL_SLOTS(first, last, since) \
    for (int slot = first; slot <= last; ++slot) EXPECT_EQ(table[slot], nullptr) << slot;
    MOVMETA_ENTRY_NULLS(MOVMETA_NULL_SLOTS)
#undef MOVMETA_NULL_SLOTS
}

TEST_F(LoadedDll, BlocksComeFromTheProcessHeapAndUseTheHostsHalvet) {
    // The option is set through the halvet.dll this program imports; the
    // filter imports the same loaded module, so it sees it.
    EXPECT_EQ(GetModuleHandleA("halvet.dll") != nullptr, true);
    const uint32_t kb = 8;
    ASSERT_EQ(UTSetGlobalOption(MOVMETA_OPTION_BUFFER_KB, &kb, sizeof kb), 0);

    ProcRecord *proc = Fun<VwAllocProcFn>("VwAllocProc")();
    ASSERT_NE(proc, nullptr);
    EXPECT_TRUE(InProcessHeap(proc));
    EXPECT_EQ(HeapBlockSize(proc), sizeof(ProcRecord));

    MemoryFile file(std::vector<uint8_t>{});
    BufferedReader *reader = nullptr;
    Fun<VwLocalUpFn>("VwLocalUp")(file.Io(), &reader, proc);
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(InProcessHeap(reader));
    EXPECT_EQ(HeapBlockSize(reader), sizeof(BufferedReader));
    ASSERT_EQ(reader->capacity, kb * 1024);
    EXPECT_TRUE(InProcessHeap(reader->buffer));
    EXPECT_EQ(HeapBlockSize(reader->buffer), kb * 1024);

    HostIo *back = nullptr;
    EXPECT_NE(Fun<VwLocalDownFn>("VwLocalDown")(reader, &back), 0);
    EXPECT_EQ(back, file.Io());
    Fun<VwFreeProcFn>("VwFreeProc")(proc);
    EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr));
}

}  // namespace
}  // namespace movmeta::test
