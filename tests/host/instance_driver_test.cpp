// The instance driver against a scripted filter: the order of the protocol
// calls, where each knob stops the loop, and that an instance is always
// freed, whatever step failed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/instance_driver.h"
#include "movmeta/host.h"

namespace movmeta::host {
namespace {

// What the scripted filter does, and the log of the calls it received.
struct Script {
    // Makes FakeAlloc return null after it has logged its call, so the expected log of that case
    // is "alloc" alone.
    bool no_instance = false;
    bool no_reader = false;
    uint16_t open_status = 0;
    std::vector<int64_t> resumes;  // the save record's resume offset after read call n
    std::string log;
    // Counts FakeRead calls. FakeGetData derives from it which resume offset to hand out.
    uint32_t reads = 0;
};
// The fakes are plain functions with no context argument, so they reach the current case through
// this pointer. It must be set before DriveInstance runs.
Script *g_script = nullptr;
// Only the addresses of these two buffers matter: they serve as non-null handles, and no fake
// reads or writes through them.
alignas(8) unsigned char g_proc_storage[16];
alignas(8) unsigned char g_reader_storage[16];
// Not zero, so it can't be mistaken for the 0 that FakeSection and FakeClose return.
constexpr uint16_t kReadStatus = 7;

void Log(const std::string &call) { g_script->log += (g_script->log.empty() ? "" : " ") + call; }

ProcRecord *FakeAlloc() {
    Log("alloc");
    return g_script->no_instance ? nullptr : reinterpret_cast<ProcRecord *>(g_proc_storage);
}
void FakeFree(ProcRecord *) { Log("free"); }
void FakeSetUser(void *, void *, ProcRecord *) { Log("user"); }
// Leaves no entry, so the expected logs say nothing about when the routine is set.
void FakeSetRoutine(int16_t, SoRoutine, ProcRecord *) {}
void FakeLocalUp(HostIo *, BufferedReader **reader, ProcRecord *) {
    Log("up");
    *reader = g_script->no_reader ? nullptr : reinterpret_cast<BufferedReader *>(g_reader_storage);
}
int32_t FakeLocalDown(BufferedReader *, HostIo **) {
    Log("down");
    return 1;
}
// Picks the offset by the number of reads so far: with resumes {40, 80}, the save after the second
// read has n = 1 and gives 80. Past the end of the list the offset is 0.
void FakeGetData(void *save, ProcRecord *) {
    Log("get");
    // Clearing the record keeps the first byte from being 0xA5 with the offsets used here, so
    // FakeSetData can tell a saved record from a scribbled one.
    std::memset(save, 0, MOVMETA_SAVE_SIZE);
    const size_t n = g_script->reads - 1;
    const int64_t resume = n < g_script->resumes.size() ? g_script->resumes[n] : 0;
    std::memcpy(static_cast<unsigned char *>(save) + MOVMETA_SAVE_RESUME_OFFSET, &resume, sizeof resume);
}
void FakeSetData(const void *save, ProcRecord *) {
    // One byte is enough to tell them apart, since the case that scribbles fills with 0xA5.
    const unsigned char first = *static_cast<const unsigned char *>(save);
    Log(first == 0xA5 ? "set(scribble)" : "set(saved)");
}
uint16_t FakeOpen(BufferedReader *, uint16_t, void *, void *, ProcRecord *) {
    Log("open");
    return g_script->open_status;
}
uint16_t FakeSection(void *, ProcRecord *) {
    Log("section");
    return 0;
}
uint16_t FakeRead(void *, ProcRecord *) {
    Log("read");
    ++g_script->reads;
    return kReadStatus;
}
uint16_t FakeClose(void *, ProcRecord *) {
    Log("close");
    return 0;
}

FilterApi FakeApi() {
    FilterApi api;
    api.AllocProc = &FakeAlloc;
    api.FreeProc = &FakeFree;
    api.SetUser = &FakeSetUser;
    api.SetSoRtn = &FakeSetRoutine;
    api.LocalUp = &FakeLocalUp;
    api.LocalDown = &FakeLocalDown;
    api.GetData = &FakeGetData;
    api.SetData = &FakeSetData;
    api.StreamOpen = &FakeOpen;
    api.StreamSection = &FakeSection;
    api.StreamRead = &FakeRead;
    api.StreamClose = &FakeClose;
    return api;
}

// The end break "comes" in the read call given (1-based; 0: never).
class EndAt final : public DriveWatcher {
public:
    explicit EndAt(uint32_t call) : call_(call) {}
    bool AfterRead(uint16_t status) override {
        EXPECT_EQ(status, kReadStatus);
        // Counts before comparing, so end_at 1 stops after the first read, while 0 matches none
        // and leaves the stop to the other knobs.
        return ++reads_ == call_;
    }

private:
    uint32_t call_;
    uint32_t reads_ = 0;
};

struct Case {
    const char *name;
    Script script;
    InstanceSettings settings;
    uint32_t end_at;
    DriveEnd end;
    uint32_t reads;
    int64_t resume;
    const char *log;
};

// With -1 a knob is off: no scribbled record is set, and the resume offset is not checked. That is
// why the rows that save without a limit expect a resume of 0 although the record holds 40.
InstanceSettings Knobs(uint32_t max_reads, bool save_between = false, int scribble = -1, int64_t resume_limit = -1,
                       bool read_after_failed_open = false) {
    InstanceSettings s;
    s.file_id = 1724;
    s.max_reads = max_reads;
    s.save_between = save_between;
    s.scribble = scribble;
    s.resume_limit = resume_limit;
    s.read_after_failed_open = read_after_failed_open;
    return s;
}

Script Failing(bool no_instance, bool no_reader, uint16_t open_status) {
    Script s;
    s.no_instance = no_instance;
    s.no_reader = no_reader;
    s.open_status = open_status;
    return s;
}

Script Resuming(std::vector<int64_t> resumes) {
    Script s;
    s.resumes = std::move(resumes);
    return s;
}

TEST(InstanceDriver, CallsInOrderAndEveryStop) {
    // Each log is compared whole. With resumes {40, 40} and limit 100, the first save gives 40 and
    // is set again; the second gives 40 once more, so the loop stops after "get" with no "set".
    // The limit itself is allowed: 100 goes on, 101 stops. Where the bound ends the loop, the last
    // read has no "get", so resume stays 40 and 80 is never seen.
    const Case cases[] = {
        {"one call ends the file",
         {},
         Knobs(1),
         1,
         DriveEnd::kEnded,
         1,
         0,
         "alloc up user open section read close down free"},
        {"the bound ends a filter that never ends",
         {},
         Knobs(3),
         0,
         DriveEnd::kReadBound,
         3,
         0,
         "alloc up user open section read read read close down free"},
        {"the record is saved and set again between calls", Resuming({40}), Knobs(5, true), 2, DriveEnd::kEnded, 2, 0,
         "alloc up user open section read get set(saved) read close down free"},
        {"a scribbled record comes before the saved one", Resuming({40}), Knobs(5, true, 0xA5), 2, DriveEnd::kEnded, 2,
         0, "alloc up user open section read get set(scribble) set(saved) read close down free"},
        {"no save after the last call the bound allows", Resuming({40, 80}), Knobs(2, true, -1, 100), 0,
         DriveEnd::kReadBound, 2, 40, "alloc up user open section read get set(saved) read close down free"},
        {"a resume offset that does not rise stops", Resuming({40, 40}), Knobs(9, true, -1, 100), 0,
         DriveEnd::kNoProgress, 2, 40, "alloc up user open section read get set(saved) read get close down free"},
        {"a resume offset at the limit goes on", Resuming({100}), Knobs(2, true, -1, 100), 2, DriveEnd::kEnded, 2, 100,
         "alloc up user open section read get set(saved) read close down free"},
        {"a resume offset past the limit stops", Resuming({101}), Knobs(9, true, -1, 100), 0, DriveEnd::kResumedPastEnd,
         1, 101, "alloc up user open section read get close down free"},
        {"a failed open is closed unread", Failing(false, false, 9), Knobs(5), 1, DriveEnd::kOpenFailed, 0, 0,
         "alloc up user open close down free"},
        {"a failed open read on when asked", Failing(false, false, 9), Knobs(5, false, -1, -1, true), 1,
         DriveEnd::kEnded, 1, 0, "alloc up user open section read close down free"},
        {"no instance", Failing(true, false, 0), Knobs(5), 1, DriveEnd::kNoInstance, 0, 0, "alloc"},
        {"no read buffer: the instance is freed, nothing installed", Failing(false, true, 0), Knobs(5), 1,
         DriveEnd::kNoReader, 0, 0, "alloc up free"},
    };
    const FilterApi api = FakeApi();
    for (const Case &c : cases) {
        // A copy, because the fakes change the log and the read count while the table is const.
        Script script = c.script;
        g_script = &script;
        EndAt watcher(c.end_at);
        // No fake looks at the file or the sink, so an empty one and a null pointer will do.
        HostIo file{};
        OutputSink *sink = nullptr;
        const DriveOutcome out = DriveInstance(api, c.settings, &file, sink, &watcher);
        EXPECT_EQ(script.log, c.log) << c.name;
        EXPECT_EQ(out.end, c.end) << c.name;
        EXPECT_EQ(out.reads, c.reads) << c.name;
        EXPECT_EQ(out.resume, c.resume) << c.name;
        // Also holds where the open is never reached, as those rows script a status of 0.
        EXPECT_EQ(out.open_status, c.script.open_status) << c.name;
        // Without a read there is no status to compare.
        if (c.reads != 0) {
            EXPECT_EQ(out.last_read_status, kReadStatus) << c.name;
        }
        // The script goes out of scope here, so the pointer must not outlive it.
        g_script = nullptr;
    }
}

}  // namespace
}  // namespace movmeta::host
