// Fuzz target 1: the whole host protocol (open, section, read calls with breaks and resumes, close) over the fuzz input,
// driven by the host's instance driver.
//
// The first four bytes choose how the host behaves; the rest is the file.
//   byte 0  bits 0-1  file id: 1705, 1724, 1725, or the unsupported 1706
//           bit 2     the file object offers only the 32-bit routines
//           bits 3-4  read buffer (option 112): 0, 1, 2 or 64 KB
//           bit 5     the file object refuses seeks past the end of the data
//           bit 6     the extended mode (option 113 set to 1)
//   byte 1  bits 0-1  break policy: never (0), always (1), every k-th (2, 3)
//           bits 2-6  k - 1 for "every k-th"
//           bit 7     VwGetData, scribble, VwSetData between read calls
//   byte 2  bits 0-1  host fault: none, the n-th seek refused, the n-th read
//                     failing, the n-th seek and every later one refused
//   bytes 2-3         n - 1 = (byte 2 >> 2) * 256 + byte 3
//
// The host checks the protocol as the filter goes and aborts on the first
// violation: property frames balanced and never nested except one value
// frame inside a property, and in the extended mode one language frame
// (three lower-case letters) before a property's first character, EndTag
// matching its BeginTag, property ids of the extended range and real values
// only in the extended mode, field numbers
// running on across read calls, characters and formatted-value calls only
// inside a property, no break inside a property, at most one ReportError per
// read call and the status it returns matching it, exactly one end break per
// finished file and a read call that ends without one only after a non-zero
// break answer, and no more host calls than a bound linear in the input size.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/instance_driver.h"
#include "host/linked_filter.h"
#include "host/output_sink.h"
#include "movmeta/abi.h"
#include "movmeta/host.h"
#include "movmeta/properties.h"
#include "tests/support/memory_file.h"

namespace {

using movmeta::test::MemoryFile;

[[noreturn]] void Violation(const char *what) {
    std::fprintf(stderr, "protocol violation: %s\n", what);
    std::abort();
}
#define CHECK(cond, what) \
    do { \
        if (!(cond)) Violation(what); \
    } while (0)

bool BaseProperty(uint32_t id) { return (id >= 163 && id <= 204) || id == 207 || (id >= 224 && id <= 232); }
bool ExtendedProperty(uint32_t id) { return id >= MOVMETA_PROP_EXTENDED_FIRST && id <= MOVMETA_PROP_EXTENDED_LAST; }

// An ISO 639-2/T code as the language frame carries it: three lower-case
// letters in bits 16-23, 8-15 and 0-7.
bool LanguageCode(uint32_t code) {
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t letter = code >> shift & 0xFFu;
        if (letter < 'a' || letter > 'z') return false;
    }
    return code >> 24 == 0;
}

// The checking sink: every routine call is checked against the protocol.
struct FuzzHost final : movmeta::host::OutputSink {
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
    void ForeignUserValues() override { Violation("user values not passed back"); }

    // Configuration.
    int policy = 0;  // 0 never, 1 always, 2 every k-th
    uint32_t every = 1;
    bool extended = false;

    // Protocol state.
    bool in_section_call = false;
    bool in_read_call = false;
    bool in_property = false;
    bool in_value = false;
    uint32_t property_id = 0;
    uint32_t value_field = 0;
    bool value_closed = false;  // the value frame of this property was closed
    bool field_ref_made = false;
    bool field_value_made = false;
    bool text_begun = false;  // a character or a language frame came in this property
    bool in_language = false;
    uint32_t language = 0;
    uint32_t next_field = 0;  // field number the next value frame must carry
    uint32_t charset = MOVMETA_CHARSET_INITIAL;

    // Per read call.
    int errors_this_call = 0;
    uint32_t error_status = 0;
    int end_breaks_this_call = 0;
    uint16_t last_chunk_answer = 0;
    int chunks_this_call = 0;

    // Totals.
    uint64_t chunk_breaks = 0;
    uint64_t properties = 0;
    uint64_t call_bound = 0;

    uint64_t calls = 0;  // output routines and file object routines
    void Count() {
        if (++calls > call_bound) Violation("more host calls than the linear bound");
    }
    void CheckCharContext() { CHECK(in_property, "character outside a property"); }
};

