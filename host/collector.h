// The host's sink of the filter's output, assembling what the filter sends
// into properties of a FileResult. One Collector serves every file of a run;
// the protocol driver installs it (or a tracing sink over it) on each
// instance.
#pragma once

#include <cstdint>
#include <cstdio>

#include "host/file_result.h"
#include "host/output_sink.h"
#include "host/text_assembly.h"
#include "movmeta/abi.h"

namespace movmeta::host {

struct FilterApi;

class Collector final : public OutputSink {
public:
    // Starts a file: properties go to *result.
    void Begin(FileResult *result);

    bool slice = false;  // answer every BreakChunk with "stop"
    // When set, each completed property goes here and the result keeps none.
    PropertySink *sink = nullptr;
    ReadLimits limits;  // max_properties and max_chars are kept here
    // Macintosh text whose bytes are UTF-8 beyond ASCII is taken as UTF-8
    // (the default); off, all Macintosh text goes through Mac OS Roman.
    void SetUtf8Guess(bool on) { text_.SetUtf8Guess(on); }

    // Why the collector stopped taking what the filter sends; once it has,
    // the host's file object refuses every further read (stop_flag()), so
    // that the filter ends the file soon.
    enum class Stop { kNone, kProperties, kChars, kNoMemory };
    Stop stopped() const { return stop_; }
    const bool *stop_flag() const { return &stopping_; }
    // An allocation failed inside a routine: the file ends here, and the
    // buffers of the text are given back.
    void OutOfMemory() override;

    bool ended() const { return ended_; }
    // Protocol faults seen (a tag out of place, say); not fatal.
    uint32_t faults() const { return faults_; }

    void PutChar(uint16_t ch) override;
    uint16_t PutBreak(uint32_t kind, uint32_t info) override;
    void ReportError(uint32_t status) override;
    void BeginTag(uint32_t tag, uint32_t value, uint32_t *addr) override;
    void EndTag(uint32_t tag, uint32_t value) override;
    void PutFieldValue(uint32_t type, uint32_t zero, const void *value) override;
    void SetCharSet(uint32_t charset) override;

private:
    // Takes in the characters the PutChar routine stored in the open
    // window, and closes it: first in every method, before the text or the
    // counts are looked at.
    void TakeWindow() { chars_left_ -= text_.CloseWindow(&char_window); }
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
    bool error_seen_ = false;  // the file's first ReportError is its failure
    uint32_t faults_ = 0;
};

}  // namespace movmeta::host
