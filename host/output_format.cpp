/*
 * Turns one FileResult into output, either as a JSON document or as "name: value" lines.
 * OutputWriter::Write chooses the path: the JSON modes go through FileJson, which drives a
 * JsonWriter appending to one string, while text mode passes each value through PropertyValueText
 * and then EscapeForLine. Each result is assembled in memory and leaves in a single fwrite.
 * FileJson and FileJsonDom describe the same document, so a member added, moved or renamed in one
 * has to change in the other as well.
 */
#include "host/output_format.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "host/value_format.h"

namespace movmeta::host {

std::string PropertyValueText(const Property &p) {
    switch (p.kind) {
    case ValueKind::kNumber: return std::to_string(p.number);
    case ValueKind::kDate: {
        // An empty string from FormatIsoDate means there is no ISO form, and the raw day count is
        // shown instead. Seventeen significant digits are enough to read back the same double; 1.5
        // gives "1.5 days since 1904-01-01".
        std::string d = FormatIsoDate(p.days);
        if (d.empty()) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.17g days since 1904-01-01", p.days);
            d = buf;
        }
        return d;
    }
    case ValueKind::kReal: {
        std::string r = FormatReal(p.real);
        // NaN has to be tested first: it compares false with 0 and would otherwise come out as
        // "inf".
        if (r.empty()) r = std::isnan(p.real) ? "nan" : p.real < 0 ? "-inf" : "inf";
        // Durations are seconds: say so.
        if (IsDurationName(PropertyName(p.id, p.kind))) r += " s";
        return r;
    }
    case ValueKind::kText:
    default: return p.text;
    }
}

std::string EscapeForLine(const std::string &s) {
    std::string out;
    out.reserve(s.size());
    // The unsigned type matters: as a negative signed char, a UTF-8 byte such as 0xC3 would pass
    // the c < 0x20 test and be escaped. Bytes from 0x80 up are copied unchanged.
    for (unsigned char c : s) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        // Escaping the backslash itself keeps the output unambiguous: a real newline becomes \n,
        // while a backslash followed by the letter n becomes \\n.
        case '\\': out += "\\\\"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                // Room for the backslash, the x, two digits and the terminator; the byte 0x1B
                // gives \x1B.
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

// The member that holds a real: "seconds" for a duration, "real" otherwise.
const char *RealKey(const std::string &name) { return IsDurationName(name) ? "seconds" : "real"; }

}  // namespace

