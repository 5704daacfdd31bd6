/*
 * Records what the filter sends to its host, in two forms: a trace line for each call, and a
 * Property assembled between the begin and end of its tag. Breaches of the protocol are added to
 * faults and the read goes on, so a test sees them all at the end. ReadWholeFile joins this host,
 * a MemoryFile and the linked filter through the instance driver, whose watcher learns from the
 * host's break counter when the file is done.
 */
#include "tests/support/recording_host.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "host/instance_driver.h"
#include "host/linked_filter.h"
#include "host/text_assembly.h"
#include "movmeta/host.h"
#include "tests/support/filter_options.h"

namespace movmeta::test {
namespace {

std::string Hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}

std::string TagName(uint32_t tag) {
    if (tag == MOVMETA_TAG_PROPERTY) return "Property";
    if (tag == MOVMETA_TAG_VALUE) return "Value";
    if (tag == MOVMETA_TAG_LANGUAGE) return "Language";
    return Hex(tag);
}

std::string CharSetName(uint32_t cs) {
    if (cs == MOVMETA_CHARSET_INITIAL) return "Initial";
    if (cs == MOVMETA_CHARSET_MACINTOSH) return "Macintosh";
    if (cs == MOVMETA_CHARSET_UNICODE) return "Unicode";
    return Hex(cs);
}

}  // namespace

RecordingHost::RecordingHost() = default;

// Passes this object along with the sink, so the callbacks can find their host again.
void RecordingHost::Install(ProcRecord *proc) { host::InstallSink(&VwSetUser, &VwSetSoRtn, this, proc); }

void RecordingHost::PutSpecialChar(uint32_t code) { Record("PutSpecialChar(" + std::to_string(code) + ")"); }

void RecordingHost::PutSectionType(uint32_t type, uint32_t a, uint32_t b) {
    Record("PutSectionType(" + std::to_string(type) + "," + std::to_string(a) + "," + std::to_string(b) + ")");
}

void RecordingHost::ReportError(uint32_t status) {
    errors.push_back(status);
    Record("ReportError(" + std::to_string(status) + ")");
}

void RecordingHost::PutFieldRef(uint32_t kind, uint32_t zero, uint32_t field) {
    Record("PutFieldRef(" + std::to_string(kind) + "," + std::to_string(zero) + "," + std::to_string(field) + ")");
}

void RecordingHost::PutFieldFormat(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    Record("PutFieldFormat(" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + "," +
           std::to_string(d) + ")");
}

void RecordingHost::PutSectionAttribute(uint32_t attr) { Record("PutSectionAttribute(" + Hex(attr) + ")"); }

void RecordingHost::Record(std::string line) { trace.push_back(std::move(line)); }

// Checks the nesting against in_property_ and in_value_ before changing them. For property and
// language tags the variable behind addr must already hold the value passed; a null addr is a
// fault too, tested first so that it is not dereferenced.
void RecordingHost::BeginTag(uint32_t tag, uint32_t value, uint32_t *addr) {
    Record("BeginTag(" + TagName(tag) + "," + std::to_string(value) + "," + (addr ? "&" : "null") + ")");
    if (tag == MOVMETA_TAG_PROPERTY) {
        if (in_property_) faults.push_back("property begun inside a property");
        if (addr == nullptr || *addr != value) faults.push_back("property id variable does not hold the id");
        in_property_ = true;
        // Starts afresh, so that no language, field or characters of the last property carry over.
        // The kind stays text unless PutFieldValue changes it.
        current_ = Property{};
        current_.id = value;
        current_.kind = Property::kText;
        text_ = host::TextAssembler{};
        // The filter's own tests see Macintosh bytes as the filter names them.
        text_.SetUtf8Guess(false);
        // The new assembler knows nothing of a character set chosen before this property, so the
        // remembered one is handed on.
        text_.SetCharSet(charset_);
    } else if (tag == MOVMETA_TAG_VALUE) {
        if (!in_property_ || in_value_) faults.push_back("value frame outside a property or nested");
        in_value_ = true;
        current_.field = value;
    } else if (tag == MOVMETA_TAG_LANGUAGE) {
        // Characters, an open value frame or an earlier language in the same property all make
        // this a fault; language 0 stands for none so far.
        if (!in_property_ || in_value_ || !current_.chars.empty() || current_.language != 0)
            faults.push_back("language frame not first in its property");
        if (addr == nullptr || *addr != value) faults.push_back("language variable does not hold the code");
        if (value == 0 || LanguageLetters(value).size() != 3) faults.push_back("language code not three letters");
        current_.language = value;
    }
}

