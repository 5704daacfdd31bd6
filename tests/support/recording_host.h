// A test host: a sink of all twelve output routines that records every call
// as a line of a trace and assembles the properties it receives, and a read
// of a whole file object through the host's instance driver.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/output_sink.h"
#include "host/text_assembly.h"
#include "movmeta/abi.h"
#include "tests/support/memory_file.h"

namespace movmeta::test {

struct Property {
    enum Kind { kText, kNumber, kDate, kReal };
    uint32_t id = 0;
    Kind kind = kText;
    uint32_t language = 0;        // the code of its language frame, 0 without one
    std::vector<uint16_t> chars;  // PutChar values in order
    std::string text;             // the characters decoded to UTF-8
    int32_t number = 0;
    double days = 0;     // a date's day count, or a real number
    uint32_t field = 0;  // field number of a formatted value
};

class RecordingHost final : public host::OutputSink {
public:
    RecordingHost();
    RecordingHost(const RecordingHost &) = delete;
    RecordingHost &operator=(const RecordingHost &) = delete;

    // Sets the user values and installs the twelve routines on the sink
    // (after VwLocalUp).
    void Install(ProcRecord *proc);

    // The trace, one line per output-routine call, e.g. "PutChar(0x48)",
    // "BeginTag(Property,187,&)", "PutBreak(Chunk)", "ReportError(31)".
    std::vector<std::string> trace;
    std::vector<Property> properties;  // complete properties, in order
    std::vector<uint32_t> errors;      // ReportError statuses
    int chunk_breaks = 0;
    int end_breaks = 0;
    std::vector<std::string> faults;  // protocol violations the host saw

    // Answer to the n-th BreakChunk (0-based); default: always 0.
    std::function<uint16_t(int)> on_chunk;

    // Trace lines between the first BeginTag and the end, without breaks:
    // the content of properties only.
    std::vector<std::string> PropertyTrace() const;

    void Record(std::string line);

    void PutChar(uint16_t ch) override;
    void PutSpecialChar(uint32_t code) override;
    uint16_t PutBreak(uint32_t kind, uint32_t info) override;
    void PutSectionType(uint32_t type, uint32_t a, uint32_t b) override;
    void ReportError(uint32_t status) override;
    void BeginTag(uint32_t tag, uint32_t value, uint32_t *addr) override;
    void EndTag(uint32_t tag, uint32_t value) override;
    void PutFieldRef(uint32_t kind, uint32_t zero, uint32_t field) override;
    void PutFieldValue(uint32_t type, uint32_t zero, const void *value) override;
    void SetCharSet(uint32_t cs) override;
    void PutFieldFormat(uint32_t a, uint32_t b, uint32_t c, uint32_t d) override;
    void PutSectionAttribute(uint32_t attr) override;
    void ForeignUserValues() override { faults.push_back("user values not passed back"); }

private:
    bool in_property_ = false;
    bool in_value_ = false;
    uint32_t charset_ = MOVMETA_CHARSET_INITIAL;
    Property current_;
    host::TextAssembler text_;
};

// The result of reading one file through the whole protocol.
struct ReadResult {
    uint16_t open_status = 0;
    std::vector<uint16_t> read_statuses;  // one per VwStreamRead call
    unsigned char open_info[MOVMETA_OPEN_INFO_SIZE] = {};
};

struct ReadOptions {
    uint16_t file_id = 1724;
    int max_calls = 100000;     // bound on VwStreamRead calls
    bool save_between = false;  // VwGetData/VwSetData between read calls
    bool extended = false;      // option MOVMETA_OPTION_EXTENDED set to 1 while reading
};

// One property as tests compare it: `187 text "Title"`, `187[fra] text
// "Titre"`, `1310 number 2021`, `171 days 43889.770833333336`,
// `1303 real -72.980000000000004` (doubles with 17 significant digits).
std::string DescribeProperty(const Property &p);

// The three letters of a language code ('fra' for 0x667261); "" for 0.
std::string LanguageLetters(uint32_t code);

// VwAllocProc, VwLocalUp, install, VwStreamOpen, VwStreamSection, VwStreamRead
// until the file is finished, VwStreamClose, VwLocalDown, VwFreeProc, driven
// by the host's instance driver over the linked filter. A failed open is read
// on, so that tests see the filter end such a file cleanly.
ReadResult ReadWholeFile(MemoryFile &file, RecordingHost &host, const ReadOptions &options = {});

}  // namespace movmeta::test
