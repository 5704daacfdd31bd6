/*
 * Turns a document's flat node list into indented lines appended to a string. AppendDocumentText
 * makes a TextWriter and starts it either at the top object or at each chosen name; from there
 * Members, Member and Array call one another as groups nest. Nodes are addressed by index, and a
 * TextScope handed down with them decides in which rows of the field catalog UnitOf looks for a
 * number's unit. The property list, when given, follows from its own range and not from the
 * document.
 */
#include "cli/document_text.h"

#include <cmath>
#include <cstdio>

#include "cli/field_catalog.h"
#include "host/document_fields.h"
#include "host/property_names.h"
#include "host/result_writer.h"
#include "host/value_format.h"

namespace movmeta::host {
namespace {

// Members of the file's object that are no line of the text: the name heads
// the file's lines, status, error and warnings go to standard error.
bool ShownAsLine(std::string_view key) {
    return key != "file" && key != "file_bytes" && key != "status" && key != "error" && key != "warnings";
}

// "tags", "video.tags", "tracks.1.tags": a tags object.
bool IsTagsName(std::string_view name) {
    // The character before the last four must be a dot, so "video.tags" counts (name[5] is '.')
    // but "mytags" does not.
    return name.size() >= 4 && FieldNamesEqual(name.substr(name.size() - 4), "tags") &&
           (name.size() == 4 || name[name.size() - 5] == '.');
}

// Holds references to the document and the output, so both must outlive the writer. It only
// appends to the output and never clears it.
class TextWriter {
public:
    TextWriter(const Document &doc, std::string *out) : doc_(doc), out_(*out) {}

    // Writes the members of the object at index object. With top set, the members that ShownAsLine
    // refuses are left out; nested objects pass false, so a tag named "status" or "error" still
    // gets its line.
    void Members(size_t object, TextScope scope, size_t indent, bool top) {
        const size_t end = doc_.EndOf(object);
        for (size_t j = object + 1; j < end; j = doc_.EndOf(j) + 1)
            if (!top || ShownAsLine(doc_[j].key)) Member(j, doc_[j].key, scope, indent);
    }

    // The member at index i under the name shown.
    void Member(size_t i, std::string_view name, TextScope scope, size_t indent) {
        const DocNode &n = doc_[i];
        switch (n.kind) {
        case NodeKind::kNull:
        case NodeKind::kEnd: return;
        case NodeKind::kObject:
            // The end node comes directly after the object's own node when there are no members;
            // returning here keeps a bare heading out of the text.
            if (doc_.EndOf(i) == i + 1) return;  // an empty object: no line
            Head(name, indent);
            // Below a tags object the names come from the file's tags, so the scope changes to
            // kTag: a tag that happens to be called "duration" must not be given the field's unit.
            Members(i, IsTagsName(name) ? TextScope::kTag : scope, indent + 2, false);
            return;
        case NodeKind::kArray: Array(i, name, scope, indent); return;
        default:
            Line(indent, name);
            // The unit goes by the node's own key, so a chosen "video.width" is looked up as
            // "width"; a node without a key goes by the name shown.
            Value(n, UnitOf(scope, n.key.empty() ? name : n.key));
            out_ += '\n';
        }
    }

private:
    void Line(size_t indent, std::string_view name) {
        out_.append(indent, ' ');
        AppendEscaped(name);
        out_ += ": ";
    }
    void Head(std::string_view name, size_t indent) {
        out_.append(indent, ' ');
        AppendEscaped(name);
        out_ += ":\n";
    }
    void AppendEscaped(std::string_view s) { out_ += EscapeForLine(std::string(s)); }

    // Numbers leave the switch by break and reach the unit below; texts and booleans return before
    // it.
    void Value(const DocNode &n, const FieldUnit &unit) {
        switch (n.kind) {
        case NodeKind::kText: AppendEscaped(n.text); return;
        case NodeKind::kInteger: out_ += std::to_string(n.integer); break;
        case NodeKind::kBool: out_ += n.integer != 0 ? "true" : "false"; return;
        case NodeKind::kReal: {
            if (unit.rounded) {
                out_ += RoundedReal(n.real);
            } else {
                // FormatReal may give an empty string; RoundedReal then stands in, as it has a
                // text for NaN and the infinities too.
                const std::string r = FormatReal(n.real);
                out_ += r.empty() ? RoundedReal(n.real) : r;
            }
            break;
        }
        default: return;
        }
        if (unit.text != nullptr) {
            out_ += ' ';
            out_ += unit.text;
        }
    }

    // The value of the member named key of the object at index object, or
    // null.
    const DocNode *At(size_t object, std::string_view key) const {
        // Looks at direct members only: each step jumps over a member's subtree, so a key deeper
        // down does not match.
        const size_t end = doc_.EndOf(object);
        for (size_t j = object + 1; j < end; j = doc_.EndOf(j) + 1)
            if (doc_[j].key == key) return &doc_[j];
        return nullptr;
    }

