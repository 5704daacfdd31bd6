// The built libraries' dynamic symbol tables: libmovmeta.so exports exactly
// the 21 names of the binary interface (include/movmeta/abi.h), its aliases are one address with their
// function, and it imports UTGetGlobalOption from libhalvet.so, which exports
// exactly its two names.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "movmeta/abi.h"
#include "movmeta/host.h"
#include "tests/abi/abi_fixture.h"
#include "tests/support/atom_builder.h"

namespace movmeta::test {
namespace {

// Parses the built libraries as raw ELF files and compares their symbols and dependencies with
// fixed sets, then loads the filter with dlopen and calls it through function pointers.
// ReadDynamic feeds the static tests, while LoadedFilter opens the library before a dynamic test
// and closes it after. kFilterExports joins the two halves: it is what the file must define and
// what dlsym must resolve. The reading test also shows the call order a host keeps: allocate,
// local up, set routine, open, read, close, local down, free.
const std::string kFilterPath = MOVMETA_FILTER_PATH;

std::string HalvetPath() {
    const size_t slash = kFilterPath.rfind('/');
    return (slash == std::string::npos ? std::string(".") : kFilterPath.substr(0, slash)) + "/" MOVMETA_HALVET_FILE;
}

// What a 64-bit ELF shared object says about its dynamic linking.
struct DynamicInfo {
    bool ok = false;
    std::set<std::string> defined;    // global or weak, default or protected visibility, defined here
    std::set<std::string> undefined;  // imported
    std::vector<std::string> needed;  // DT_NEEDED entries
    std::vector<std::string> search;  // DT_RUNPATH and DT_RPATH, split at ':'
};

// Copies a T out of the image, or returns false and leaves *out alone if it does not fit. The
// offset is compared first so that the subtraction cannot wrap: in a 100-byte image a 64-byte
// header at offset 40 has 60 bytes left and is refused. memcpy is used because the offset need not
// be aligned for T.
template <typename T>
bool At(const std::vector<char> &image, uint64_t offset, T *out) {
    if (offset > image.size() || image.size() - offset < sizeof(T)) return false;
    std::memcpy(out, image.data() + offset, sizeof(T));
    return true;
}

// Reads the string at an index of a string table that starts at file offset table. A start beyond
// the image gives an empty string, and strnlen stops at the image's end if the terminating zero is
// missing.
std::string StringAt(const std::vector<char> &image, uint64_t table, uint64_t index) {
    if (table + index >= image.size()) return {};
    const char *s = image.data() + table + index;
    return std::string(s, strnlen(s, image.size() - table - index));
}

DynamicInfo ReadDynamic(const std::string &path) {
    DynamicInfo info;
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Elf64_Ehdr eh;
    if (!At(image, 0, &eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64)
        return info;
    std::vector<Elf64_Shdr> sections(eh.e_shnum);
    for (size_t i = 0; i < sections.size(); ++i)
        if (!At(image, eh.e_shoff + i * sizeof(Elf64_Shdr), &sections[i])) return info;
    bool saw_dynsym = false;
    for (const Elf64_Shdr &sh : sections) {
        if (sh.sh_type == SHT_DYNSYM) {
            saw_dynsym = true;
            const uint64_t strtab = sections.at(sh.sh_link).sh_offset;
            for (uint64_t off = sh.sh_offset + sizeof(Elf64_Sym); off < sh.sh_offset + sh.sh_size;
                 off += sizeof(Elf64_Sym)) {
                Elf64_Sym sym;
                if (!At(image, off, &sym)) return info;
                const std::string name = StringAt(image, strtab, sym.st_name);
                const unsigned bind = ELF64_ST_BIND(sym.st_info);
                const unsigned vis = ELF64_ST_VISIBILITY(sym.st_other);
                if (sym.st_shndx == SHN_UNDEF) {
                    if (!name.empty()) info.undefined.insert(name);
                } else if ((bind == STB_GLOBAL || bind == STB_WEAK) && (vis == STV_DEFAULT || vis == STV_PROTECTED)) {
                    info.defined.insert(name);
                }
            }
        } else if (sh.sh_type == SHT_DYNAMIC) {
            const uint64_t strtab = sections.at(sh.sh_link).sh_offset;
            for (uint64_t off = sh.sh_offset; off < sh.sh_offset + sh.sh_size; off += sizeof(Elf64_Dyn)) {
                Elf64_Dyn dyn;
                if (!At(image, off, &dyn)) return info;
                if (dyn.d_tag == DT_NULL) break;
                if (dyn.d_tag == DT_NEEDED) info.needed.push_back(StringAt(image, strtab, dyn.d_un.d_val));
                if (dyn.d_tag == DT_RUNPATH || dyn.d_tag == DT_RPATH) {
                    const std::string entries = StringAt(image, strtab, dyn.d_un.d_val);
                    for (size_t from = 0;;) {
                        const size_t colon = entries.find(':', from);
                        info.search.push_back(entries.substr(from, colon - from));
                        if (colon == std::string::npos) break;
                        from = colon + 1;
                    }
                }
            }
        }
    }
    info.ok = saw_dynsym;
    return info;
}

const std::set<std::string> kFilterExports = {
    "VwGetRtns",          "VwGetInfo",        "VwAllocProc",      "VwFreeProc", "VwSetUser",    "VwSetSoRtn",
    "VwLocalUp",          "VwLocalDown",      "VwGetData",        "VwSetData",  "VwStreamOpen", "VwStreamSection",
    "VwStreamRead",       "VwStreamClose",    "VwDoSpecial",      "SODummy",    "VwStreamSeek", "VwStreamTell",
    "VwStreamReadRecord", "VwGetSectionData", "VwSetSectionData",
};

TEST(Exports, FilterExportsExactlyTheNamesOfTheAbi) {
    const DynamicInfo d = ReadDynamic(kFilterPath);
    ASSERT_TRUE(d.ok) << kFilterPath;
    // Checks the list itself: a set swallows duplicates, so a name typed twice would leave fewer
    // than 21.
    EXPECT_EQ(kFilterExports.size(), 21u);
    // Set equality works both ways: an extra export fails as surely as a missing one.
    EXPECT_EQ(d.defined, kFilterExports);
}

TEST(Exports, FilterImportsUTGetGlobalOptionFromHalvet) {
    const DynamicInfo d = ReadDynamic(kFilterPath);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.undefined.count("UTGetGlobalOption"), 1u);
    EXPECT_EQ(d.defined.count("UTGetGlobalOption"), 0u) << "the filter must not carry its own copy";
    // By the host utility library's own name, libhalvet.so, not by the
    // soname of the halvet built here (libhalvet.so.1): a host's halvet,
    // without a soname or with that one, is the one the loader must find.
    EXPECT_NE(std::find(d.needed.begin(), d.needed.end(), MOVMETA_HALVET_FILE), d.needed.end());
}

// The filter needs the C library and halvet, nothing of the C++ runtime:
// loading libstdc++ would cost every host's start more than a file's read,
// and a host may have its own, other C++ runtime.
TEST(Exports, FilterNeedsOnlyTheCLibraryAndHalvet) {
#if defined(MOVMETA_SANITIZED)
    GTEST_SKIP() << "sanitizer runtimes bring the C++ runtime along";
#endif
    const DynamicInfo d = ReadDynamic(kFilterPath);
    ASSERT_TRUE(d.ok);
    for (const std::string &lib : d.needed)
        EXPECT_TRUE(lib == MOVMETA_HALVET_FILE || lib.rfind("libc.so", 0) == 0 || lib.rfind("libm.so", 0) == 0 ||
                    lib.rfind("ld-linux", 0) == 0)
            << lib;
}

// The loader takes an empty or relative run path entry for the current
// folder (or one below it): a library of the build that had one would load a
// stranger's libc.so.6 from wherever its user runs a program. Each entry is
// the library's own folder ($ORIGIN) or an absolute one.
TEST(Exports, LibrariesSearchOnlyTheirOwnFolderOrAbsoluteOnes) {
    std::vector<std::string> libraries = {kFilterPath, HalvetPath()};
#ifdef MOVMETA_READ_LIBRARY_PATH
    libraries.push_back(MOVMETA_READ_LIBRARY_PATH);
#endif
    for (const std::string &lib : libraries) {
        const DynamicInfo d = ReadDynamic(lib);
        ASSERT_TRUE(d.ok) << lib;
        for (const std::string &entry : d.search)
            EXPECT_TRUE(entry.rfind("$ORIGIN", 0) == 0 || entry.rfind('/', 0) == 0)
                << lib << ": run path entry '" << entry << "'";
    }
}

TEST(Exports, HalvetExportsExactlyItsTwoNames) {
    const DynamicInfo d = ReadDynamic(HalvetPath());
    ASSERT_TRUE(d.ok) << HalvetPath();
    EXPECT_EQ(d.defined, (std::set<std::string>{"UTGetGlobalOption", "UTSetGlobalOption"}));
}

// The library loaded as a host loads it.
class LoadedFilter : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW resolves the imports during loading, so a missing one fails here and not at a
        // later call. RTLD_LOCAL keeps the filter's names out of the global scope, which is why
        // Sym goes through the handle.
        handle_ = dlopen(kFilterPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, when there is no handle to close.
        if (handle_ != nullptr) dlclose(handle_);
    }
    // Reports a missing name without ending the test and returns null, so the caller goes on.
    void *Sym(const char *name) {
        void *p = dlsym(handle_, name);
        EXPECT_NE(p, nullptr) << name;
        return p;
    }
    void *handle_ = nullptr;
};

TEST_F(LoadedFilter, EveryNameResolvesAndAliasesShareOneAddress) {
    for (const std::string &name : kFilterExports) EXPECT_NE(dlsym(handle_, name.c_str()), nullptr) << name;
    struct Alias {
        const char *alias;
        const char *target;
    };
    const Alias aliases[] = {
        {"VwStreamSeek", "VwDoSpecial"}, {"VwStreamTell", "VwDoSpecial"}, {"VwStreamReadRecord", "SODummy"},
        {"VwGetSectionData", "SODummy"}, {"VwSetSectionData", "SODummy"},
    };
    for (const Alias &a : aliases) EXPECT_EQ(Sym(a.alias), Sym(a.target)) << a.alias;
    EXPECT_NE(Sym("VwDoSpecial"), Sym("SODummy"));
}

// Every slot of abi.h's rows holds the exported entry point of its row's
// name, the cleared ones are null, and no slot is left as the host put it.
TEST_F(LoadedFilter, EntryTableHoldsTheExportedAddressesOfItsNamedSlots) {
    void *table[MOVMETA_ENTRY_SLOTS];
    for (auto &slot : table) slot = &table;
    reinterpret_cast<VwGetRtnsFn>(Sym("VwGetRtns"))(table, 0xFFFF);
    struct Named {
        int slot;
        const char *symbol;
    };
    const Named named[] = {
#define MOVMETA_NAMED_SLOT(slot, NAME, symbol, since) {MOVMETA_SLOT_##NAME, #symbol},
        MOVMETA_ENTRY_POINTS(MOVMETA_NAMED_SLOT)
#undef MOVMETA_NAMED_SLOT
    };
    std::set<int> written;
    for (const Named &n : named) {
        EXPECT_EQ(table[n.slot], Sym(n.symbol)) << "slot " << n.slot << " " << n.symbol;
        written.insert(n.slot);
    }
    const std::pair<int, int> nulls[] = {
#define MOVMETA_NULL_SLOTS(first, last, since) {first, last},
        MOVMETA_ENTRY_NULLS(MOVMETA_NULL_SLOTS)
#undef MOVMETA_NULL_SLOTS
    };
    for (const auto &[first, last] : nulls)
        for (int slot = first; slot <= last; ++slot) {
            EXPECT_EQ(table[slot], nullptr) << "slot " << slot;
            written.insert(slot);
        }
    EXPECT_EQ(written.size(), MOVMETA_ENTRY_SLOTS);
    EXPECT_EQ(reinterpret_cast<int32_t (*)(void)>(table[MOVMETA_SLOT_STREAMTELL])(), 0);
}

// The loaded filter asks the host's halvet for option 112 (the one this
// process has loaded), and a PutBreak word holding the exported SODummy, under
// any of its names, answers 0 without being called.
uint16_t g_breaks_seen = 0;
// Counts the call, then answers 0 through the comma operator, the same answer the dummy stands
// for.
uint16_t CountingBreak(uint32_t, uint32_t, void *, void *) { return ++g_breaks_seen, 0; }

TEST_F(LoadedFilter, ReadsThroughTheHostsOptionAndRoutines) {
    // Sets option 112 to 1, so the filter must read 1024 bytes at a time and not its default 2048;
    // the log checks below tell the two apart.
    BufferOption kb(1);
    auto alloc = reinterpret_cast<VwAllocProcFn>(Sym("VwAllocProc"));
    auto local_up = reinterpret_cast<VwLocalUpFn>(Sym("VwLocalUp"));
    auto set_so = reinterpret_cast<VwSetSoRtnFn>(Sym("VwSetSoRtn"));
    auto open = reinterpret_cast<VwStreamOpenFn>(Sym("VwStreamOpen"));
    auto read = reinterpret_cast<VwStreamCallFn>(Sym("VwStreamRead"));
    auto close = reinterpret_cast<VwStreamCallFn>(Sym("VwStreamClose"));
    auto local_down = reinterpret_cast<VwLocalDownFn>(Sym("VwLocalDown"));
    auto free_proc = reinterpret_cast<VwFreeProcFn>(Sym("VwFreeProc"));
    auto get_data = reinterpret_cast<VwGetDataFn>(Sym("VwGetData"));
    ASSERT_TRUE(alloc && local_up && set_so && open && read && close && local_down && free_proc && get_data);

    for (const char *dummy : {"SODummy", "VwStreamReadRecord", "VwGetSectionData"}) {
        SCOPED_TRACE(dummy);
        MemoryFile file(Cat({FileType("isom"), Atom("free", {Bytes(3000, 0)}), Atom("mdat", {Bytes(10, 1)})}));
        ProcRecord *proc = alloc();
        ASSERT_NE(proc, nullptr);
        BufferedReader *reader = nullptr;
        local_up(file.Io(), &reader, proc);
        ASSERT_NE(reader, nullptr);
        set_so(SO_PUTBREAK, reinterpret_cast<SoRoutine>(Sym(dummy)), proc);
        unsigned char info[40];
        EXPECT_EQ(open(reader, MOVMETA_FILE_MPEG4, nullptr, info, proc), 0);
        // Drops the calls made by opening, so the log holds what the read alone asked of the host.
        file.log.clear();
        EXPECT_EQ(read(nullptr, proc), 0);
        // All three atoms in one call: the dummy answered 0 to both BreakChunks.
        unsigned char save[24];
        get_data(save, proc);
        uint32_t more;
        std::memcpy(&more, save, 4);
        EXPECT_EQ(more, 0u);
        EXPECT_NE(std::find(file.log.begin(), file.log.end(), "read(1024)"), file.log.end());
        EXPECT_EQ(std::find(file.log.begin(), file.log.end(), "read(2048)"), file.log.end());
        close(nullptr, proc);
        HostIo *back = nullptr;
        EXPECT_NE(local_down(reader, &back), 0);
        EXPECT_EQ(back, file.Io());
        free_proc(proc);
    }

    // A real PutBreak is called once per BreakChunk and once for BreakEnd.
    MemoryFile file(Cat({FileType("isom"), Atom("mdat", {Bytes(10, 1)})}));
    ProcRecord *proc = alloc();
    BufferedReader *reader = nullptr;
    local_up(file.Io(), &reader, proc);
    set_so(SO_PUTBREAK, reinterpret_cast<SoRoutine>(&CountingBreak), proc);
    unsigned char info[40];
    open(reader, MOVMETA_FILE_MPEG4, nullptr, info, proc);
    // The counter is global, so it is cleared right before the read that is measured.
    g_breaks_seen = 0;
    EXPECT_EQ(read(nullptr, proc), 0);
    // Two atoms have one boundary between them: one BreakChunk and one BreakEnd make 2.
    EXPECT_EQ(g_breaks_seen, 2);
    close(nullptr, proc);
    local_down(reader, nullptr);
    free_proc(proc);
}

}  // namespace
}  // namespace movmeta::test
