// --fields: the property names a run shows, in the order given. A name
// selects the property whatever its language ("title" selects title and
// title[fra]); the file and its status are always shown, so "file" and
// "status" are taken and add no column. Any other name that is not a
// property's is refused: a typo would give an empty column.
#pragma once

#include <string>
#include <vector>

#include "host/file_result.h"

namespace movmeta::host {

class FieldSelection {
public:
    // Parses "title,artist,duration": names separated by commas, blanks
    // around them dropped, repeats kept once, "file" and "status" dropped.
    // False, with the reason in *error, for an empty list, an empty name or
    // a name no property has.
    bool Parse(const std::string &list, std::string *error);
    // True when no selection was parsed: every property is shown. A
    // selection of "file,status" alone is not empty: it shows no property.
    bool empty() const { return !chosen_; }
    const std::vector<std::string> &names() const { return names_; }
    // Position of name in the list, or -1 when it is not selected.
    int IndexOf(const std::string &name) const;

private:
    std::vector<std::string> names_;
    bool chosen_ = false;
};

// True for a name the tool gives a property: a name of the property table
// ("title", "creation_date"), or "property_<id>" for an id outside it.
bool IsPropertyName(const std::string &name);

// Passes on to next only the properties whose name the selection holds.
class FieldFilter : public PropertySink {
public:
    FieldFilter(const FieldSelection &fields, PropertySink *next) : fields_(fields), next_(next) {}
    void OnProperty(const FileResult &r, const Property &p) override;

private:
    const FieldSelection &fields_;
    PropertySink *next_;
};

}  // namespace movmeta::host