void FuzzHost::PutChar(uint16_t ch) {
    FuzzHost *h = this;
    h->Count();
    CHECK(h->in_read_call, "PutChar outside a read call");
    h->CheckCharContext();
    CHECK(!h->in_language, "a character inside a language frame");
    h->text_begun = true;
    if (h->in_value) {
        CHECK(ch == 32, "a character other than the space inside a value picture");
    } else {
        CHECK(!h->value_closed, "text after a formatted value");
        if (h->charset == MOVMETA_CHARSET_MACINTOSH) CHECK(ch <= 0xFF, "a Macintosh character above 0xFF");
    }
}
void FuzzHost::PutSpecialChar(uint32_t code) {
    FuzzHost *h = this;
    h->Count();
    CHECK(h->in_value, "PutSpecialChar outside a value frame");
    CHECK(code == 257 || (code >= 290 && code <= 306), "unknown special character");
}
uint16_t FuzzHost::PutBreak(uint32_t kind, uint32_t info) {
    FuzzHost *h = this;
    h->Count();
    CHECK(info == 0, "PutBreak info not 0");
    CHECK(h->in_read_call, "PutBreak outside a read call");
    CHECK(!h->in_property, "break inside a property");
    CHECK(h->end_breaks_this_call == 0, "a call after the end break");
    if (kind == MOVMETA_BREAK_END) {
        ++h->end_breaks_this_call;
        return 0;
    }
    CHECK(kind == MOVMETA_BREAK_CHUNK, "unknown break kind");
    CHECK(h->errors_this_call == 0, "BreakChunk after ReportError");
    CHECK(h->last_chunk_answer == 0, "the read went on after a non-zero break answer");
    ++h->chunk_breaks;
    ++h->chunks_this_call;
    uint16_t answer = 0;
    if (h->policy == 1) answer = 1;
    if (h->policy == 2 && h->chunk_breaks % h->every == 0) answer = static_cast<uint16_t>(0x8000u | h->every);
    h->last_chunk_answer = answer;
    return answer;
}
void FuzzHost::PutSectionType(uint32_t type, uint32_t a, uint32_t b) {
    FuzzHost *h = this;
    h->Count();
    CHECK(h->in_section_call, "PutSectionType outside VwStreamSection");
    CHECK(type == 9 && a == 0 && b == 0, "PutSectionType arguments");
}
void FuzzHost::ReportError(uint32_t status) {
    FuzzHost *h = this;
    h->Count();
    CHECK(h->in_read_call, "ReportError outside a read call");
    CHECK(!h->in_property, "ReportError inside a property");
    CHECK(h->errors_this_call == 0, "two ReportError calls in one read call");
    CHECK(h->end_breaks_this_call == 0, "ReportError after the end break");
    CHECK(status == MOVMETA_ERR_BAD_FILE || status == MOVMETA_ERR_NO_READER || status == MOVMETA_ERR_IO,
          "ReportError with a status the read driver never reports");
    ++h->errors_this_call;
    h->error_status = status;
}
void FuzzHost::BeginTag(uint32_t tag, uint32_t value, uint32_t *addr) {
    FuzzHost *h = this;
    h->Count();
    CHECK(h->in_read_call, "BeginTag outside a read call");
    if (tag == MOVMETA_TAG_PROPERTY) {
        CHECK(!h->in_property, "property begun inside a property");
        CHECK(addr != nullptr && *addr == value, "property id variable does not hold the id");
        CHECK(BaseProperty(value) || (h->extended && ExtendedProperty(value)), "unknown property id");
        h->in_property = true;
        h->property_id = value;
        h->value_closed = false;
        h->field_ref_made = false;
        h->field_value_made = false;
        h->text_begun = false;
    } else if (tag == MOVMETA_TAG_VALUE) {
        CHECK(h->in_property && !h->in_value, "value frame outside a property or nested");
        CHECK(!h->value_closed, "two value frames in one property");
        CHECK(addr == nullptr, "value frame with an address");
        CHECK(value == h->next_field, "field number out of sequence");
        h->in_value = true;
        h->value_field = value;
    } else if (tag == MOVMETA_TAG_LANGUAGE) {
        CHECK(h->extended, "a language frame in the base mode");
        CHECK(h->in_property && !h->in_value && !h->in_language, "language frame outside a property or nested");
        CHECK(!h->text_begun && !h->value_closed, "language frame after the property's text or value");
        CHECK(addr != nullptr && *addr == value, "language variable does not hold the code");
        CHECK(LanguageCode(value), "language code not three lower-case letters");
        h->in_language = true;
        h->text_begun = true;  // one language frame per property
        h->language = value;
    } else {
        Violation("BeginTag with an unknown tag");
    }
}
void FuzzHost::EndTag(uint32_t tag, uint32_t value) {
    FuzzHost *h = this;
    h->Count();
    if (tag == MOVMETA_TAG_PROPERTY) {
        CHECK(h->in_property && !h->in_value && !h->in_language,
              "EndTag(Property) without its BeginTag or inside a value or language frame");
        CHECK(value == h->property_id, "EndTag(Property) value differs from BeginTag");
        CHECK(h->value_closed == h->field_value_made, "formatted value property without its value");
        h->in_property = false;
        ++h->properties;
    } else if (tag == MOVMETA_TAG_VALUE) {
        CHECK(h->in_value, "EndTag(Value) without its BeginTag");
        CHECK(value == h->value_field, "EndTag(Value) value differs from BeginTag");
        h->in_value = false;
        h->value_closed = true;
        h->next_field = h->value_field + 1;
    } else if (tag == MOVMETA_TAG_LANGUAGE) {
        CHECK(h->in_language, "EndTag(Language) without its BeginTag");
        CHECK(value == h->language, "EndTag(Language) value differs from BeginTag");
        h->in_language = false;
    } else {
        Violation("EndTag with an unknown tag");
    }
}
void FuzzHost::PutFieldRef(uint32_t kind, uint32_t zero, uint32_t field) {
    FuzzHost *h = this;
    h->Count();
    CHECK(h->in_property && !h->in_value && h->value_closed && !h->field_ref_made, "PutFieldRef out of place");
    CHECK(kind == 2 && zero == 0 && field == h->value_field, "PutFieldRef arguments");
    h->field_ref_made = true;
}
void FuzzHost::PutFieldValue(uint32_t type, uint32_t zero, const void *value) {
    FuzzHost *h = this;
    h->Count();
    CHECK(h->field_ref_made && !h->field_value_made && h->in_property && !h->in_value, "PutFieldValue out of place");
    CHECK(zero == 0 && value != nullptr, "PutFieldValue arguments");
    ValueRecord v;
    std::memcpy(&v, value, sizeof v);
    CHECK(v.trailing == 0, "value record trailing word not 0");
    if (type == MOVMETA_VALUE_NUMBER) {
        uint32_t high;
        std::memcpy(&high, v.value + 4, 4);
        CHECK(high == 0, "number value record not zero after the number");
        CHECK(h->property_id != 171, "a number in the date property");
        int32_t number;
        std::memcpy(&number, v.value, 4);
        if (h->property_id == 203 || h->property_id == 204)
            CHECK(number >= 0 && number <= 0xFFFF, "a movie size half beyond 16 bits");
    } else if (type == MOVMETA_VALUE_REAL) {
        CHECK(h->extended, "a real value in the base mode");
        CHECK(h->property_id != 171, "a real in the date property");
    } else {
        CHECK(type == MOVMETA_VALUE_DATE, "unknown value type");
        CHECK(h->property_id == 171 || (h->extended && ExtendedProperty(h->property_id)),
              "a date in a number property");
        double d;
        std::memcpy(&d, v.value, 8);
        // seconds / 86400 for seconds below 2^64: positive, at most 2.2e14.
        if (h->property_id == 171)
            CHECK(d > 0.0 && d <= 2.2e14, "date value not a day count of an unsigned 64-bit time");
    }
    h->field_value_made = true;
}
void FuzzHost::SetCharSet(uint32_t cs) {
    FuzzHost *h = this;
    h->Count();
    CHECK(cs == MOVMETA_CHARSET_INITIAL || cs == MOVMETA_CHARSET_MACINTOSH || cs == MOVMETA_CHARSET_UNICODE,
          "unknown character set");
    CHECK(!h->in_value, "SetCharSet inside a value frame");
    h->charset = cs;
}
void FuzzHost::PutFieldFormat(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    FuzzHost *h = this;
    h->Count();
    CHECK(h->in_property && !h->in_value && !h->value_closed &&
              (h->property_id == 171 || (h->extended && ExtendedProperty(h->property_id))),
          "PutFieldFormat out of place");
    CHECK(a == 84 && b == 2416481 && c == 0 && d == 0, "PutFieldFormat arguments");
}
void FuzzHost::PutSectionAttribute(uint32_t attr) {
    FuzzHost *h = this;
    h->Count();
    CHECK(h->in_section_call && attr == 0x8000, "PutSectionAttribute");
}