// A property is stored even when its frame is unbalanced, so the properties list still shows what
// came through beside the fault.
void RecordingHost::EndTag(uint32_t tag, uint32_t value) {
    Record("EndTag(" + TagName(tag) + "," + std::to_string(value) + ")");
    if (tag == MOVMETA_TAG_PROPERTY) {
        if (!in_property_ || in_value_ || value != current_.id) faults.push_back("unbalanced property frame");
        in_property_ = false;
        // The text is complete only now, as characters may arrive until the property closes.
        current_.text = text_.Finish();
        properties.push_back(current_);
    } else if (tag == MOVMETA_TAG_VALUE) {
        if (!in_value_ || value != current_.field) faults.push_back("unbalanced value frame");
        in_value_ = false;
    } else if (tag == MOVMETA_TAG_LANGUAGE) {
        // The language stays set after its frame closes, because it belongs to the whole property
        // and DescribeProperty prints it.
        if (!in_property_ || value != current_.language) faults.push_back("unbalanced language frame");
    }
}

// Keeps each character twice: raw in chars, and through the assembler, which yields the property's
// text at its end.
void RecordingHost::PutChar(uint16_t ch) {
    Record("PutChar(" + Hex(ch) + ")");
    if (!in_property_) faults.push_back("character outside a property");
    current_.chars.push_back(ch);
    text_.PutChar(ch);
}

void RecordingHost::SetCharSet(uint32_t cs) {
    Record("SetCharSet(" + CharSetName(cs) + ")");
    // Kept outside the assembler, since BeginTag replaces that one for each property.
    charset_ = cs;
    text_.SetCharSet(cs);
}

// The record is copied out with memcpy, so the pointer needs no particular alignment. A number
// takes the first 4 value bytes and the other 4 must be 0; any other type is read as an 8-byte
// double, stored in days for reals and dates alike.
void RecordingHost::PutFieldValue(uint32_t type, uint32_t zero, const void *value) {
    if (zero != 0) faults.push_back("PutFieldValue second argument not 0");
    ValueRecord v;
    std::memcpy(&v, value, sizeof v);
    if (v.trailing != 0) faults.push_back("value record trailing word not 0");
    if (type == MOVMETA_VALUE_NUMBER) {
        int32_t n;
        std::memcpy(&n, v.value, 4);
        uint32_t high;
        std::memcpy(&high, v.value + 4, 4);
        if (high != 0) faults.push_back("number value record not zero after the number");
        current_.kind = Property::kNumber;
        current_.number = n;
        Record("PutFieldValue(1,0," + std::to_string(n) + ")");
    } else {
        double d;
        std::memcpy(&d, v.value, 8);
        current_.kind = type == MOVMETA_VALUE_REAL ? Property::kReal : Property::kDate;
        current_.days = d;
        char b[40];
        // Seventeen significant digits tell any two different doubles apart, so comparing traces
        // compares the exact values.
        std::snprintf(b, sizeof b, "%.17g", d);
        Record("PutFieldValue(" + std::to_string(type) + ",0," + b + ")");
    }
}

