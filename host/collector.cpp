#include "host/collector.h"

#include "host/value_format.h"
#include "movmeta/host.h"

namespace movmeta::host {

void Collector::Begin(FileResult *result) {
    TakeWindow();
    result_ = result;
    text_.StartProperty();
    in_property_ = in_value_ = has_value_ = false;
    property_id_ = 0;
    language_ = 0;
    chars_left_ = 0;
    stop_ = Stop::kNone;
    stopping_ = false;
    ended_ = false;
    error_seen_ = false;
    faults_ = 0;
}

void Collector::StopTaking(Stop why) {
    if (stop_ == Stop::kNone) stop_ = why;
    stopping_ = true;
    in_property_ = in_value_ = false;
    chars_left_ = 0;
}

void Collector::OutOfMemory() {
    TakeWindow();
    StopTaking(Stop::kNoMemory);
    text_.Release();
    std::string().swap(streamed_.text);
}

void Collector::PutChar(uint16_t ch) {
    TakeWindow();
    // chars_left_ is 0 outside a property's text (characters inside a value
    // frame are its picture, not text), so one test takes the common case.
    if (chars_left_ != 0) {
        --chars_left_;
        text_.PutChar(ch);
        // The characters after it, up to the limit, are stored by the
        // PutChar routine itself while the window lasts; any other call
        // takes them in (TakeWindow).
        text_.OpenWindow(&char_window, chars_left_);
        return;
    }
    if (in_property_ && !in_value_) {
        // Past --max-chars: the property is given with the characters it reached.
        CompleteProperty();
        StopTaking(Stop::kChars);
    }
}

uint16_t Collector::PutBreak(uint32_t kind, uint32_t) {
    TakeWindow();
    if (kind == MOVMETA_BREAK_CHUNK) return slice ? MOVMETA_BREAK_STOP : MOVMETA_BREAK_GO_ON;
    if (kind == MOVMETA_BREAK_END) ended_ = true;
    return 0;
}

void Collector::ReportError(uint32_t status) {
    TakeWindow();
    if (!error_seen_ && result_ != nullptr) {
        error_seen_ = true;
        result_->failure = Failure::kFilter;
        result_->error_code = status;
    }
}

void Collector::BeginTag(uint32_t tag, uint32_t value, uint32_t *) {
    TakeWindow();
    if (stopping_) return;
    if (tag == MOVMETA_TAG_PROPERTY) {
        if (in_property_) ++faults_;  // unclosed property: the new one replaces it
        if (limits.max_properties != 0 && result_ != nullptr && result_->emitted == limits.max_properties) {
            StopTaking(Stop::kProperties);
            return;
        }
        in_property_ = true;
        chars_left_ = limits.max_chars != 0 ? limits.max_chars : UINT64_MAX;
        value_chars_left_ = 0;
        in_value_ = has_value_ = false;
        property_id_ = value;
        language_ = 0;
        text_.StartProperty();
    } else if (tag == MOVMETA_TAG_VALUE) {
        if (!in_property_) ++faults_;
        if (!in_value_) value_chars_left_ = chars_left_;  // kept for the text after the frame
        chars_left_ = 0;
        in_value_ = true;
    } else if (tag == MOVMETA_TAG_LANGUAGE) {
        // The language of the open property. One outside a property, or a
        // code that is not three lower-case letters, names nothing.
        if (!in_property_ || FormatLanguage(value).empty()) {
            ++faults_;
            return;
        }
        language_ = value;
    }
    // Any other tag frames nothing this host shows.
}

void Collector::EndTag(uint32_t tag, uint32_t) {
    TakeWindow();
    if (stopping_) return;
    if (tag == MOVMETA_TAG_VALUE) {
        if (in_value_ && in_property_) chars_left_ = value_chars_left_;
        in_value_ = false;
        return;
    }
    if (tag != MOVMETA_TAG_PROPERTY) return;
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
    ++result_->emitted;
    Property &p = sink != nullptr ? streamed_ : result_->Add();
    p.id = property_id_;
    p.language = language_;
    if (has_value_) {
        p.kind = value_kind_;
        p.number = number_;
        p.days = days_;
        p.real = real_;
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

void Collector::PutFieldValue(uint32_t type, uint32_t, const void *value) {
    TakeWindow();
    if (type == MOVMETA_VALUE_NUMBER) {
        value_kind_ = ValueKind::kNumber;
        number_ = static_cast<uint32_t>(ValueRecordNumber(value));
    } else if (type == MOVMETA_VALUE_DATE) {
        value_kind_ = ValueKind::kDate;
        days_ = ValueRecordDays(value);
    } else if (type == MOVMETA_VALUE_REAL) {
        value_kind_ = ValueKind::kReal;
        real_ = ValueRecordReal(value);
    } else {
        // A value type this host does not know: the property stays a text.
        ++faults_;
        return;
    }
    if (in_property_) has_value_ = true;
}

void Collector::SetCharSet(uint32_t charset) {
    TakeWindow();
    if (stopping_) return;
    text_.SetCharSet(charset);
}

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
