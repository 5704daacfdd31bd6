/*
 * Decides which field names may be asked for, and which unit, rank and help text go with them.
 * Names come from two tables: kDocumentFields, searched by scope through FindField, and the
 * property table, which PropertyNames turns into a list once. IsFieldName splits a dotted path,
 * checks the rest in the scope its head stands for, and on failure offers near names by way of
 * Nearest and NameDistance. ScopeOfPath reads the same kind of path and yields the scope that
 * UnitOf takes.
 */
#include "cli/field_catalog.h"

#include <algorithm>
#include <charconv>

#include "host/document_fields.h"
#include "host/property_names.h"
#include "movmeta/properties.h"

namespace movmeta::host {
namespace {

// Each row of the two property lists expands to its id and a comma, the base rows first. This
// order carries over to PropertyNames, and so to the suggestions and completions.
constexpr uint32_t kPropertyIds[] = {
#define MOVMETA_ID_ROW(id, sym, name) id,
    MOVMETA_PROPERTIES_BASE(MOVMETA_ID_ROW) MOVMETA_PROPERTIES_EXTENDED(MOVMETA_ID_ROW)
#undef MOVMETA_ID_ROW
};

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && FieldNamesEqual(s.substr(0, prefix.size()), prefix);
}

bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The names of the properties, in the order of the property table: a tag's
// name unless another member of the document takes the value.
const std::vector<std::string> &PropertyNames() {
    // Built on the first call and kept for the life of the process; the language makes that first
    // initialization safe across threads.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (uint32_t id : kPropertyIds)
            for (ValueKind kind : {ValueKind::kText, ValueKind::kDate}) {
                // The same id may be named differently as a text and as a date, so both are asked
                // for; a name already in the list is not added again.
                std::string name = PropertyName(id, kind);
                if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
            }
        return out;
    }();
    return names;
}

bool IsPropertyNameNoCase(std::string_view name) {
    for (const std::string &p : PropertyNames())
        if (FieldNamesEqual(p, name)) return true;
    return false;
}

// A tag's name as the document makes it: a property's name, perhaps with
// "-lang" (three letters) and "#N" after it; or a key's or freeform item's
// name, which holds a '.' or a ':'.
bool IsTagName(std::string_view name) {
    if (name.empty()) return false;
    // Names with a dot or colon are in no table that could confirm them, so they are accepted
    // unchecked.
    if (name.find_first_of(".:") != std::string_view::npos) return true;
    // "property_1500": a property of an id outside the table, named as
    // PropertyName names it (decimal, no leading zero).
    constexpr std::string_view kMade = "property_";
    if (StartsWithNoCase(name, kMade)) {
        const std::string_view digits = name.substr(kMade.size());
        uint32_t id = 0;
        const std::from_chars_result r = std::from_chars(digits.data(), digits.data() + digits.size(), id);
        // AllDigits comes first, so digits[0] is read only when there is a digit. "property_007"
        // fails for its leading zero, "property_4294967296" because it overflows uint32_t, and an
        // id that has a name in the table must be given by that name.
        return AllDigits(digits) && r.ec == std::errc() && r.ptr == digits.data() + digits.size() &&
               (digits[0] != '0' || digits.size() == 1) && KnownPropertyName(id, ValueKind::kText) == nullptr;
    }
    // The number is cut off before the language because it stands last: "title-eng#2" becomes
    // "title-eng", then "title". A '#' with no digits after it is refused.
    const size_t hash = name.rfind('#');
    if (hash != std::string_view::npos) {
        if (!AllDigits(name.substr(hash + 1))) return false;
        name = name.substr(0, hash);
    }
    if (name.size() > 4 && name[name.size() - 4] == '-') {
        const std::string_view lang = name.substr(name.size() - 3);
        bool letters = true;
        for (char c : lang) letters = letters && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
        // The whole name is tried first, so a property whose own name ends in a dash and three
        // letters is not cut short.
        if (letters && !IsPropertyNameNoCase(name)) name = name.substr(0, name.size() - 4);
    }
    return IsPropertyNameNoCase(name);
}