// The file object the filter sees: every routine counts against the bound,
// then goes to the memory file.
struct CountingFile : HostIo {
    MemoryFile *inner = nullptr;
    FuzzHost *host = nullptr;
};
CountingFile *Counting(HostIo *f) {
    auto *c = static_cast<CountingFile *>(f);
    c->host->Count();
    return c;
}
int32_t CountedRead(HostIo *f, void *buf, uint32_t count, uint32_t *got) {
    MemoryFile *m = Counting(f)->inner;
    return m->read(m, buf, count, got);
}
int32_t CountedSeek(HostIo *f, uint16_t whence, int32_t offset) {
    MemoryFile *m = Counting(f)->inner;
    return m->seek(m, whence, offset);
}
int32_t CountedTell(HostIo *f, uint32_t *pos) {
    MemoryFile *m = Counting(f)->inner;
    return m->tell(m, pos);
}
int32_t CountedGetInfo(HostIo *f, uint32_t id, void *buf) {
    MemoryFile *m = Counting(f)->inner;
    return m->get_info(m, id, buf);
}
int32_t CountedSeek64(HostIo *f, uint16_t whence, int64_t offset) {
    MemoryFile *m = Counting(f)->inner;
    return m->seek64(m, whence, offset);
}
int32_t CountedTell64(HostIo *f, int64_t *pos) {
    MemoryFile *m = Counting(f)->inner;
    return m->tell64(m, pos);
}

