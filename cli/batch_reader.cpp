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
    size_t next = 0;       // the next block to claim
    size_t next_file = 0;  // the first file of that block
    size_t current = 0;    // the block the caller takes from
    size_t held = 0;       // bytes in full slots
    size_t budget = 0;     // bytes full slots of later blocks may hold
    unsigned workers_waiting = 0;
    bool caller_waiting = false;
    bool stop = false;
    std::atomic<bool> stopping{false};  // stop, read without the lock between files
};

// Reads one file with the worker's reader and output, into part.
void ReadInto(SourceReader &reader, FileOutput &output, const std::string &path, FileResult &result, Part &part) {
    ReadOneFile(reader, path, &result);
    const bool whole = output.EndFile(result);
    if (result.failure != Failure::kNone)
        part.failures.push_back(FileFailure{result.path, result.message});
    else if (!whole)
        part.failures.push_back(FileFailure{result.path, kNoMemoryForDocument});
    for (const std::string &w : result.warnings) part.failures.push_back(FileFailure{result.path, w, true});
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

namespace {

// One call of ReadBatch: the layout of its blocks, the window the workers
// and the caller share, and the workers' threads.
class Batch {
public:
    Batch(const FilterApi &api, const ReadSettings &settings, const std::vector<std::string> &files, unsigned jobs,
          const MakeFileOutput &make_output, const TakeOutput &take);
    void Run();

private:
    // A worker's part being filled, and the block it belongs to.
    struct Worker {
        Part part;
        size_t block = 0;
    };
    size_t BlockAt(size_t first) const;
    void Work(unsigned w);
    bool HandOver(Worker &worker);
    bool Claim(Worker &worker, size_t *first, size_t *last);
    bool StartWorkers();
    void StopAll();
    void ReadOnThisThread();
    void TakeInOrder();

    const FilterApi &api_;
    const ReadSettings &settings_;
    const std::vector<std::string> &files_;
    unsigned jobs_;
    const MakeFileOutput &make_output_;
    const TakeOutput &take_;
    size_t block_files_ = 1;
    size_t tail_share_ = 2;
    Window window_;
    // Worker w is started by worker (w - 1) / 2, worker 0 by this thread:
    // the workers start in a tree, a few levels deep, not one after another
    // on this thread, which the system may set aside for milliseconds while
    // the first workers run. Each slot is written by the one thread that
    // starts its worker, before that thread reads a file; they are joined in
    // index order, each after the worker that started it.
    std::vector<std::thread> threads_;
};

Batch::Batch(const FilterApi &api, const ReadSettings &settings, const std::vector<std::string> &files, unsigned jobs,
             const MakeFileOutput &make_output, const TakeOutput &take)
    : api_(api), settings_(settings), files_(files), jobs_(jobs), make_output_(make_output), take_(take) {
    // Blocks of kBlockFiles, smaller in a small batch so that every worker
    // has a few blocks, and smaller near the end (BlockAt).
    block_files_ = jobs == 0 ? 1 : files.size() / (static_cast<size_t>(jobs) * 4);
    if (block_files_ > kBlockFiles) block_files_ = kBlockFiles;
    if (block_files_ == 0) block_files_ = 1;
    const size_t blocks = (files.size() + block_files_ - 1) / block_files_;  // at most; the tail's are more
    if (jobs_ > blocks) jobs_ = static_cast<unsigned>(blocks);
    tail_share_ = static_cast<size_t>(jobs_ == 0 ? 1 : jobs_) * 2;
}

// The files of the block that begins at file first: block_files, or near
// the end a share of the files left (two a worker), at least
// kTailBlockFiles unless block_files is fewer, never past the end. Blocks
// are laid out as they are claimed, one after another, under the window's
// lock.
size_t Batch::BlockAt(size_t first) const {
    const size_t left = files_.size() - first;
    size_t n = left / tail_share_;
    if (n < kTailBlockFiles) n = kTailBlockFiles;
    if (n > block_files_) n = block_files_;  // a small batch's blocks stay as small as they were
    return n < left ? n : left;
}

// Gives the worker's part to the caller's slot of its block; false when the
// run stops (the part is dropped). The block the caller takes from always
// gets its slot once the caller emptied it; a later block waits besides
// while full slots hold more than the budget, so that what the workers hold
// stays bounded whatever the files yield.
bool Batch::HandOver(Worker &worker) {
    Part &part = worker.part;
    std::unique_lock<std::mutex> lock(window_.mutex);
    Slot &slot = window_.slots[worker.block % window_.slots.size()];
    const auto room = [&] {
        return window_.stop ||
               (!slot.full && (worker.block == window_.current || window_.held + part.bytes.size() <= window_.budget));
    };
    if (!room()) {
        ++window_.workers_waiting;
        window_.worker_wake.wait(lock, room);
        --window_.workers_waiting;
    }
    if (window_.stop) {
        lock.unlock();
        part.Clear();
        return false;
    }
    slot.part = std::move(part);
    slot.full = true;
    window_.held += slot.part.bytes.size();
    part.Clear();
    if (!window_.spare.empty()) {
        part.bytes = std::move(window_.spare.back());
        window_.spare.pop_back();
    }
    const bool wake = window_.caller_waiting && worker.block == window_.current;
    lock.unlock();
    if (wake) window_.caller_wake.notify_one();
    // A new buffer: room for a part of the usual size at once, so it is not
    // moved and copied as it grows.
    if (part.bytes.capacity() < kPartBytes) part.bytes.reserve(kPartBytes);
    return true;
}

// Claims the next block for the worker, its files [*first, *last); false
// when the run stops or no file is left.
bool Batch::Claim(Worker &worker, size_t *first, size_t *last) {
    std::unique_lock<std::mutex> lock(window_.mutex);
    const auto claimable = [&] {
        return window_.stop || window_.next_file >= files_.size() ||
               window_.next < window_.current + window_.slots.size();
    };
    if (!claimable()) {
        ++window_.workers_waiting;
        window_.worker_wake.wait(lock, claimable);
        --window_.workers_waiting;
    }
    if (window_.stop || window_.next_file >= files_.size()) return false;
    worker.block = window_.next++;
    *first = window_.next_file;
    window_.next_file += BlockAt(*first);
    *last = window_.next_file;
    return true;
}

// A worker claims the next block as soon as it is done with one, so a
// worker the system sets aside for a while delays only its own block; the
// others read on until the window is full, kWindowBlocksPerJob blocks a
// worker ahead of the block the caller is taking.
void Batch::Work(unsigned w) {
    for (const unsigned child : {2 * w + 1, 2 * w + 2}) {
        if (child >= jobs_) break;
        try {
            threads_[child] = std::thread([this, child] { Work(child); });
        } catch (
            const std::exception &) {  // std::system_error, std::bad_alloc: fewer workers, the others claim its blocks
        }
    }
    // The worker's files are its own from open to close.
    UsePrivateFileTable();
    Worker worker;
    Part &part = worker.part;
    // Within a file: a part of its output once there is enough of it.
    const auto flushed = [&] {
        if (part.bytes.size() >= kHandOverBytes) HandOver(worker);
    };
    part.bytes.reserve(kPartBytes);
    const std::unique_ptr<FileOutput> output = make_output_(&part.bytes, flushed);
    SourceReader reader(api_, settings_, output->sink());
    FileResult result;
    size_t first = 0, last = 0;  // the claimed block's files
    // Each pass claims a block of one file or more, or leaves: the loop
    // ends within files.size() passes.
    while (Claim(worker, &first, &last)) {
        for (size_t i = first; i < last; ++i) {
            if (window_.stopping.load(std::memory_order_relaxed)) return;
            ReadInto(reader, *output, files_[i], result, part);
            part.block_end = i + 1 == last;
            part.batch_end = i + 1 == files_.size();
            if (!part.block_end && part.bytes.size() < kHandOverBytes) continue;
            if (!HandOver(worker)) return;
        }
    }
}

void Batch::StopAll() {
    {
        std::lock_guard<std::mutex> lock(window_.mutex);
        window_.stop = true;
        window_.stopping.store(true, std::memory_order_relaxed);
    }
    window_.worker_wake.notify_all();
    for (std::thread &t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
}

// Starts worker 0, which starts the others; false when no thread could be
// started.
bool Batch::StartWorkers() {
    try {
        const size_t window_blocks = static_cast<size_t>(jobs_) * kWindowBlocksPerJob;
        window_.slots.resize(window_blocks < files_.size() ? window_blocks : files_.size());
        window_.budget = static_cast<size_t>(jobs_) * kHandOverBytes;
        threads_.resize(jobs_);
        threads_[0] = std::thread([this] { Work(0); });
    } catch (const std::exception &) {  // std::system_error, std::bad_alloc: no threads, then
        StopAll();
        return false;
    }
    return true;
}

// Every file on this thread, its output taken as it comes.
void Batch::ReadOnThisThread() {
    Part part;
    const auto flushed = [&] {
        if (part.bytes.size() < kHandOverBytes) return;
        take_(part.bytes, part.failures, 0);
        part.bytes.clear();
    };
    const std::unique_ptr<FileOutput> output = make_output_(&part.bytes, flushed);
    SourceReader reader(api_, settings_, output->sink());
    FileResult result;
    for (size_t i = 0; i < files_.size(); ++i) {
        ReadInto(reader, *output, files_[i], result, part);
        if (!take_(part.bytes, part.failures, part.files)) return;
        part.Clear();
    }
}

// The blocks in input order; each pass takes one part of the current
// block, and a block's last part moves the window on: the loop ends after
// the part that ends the batch.
void Batch::TakeInOrder() {
    Part taken;
    bool go_on = true;
    bool batch_end = false;
    while (go_on && !batch_end) {
        {
            std::unique_lock<std::mutex> lock(window_.mutex);
            Slot &slot = window_.slots[window_.current % window_.slots.size()];
            if (!slot.full) {
                window_.caller_waiting = true;
                window_.caller_wake.wait(lock, [&] { return slot.full; });
                window_.caller_waiting = false;
            }
            // The buffer written out last goes back to the workers.
            if (taken.bytes.capacity() != 0) {
                taken.bytes.clear();
                window_.spare.push_back(std::move(taken.bytes));
            }
            taken = std::move(slot.part);
            slot.part = Part();
            slot.full = false;
            window_.held -= taken.bytes.size();
            batch_end = taken.batch_end;
            if (taken.block_end) ++window_.current;
            const bool wake = window_.workers_waiting != 0;
            lock.unlock();
            if (wake) window_.worker_wake.notify_all();
        }
        go_on = take_(taken.bytes, taken.failures, taken.files);
    }
    StopAll();
}

void Batch::Run() {
    if (jobs_ > 1 && StartWorkers())
        TakeInOrder();
    else
        ReadOnThisThread();
}

}  // namespace

void ReadBatch(const FilterApi &api, const ReadSettings &settings, const std::vector<std::string> &files, unsigned jobs,
               const MakeFileOutput &make_output, const TakeOutput &take) {
    Batch(api, settings, files, jobs, make_output, take).Run();
}

}  // namespace movmeta::host