// The names of a scope's rows, for suggestions.
std::vector<std::string> ScopeNames(FieldScope scope, const std::string &prefix) {
    std::vector<std::string> out;
    for (const DocumentField &f : kDocumentFields)
        if (f.scope == scope) out.push_back(prefix + std::string(f.name));
    return out;
}

void AddTagNames(std::vector<std::string> *out, const std::string &prefix) {
    for (const std::string &p : PropertyNames()) out->push_back(prefix + p);
}

// The closest of candidates to name, at most three of them and none too far.
std::vector<std::string> Nearest(std::string_view name, const std::vector<std::string> &candidates) {
    // The distance allowed grows with the length: 1 up to four characters, 2 up to eight, 3
    // beyond. The prefix counts, so "tags.titel" with its ten characters may be 3 away.
    const size_t limit = name.size() <= 4 ? 1 : name.size() <= 8 ? 2 : 3;
    size_t best = limit + 1;
    std::vector<std::string> out;
    for (const std::string &c : candidates) {
        const size_t d = NameDistance(name, c);
        // Only ties with the best so far are kept, and a closer candidate empties the list:
        // distances 2, 2, 1 leave just the third. Among ties, the first three in the candidates'
        // order win.
        if (d > limit || d > best) continue;
        if (d < best) out.clear();
        best = d;
        if (out.size() < 3 && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    }
    return out;
}

// A member of a track, or one of its tags.
bool IsTrackMember(std::string_view member, const std::string &prefix, std::vector<std::string> *nearest) {
    // prefix serves the suggestions alone, so that they can be typed back as whole paths; nearest
    // is filled only when the answer is false.
    if (FindField(FieldScope::kTrack, member) != nullptr) return true;
    if (StartsWithNoCase(member, "tags.")) {
        if (IsTagName(member.substr(5))) return true;
        std::vector<std::string> tags;
        AddTagNames(&tags, prefix + "tags.");
        *nearest = Nearest(std::string(prefix) + std::string(member), tags);
        return false;
    }
    if (IsPropertyNameNoCase(member)) return true;  // the track's tag of that name
    std::vector<std::string> names = ScopeNames(FieldScope::kTrack, prefix);
    AddTagNames(&names, prefix);
    *nearest = Nearest(prefix + std::string(member), names);
    return false;
}

}  // namespace

// Counts insertions, deletions, replacements and swaps of neighbouring letters, ignoring ASCII
// case. d[i][j] is the distance between the first i bytes of a and the first j of b.
size_t NameDistance(std::string_view a, std::string_view b) {
    // Names are short; longer ones are compared on their first 64 bytes.
    constexpr size_t kMax = 64;
    // The cut also bounds the fixed table below. Names that differ only after byte 64 come out at
    // distance 0.
    if (a.size() > kMax) a = a.substr(0, kMax);
    if (b.size() > kMax) b = b.substr(0, kMax);
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    size_t d[kMax + 1][kMax + 1];
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            size_t v = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // A swap costs 1 instead of two replacements: for "titel" against "title", d[5][5] is
            // d[3][3] + 1 = 1.
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
                v = std::min(v, d[i - 2][j - 2] + 1);
            d[i][j] = v;
        }
    return d[a.size()][b.size()];
}

FieldUnit UnitOf(TextScope scope, std::string_view name) {
    // Tag names are not rows of the catalog, so one that matches a field's name must not borrow
    // its unit.
    if (scope == TextScope::kTag) return {};
    const FieldScope s = scope == TextScope::kTrack     ? FieldScope::kTrack
                         : scope == TextScope::kChapter ? FieldScope::kChapter
                         : scope == TextScope::kCover   ? FieldScope::kCover
                                                        : FieldScope::kFile;
    const DocumentField *f = FindField(s, name);
    if (f == nullptr || f->unit.empty()) return {};
    FieldUnit u;
    // Seconds and rates are rounded; "1/s" (a time scale, a frame rate)
    // reads best as the number alone.
    u.rounded = f->unit == "s" || f->unit == "1/s" || f->unit == "Hz";
    // The text points into the constant table, so the caller has nothing to free. "Hz" is both
    // rounded and shown, while "1/s" leaves text unset.
    if (f->unit != "1/s") u.text = f->unit.data();  // the table's literals end with a NUL
    return u;
}

