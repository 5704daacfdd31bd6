#include "cli/field_selection.h"

#include <charconv>
#include <cstdint>

#include "host/property_names.h"
#include "movmeta/properties.h"

namespace movmeta::host {
namespace {

// The columns the table writes for every file, before the properties.
constexpr const char *kFileColumns[] = {"file", "status"};

constexpr uint32_t kPropertyIds[] = {
#define MOVMETA_ID_ROW(id, sym, name) id,
    MOVMETA_PROPERTIES_BASE(MOVMETA_ID_ROW) MOVMETA_PROPERTIES_EXTENDED(MOVMETA_ID_ROW)
#undef MOVMETA_ID_ROW
};

}  // namespace

bool IsPropertyName(const std::string &name) {
    // The names as the writers give them: a date of id 171 has its own name.
    for (uint32_t id : kPropertyIds)
        if (name == PropertyName(id, ValueKind::kText) || name == PropertyName(id, ValueKind::kDate)) return true;
    constexpr std::string_view kMade = "property_";
    if (name.compare(0, kMade.size(), kMade) != 0) return false;
    uint32_t id = 0;
    const char *digits = name.data() + kMade.size(), *end = name.data() + name.size();
    const std::from_chars_result r = std::from_chars(digits, end, id);
    // Written as PropertyName writes it: decimal, no leading zero, not a
    // table id (which has its own name).
    return r.ec == std::errc() && r.ptr == end && (digits[0] != '0' || end - digits == 1) &&
           KnownPropertyName(id, ValueKind::kText) == nullptr;
}

bool FieldSelection::Parse(const std::string &list, std::string *error) {
    names_.clear();
    chosen_ = false;
    size_t start = 0;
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
        bool file_column = false;
        for (const char *c : kFileColumns) file_column = file_column || name == c;
        if (!file_column && !IsPropertyName(name)) {
            *error = "--fields: no property is named '" + name + "'";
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
        if (names_[i] == name) return static_cast<int>(i);
    return -1;
}

void FieldFilter::OnProperty(const FileResult &r, const Property &p) {
    if (fields_.IndexOf(PropertyName(p.id, p.kind)) >= 0) next_->OnProperty(r, p);
}

}  // namespace movmeta::host
