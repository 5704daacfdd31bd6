/*
 * Receives the filter's callbacks and assembles them into the properties of a FileResult. The free
 * functions in kRoutines get the Collector back from the user value that Install registered and
 * forward each call to it. A property's begin tag opens it, characters or a field value fill it,
 * and its end tag runs CompleteProperty, which passes it to the sink or the result. Install must
 * run before the filter calls back on an instance, and Begin before each file, since the handlers
 * share their state through members. After StopTaking, further tags and text are ignored until the
 * next Begin.
 */
#include "host/output_routines.h"

#include <new>

#include "host/filter_loader.h"
#include "host/property_names.h"
#include "host/value_format.h"
#include "movmeta/host.h"

namespace movmeta::host {
namespace {

// The cast relies on Install having passed a Collector as the first user value; the second one is
// null and goes unused.
Collector *Of(void *u1) { return static_cast<Collector *>(u1); }

// The routines run inside the filter's frames, which an exception must never
// cross: an allocation that fails while a text grows ends the file instead.
template <typename Call>
void Guarded(void *u1, Call call) noexcept {
    // Only bad_alloc becomes an orderly stop. Any other exception meets the noexcept and ends the
    // process.
    Collector *c = Of(u1);
    try {
        call(c);
    } catch (const std::bad_alloc &) {
        c->OnOutOfMemory();
    }
}

void PutCharRtn(uint16_t ch, void *u1, void *) {
    Collector *c = Of(u1);
    try {
        c->OnPutChar(ch);
    } catch (const std::bad_alloc &) {
        c->OnOutOfMemory();
    }
}
void PutSpecialCharRtn(uint32_t code, void *u1, void *) { Of(u1)->OnPutSpecialChar(code); }
uint16_t PutBreakRtn(uint32_t kind, uint32_t info, void *u1, void *) { return Of(u1)->OnPutBreak(kind, info); }
void PutSectionTypeRtn(uint32_t type, uint32_t a, uint32_t b, void *u1, void *) {
    Of(u1)->OnPutSectionType(type, a, b);
}
void ReportErrorRtn(uint32_t status, void *u1, void *) { Of(u1)->OnReportError(status); }
void BeginTagRtn(uint32_t tag, uint32_t value, uint32_t *addr, void *u1, void *) {
    Guarded(u1, [&](Collector *c) { c->OnBeginTag(tag, value, addr); });
}
void EndTagRtn(uint32_t tag, uint32_t value, void *u1, void *) {
    Guarded(u1, [&](Collector *c) { c->OnEndTag(tag, value); });
}
void PutFieldRefRtn(uint32_t kind, uint32_t zero, uint32_t field, void *u1, void *) {
    Of(u1)->OnPutFieldRef(kind, zero, field);
}
void PutFieldValueRtn(uint32_t type, uint32_t zero, const void *value, void *u1, void *) {
    Of(u1)->OnPutFieldValue(type, zero, value);
}
void SetCharSetRtn(uint32_t cs, void *u1, void *) {
    Guarded(u1, [&](Collector *c) { c->OnSetCharSet(cs); });
}
void PutFieldFormatRtn(uint32_t a, uint32_t b, uint32_t c, uint32_t d, void *u1, void *) {
    Of(u1)->OnPutFieldFormat(a, b, c, d);
}
void PutSectionAttributeRtn(uint32_t attr, void *u1, void *) { Of(u1)->OnPutSectionAttribute(attr); }

// The entries are matched by position, so their order must be that of the members of
// MovmetaRoutines. Several share a signature, for example ReportErrorRtn and SetCharSetRtn, and
// swapping those would still compile.
constexpr MovmetaRoutines kRoutines = {
    &PutCharRtn,
    &PutSpecialCharRtn,
    &PutBreakRtn,
    &PutSectionTypeRtn,
    &ReportErrorRtn,
    &BeginTagRtn,
    &EndTagRtn,
    &PutFieldRefRtn,
    &PutFieldValueRtn,
    &SetCharSetRtn,
    &PutFieldFormatRtn,
    &PutSectionAttributeRtn,
};

const char *CharSetName(uint32_t cs) {
    switch (cs) {
    case MOVMETA_CHARSET_INITIAL: return "initial";
    case MOVMETA_CHARSET_MACINTOSH: return "Macintosh";
    case MOVMETA_CHARSET_UNICODE: return "Unicode";
    default: return "unknown";
    }
}

const char *TagName(uint32_t tag) {
    switch (tag) {
    case MOVMETA_TAG_PROPERTY: return "property";
    case MOVMETA_TAG_VALUE: return "value";
    case MOVMETA_TAG_LANGUAGE: return "language";
    default: return "unknown";
    }
}

}  // namespace

void Collector::Install(const FilterApi &api, ProcRecord *proc) {
    // The address of this Collector is handed over, so the object must stay where it is for as
    // long as proc may call back.
    api.SetUser(this, nullptr, proc);
    MovmetaInstallRoutines(api.SetSoRtn, &kRoutines, proc);
}

// Resets the state of one file and leaves the settings slice, trace, sink and limits alone. A
// property left open by the previous file is dropped. The pointer from stop_flag() stays valid and
// reads false again.
void Collector::Begin(FileResult *result) {
    result_ = result;
    text_.StartProperty();
    in_property_ = in_value_ = has_value_ = false;
    property_id_ = 0;
    language_ = 0;
    chars_left_ = 0;
    stop_ = Stop::kNone;
    stopping_ = false;
    ended_ = false;
    chunk_breaks_ = errors_ = faults_ = 0;
}

void Collector::StopTaking(Stop why) {
    // The first reason is kept: running out of memory after the character limit still reports
    // kChars.
    if (stop_ == Stop::kNone) stop_ = why;
    stopping_ = true;
    // Closing the property here discards it unfinished, so a caller that wants to keep it must run
    // CompleteProperty first.
    in_property_ = in_value_ = false;
    chars_left_ = 0;
}

void Collector::OnOutOfMemory() {
    StopTaking(Stop::kNoMemory);
    text_.Release();
    // Swapping with an empty temporary gives the buffer back, whereas clear() may keep its
    // capacity.
    std::string().swap(streamed_.text);
}

void Collector::OnPutChar(uint16_t ch) {
    if (trace != nullptr) {
        if (ch >= 0x20 && ch < 0x7F && ch != '\'')
            std::fprintf(trace, "PutChar(0x%04X '%c')\n", ch, ch);
        else
            std::fprintf(trace, "PutChar(0x%04X)\n", ch);
    }
    // chars_left_ is 0 outside a property's text (characters inside a value
    // frame are its picture, not text), so one test takes the common case.
    if (chars_left_ != 0) {
        --chars_left_;
        text_.PutChar(ch);
        return;
    }
    // With a limit of 3, the characters a, b and c take the count to 0 and a fourth one lands
    // here. A text of exactly three characters never does, so it is not reported as cut.
    if (in_property_ && !in_value_) {
        // Past --max-chars: the property is given with the characters it reached.
        CompleteProperty();
        StopTaking(Stop::kChars);
    }
}

void Collector::OnPutSpecialChar(uint32_t code) {
    if (trace != nullptr) std::fprintf(trace, "PutSpecialChar(%u)\n", code);
}

uint16_t Collector::OnPutBreak(uint32_t kind, uint32_t info) {
    uint16_t answer = 0;
    if (kind == MOVMETA_BREAK_CHUNK) {
        ++chunk_breaks_;
        // The answer 1 makes the filter stop at this chunk, and 0 lets it run on.
        answer = slice ? 1 : 0;
    } else if (kind == MOVMETA_BREAK_END) {
        ended_ = true;
    }
    if (trace != nullptr)
        std::fprintf(trace, "PutBreak(%s %u, %u) -> %u\n",
                     kind == MOVMETA_BREAK_CHUNK ? "chunk" : kind == MOVMETA_BREAK_END ? "end" : "unknown", kind, info,
                     answer);
    return answer;
}

void Collector::OnPutSectionType(uint32_t type, uint32_t a, uint32_t b) {
    if (trace != nullptr) std::fprintf(trace, "PutSectionType(%u, %u, %u)\n", type, a, b);
}

void Collector::OnReportError(uint32_t status) {
    if (trace != nullptr) std::fprintf(trace, "ReportError(%u %s)\n", status, FilterStatusName(status));
    // Only the first error reaches the result; later ones are counted, so the reported code is
    // that of the earliest failure.
    if (errors_++ == 0 && result_ != nullptr) {
        result_->failure = Failure::kFilter;
        result_->error_code = status;
    }
}

void Collector::OnBeginTag(uint32_t tag, uint32_t value, const uint32_t *addr) {
    if (trace != nullptr) {
        if (tag == MOVMETA_TAG_PROPERTY)
            std::fprintf(trace, "BeginTag(property 0x%08X, %u %s, %s)\n", tag, value,
                         PropertyName(value, ValueKind::kText).c_str(), addr != nullptr ? "&id" : "null");
        else if (tag == MOVMETA_TAG_LANGUAGE)
            std::fprintf(trace, "BeginTag(language 0x%08X, 0x%06X %s, %s)\n", tag, value,
                         FormatLanguage(value).c_str(), addr != nullptr ? "&code" : "null");
        else
            std::fprintf(trace, "BeginTag(%s 0x%08X, %u, %s)\n", TagName(tag), tag, value,
                         addr != nullptr ? "&value" : "null");
    }
    if (stopping_) return;
    if (tag == MOVMETA_TAG_PROPERTY) {
        if (in_property_) ++faults_;  // unclosed property: the new one replaces it
        // Tested when a further property begins, so reaching the limit exactly is no stop: with a
        // limit of 2, the third begin tag triggers it. A limit of 0 means none.
        if (limits.max_properties != 0 && result_ != nullptr && result_->emitted == limits.max_properties) {
            StopTaking(Stop::kProperties);
            return;
        }
        in_property_ = true;
        // No limit is expressed as the largest count, which lets OnPutChar get by with a single
        // test for zero.
        chars_left_ = limits.max_chars != 0 ? limits.max_chars : UINT64_MAX;
        value_chars_left_ = 0;
        in_value_ = has_value_ = false;
        property_id_ = value;
        language_ = 0;
        text_.StartProperty();
    } else if (tag == MOVMETA_TAG_VALUE) {
        if (!in_property_) ++faults_;
        // Saved only on entering the first frame. A second value tag inside it would find
        // chars_left_ already 0 and lose the real count. With 100 characters left, 100 waits here
        // and OnEndTag puts it back.
        if (!in_value_) value_chars_left_ = chars_left_;  // kept for the text after the frame
        chars_left_ = 0;
        in_value_ = true;
    } else if (tag == MOVMETA_TAG_LANGUAGE) {
        // The language of the open property. One outside a property, or a
        // code that is not three lower-case letters, names nothing.
        if (!in_property_ || FormatLanguage(value).empty()) {
            // A rejected code leaves language_ as it was, and the property itself goes on.
            ++faults_;
            return;
        }
        language_ = value;
    }
    // Any other tag frames nothing this host shows.
}

void Collector::OnEndTag(uint32_t tag, uint32_t value) {
    if (trace != nullptr) std::fprintf(trace, "EndTag(%s 0x%08X, %u)\n", TagName(tag), tag, value);
    if (stopping_) return;
    if (tag == MOVMETA_TAG_VALUE) {
        if (in_value_ && in_property_) chars_left_ = value_chars_left_;
        in_value_ = false;
        return;
    }
    // The end of a language frame, or of an unknown tag, needs no action: the language was already
    // stored at its begin tag.
    if (tag != MOVMETA_TAG_PROPERTY) return;
    // Without this test a stray end tag would add a property made from the id and language of an
    // earlier one.
    if (!in_property_) {
        ++faults_;
        return;
    }
    CompleteProperty();
}

void Collector::CompleteProperty() {
    in_property_ = in_value_ = false;
    chars_left_ = 0;
    if (result_ == nullptr) return;
    // Counted here rather than taken from the size of the result, because with a sink the result
    // stays empty and the property limit must still hold.
    ++result_->emitted;
    // With a sink, the same Property is filled anew each time, so the sink must copy whatever it
    // wants to keep beyond its call.
    Property &p = sink != nullptr ? streamed_ : result_->Add();
    p.id = property_id_;
    p.language = language_;
    if (has_value_) {
        p.kind = value_kind_;
        // All three values are copied whatever the kind, and the other two may date from an
        // earlier property; only the one that p.kind names is meaningful.
        p.number = number_;
        p.days = days_;
        p.real = real_;
        // A property with a value shows no text, so the characters gathered for it are taken out
        // of the assembler and thrown away.
        text_.FinishInto(&p.text);
        p.text.clear();
    } else {
        p.kind = ValueKind::kText;
        p.number = 0;
        p.days = 0;
        text_.FinishSwap(&p.text);
    }
    if (sink != nullptr) sink->OnProperty(*result_, p);
}

void Collector::OnPutFieldRef(uint32_t kind, uint32_t zero, uint32_t field) {
    if (trace != nullptr) std::fprintf(trace, "PutFieldRef(%u, %u, %u)\n", kind, zero, field);
}

void Collector::OnPutFieldValue(uint32_t type, uint32_t zero, const void *value) {
    if (type == MOVMETA_VALUE_NUMBER) {
        value_kind_ = ValueKind::kNumber;
        // The number is cut to its low 32 bits.
        number_ = static_cast<uint32_t>(ValueRecordNumber(value));
        if (trace != nullptr) std::fprintf(trace, "PutFieldValue(number 1, %u, %u)\n", zero, number_);
    } else if (type == MOVMETA_VALUE_DATE) {
        value_kind_ = ValueKind::kDate;
        days_ = ValueRecordDays(value);
        if (trace != nullptr)
            std::fprintf(trace, "PutFieldValue(date 4, %u, %.17g days = %s)\n", zero, days_,
                         FormatIsoDate(days_).c_str());
    } else if (type == MOVMETA_VALUE_REAL) {
        value_kind_ = ValueKind::kReal;
        real_ = ValueRecordReal(value);
        if (trace != nullptr) std::fprintf(trace, "PutFieldValue(real 8, %u, %.17g)\n", zero, real_);
    } else {
        // A value type this host does not know: the property stays a text.
        if (trace != nullptr) std::fprintf(trace, "PutFieldValue(unknown %u, %u)\n", type, zero);
        ++faults_;
        return;
    }
    // A value that arrives outside a property is recorded but not flagged, and the next property
    // clears the flag anyway. If one property receives several values, the last one wins.
    if (in_property_) has_value_ = true;
}

void Collector::OnSetCharSet(uint32_t charset) {
    if (trace != nullptr) std::fprintf(trace, "SetCharSet(0x%08X %s)\n", charset, CharSetName(charset));
    // After a stop the assembler is left alone; its buffers may already have been released.
    if (stopping_) return;
    text_.SetCharSet(charset);
}

// Traced only: field formats have no effect on the property being assembled.
void Collector::OnPutFieldFormat(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    if (trace != nullptr) std::fprintf(trace, "PutFieldFormat(%u, %u, %u, %u)\n", a, b, c, d);
}

void Collector::OnPutSectionAttribute(uint32_t attr) {
    if (trace != nullptr) std::fprintf(trace, "PutSectionAttribute(0x%X)\n", attr);
}

// Returns a string literal for every status, never null, so the result can go straight to a %s.
const char *FilterStatusName(uint32_t status) {
    switch (status) {
    case MOVMETA_ERR_BAD_FILE: return "bad file";
    case MOVMETA_ERR_NO_READER: return "no reader";
    case MOVMETA_ERR_IO: return "I/O error";
    case MOVMETA_SEEK_FAILED: return "seek failed";
    case 0: return "ok";
    default: return "unknown error";
    }
}

}  // namespace movmeta::host
