// --fields: the document names a run shows, in the order given
// (cli/field_catalog.h says which names there are). Names are ASCII
// case-insensitive; a property's name alone ("title") is its tag
// ("tags.title"). The file and its status are always shown, so "file" and
// "status" are taken and add no column. Any other name is refused, with the
// nearest names: a typo would give an empty column.
#pragma once

#include <string>
#include <vector>

namespace movmeta::host {

class FieldSelection {
public:
    // Parses "title,artist,duration": names separated by commas, blanks
    // around them dropped, repeats kept once, "file" and "status" dropped.
    // With tracks (--tracks) the names are a track's members. False, with
    // the reason in *error, for an empty list, an empty name or a name the
    // document has no place for ("--fields: no field is named 'titel'; did
    // you mean 'title'?").
    bool Parse(const std::string &list, std::string *error, bool tracks = false);
    // True when no selection was parsed: every field is shown. A selection
    // of "file,status" alone is not empty: it shows no field.
    bool empty() const { return !chosen_; }
    // The names as given.
    const std::vector<std::string> &names() const { return names_; }
    // Position of name in the list (ASCII case aside), or -1 when it is not
    // selected.
    int IndexOf(const std::string &name) const;

private:
    std::vector<std::string> names_;
    bool chosen_ = false;
};

}  // namespace movmeta::host
