#include "cli/batch_reader.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "host/platform.h"

namespace movmeta::host {
namespace {

// The room a worker's buffer is given when it is made: more than a block
// of small movies yields, so that it seldom grows, and no more than
// kHandOverBytes, after which the buffer is handed over anyway.
constexpr size_t kPartBytes = 256 << 10;

// Near the batch's end blocks shrink to the files left shared among twice
// the workers, down to this many, so that the workers end about together:
// a block of kBlockFiles claimed last would otherwise keep one worker busy
// while the others have nothing left.
constexpr size_t kTailBlockFiles = 4;

// Output of some files of one block.
struct Part {
    std::string bytes;
    std::vector<FileFailure> failures;
    size_t files = 0;
    bool block_end = false;
    bool batch_end = false;  // the block's end is the batch's
    void Clear() {
        bytes.clear();
        failures.clear();
        files = 0;
        block_end = false;
        batch_end = false;
    }
};

// A place in the window of blocks being read: the part of its block that
// the caller has yet to take, if full.
struct Slot {
    Part part;
    bool full = false;
};

// What the workers and the caller share, guarded by mutex.
struct Window {
    std::mutex mutex;
    std::condition_variable worker_wake;  // a slot was taken: room, budget or a free slot
    std::condition_variable caller_wake;  // a part of the block the caller waits for is there
    std::vector<Slot> slots;              // block b in slots[b % slots.size()]
    // Output buffers the caller has written out, for the workers' next
    // parts: the last one given back is the first taken again, so a few
    // buffers, their memory already in place, serve the whole run.
    std::vector<std::string> spare;
    size_t next = 0;                      // the next block to claim
    size_t next_file = 0;                 // the first file of that block
    size_t current = 0;                   // the block the caller takes from
    size_t held = 0;                      // bytes in full slots
    size_t budget = 0;                    // bytes full slots of later blocks may hold
    unsigned workers_waiting = 0;
    bool caller_waiting = false;
    bool stop = false;
    std::atomic<bool> stopping{false};  // stop, read without the lock between files
};

// Reads one file with the worker's reader and output, into part.
void ReadInto(SourceReader &reader, FileOutput &output, const std::string &path, FileResult &result, Part &part) {
    ReadOneFile(reader, path, &result);
    output.EndFile(result);
    if (result.failure != Failure::kNone) part.failures.push_back(FileFailure{result.path, result.message});
    ++part.files;
}

}  // namespace

void ReadOneFile(SourceReader &reader, const std::string &path, FileResult *result) {
    try {
        reader.Read(path, result);
    } catch (const std::bad_alloc &) {
        result->failure = Failure::kNoMemory;
        result->message = "out of memory while reading the file";
    }
}

void ReadBatch(const FilterApi &api, const ReadSettings &settings, const std::vector<std::string> &files,
               unsigned jobs, const MakeFileOutput &make_output, const TakeOutput &take) {
    // Blocks of kBlockFiles, smaller in a small batch so that every worker
    // has a few blocks, and smaller near the end (BlockAt).
    size_t block_files = jobs == 0 ? 1 : files.size() / (static_cast<size_t>(jobs) * 4);
    if (block_files > kBlockFiles) block_files = kBlockFiles;
    if (block_files == 0) block_files = 1;
    const size_t blocks = (files.size() + block_files - 1) / block_files;  // at most; the tail's are more
    if (jobs > blocks) jobs = static_cast<unsigned>(blocks);
    // The files of the block that begins at file first: block_files, or
    // near the end a share of the files left (two a worker), at least
    // kTailBlockFiles unless block_files is fewer, never past the end. Blocks are laid out as they are
    // claimed, one after another, under the window's lock.
    const size_t tail_share = static_cast<size_t>(jobs == 0 ? 1 : jobs) * 2;
    const auto block_at = [&](size_t first) {
        const size_t left = files.size() - first;
        size_t n = left / tail_share;
        if (n < kTailBlockFiles) n = kTailBlockFiles;
        if (n > block_files) n = block_files;  // a small batch's blocks stay as small as they were
        return n < left ? n : left;
    };
    bool threaded = jobs > 1;
    Window window;
    // Worker w is started by worker (w - 1) / 2, worker 0 by this thread:
    // the workers start in a tree, a few levels deep, not one after another
    // on this thread, which the system may set aside for milliseconds while
    // the first workers run. Each slot is written by the one thread that
    // starts its worker, before that thread reads a file; they are joined in
    // index order, each after the worker that started it.
    std::vector<std::thread> threads;

    // A worker claims the next block as soon as it is done with one, so a
    // worker the system sets aside for a while delays only its own block;
    // the others read on until the window is full, kWindowBlocksPerJob
    // blocks a worker ahead of the block the caller is taking.
    const auto work = [&](const auto &self, unsigned w) -> void {
        for (const unsigned child : {2 * w + 1, 2 * w + 2}) {
            if (child >= jobs) break;
            try {
                threads[child] = std::thread([&self, child] { self(self, child); });
            } catch (const std::exception &) {  // std::system_error, std::bad_alloc: fewer workers, the others claim its blocks
            }
        }
        // The worker's files are its own from open to close.
        UsePrivateFileTable();
        Part part;
        size_t block = 0;
        // Gives part to the caller's slot of its block; false when the run
        // stops (part is dropped). The block the caller takes from always
        // gets its slot once the caller emptied it; a later block waits
        // besides while full slots hold more than the budget, so that what
        // the workers hold stays bounded whatever the files yield.
        const auto hand_over = [&] {
            std::unique_lock<std::mutex> lock(window.mutex);
            Slot &slot = window.slots[block % window.slots.size()];
            const auto room = [&] {
                return window.stop ||
                       (!slot.full && (block == window.current || window.held + part.bytes.size() <= window.budget));
            };
            if (!room()) {
                ++window.workers_waiting;
                window.worker_wake.wait(lock, room);
                --window.workers_waiting;
            }
            if (window.stop) {
                lock.unlock();
                part.Clear();
                return false;
            }
            slot.part = std::move(part);
            slot.full = true;
            window.held += slot.part.bytes.size();
            part.Clear();
            if (!window.spare.empty()) {
                part.bytes = std::move(window.spare.back());
                window.spare.pop_back();
            }
            const bool wake = window.caller_waiting && block == window.current;
            lock.unlock();
            if (wake) window.caller_wake.notify_one();
            // A new buffer: room for a part of the usual size at once, so it
            // is not moved and copied as it grows.
            if (part.bytes.capacity() < kPartBytes) part.bytes.reserve(kPartBytes);
            return true;
        };
        // Within a file: a part of its output once there is enough of it.
        const auto flushed = [&] {
            if (part.bytes.size() >= kHandOverBytes) hand_over();
        };
        part.bytes.reserve(kPartBytes);
        const std::unique_ptr<FileOutput> output = make_output(&part.bytes, flushed);
        SourceReader reader(api, settings, output->sink());
        FileResult result;
        size_t first = 0, last = 0;  // the claimed block's files
        // Each pass claims a block of one file or more, or leaves: the loop
        // ends within files.size() passes.
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(window.mutex);
                const auto claimable = [&] {
                    return window.stop || window.next_file >= files.size() ||
                           window.next < window.current + window.slots.size();
                };
                if (!claimable()) {
                    ++window.workers_waiting;
                    window.worker_wake.wait(lock, claimable);
                    --window.workers_waiting;
                }
                if (window.stop || window.next_file >= files.size()) return;
                block = window.next++;
                first = window.next_file;
                window.next_file += block_at(first);
                last = window.next_file;
            }
            for (size_t i = first; i < last; ++i) {
                if (window.stopping.load(std::memory_order_relaxed)) return;
                ReadInto(reader, *output, files[i], result, part);
                part.block_end = i + 1 == last;
                part.batch_end = i + 1 == files.size();
                if (!part.block_end && part.bytes.size() < kHandOverBytes) continue;
                if (!hand_over()) return;
            }
        }
    };
    const auto stop_all = [&] {
        {
            std::lock_guard<std::mutex> lock(window.mutex);
            window.stop = true;
            window.stopping.store(true, std::memory_order_relaxed);
        }
        window.worker_wake.notify_all();
        for (std::thread &t : threads)
            if (t.joinable()) t.join();
        threads.clear();
    };

    if (threaded) {
        try {
            const size_t window_blocks = static_cast<size_t>(jobs) * kWindowBlocksPerJob;
            window.slots.resize(window_blocks < files.size() ? window_blocks : files.size());
            window.budget = static_cast<size_t>(jobs) * kHandOverBytes;
            threads.resize(jobs);
            threads[0] = std::thread([&work] { work(work, 0); });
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
        SourceReader reader(api, settings, output->sink());
        FileResult result;
        for (size_t i = 0; i < files.size(); ++i) {
            ReadInto(reader, *output, files[i], result, part);
            if (!take(part.bytes, part.failures, part.files)) return;
            part.Clear();
        }
        return;
    }
    // The blocks in input order; each pass takes one part of the current
    // block, and a block's last part moves the window on: the loop ends
    // after the part that ends the batch.
    Part taken;
    bool go_on = true;
    bool batch_end = false;
    while (go_on && !batch_end) {
        bool block_end = false;
        {
            std::unique_lock<std::mutex> lock(window.mutex);
            Slot &slot = window.slots[window.current % window.slots.size()];
            if (!slot.full) {
                window.caller_waiting = true;
                window.caller_wake.wait(lock, [&] { return slot.full; });
                window.caller_waiting = false;
            }
            // The buffer written out last goes back to the workers.
            if (taken.bytes.capacity() != 0) {
                taken.bytes.clear();
                window.spare.push_back(std::move(taken.bytes));
            }
            taken = std::move(slot.part);
            slot.part = Part();
            slot.full = false;
            window.held -= taken.bytes.size();
            block_end = taken.block_end;
            batch_end = taken.batch_end;
            if (block_end) ++window.current;
            const bool wake = window.workers_waiting != 0;
            lock.unlock();
            if (wake) window.worker_wake.notify_all();
        }
        go_on = take(taken.bytes, taken.failures, taken.files);
    }
    stop_all();
}

}  // namespace movmeta::host
