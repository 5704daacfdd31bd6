/*
 * Splits the --fields list at its commas, trims blanks, and checks each name against the catalogue
 * before keeping it. The first bad name stops the parse, clears what was gathered and leaves a
 * message with the nearest names. Lookups afterwards compare through the same case-blind helper
 * that drops repeats.
 */
#include "cli/field_selection.h"

#include "cli/field_catalog.h"
#include "host/document_fields.h"

namespace movmeta::host {

bool FieldSelection::Parse(const std::string &list, std::string *error, bool tracks) {
    names_.clear();
    // Stays false until the whole list has passed, so a refused list reads as no selection.
    chosen_ = false;
    size_t start = 0;
    std::vector<std::string> nearest;
    // The <= gives a trailing comma one more pass: "title," has size 6, start becomes 6, and the
    // empty name is refused.
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        size_t first = start, last = end;
        while (first < last && (list[first] == ' ' || list[first] == '\t')) ++first;
        while (last > first && (list[last - 1] == ' ' || list[last - 1] == '\t')) --last;
        if (first == last) {
            *error = "--fields: an empty name in '" + list + "'";
            names_.clear();
            return false;
        }
        std::string name = list.substr(first, last - first);
        const bool file_column = FieldNamesEqual(name, "file") || FieldNamesEqual(name, "status");
        if (!file_column && !IsFieldName(name, tracks, &nearest)) {
            *error = "--fields: no " + std::string(tracks ? "track field" : "field") + " is named '" + name + "'";
            for (size_t i = 0; i < nearest.size(); ++i) {
                *error += i == 0 ? "; did you mean '" : i + 1 == nearest.size() ? " or '" : ", '";
                *error += nearest[i] + "'";
            }
            *error += nearest.empty() ? " (--list-fields lists the names)" : "?";
            names_.clear();
            return false;
        }
        if (!file_column && IndexOf(name) < 0) names_.push_back(std::move(name));
        start = end + 1;
    }
    chosen_ = true;
    return true;
}

int FieldSelection::IndexOf(const std::string &name) const {
    for (size_t i = 0; i < names_.size(); ++i)
        if (FieldNamesEqual(names_[i], name)) return static_cast<int>(i);
    return -1;
}

}  // namespace movmeta::host