// The drive's steps, checked as the filter goes: the open record, the
// section call, each read call's status against its reports and breaks, a
// read after the end, and the statuses of close and VwLocalDown.
struct FuzzWatch final : movmeta::host::DriveWatcher {
    FuzzWatch(const movmeta::host::FilterApi &a, FuzzHost *h, uint16_t id, HostIo *f)
        : api(a), host(h), file_id(id), file(f) {}

    void BeforeOpen(unsigned char *open_info, size_t size) override {
        info = open_info;
        std::memset(open_info, 0xCC, size);
    }
    void AfterOpen(uint16_t open_status) override {
        uint32_t kind, cs;
        std::memcpy(&kind, info, 4);
        std::memcpy(&cs, info + 4, 4);
        CHECK(kind == 9 && cs == MOVMETA_CHARSET_INITIAL, "OpenInfo kind or character set");
        if (file_id == 1706) {
            CHECK(open_status == MOVMETA_ERR_BAD_FILE, "an unsupported file id opened");
        } else {
            CHECK(open_status == 0 || open_status == MOVMETA_SEEK_FAILED, "open status");
            CHECK(std::strcmp(reinterpret_cast<const char *>(info + 24), file_id == 1705   ? "Quicktime File"
                                                                         : file_id == 1724 ? "MPEG-4 File"
                                                                                           : "MPEG-7 File") == 0,
                  "format name");
        }
    }
    void BeforeSection() override { host->in_section_call = true; }
    void AfterSection(uint16_t status) override {
        host->in_section_call = false;
        CHECK(status == 0, "VwStreamSection status");
    }
    void BeforeRead() override {
        host->errors_this_call = 0;
        host->end_breaks_this_call = 0;
        host->last_chunk_answer = 0;
        host->chunks_this_call = 0;
        host->in_read_call = true;
    }
    bool AfterRead(uint16_t status) override {
        host->in_read_call = false;
        CHECK(!host->in_property, "a read call ended inside a property");
        if (host->errors_this_call != 0)
            CHECK(status == host->error_status, "the status returned is not the one reported");
        else
            CHECK(status == 0, "a failing status that was not reported");
        if (host->end_breaks_this_call == 1) {
            finished = true;
        } else {
            CHECK(host->chunks_this_call > 0 && host->last_chunk_answer != 0,
                  "a read call that ended without the end break and without a break answer");
        }
        return finished;
    }
    // A read after the end sends the end break again and reads nothing.
    void BeforeClose(ProcRecord *proc) override {
        CHECK(finished, "the file never finished within the bound on read calls");
        const uint64_t properties_before = host->properties, chunks_before = host->chunk_breaks;
        host->error_status = 0;
        BeforeRead();
        const uint16_t after = api.StreamRead(nullptr, proc);
        host->in_read_call = false;
        CHECK(host->end_breaks_this_call == 1, "a read after the end did not send the end break once");
        CHECK(host->properties == properties_before && host->chunk_breaks == chunks_before,
              "a read after the end read");
        CHECK(after == 0 || (after == MOVMETA_ERR_IO && host->error_status == MOVMETA_ERR_IO),
              "status of a read after the end");
    }
    void AfterClose(uint16_t status) override { CHECK(status == 0, "VwStreamClose status"); }
    void AfterLocalDown(int32_t status, HostIo *back) override { CHECK(status != 0 && back == file, "VwLocalDown"); }

    const movmeta::host::FilterApi &api;
    FuzzHost *host;
    uint16_t file_id;
    HostIo *file;
    const unsigned char *info = nullptr;
    bool finished = false;
};

constexpr uint16_t kFileIds[4] = {MOVMETA_FILE_QUICKTIME, MOVMETA_FILE_MPEG4, MOVMETA_FILE_MPEG7, 1706};
constexpr uint32_t kBufferKb[4] = {0, 1, 2, 64};

