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
    // When set, each completed property goes here and the result keeps none.
    PropertySink *sink = nullptr;
    ReadLimits limits;           // max_properties and max_chars are kept here

    // Why the collector stopped taking what the filter sends; once it has,
    // the host's file object refuses every further read (stop_flag()), so
    // that the filter ends the file soon.
    enum class Stop { kNone, kProperties, kChars, kNoMemory };
    Stop stopped() const { return stop_; }
    const bool *stop_flag() const { return &stopping_; }
    // An allocation failed inside a routine: the file ends here, and the
    // buffers of the text are given back.
    void OnOutOfMemory();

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
    void StopTaking(Stop why);
    void CompleteProperty();
    FileResult *result_ = nullptr;
    Property streamed_;  // the property handed to the sink, its text buffer reused
    // Characters the property being assembled may still take; 0 outside its
    // text (no property, or inside a value frame, whose count waits in
    // value_chars_left_).
    uint64_t chars_left_ = 0;
    uint64_t value_chars_left_ = 0;
    Stop stop_ = Stop::kNone;
    bool stopping_ = false;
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
