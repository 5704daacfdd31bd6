// --fields: the property names a run shows, in the order given. A name
// selects the property whatever its language ("title" selects title and
// title[fra]); the file and its status are always shown.
#pragma once

#include <string>
#include <vector>

#include "host/file_result.h"

namespace movmeta::host {

class FieldSelection {
public:
    // Parses "title,artist,duration": names separated by commas, blanks
    // around them dropped, repeats kept once. False, with the reason in
    // *error, for an empty list or an empty name.
    bool Parse(const std::string &list, std::string *error);
    bool empty() const { return names_.empty(); }
    const std::vector<std::string> &names() const { return names_; }
    // Position of name in the list, or -1 when it is not selected.
    int IndexOf(const std::string &name) const;

private:
    std::vector<std::string> names_;
};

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
