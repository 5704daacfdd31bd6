#include "host/batch_reader.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace movmeta::host {
namespace {

// Output of some files of one block.
struct Part {
    std::string bytes;
    std::vector<FileFailure> failures;
    size_t files = 0;
    bool block_end = false;
    void Clear() {
        bytes.clear();
        failures.clear();
        files = 0;
        block_end = false;
    }
};

// One worker's hand-over: the part it finished and whether the caller has
// yet to take it.
struct Slot {
    std::mutex mutex;
    std::condition_variable changed;
    Part part;
    bool full = false;
};

// Reads one file with the worker's session and output, into part.
void ReadInto(FilterSession &session, FileOutput &output, const std::string &path, FileResult &result, Part &part) {
    ReadOneFile(session, path, &result);
    output.EndFile(result);
    if (result.failure != Failure::kNone) part.failures.push_back(FileFailure{result.path, result.message});
    ++part.files;
}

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
               unsigned jobs, const MakeFileOutput &make_output, const TakeOutput &take) {
    // Blocks of kBlockFiles, smaller in a small batch so that every worker
    // has a few blocks.
    size_t block_files = jobs == 0 ? 1 : files.size() / (static_cast<size_t>(jobs) * 4);
    if (block_files > kBlockFiles) block_files = kBlockFiles;
    if (block_files == 0) block_files = 1;
    const size_t blocks = (files.size() + block_files - 1) / block_files;
    if (jobs > blocks) jobs = static_cast<unsigned>(blocks);
    std::vector<std::unique_ptr<Slot>> slots;
    std::vector<std::thread> threads;
    std::atomic<bool> stop{false};
    bool threaded = jobs > 1;

    const auto work = [&](unsigned w) {
        Slot &slot = *slots[w];
        Part part;
        // Gives part to the caller once it has taken the one before; false
        // when the run stops (part is dropped).
        const auto hand_over = [&] {
            std::unique_lock<std::mutex> lock(slot.mutex);
            slot.changed.wait(lock, [&] { return !slot.full || stop.load(); });
            const bool stopped = stop.load();
            if (!stopped) {
                std::swap(slot.part, part);
                slot.full = true;
            }
            lock.unlock();
            slot.changed.notify_all();
            part.Clear();
            return !stopped;
        };
        // Within a file: a part of its output once there is enough of it.
        const auto flushed = [&] {
            if (part.bytes.size() >= kHandOverBytes) hand_over();
        };
        const std::unique_ptr<FileOutput> output = make_output(&part.bytes, flushed);
        FilterSession session(api, settings, output->sink());
        FileResult result;
        for (size_t b = w; b < blocks; b += jobs) {
            const size_t last = (b + 1) * block_files < files.size() ? (b + 1) * block_files : files.size();
            for (size_t i = b * block_files; i < last; ++i) {
                if (stop.load()) return;
                ReadInto(session, *output, files[i], result, part);
                part.block_end = i + 1 == last;
                if (!part.block_end && part.bytes.size() < kHandOverBytes) continue;
                if (!hand_over()) return;
            }
        }
    };
    const auto stop_all = [&] {
        stop.store(true);
        for (size_t w = 0; w < threads.size(); ++w) {
            { std::lock_guard<std::mutex> lock(slots[w]->mutex); }
            slots[w]->changed.notify_all();
        }
        for (std::thread &t : threads) t.join();
        threads.clear();
    };

    if (threaded) {
        try {
            for (unsigned w = 0; w < jobs; ++w) slots.push_back(std::make_unique<Slot>());
            threads.reserve(jobs);
            for (unsigned w = 0; w < jobs; ++w) threads.emplace_back(work, w);
        } catch (const std::exception &) {  // std::system_error, std::bad_alloc: no threads, then
            stop_all();
            threaded = false;
        }
    }
    if (!threaded) {
        // Every file on this thread, its output taken as it comes.
        Part part;
        const auto flushed = [&] {
            if (part.bytes.size() < kHandOverBytes) return;
            take(part.bytes, part.failures, 0);
            part.bytes.clear();
        };
        const std::unique_ptr<FileOutput> output = make_output(&part.bytes, flushed);
        FilterSession session(api, settings, output->sink());
        FileResult result;
        for (size_t i = 0; i < files.size(); ++i) {
            ReadInto(session, *output, files[i], result, part);
            if (!take(part.bytes, part.failures, part.files)) return;
            part.Clear();
        }
        return;
    }
    Part taken;
    for (size_t b = 0; b < blocks; ++b) {
        Slot &slot = *slots[b % jobs];
        bool go_on = true;
        do {
            {
                std::unique_lock<std::mutex> lock(slot.mutex);
                slot.changed.wait(lock, [&] { return slot.full; });
                std::swap(taken, slot.part);
                slot.full = false;
            }
            slot.changed.notify_all();
            go_on = take(taken.bytes, taken.failures, taken.files);
        } while (go_on && !taken.block_end);
        if (!go_on) break;
    }
    stop_all();
}

}  // namespace movmeta::host
