#include "host/tracing_sink.h"

#include "host/collector.h"
#include "host/property_names.h"
#include "host/value_format.h"

namespace movmeta::host {
namespace {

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

void TracingSink::PutChar(uint16_t ch) {
    if (ch >= 0x20 && ch < 0x7F && ch != '\'')
        std::fprintf(trace_, "PutChar(0x%04X '%c')\n", ch, ch);
    else
        std::fprintf(trace_, "PutChar(0x%04X)\n", ch);
    inner_->PutChar(ch);
}

void TracingSink::PutSpecialChar(uint32_t code) {
    std::fprintf(trace_, "PutSpecialChar(%u)\n", code);
    inner_->PutSpecialChar(code);
}

uint16_t TracingSink::PutBreak(uint32_t kind, uint32_t info) {
    const uint16_t answer = inner_->PutBreak(kind, info);
    std::fprintf(trace_, "PutBreak(%s %u, %u) -> %u\n",
                 kind == MOVMETA_BREAK_CHUNK ? "chunk" : kind == MOVMETA_BREAK_END ? "end" : "unknown", kind, info,
                 answer);
    return answer;
}

void TracingSink::PutSectionType(uint32_t type, uint32_t a, uint32_t b) {
    std::fprintf(trace_, "PutSectionType(%u, %u, %u)\n", type, a, b);
    inner_->PutSectionType(type, a, b);
}

void TracingSink::ReportError(uint32_t status) {
    std::fprintf(trace_, "ReportError(%u %s)\n", status, FilterStatusName(status));
    inner_->ReportError(status);
}

void TracingSink::BeginTag(uint32_t tag, uint32_t value, const uint32_t *addr) {
    if (tag == MOVMETA_TAG_PROPERTY)
        std::fprintf(trace_, "BeginTag(property 0x%08X, %u %s, %s)\n", tag, value,
                     PropertyName(value, ValueKind::kText).c_str(), addr != nullptr ? "&id" : "null");
    else if (tag == MOVMETA_TAG_LANGUAGE)
        std::fprintf(trace_, "BeginTag(language 0x%08X, 0x%06X %s, %s)\n", tag, value, FormatLanguage(value).c_str(),
                     addr != nullptr ? "&code" : "null");
    else
        std::fprintf(trace_, "BeginTag(%s 0x%08X, %u, %s)\n", TagName(tag), tag, value,
                     addr != nullptr ? "&value" : "null");
    inner_->BeginTag(tag, value, addr);
}

void TracingSink::EndTag(uint32_t tag, uint32_t value) {
    std::fprintf(trace_, "EndTag(%s 0x%08X, %u)\n", TagName(tag), tag, value);
    inner_->EndTag(tag, value);
}

void TracingSink::PutFieldRef(uint32_t kind, uint32_t zero, uint32_t field) {
    std::fprintf(trace_, "PutFieldRef(%u, %u, %u)\n", kind, zero, field);
    inner_->PutFieldRef(kind, zero, field);
}

void TracingSink::PutFieldValue(uint32_t type, uint32_t zero, const void *value) {
    if (type == MOVMETA_VALUE_NUMBER) {
        std::fprintf(trace_, "PutFieldValue(number 1, %u, %u)\n", zero,
                     static_cast<uint32_t>(ValueRecordNumber(value)));
    } else if (type == MOVMETA_VALUE_DATE) {
        const double days = ValueRecordDays(value);
        std::fprintf(trace_, "PutFieldValue(date 4, %u, %.17g days = %s)\n", zero, days, FormatIsoDate(days).c_str());
    } else if (type == MOVMETA_VALUE_REAL) {
        std::fprintf(trace_, "PutFieldValue(real 8, %u, %.17g)\n", zero, ValueRecordReal(value));
    } else {
        std::fprintf(trace_, "PutFieldValue(unknown %u, %u)\n", type, zero);
    }
    inner_->PutFieldValue(type, zero, value);
}

void TracingSink::SetCharSet(uint32_t charset) {
    std::fprintf(trace_, "SetCharSet(0x%08X %s)\n", charset, CharSetName(charset));
    inner_->SetCharSet(charset);
}

void TracingSink::PutFieldFormat(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    std::fprintf(trace_, "PutFieldFormat(%u, %u, %u, %u)\n", a, b, c, d);
    inner_->PutFieldFormat(a, b, c, d);
}

void TracingSink::PutSectionAttribute(uint32_t attr) {
    std::fprintf(trace_, "PutSectionAttribute(0x%X)\n", attr);
    inner_->PutSectionAttribute(attr);
}

}  // namespace movmeta::host