TextScope ScopeOfPath(std::string_view path) {
    const size_t dot = path.rfind('.');
    const std::string_view head = dot == std::string_view::npos ? std::string_view() : path.substr(0, dot);
    // The part before the last dot ends in ".tags" for "tracks.0.tags.title", which is therefore a
    // tag.
    if (StartsWithNoCase(path, "tags.") || (head.size() >= 5 && FieldNamesEqual(head.substr(head.size() - 5), ".tags")))
        return TextScope::kTag;
    if (StartsWithNoCase(path, "video.") || StartsWithNoCase(path, "audio.") || StartsWithNoCase(path, "tracks."))
        return path.find(".tags.") != std::string_view::npos ? TextScope::kTag : TextScope::kTrack;
    if (StartsWithNoCase(path, "chapters.")) return TextScope::kChapter;
    if (StartsWithNoCase(path, "covers.")) return TextScope::kCover;
    if (FindField(FieldScope::kFile, path) == nullptr) return TextScope::kTag;  // a bare tag name
    return TextScope::kFile;
}

// The first number is the group: 0 the file's fields, 1 its tags, 2 and 3 the video track's fields
// and tags, 4 and 5 the audio track's. The second is the row in kDocumentFields, or
// kDocumentFieldCount for a name without a row. Tags of one group share a rank.
ColumnRank RankOfColumn(std::string_view column, bool tracks) {
    const auto row = [](FieldScope scope, std::string_view name) {
        const DocumentField *f = FindField(scope, name);
        return f != nullptr ? static_cast<size_t>(f - kDocumentFields) : kDocumentFieldCount;
    };
    if (tracks) {
        if (StartsWithNoCase(column, "tags.")) return {1, 0};
        return {0, row(FieldScope::kTrack, column)};
    }
    if (StartsWithNoCase(column, "tags.")) return {1, 0};
    for (unsigned k = 0; k < 2; ++k) {
        const std::string_view prefix = k == 0 ? "video." : "audio.";
        if (!StartsWithNoCase(column, prefix)) continue;
        const std::string_view member = column.substr(prefix.size());
        if (StartsWithNoCase(member, "tags.")) return {3 + 2 * k, 0};
        return {2 + 2 * k, row(FieldScope::kTrack, member)};
    }
    return {0, row(FieldScope::kFile, column)};
}

bool IsFieldName(std::string_view name, bool tracks, std::vector<std::string> *nearest) {
    nearest->clear();
    if (tracks) return IsTrackMember(name, {}, nearest);
    const size_t dot = name.find('.');
    // Without a dot, substr takes the whole name as head and rest stays empty; "video." has an
    // empty rest as well and falls through to the file's names.
    const std::string_view head = name.substr(0, dot);
    const std::string_view rest = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    // Suggestions spell the prefix as the document does.
    std::string lower(head);
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!rest.empty() && (lower == "video" || lower == "audio")) return IsTrackMember(rest, lower + ".", nearest);
    if (FieldNamesEqual(head, "tracks") || FieldNamesEqual(head, "chapters") || FieldNamesEqual(head, "covers")) {
        // "tracks.N", or "tracks.N.member".
        const size_t next = rest.find('.');
        const std::string_view index = rest.substr(0, next);
        if (AllDigits(index)) {
            // Only the form is checked here: any number passes, since no document is at hand to
            // tell how many elements there are.
            if (next == std::string_view::npos) return true;
            const std::string_view member = rest.substr(next + 1);
            const std::string prefix = lower + "." + std::string(index) + ".";
            if (FieldNamesEqual(head, "tracks")) return IsTrackMember(member, prefix, nearest);
            const FieldScope scope = FieldNamesEqual(head, "chapters") ? FieldScope::kChapter : FieldScope::kCover;
            if (FindField(scope, member) != nullptr) return true;
            *nearest = Nearest(prefix + std::string(member), ScopeNames(scope, prefix));
            return false;
        }
    }
    if (FieldNamesEqual(head, "tags") && !rest.empty()) {
        if (IsTagName(rest)) return true;
        std::vector<std::string> tags;
        AddTagNames(&tags, "tags.");
        *nearest = Nearest(name, tags);
        return false;
    }
    if (FindField(FieldScope::kFile, name) != nullptr) return true;
    // IsTagName accepts whatever holds a dot or colon, so those are shut out here; otherwise a
    // misspelt "vidoe.width" would pass as a tag. "title-eng" may stand bare, but a name with '#'
    // needs "tags." before it.
    if (IsPropertyNameNoCase(name) || (IsTagName(name) && name.find_first_of(".:#") == std::string_view::npos))
        return true;  // a tag of that name
    std::vector<std::string> names = ScopeNames(FieldScope::kFile, {});
    AddTagNames(&names, {});
    for (const char *track : {"video.", "audio."}) {
        const std::vector<std::string> members = ScopeNames(FieldScope::kTrack, track);
        names.insert(names.end(), members.begin(), members.end());
    }
    *nearest = Nearest(name, names);
    return false;
}

