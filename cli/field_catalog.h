// What the tool's outputs take from the document's catalogue
// (host/document_fields.h): the unit a value shows with in text, how
// the table orders its columns, the names --fields takes and suggests,
// and the list --list-fields prints.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace movmeta::host {

// Where a member of the document lies, for its unit: the file's object, a
// track's, a chapter's, a cover's, or a tags object (no unit).
enum class TextScope { kFile, kTrack, kChapter, kCover, kTag };

struct FieldUnit {
    const char *text = nullptr;  // shown after the value ("s", "bytes"); null: none
    bool rounded = false;        // seconds and rates: to three decimals
};
FieldUnit UnitOf(TextScope scope, std::string_view name);
// The scope of the member a lookup path ends at: "video.codec" a track's,
// "tags.title" a tag.
TextScope ScopeOfPath(std::string_view path);

// A table column's place: its group (the file's fields, its tags, the video
// track's fields, its tags, the audio track's, its tags; with --tracks, the
// track's fields, its tags), then the catalogue's order within the group.
struct ColumnRank {
    unsigned group = 0;
    size_t row = 0;
    bool operator<(const ColumnRank &o) const { return group != o.group ? group < o.group : row < o.row; }
};
ColumnRank RankOfColumn(std::string_view column, bool tracks);

// A name --fields takes: a document path (ASCII case aside) of the
// catalogue ("duration", "tracks.0.codec", "video.codec", "chapters.1.title",
// "error.kind"), a tag ("tags.title", "video.tags.title": a property's name,
// with a "-lang" or "#N" after it, or a name with a '.' or ':', a key or a
// freeform item), or a property's name alone for its tag ("title"). With
// tracks (--tracks), the names of a track's members and tags. False, with
// the nearest names in *nearest, for any other.
bool IsFieldName(std::string_view name, bool tracks, std::vector<std::string> *nearest);

// The lines of --list-fields: every name of the catalogue, aligned, with
// its type, unit, what it is and its atoms.
std::string FieldList();

// The words the completion offers for --fields.
std::vector<std::string> CompletionFieldNames();

// The distance between two names, ASCII case aside: insertions, deletions,
// substitutions and swaps of neighbours, one each.
size_t NameDistance(std::string_view a, std::string_view b);

}  // namespace movmeta::host