uint16_t RecordingHost::PutBreak(uint32_t kind, uint32_t info) {
    if (info != 0) faults.push_back("PutBreak info not 0");
    if (in_property_) faults.push_back("break inside a property");
    if (kind == MOVMETA_BREAK_CHUNK) {
        Record("PutBreak(Chunk)");
        // The hook gets a zero-based index: a hook that stops on every second break returns 0 for
        // n = 0 and 1 for n = 1. Without a hook the answer is 0.
        const int n = chunk_breaks++;
        return on_chunk ? on_chunk(n) : 0;
    }
    Record(kind == MOVMETA_BREAK_END ? "PutBreak(End)" : "PutBreak(" + std::to_string(kind) + ")");
    if (kind == MOVMETA_BREAK_END) ++end_breaks;
    return 0;
}

std::vector<std::string> RecordingHost::PropertyTrace() const {
    std::vector<std::string> out;
    for (const std::string &line : trace) {
        // Matches only at the start of the line. This leaves out breaks, section types and section
        // attributes, so reads sliced differently can be compared.
        if (line.rfind("PutBreak", 0) == 0 || line.rfind("PutSection", 0) == 0) continue;
        out.push_back(line);
    }
    return out;
}

// Gives one line for comparison: id 5 with language eng and text Hi becomes 5[eng] text "Hi".
std::string DescribeProperty(const Property &p) {
    std::string head = std::to_string(p.id);
    if (p.language != 0) head += "[" + LanguageLetters(p.language) + "]";
    char b[64];
    switch (p.kind) {
    case Property::kDate: std::snprintf(b, sizeof b, " days %.17g", p.days); return head + b;
    case Property::kReal: std::snprintf(b, sizeof b, " real %.17g", p.days); return head + b;
    case Property::kNumber: return head + " number " + std::to_string(p.number);
    case Property::kText: break;
    }
    return head + " text \"" + p.text + "\"";
}

// Takes the letters from the high byte down: 0x656E67 gives "eng". Code 0 gives an empty string,
// and a byte outside a to z gives "?", as in 0x656E, whose top byte is 0. BeginTag relies on both
// being shorter than three letters.
std::string LanguageLetters(uint32_t code) {
    std::string letters;
    for (int shift = 16; shift >= 0 && code != 0; shift -= 8) {
        const char c = static_cast<char>(code >> shift & 0xFF);
        if (c < 'a' || c > 'z') return "?";
        letters += c;
    }
    return letters;
}

namespace {

// The end break reaches the recording host through PutBreak; the driver asks
// after each read call whether it came, and each call's status is kept.
class RecordingWatch final : public host::DriveWatcher {
public:
    RecordingWatch(const RecordingHost &host, ReadResult *result) : host_(host), result_(result) {}
    void BeforeRead() override { ends_before_ = host_.end_breaks; }
    bool AfterRead(uint16_t status) override {
        result_->read_statuses.push_back(status);
        // Compared with the count before the call, not with 0, as the host's counter may hold end
        // breaks from an earlier read.
        return host_.end_breaks != ends_before_;
    }

private:
    const RecordingHost &host_;
    ReadResult *result_;
    int ends_before_ = 0;
};

}  // namespace

ReadResult ReadWholeFile(MemoryFile &file, RecordingHost &host, const ReadOptions &options) {
    // Lives until the function returns, so the option is in place for the open and every read, and
    // is cleared afterwards.
    std::optional<ExtendedOption> extended;
    if (options.extended) extended.emplace();
    host::InstanceSettings settings;
    settings.file_id = options.file_id;
    // A negative limit would turn into a huge unsigned number, so anything not above 0 is passed
    // as 0.
    settings.max_reads = options.max_calls > 0 ? static_cast<uint32_t>(options.max_calls) : 0;
    settings.save_between = options.save_between;
    settings.scribble = 0xA5;  // the host may reuse the record meanwhile
    settings.read_after_failed_open = true;
    ReadResult result;
    RecordingWatch watch(host, &result);
    const host::DriveOutcome out = host::DriveInstance(host::LinkedFilterApi(), settings, file.Io(), &host, &watch);
    result.open_status = out.open_status;
    std::memcpy(result.open_info, out.open_info, sizeof result.open_info);
    return result;
}

}  // namespace movmeta::test
