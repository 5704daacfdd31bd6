// The twelve output routines of the host, assembling what the filter sends
// into properties of a FileResult. One Collector serves every file of a run;
// Install() hands it to a new instance.
#pragma once

#include <cstdint>
#include <cstdio>

#include "host/file_result.h"
#include "host/text_assembly.h"
#include "movmeta/abi.h"

namespace movmeta::host {

struct FilterApi;

class Collector {
public:
    // Sets the user values and installs the twelve routines on proc (after
    // VwLocalUp, which resets the routine words).
    void Install(const FilterApi &api, ProcRecord *proc);

    // Starts a file: properties go to *result.
    void Begin(FileResult *result);

    bool slice = false;          // answer every BreakChunk with "stop"
    std::FILE *trace = nullptr;  // every routine call, one line each, when set

    bool ended() const { return ended_; }
    void ClearEnded() { ended_ = false; }
    uint32_t chunk_breaks() const { return chunk_breaks_; }
    uint32_t errors() const { return errors_; }
    // Protocol faults seen (a tag out of place, say); not fatal.
    uint32_t faults() const { return faults_; }

    // Called by the routines.
    void OnPutChar(uint16_t ch);
    void OnPutSpecialChar(uint32_t code);
    uint16_t OnPutBreak(uint32_t kind, uint32_t info);
    void OnPutSectionType(uint32_t type, uint32_t a, uint32_t b);
    void OnReportError(uint32_t status);
    void OnBeginTag(uint32_t tag, uint32_t value, const uint32_t *addr);
    void OnEndTag(uint32_t tag, uint32_t value);
    void OnPutFieldRef(uint32_t kind, uint32_t zero, uint32_t field);
    void OnPutFieldValue(uint32_t type, uint32_t zero, const void *value);
    void OnSetCharSet(uint32_t charset);
    void OnPutFieldFormat(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
    void OnPutSectionAttribute(uint32_t attr);

private:
    FileResult *result_ = nullptr;
    TextAssembler text_;
    bool in_property_ = false;
    bool in_value_ = false;
    bool has_value_ = false;
    uint32_t property_id_ = 0;
    ValueKind value_kind_ = ValueKind::kText;
    uint32_t number_ = 0;
    double days_ = 0;
    double real_ = 0;
    uint32_t language_ = 0;  // of the open property, from its language frame
    bool ended_ = false;
    uint32_t chunk_breaks_ = 0;
    uint32_t errors_ = 0;
    uint32_t faults_ = 0;
};

}  // namespace movmeta::host
