/*
 * Runs one filter instance over one file object, from allocation to release, and reports how the
 * run ended. DriveInstance sets up the instance, reader and sink, opens the stream, and leaves the
 * repeated read calls to ReadCalls, which records its result in the shared DriveOutcome. Once a
 * reader exists, the paths all meet at the same teardown: stream close, then reader, then
 * instance.
 */
#include "host/instance_driver.h"

#include <cstring>

#include "movmeta/host.h"

namespace movmeta::host {
namespace {

// VwStreamRead until the end break, the bound, or a save record that shows
// the filter going nowhere.
void ReadCalls(const FilterApi &api, const InstanceSettings &settings, DriveWatcher *watcher, ProcRecord *proc,
               DriveOutcome *out) {
    alignas(8) unsigned char save[MOVMETA_SAVE_SIZE];
    alignas(8) unsigned char scratch[MOVMETA_SAVE_SIZE];
    if (settings.scribble >= 0) std::memset(scratch, settings.scribble & 0xFF, sizeof scratch);
    // Below zero, so that a first resume offset of 0 counts as a rise.
    int64_t last_resume = -1;
    // Ends within max_reads calls; a sliced read without a bound (the tool's)
    // ends within one call per byte by the resume checks below.
    while (out->reads < settings.max_reads) {
        watcher->BeforeRead();
        out->last_read_status = api.StreamRead(nullptr, proc);
        ++out->reads;
        if (watcher->AfterRead(out->last_read_status)) {
            out->end = DriveEnd::kEnded;
            return;
        }
        // After the last permitted call no state is saved or checked, so the outcome is
        // kReadBound, not a resume failure.
        if (out->reads == settings.max_reads) break;
        if (!settings.save_between) continue;
        api.GetData(save, proc);
        if (settings.resume_limit >= 0) {
            int64_t resume;
            std::memcpy(&resume, save + MOVMETA_SAVE_RESUME_OFFSET, sizeof resume);
            out->resume = resume;
            // An equal offset fails too: 0, 40, 40 stops at the third record. With a limit of 2,
            // only 0, 1 and 2 can pass, so a fourth record must fail here or below.
            if (resume <= last_resume) {
                out->end = DriveEnd::kNoProgress;
                return;
            }
            if (resume > settings.resume_limit) {
                out->end = DriveEnd::kResumedPastEnd;
                return;
            }
            last_resume = resume;
        }
        // The scribbled record must go in before the saved one, which then has to restore the
        // whole state for the next read.
        if (settings.scribble >= 0) api.SetData(scratch, proc);
        api.SetData(save, proc);
    }
    out->end = DriveEnd::kReadBound;
}

}  // namespace

DriveOutcome DriveInstance(const FilterApi &api, const InstanceSettings &settings, HostIo *file, OutputSink *sink,
                           DriveWatcher *watcher) {
    DriveOutcome out;
    ProcRecord *proc = api.AllocProc();
    if (proc == nullptr) {
        out.end = DriveEnd::kNoInstance;
        return out;
    }
    BufferedReader *reader = nullptr;
    api.LocalUp(file, &reader, proc);
    // Nothing has been opened and no watcher step has run, so only the instance is released.
    if (reader == nullptr) {
        api.FreeProc(proc);
        out.end = DriveEnd::kNoReader;
        return out;
    }
    InstallSink(api.SetUser, api.SetSoRtn, sink, proc);

    watcher->BeforeOpen(out.open_info, sizeof out.open_info);
    out.open_status = api.StreamOpen(reader, settings.file_id, nullptr, out.open_info, proc);
    watcher->AfterOpen(out.open_status);
    // A failed open skips section and reads, but still goes through the close steps below.
    if (out.open_status != 0 && !settings.read_after_failed_open) {
        out.end = DriveEnd::kOpenFailed;
    } else {
        watcher->BeforeSection();
        watcher->AfterSection(api.StreamSection(nullptr, proc));
        ReadCalls(api, settings, watcher, proc, &out);
    }
    watcher->BeforeClose(proc);
    watcher->AfterClose(api.StreamClose(nullptr, proc));
    HostIo *back = nullptr;
    const int32_t down = api.LocalDown(reader, &back);
    watcher->AfterLocalDown(down, back);
    api.FreeProc(proc);
    return out;
}

}  // namespace movmeta::host
