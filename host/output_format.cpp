#include "host/output_format.h"

#include <nlohmann/json.hpp>

#include "host/value_format.h"

namespace movmeta::host {

std::string PropertyValueText(const Property &p) {
    switch (p.kind) {
    case ValueKind::kNumber: return std::to_string(p.number);
    case ValueKind::kDate: {
        std::string d = FormatIsoDate(p.days);
        if (d.empty()) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.17g days since 1904-01-01", p.days);
            d = buf;
        }
        return d;
    }
    case ValueKind::kText:
    default: return p.text;
    }
}

std::string EscapeForLine(const std::string &s) {
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char buf[5];
                std::snprintf(buf, sizeof buf, "\\x%02X", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

namespace {

const char *FailureKind(Failure f) {
    switch (f) {
    case Failure::kMissing: return "missing";
    case Failure::kUnreadable: return "unreadable";
    case Failure::kNotAMovie: return "not-a-movie";
    case Failure::kUnsupported: return "unsupported";
    case Failure::kFilter: return "filter";
    case Failure::kNone:
    default: return "none";
    }
}

}  // namespace

std::string FileJson(const FileResult &r, int indent) {
    using nlohmann::ordered_json;
    ordered_json doc;
    doc["file"] = r.path;
    doc["format"] = r.format.empty() ? ordered_json(nullptr) : ordered_json(r.format);
    doc["file_id"] = r.file_id != 0 ? ordered_json(r.file_id) : ordered_json(nullptr);
    doc["status"] = r.failure == Failure::kNone ? "ok" : "error";
    ordered_json props = ordered_json::array();
    for (const Property &p : r) {
        ordered_json o;
        o["id"] = p.id;
        o["name"] = PropertyName(p.id, p.kind);
        switch (p.kind) {
        case ValueKind::kText: o["text"] = p.text; break;
        case ValueKind::kNumber: o["number"] = p.number; break;
        case ValueKind::kDate:
            o["date"] = FormatIsoDate(p.days);
            o["days"] = p.days;
            break;
        }
        props.push_back(std::move(o));
    }
    doc["properties"] = std::move(props);
    if (r.failure != Failure::kNone) {
        ordered_json e;
        e["kind"] = FailureKind(r.failure);
        if (r.failure == Failure::kFilter && r.error_code != 0) e["code"] = r.error_code;
        e["message"] = r.message;
        doc["error"] = std::move(e);
    }
    return doc.dump(indent, ' ', false, ordered_json::error_handler_t::replace);
}

void OutputWriter::Write(const FileResult &r) {
    if (mode_ != OutputMode::kText) {
        std::string s = FileJson(r, mode_ == OutputMode::kJson ? 1 : -1);
        s += '\n';
        std::fwrite(s.data(), 1, s.size(), out_);
        return;
    }
    const bool read = r.failure == Failure::kNone || r.failure == Failure::kFilter;
    if (!read) return;
    line_.clear();
    if (many_) {
        if (!first_) line_ += '\n';
        line_ += EscapeForLine(r.path);
        line_ += ":\n";
    }
    first_ = false;
    for (const Property &p : r) {
        if (many_) line_ += "  ";
        line_ += PropertyName(p.id, p.kind);
        line_ += ": ";
        line_ += EscapeForLine(PropertyValueText(p));
        line_ += '\n';
    }
    std::fwrite(line_.data(), 1, line_.size(), out_);
}

}  // namespace movmeta::host
