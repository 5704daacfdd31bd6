// Reading the files of a batch with several filter instances at once, one
// SourceReader per thread, the output written in input order.
//
// The files are cut into blocks of kBlockFiles (fewer in a small batch, so
// that each worker has several, and fewer near the batch's end, so that the
// workers end about together). A worker claims the next block not yet
// claimed, writes each file's output, as the one-thread run would write it,
// into its own buffer, and hands the buffer over to the block's slot in a
// window of kWindowBlocksPerJob slots a worker; then it claims the next.
// The caller's thread takes the slots block by block in input order and
// writes them out. A worker the system sets aside for a while so holds up
// its own block alone: the others read on until the window is full.
// A worker hands its buffer over at the end of a block, or sooner once it
// holds kHandOverBytes, within a file too; a slot of a block after the one
// the caller is taking is filled only while the full slots hold less than
// kHandOverBytes a worker. So the output held stays within about twice
// kHandOverBytes a worker, whatever the batch and whatever one file yields.
// (A table row is the exception: a row is written whole at its file's end.)
//
// The filter keeps no state outside its instances, but its global options
// (read buffer, extended mode) are process-wide: every instance holds them
// (OptionsHold), with the values that Main set before the workers start:
// the holds share them, and they are never set while an instance runs.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/file_result.h"
#include "host/filter_loader.h"
#include "host/read_settings.h"
#include "host/source_reader.h"

namespace movmeta::host {

constexpr size_t kBlockFiles = 64;
constexpr size_t kHandOverBytes = 1 << 20;
constexpr size_t kWindowBlocksPerJob = 8;

// A worker's writer: a sink for the properties of each file and its end,
// writing into the buffer it was made over.
class FileOutput {
public:
    virtual ~FileOutput() = default;
    virtual PropertySink *sink() = 0;
    // Ends the file's output; false when its output could not be made
    // whole (its document did not fit in memory: an error document stands
    // in its place), which makes the file a failure.
    virtual bool EndFile(const FileResult &result) = 0;
};
// flushed is to be called whenever bytes were added to *buffer within a
// file, so that a file of megabytes of output is handed over in parts.
using MakeFileOutput = std::function<std::unique_ptr<FileOutput>(std::string *buffer, std::function<void()> flushed)>;

// A file that failed, or a warning of a file read, for the caller's line on
// standard error.
// The error of a file that was read but whose document did not fit in memory.
inline constexpr const char kNoMemoryForDocument[] = "out of memory while making the file's document";

struct FileFailure {
    std::string path;
    std::string message;
    bool warning = false;  // the file was read: message is one of its warnings
};

// What the caller takes, in input order: output bytes, the failures of the
// files they cover, and how many files they cover. Returns false to stop
// the run (the output cannot be written).
using TakeOutput =
    std::function<bool(const std::string &bytes, const std::vector<FileFailure> &failures, size_t files)>;

// Reads files with `jobs` threads (jobs > 1). With no thread started, the
// files are read on the caller's thread in the same way.
void ReadBatch(const FilterApi &api, const ReadSettings &settings, const std::vector<std::string> &files, unsigned jobs,
               const MakeFileOutput &make_output, const TakeOutput &take);

// Reads one file into result with reader; an allocation that fails outside
// the filter's frames fails this file alone.
void ReadOneFile(SourceReader &reader, const std::string &path, FileResult *result);

}  // namespace movmeta::host