    // "0 - 1.5 s: Intro": a chapter on its line.
    void Chapter(size_t c, size_t indent) {
        const DocNode *start = At(c, "start"), *end = At(c, "end"), *title = At(c, "title");
        out_.append(indent, ' ');
        // One unit, that of "start", is written once after both times.
        const FieldUnit seconds = UnitOf(TextScope::kChapter, "start");
        if (start != nullptr && start->kind == NodeKind::kReal) out_ += RoundedReal(start->real);
        if (end != nullptr && end->kind == NodeKind::kReal) {
            out_ += " - ";
            out_ += RoundedReal(end->real);
        }
        if (seconds.text != nullptr && (start != nullptr || end != nullptr)) {
            out_ += ' ';
            out_ += seconds.text;
        }
        if (title != nullptr && title->kind == NodeKind::kText) {
            out_ += ": ";
            AppendEscaped(title->text);
        }
        out_ += '\n';
    }

    // "jpeg, 225 bytes": a cover on its line.
    void Cover(size_t c, size_t indent) {
        const DocNode *kind = At(c, "kind"), *size = At(c, "size");
        out_.append(indent, ' ');
        if (kind != nullptr && kind->kind == NodeKind::kText) AppendEscaped(kind->text);
        if (size != nullptr && size->kind == NodeKind::kInteger) {
            out_ += ", ";
            Value(*size, UnitOf(TextScope::kCover, "size"));
        }
        out_ += '\n';
    }

    void Array(size_t a, std::string_view name, TextScope scope, size_t indent) {
        const size_t end = doc_.EndOf(a);
        if (end == a + 1) return;  // an empty array: no line
        // A single object or array among the elements rules out the one-line form for the whole
        // array.
        bool scalars = true;
        for (size_t j = a + 1; j < end; j = doc_.EndOf(j) + 1)
            scalars = scalars && doc_[j].kind != NodeKind::kObject && doc_[j].kind != NodeKind::kArray;
        if (scalars) {  // "brands: isom, iso2, mp41"
            Line(indent, name);
            bool first = true;
            for (size_t j = a + 1; j < end; j = doc_.EndOf(j) + 1) {
                if (!first) out_ += ", ";
                first = false;
                // Each element is looked up under the array's name, so a unit is repeated after
                // each number in the list.
                Value(doc_[j], UnitOf(scope, name));
            }
            out_ += '\n';
            return;
        }
        const bool chapters = name == "chapters", covers = name == "covers";
        if (chapters || covers) Head(name, indent);
        size_t k = 0;
        // j counts nodes and k counts elements: an element that takes 12 nodes moves j by 12 but k
        // by one, which keeps the headings at "tracks.0", "tracks.1".
        for (size_t j = a + 1; j < end; j = doc_.EndOf(j) + 1, ++k) {
            if (chapters) {
                Chapter(j, indent + 2);
            } else if (covers) {
                Cover(j, indent + 2);
            } else {  // "tracks.0:", its members below
                Head(std::string(name) + "." + std::to_string(k), indent);
                Members(j, name == "tracks" ? TextScope::kTrack : scope, indent + 2, false);
            }
        }
    }

    const Document &doc_;
    std::string &out_;
};

}  // namespace

std::string RoundedReal(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    std::string s = buf;
    // "29.970" loses its last zero. In "1800.000" the last character that is not '0' is the dot
    // itself, so last moves back one more and the dot goes too, leaving "1800".
    const size_t dot = s.find('.');
    if (dot != std::string::npos) {
        size_t last = s.find_last_not_of('0');
        if (last == dot) --last;
        s.erase(last + 1);
    }
    // A small negative such as -0.0004 prints as "-0.000" and is trimmed to "-0"; the sign would
    // mean nothing to a reader.
    if (s == "-0") s = "0";
    return s;
}

void AppendDocumentText(const Document &doc, const FieldSelection &fields, const Property *first, const Property *last,
                        size_t indent, std::string *out) {
    // An empty document ends the call here, so its properties are not listed either.
    if (doc.size() == 0) return;
    TextWriter w(doc, out);
    if (fields.empty()) {
        w.Members(0, TextScope::kFile, indent, true);
    } else {
        for (const std::string &name : fields.names()) {
            const DocNode *n = doc.Find(name);
            if (n == nullptr) continue;
            // Member works on indexes, so the found node's pointer is turned back into one by its
            // distance from begin().
            w.Member(static_cast<size_t>(n - doc.begin()), name, ScopeOfPath(name), indent);
        }
    }
    if (first == last) return;
    out->append(indent, ' ');
    *out += "properties:\n";
    for (const Property *p = first; p != last; ++p) {
        out->append(indent + 2, ' ');
        *out += PropertyName(p->id, p->kind);
        if (p->language != 0) {
            *out += '[';
            *out += FormatLanguage(p->language);
            *out += ']';
        }
        *out += ": ";
        *out += EscapeForLine(PropertyValueText(*p));
        *out += '\n';
    }
}

}  // namespace movmeta::host