std::string FileJsonDom(const FileResult &r, int indent) {
    using nlohmann::ordered_json;
    // ordered_json keeps members in the order they are assigned, where nlohmann's default type
    // would sort them by key.
    ordered_json doc;
    doc["file"] = r.path;
    doc["format"] = r.format.empty() ? ordered_json(nullptr) : ordered_json(r.format);
    doc["file_id"] = r.file_id != 0 ? ordered_json(r.file_id) : ordered_json(nullptr);
    doc["status"] = r.failure == Failure::kNone ? "ok" : "error";
    ordered_json props = ordered_json::array();
    for (const Property &p : r) {
        ordered_json o;
        o["id"] = p.id;
        const std::string name = PropertyName(p.id, p.kind);
        o["name"] = name;
        if (p.language != 0) o["language"] = FormatLanguage(p.language);
        switch (p.kind) {
        case ValueKind::kText: o["text"] = p.text; break;
        case ValueKind::kNumber: o["number"] = p.number; break;
        case ValueKind::kDate:
            o["date"] = FormatIsoDate(p.days);
            // The day count is given beside the date, so the value survives when the date string
            // is empty.
            o["days"] = p.days;
            break;
        case ValueKind::kReal:
            // The same value as the direct writer's shortest form; nlohmann
            // may print more digits, and NaN and infinities as null.
            o[RealKey(name)] = p.real;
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
    // With the replace handler, bytes that are not valid UTF-8 become replacement characters; the
    // default handler would throw.
    return doc.dump(indent, ' ', false, ordered_json::error_handler_t::replace);
}

// The writer below lays out the document exactly as nlohmann's dump()
// does for the DOM that FileJsonDom builds (same member order, separators
// and indentation), and escapes well-formed UTF-8 as its serializer does
// with ensure_ascii off; a string that is not well-formed UTF-8, and every
// floating-point number, is handed to nlohmann itself. It exists for speed
// (docs/performance.md: building and dumping the DOM took two thirds of a
// batch run); bench/check-identical.sh compares its output with the DOM's.
namespace {

// Length of the well-formed UTF-8 sequence at s[i] (Unicode Table 3-7), 0
// when the bytes there are not one.
size_t Utf8Sequence(const std::string &s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    const size_t left = s.size() - i;
    const auto cont = [&](size_t k, unsigned char lo, unsigned char hi) { return b(k) >= lo && b(k) <= hi; };
    if (c < 0x80) return 1;
    // The length is tested before cont, so a sequence cut off by the end of the string is refused
    // without reading past it. Lead bytes 0xC0 and 0xC1 are left out because they could only start
    // overlong forms.
    if (c >= 0xC2 && c <= 0xDF) return left >= 2 && cont(i + 1, 0x80, 0xBF) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3) return 0;
        // The second byte has narrower bounds after two leads: 0xE0 needs at least 0xA0, which
        // bars overlong forms, and 0xED at most 0x9F, which bars surrogates. ED A0 80 therefore
        // returns 0.
        const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        return cont(i + 1, lo, hi) && cont(i + 2, 0x80, 0xBF) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4) return 0;
        const unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        return cont(i + 1, lo, hi) && cont(i + 2, 0x80, 0xBF) && cont(i + 3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

// Separators are written before an item, never after it: Key and Element add the comma and the
// line break, and the value methods add nothing. Every value but the outermost must therefore
// follow a Key or an Element. The string is held by reference and must outlive the writer.
class JsonWriter {
public:
    JsonWriter(std::string &out, int indent) : out_(out), indent_(indent) {}

    void String(const std::string &s) {
        const size_t mark = out_.size();
        out_ += '"';
        // Plain bytes are copied in runs. For a"b the quote at index 1 flushes "a", its escape is
        // added and run becomes 2, and the append after the loop adds "b".
        size_t run = 0;  // start of the bytes that stand as they are, not yet appended
        for (size_t i = 0; i < s.size();) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            if (c >= 0x80) {  // a well-formed sequence stands as it is
                const size_t n = Utf8Sequence(s, i);
                if (n == 0) {  // not well-formed: nlohmann's own replacement rules
                    // Drops the opening quote and whatever has been appended since, because dump()
                    // writes the whole string again with its own quotes.
                    out_.resize(mark);
                    out_ += nlohmann::ordered_json(s).dump(-1, ' ', false,
                                                           nlohmann::ordered_json::error_handler_t::replace);
                    return;
                }
                i += n;
                continue;
            }
            if (c >= 0x20 && c != '"' && c != '\\') {
                ++i;
                continue;
            }
            out_.append(s, run, i - run);
            switch (c) {
            case '\b': out_ += "\\b"; break;
            case '\t': out_ += "\\t"; break;
            case '\n': out_ += "\\n"; break;
            case '\f': out_ += "\\f"; break;
            case '\r': out_ += "\\r"; break;
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            default: {
                char u[8];
                std::snprintf(u, sizeof u, "\\u%04x", c);
                out_ += u;
            }
            }
            run = ++i;
        }
        // When the last byte was escaped, run equals s.size() and this appends nothing.
        out_.append(s, run, s.size() - run);
        out_ += '"';
    }
    void Number(uint64_t v) { out_ += std::to_string(v); }
    void Double(double v) { out_ += nlohmann::ordered_json(v).dump(); }
    // The shortest form that reads back the same; null where JSON has no
    // number (NaN, infinities).
    void Real(double v) {
        const std::string r = FormatReal(v);
        out_ += r.empty() ? std::string("null") : r;
    }
    void Null() { out_ += "null"; }

    void Open(char c) {
        out_ += c;
        ++level_;
        first_ = true;
    }
    // The level drops before the line break, so the bracket lines up with the line that opened it.
    // first_ becomes false because the closed container is itself an item of its parent, and the
    // next sibling needs a comma.
    void Close(char c) {
        --level_;
        NewLine();
        out_ += c;
        first_ = false;
    }
    // The key is copied without escaping, so it must hold no quotes, backslashes or control
    // characters.
    void Key(const char *key) {
        if (!first_) out_ += ',';
        first_ = false;
        NewLine();
        out_ += '"';
        out_ += key;
        out_ += indent_ >= 0 ? "\": " : "\":";
    }
    // An element of an array: the separator and the line before it.
    void Element() {
        if (!first_) out_ += ',';
        first_ = false;
        NewLine();
    }

private:
    void NewLine() {
        // A negative indent means compact output. Otherwise the break is followed by level_ *
        // indent_ spaces: two at level 2 with indent 1.
        if (indent_ < 0) return;
        out_ += '\n';
        out_.append(static_cast<size_t>(level_ * indent_), ' ');
    }
    std::string &out_;
    int indent_;
    int level_ = 0;
    bool first_ = true;
};

}  // namespace

std::string FileJson(const FileResult &r, int indent) {
    std::string out;
    // Only an estimate to save reallocations: ten properties reserve 1216 bytes, and a longer
    // document still grows as needed.
    out.reserve(256 + r.size() * 96);
    JsonWriter w(out, indent);
    w.Open('{');
    w.Key("file");
    w.String(r.path);
    w.Key("format");
    if (r.format.empty()) w.Null(); else w.String(r.format);
    w.Key("file_id");
    if (r.file_id != 0) w.Number(r.file_id); else w.Null();
    w.Key("status");
    w.String(r.failure == Failure::kNone ? "ok" : "error");
    w.Key("properties");
    // Written by hand because Open and Close would put a line break between the brackets of an
    // empty array when indenting.
    if (r.size() == 0) {
        out += "[]";
    } else {
        w.Open('[');
        for (const Property &p : r) {
            w.Element();
            w.Open('{');
            w.Key("id");
            w.Number(p.id);
            const std::string name = PropertyName(p.id, p.kind);
            w.Key("name");
            w.String(name);
            if (p.language != 0) {
                w.Key("language");
                w.String(FormatLanguage(p.language));
            }
            switch (p.kind) {
            case ValueKind::kText:
                w.Key("text");
                w.String(p.text);
                break;
            case ValueKind::kNumber:
                w.Key("number");
                w.Number(p.number);
                break;
            case ValueKind::kDate:
                w.Key("date");
                w.String(FormatIsoDate(p.days));
                w.Key("days");
                w.Double(p.days);
                break;
            case ValueKind::kReal:
                w.Key(RealKey(name));
                w.Real(p.real);
                break;
            }
            w.Close('}');
        }
        w.Close(']');
    }
    if (r.failure != Failure::kNone) {
        w.Key("error");
        w.Open('{');
        w.Key("kind");
        w.String(FailureKind(r.failure));
        if (r.failure == Failure::kFilter && r.error_code != 0) {
            w.Key("code");
            w.Number(r.error_code);
        }
        w.Key("message");
        w.String(r.message);
        w.Close('}');
    }
    w.Close('}');
    return out;
}

void OutputWriter::Write(const FileResult &r) {
    if (mode_ != OutputMode::kText) {
        // An indent of 1 spreads the document over lines; -1 keeps it on one line, as JSON lines
        // require. Failed files are written too, with their error member.
        std::string s = FileJson(r, mode_ == OutputMode::kJson ? 1 : -1);
        s += '\n';
        std::fwrite(s.data(), 1, s.size(), out_);
        return;
    }
    // A filter error counts as read, since properties may have arrived before it.
    const bool read = r.failure == Failure::kNone || r.failure == Failure::kFilter;
    // Returns before first_ is touched, so when the first file is missing, the next one's heading
    // still has no blank line above it.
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
        if (p.language != 0) {
            line_ += '[';
            line_ += FormatLanguage(p.language);
            line_ += ']';
        }
        line_ += ": ";
        // Formatting comes before escaping, so control characters in a text cannot break the
        // one-line layout.
        line_ += EscapeForLine(PropertyValueText(p));
        line_ += '\n';
    }
    std::fwrite(line_.data(), 1, line_.size(), out_);
}

}  // namespace movmeta::host
