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

    void PutChar(uint16_t ch) override;
    void PutSpecialChar(uint32_t code) override;
    uint16_t PutBreak(uint32_t kind, uint32_t info) override;
    void PutSectionType(uint32_t type, uint32_t a, uint32_t b) override;
    void ReportError(uint32_t status) override;
    void BeginTag(uint32_t tag, uint32_t value, const uint32_t *addr) override;
    void EndTag(uint32_t tag, uint32_t value) override;
    void PutFieldRef(uint32_t kind, uint32_t zero, uint32_t field) override;
    void PutFieldValue(uint32_t type, uint32_t zero, const void *value) override;
    void SetCharSet(uint32_t charset) override;
    void PutFieldFormat(uint32_t a, uint32_t b, uint32_t c, uint32_t d) override;
    void PutSectionAttribute(uint32_t attr) override;
    void OutOfMemory() override { inner_->OutOfMemory(); }
    void ForeignUserValues() override { inner_->ForeignUserValues(); }

private:
    OutputSink *inner_;
    std::FILE *trace_;
};

}  // namespace movmeta::host