// The bound on host calls (output routines and file object routines
// together). A byte costs a few host calls each time it is read (a refill is
// get-info, tell, perhaps a seek, and a read; a header's skip is a get-info
// and perhaps a seek; a character is one PutChar), and a byte is read again
// only by the walk enclosing a child that overran it, once per level of
// nesting (a walk handed on by a walk ends at its parent's end). The corpus
// and long fuzzing runs stay near 2 calls per byte; the bound allows 64, far
// below what a loop that does not stop at the end of the data, or walks that
// walk their children's bytes again at every level, make.
constexpr uint64_t kCallsBase = 1024;
constexpr uint64_t kCallsPerByte = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) return 0;
    const uint8_t b0 = data[0], b1 = data[1], b2 = data[2], b3 = data[3];
    const uint16_t file_id = kFileIds[b0 & 3];
    const bool narrow = (b0 & 4) != 0;
    const uint32_t kb = kBufferKb[(b0 >> 3) & 3];
    const bool refuse_past_end = (b0 & 0x20) != 0;
    const uint32_t extended = (b0 & 0x40) != 0 ? 1 : 0;
    const int policy = (b1 & 3) >= 2 ? 2 : (b1 & 3);
    const uint32_t every = ((b1 >> 2) & 31u) + 1;
    const bool save_between = (b1 & 0x80) != 0;
    const int fault = b2 & 3;
    const uint64_t fault_at = static_cast<uint64_t>(b2 >> 2) * 256 + b3 + 1;

    // The entry table and the info answers: any version, any info id, within
    // the sizes abi.h gives (36 slots, 12 bytes of answer).
    {
        void *table[MOVMETA_ENTRY_SLOTS];
        VwGetRtns(table, static_cast<uint16_t>(b1 ^ b3));
        unsigned char answer[12];
        const int32_t answered = VwGetInfo(answer, static_cast<uint16_t>(b2 ^ b3) % 16);
        CHECK(answered == 0 || answered == 1, "VwGetInfo answer");
    }

    MemoryFile file(std::vector<uint8_t>(data + 4, data + size), !narrow);
    file.seek_past_end_ok = !refuse_past_end;
    if (fault == 1 || fault == 3) file.fail_seek_at = fault_at;
    if (fault == 3) file.fail_all_seeks_after = true;
    if (fault == 2) file.fail_read_at = fault_at;

    UTSetGlobalOption(MOVMETA_OPTION_BUFFER_KB, &kb, sizeof kb);
    UTSetGlobalOption(MOVMETA_OPTION_EXTENDED, &extended, sizeof extended);

    FuzzHost host;
    host.policy = policy;
    host.every = every;
    host.extended = extended != 0;
    const uint64_t n = size - 4;
    host.call_bound = kCallsBase + kCallsPerByte * n;

    CountingFile counting;
    counting.inner = &file;
    counting.host = &host;
    counting.read = &CountedRead;
    counting.seek = &CountedSeek;
    counting.tell = &CountedTell;
    counting.get_info = &CountedGetInfo;
    counting.seek64 = &CountedSeek64;
    counting.tell64 = &CountedTell64;

    static const movmeta::host::FilterApi api = movmeta::host::LinkedFilterApi();
    movmeta::host::InstanceSettings settings;
    settings.file_id = file_id;
    // Each call handles at least one top-level atom, and top-level positions
    // only grow: no file takes more read calls than it has bytes, plus the
    // header read at the end and the call that ends the file.
    settings.max_reads = n + 3 < UINT32_MAX ? static_cast<uint32_t>(n + 3) : UINT32_MAX;
    settings.save_between = save_between;
    settings.scribble = 0x5A;  // the host may reuse the instance meanwhile
    settings.read_after_failed_open = true;
    FuzzWatch watch(api, &host, file_id, &counting);
    const movmeta::host::DriveOutcome out = movmeta::host::DriveInstance(api, settings, &counting, &host, &watch);
    CHECK(out.end != movmeta::host::DriveEnd::kNoInstance, "VwAllocProc failed");
    CHECK(out.end != movmeta::host::DriveEnd::kNoReader, "reader creation failed");

    if (std::getenv("MOVMETA_FUZZ_STATS") != nullptr)
        std::fprintf(stderr, "n=%llu calls=%llu ratio=%.1f props=%llu\n", static_cast<unsigned long long>(n),
                     static_cast<unsigned long long>(host.calls),
                     static_cast<double>(host.calls) / static_cast<double>(n + 1),
                     static_cast<unsigned long long>(host.properties));
    return 0;
}
