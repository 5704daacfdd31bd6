#include "host/batch_reader.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace movmeta::host {
namespace {

// One worker's hand-over: the result it read and whether the caller has
// yet to take it.
struct Slot {
    std::mutex mutex;
    std::condition_variable changed;
    FileResult result;
    bool ready = false;
};

}  // namespace

void ReadOneFile(FilterSession &session, const std::string &path, FileResult *result) {
    try {
        session.Read(path, result);
    } catch (const std::bad_alloc &) {
        result->failure = Failure::kNoMemory;
        result->message = "out of memory while reading the file";
    }
}

void ReadBatch(const FilterApi &api, const ReadSettings &settings, const std::vector<std::string> &files,
               unsigned jobs, const TakeResult &take) {
    if (jobs > files.size()) jobs = static_cast<unsigned>(files.size());
    std::vector<std::unique_ptr<Slot>> slots;
    std::vector<std::thread> threads;
    std::atomic<bool> stop{false};
    unsigned started = 0;
    try {
        slots.reserve(jobs);
        for (unsigned w = 0; w < jobs; ++w) slots.push_back(std::make_unique<Slot>());
    } catch (const std::bad_alloc &) {
        jobs = static_cast<unsigned>(slots.size());
    }
    // Threads start in turn; worker w reads every jobs-th file from w, so
    // the count is fixed before the first starts: a worker that cannot be
    // started makes the whole run fall back to the caller's thread.
    const auto work = [&](unsigned w) {
        Slot &slot = *slots[w];
        FilterSession session(api, settings);
        for (size_t i = w; i < files.size(); i += jobs) {
            {
                std::unique_lock<std::mutex> lock(slot.mutex);
                slot.changed.wait(lock, [&] { return !slot.ready || stop.load(); });
                if (stop.load()) return;
            }
            ReadOneFile(session, files[i], &slot.result);
            {
                std::lock_guard<std::mutex> lock(slot.mutex);
                slot.ready = true;
            }
            slot.changed.notify_all();
        }
    };
    const auto stop_all = [&] {
        stop.store(true);
        for (unsigned w = 0; w < started; ++w) {
            { std::lock_guard<std::mutex> lock(slots[w]->mutex); }
            slots[w]->changed.notify_all();
        }
        for (std::thread &t : threads) t.join();
        threads.clear();
    };
    if (jobs > 1) {
        try {
            threads.reserve(jobs);
            for (unsigned w = 0; w < jobs; ++w) {
                threads.emplace_back(work, w);
                ++started;
            }
        } catch (const std::exception &) {  // std::system_error, std::bad_alloc
            stop_all();
            started = 0;
        }
    }
    if (started != jobs || jobs <= 1) {
        FilterSession session(api, settings);
        FileResult result;
        for (size_t i = 0; i < files.size(); ++i) {
            ReadOneFile(session, files[i], &result);
            if (!take(i, result)) return;
        }
        return;
    }
    for (size_t i = 0; i < files.size(); ++i) {
        Slot &slot = *slots[i % jobs];
        {
            std::unique_lock<std::mutex> lock(slot.mutex);
            slot.changed.wait(lock, [&] { return slot.ready; });
        }
        const bool go_on = take(i, slot.result);
        {
            std::lock_guard<std::mutex> lock(slot.mutex);
            slot.ready = false;
        }
        slot.changed.notify_all();
        if (!go_on) break;
    }
    stop_all();
}

}  // namespace movmeta::host