std::string FieldList() {
    struct Line {
        std::string name, type, unit, what;
    };
    // All rows are gathered before any is written, because the column widths depend on the longest
    // entry of each.
    std::vector<Line> lines;
    const auto type_name = [](FieldType t) -> std::string {
        switch (t) {
        case FieldType::kDate: return "date";
        case FieldType::kTexts: return "texts";
        default: return std::string(JsonTypeName(t));
        }
    };
    for (const DocumentField &f : kDocumentFields) {
        std::string path = FieldPath(f);
        // One row stands for every tag, so its path ends in a placeholder.
        if (f.name == "tags") path += ".NAME";
        std::string what(f.what);
        if (!f.atoms.empty()) what += " [" + std::string(f.atoms) + "]";
        lines.push_back({path, type_name(f.type), f.unit.empty() ? "-" : std::string(f.unit), what});
        if (f.scope == FieldScope::kTrack && f.name == "tags") {
            lines.push_back({"video.NAME", "-", "-", "The first video track's NAME (tracks[].NAME)"});
            lines.push_back({"audio.NAME", "-", "-", "The first audio track's NAME (tracks[].NAME)"});
        }
    }
    lines.push_back({"NAME", "-", "-", "A property's name alone: the movie's tag of that name (tags.NAME)"});
    size_t widths[3] = {0, 0, 0};
    for (const Line &l : lines) {
        widths[0] = std::max(widths[0], l.name.size());
        widths[1] = std::max(widths[1], l.type.size());
        widths[2] = std::max(widths[2], l.unit.size());
    }
    std::string out;
    for (const Line &l : lines) {
        // Pads to the widest entry plus two: with a widest name of 12, a name of 4 gets 10 spaces.
        // The last column is left unpadded.
        out += l.name + std::string(widths[0] - l.name.size() + 2, ' ');
        out += l.type + std::string(widths[1] - l.type.size() + 2, ' ');
        out += l.unit + std::string(widths[2] - l.unit.size() + 2, ' ');
        out += l.what + "\n";
    }
    return out;
}

std::vector<std::string> CompletionFieldNames() {
    std::vector<std::string> names;
    const auto add = [&](std::string name) {
        // Keeps the first of equal names, so the order is the file's fields, then the tracks',
        // then the tags.
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    };
    for (const DocumentField &f : kDocumentFields)
        if (f.scope == FieldScope::kFile && f.name != "properties") add(std::string(f.name));
    for (const char *track : {"video.", "audio."})
        for (const DocumentField &f : kDocumentFields)
            if (f.scope == FieldScope::kTrack && f.name != "tags") add(track + std::string(f.name));
    for (const std::string &p : PropertyNames()) add("tags." + p);
    return names;
}

}  // namespace movmeta::host
