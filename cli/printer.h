// The run's output in the format its flags chose, chosen once: text, JSON,
// JSON lines, CSV or TSV (or nothing, -q). Each format is one
// implementation of Printer; the run and its workers only see the interface.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "cli/batch_reader.h"
#include "cli/field_selection.h"
#include "cli/flags.h"

namespace movmeta::host {

class Printer : public FileOutput {
public:
    // -j: a worker's part of the output, made by the printer's Worker.
    virtual void AppendFragment(const std::string &bytes) = 0;
    // Ends the output and flushes it; false when some write failed.
    virtual bool Finish() = 0;
    // The system's error of the first write that failed, 0 while none did.
    virtual int write_error() const = 0;
    // False when the output is known only at the run's end (a table without
    // --fields): the files are then read with one thread.
    virtual bool streamed() const = 0;
    // -j: a printer of the same format writing into *buffer; flushed as
    // for MakeFileOutput.
    virtual std::unique_ptr<FileOutput> Worker(std::string *buffer, std::function<void()> flushed) const = 0;
};

// The printer of the flags' format, writing to out; many: several files are
// read (each shows its name, --json makes an array).
std::unique_ptr<Printer> MakePrinter(const Flags &flags, const FieldSelection &fields, bool many, std::FILE *out);

}  // namespace movmeta::host
