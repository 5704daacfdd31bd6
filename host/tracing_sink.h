// A sink that writes every output-routine call as one line of a trace (the
// tool's --trace) and passes it on to another sink.
#pragma once

#include <cstdint>
#include <cstdio>

#include "host/output_sink.h"

namespace movmeta::host {

class TracingSink final : public OutputSink {
public:
    TracingSink(OutputSink *inner, std::FILE *trace) : inner_(inner), trace_(trace) {}

    // Every routine of the list: its line in the trace, then the inner
    // sink's method (PutBreak: its answer, then the line that shows it).
#define MOVMETA_TRACE_OVERRIDE(id, ID, Name, member, R, params, args) R Name params override;
    MOVMETA_ROUTINES(MOVMETA_TRACE_OVERRIDE)
#undef MOVMETA_TRACE_OVERRIDE
    void OutOfMemory() override { inner_->OutOfMemory(); }
    void ForeignUserValues() override { inner_->ForeignUserValues(); }

private:
    OutputSink *inner_;
    std::FILE *trace_;
};

}  // namespace movmeta::host
