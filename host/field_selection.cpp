/*
 * Parse splits the list into names_, and IndexOf searches that, both to drop repeats while parsing
 * and to decide which properties FieldFilter forwards.
 */
#include "host/field_selection.h"

#include "host/property_names.h"

namespace movmeta::host {

bool FieldSelection::Parse(const std::string &list, std::string *error) {
    names_.clear();
    size_t start = 0;
    // With <=, the empty name after a trailing comma still gets a pass: "a," comes back with start
    // 2, equal to the size, and is refused.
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
        if (IndexOf(name) < 0) names_.push_back(std::move(name));
        start = end + 1;
    }
    return true;
}

int FieldSelection::IndexOf(const std::string &name) const {
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name) return static_cast<int>(i);
    return -1;
}

// The match is exact and case-sensitive; a property not selected is dropped silently.
void FieldFilter::OnProperty(const FileResult &r, const Property &p) {
    if (fields_.IndexOf(PropertyName(p.id, p.kind)) >= 0) next_->OnProperty(r, p);
}

}  // namespace movmeta::host
