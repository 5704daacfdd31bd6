// Writes docs/properties.md's section of the document's names from the
// catalogue (document_fields.h), run at build time:
//   movmeta_fields_docs IN OUT
// copies IN to OUT with the lines between the section's two markers made
// again. A test compares the checked-in page with the one made; after a
// change of the catalogue, the target movmeta_update_properties copies it.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "host/document_fields.h"

namespace movmeta::host {
namespace {

// Rebuilds one marked section of a Markdown page from kDocumentFields and carries the rest of the
// page over. main reads IN line by line into a memory buffer; at the section's end marker it calls
// Section, which writes both markers, fixed prose and one Table per scope. Table picks the scope's
// rows out of the catalogue and passes nearly every cell through Cell. OUT is opened only once a
// whole section has been replaced, so a failed run before that leaves it untouched. The exit
// status is 2 for wrong usage and 1 for an unreadable IN, missing markers or a failed OUT.
constexpr std::string_view kBegin = "<!-- The document's names: made from host/document_fields.h -->";
constexpr std::string_view kEnd = "<!-- End of the document's names -->";

// A table cell: "-" for none, '|' escaped.
std::string Cell(std::string_view s, bool code = false) {
    // Tested before the backticks are added, so an empty value gives a plain "-" even when code is
    // asked for.
    if (s.empty()) return "-";
    std::string out;
    if (code) out += '`';
    for (const char c : s) {
        // A bare '|' would end the cell, even between backticks: "text|number" in the what of
        // "properties" becomes "text\|number".
        if (c == '|') out += '\\';
        out += c;
    }
    if (code) out += '`';
    return out;
}

// Finer than JsonTypeName, which folds dates into "string" and texts into "array": here they stay
// "date" and "texts", the words Section's introduction explains.
std::string_view TypeName(FieldType type) {
    switch (type) {
    case FieldType::kText: return "text";
    case FieldType::kInteger: return "integer";
    case FieldType::kReal: return "real";
    case FieldType::kDate: return "date";
    case FieldType::kTexts: return "texts";
    case FieldType::kObject: return "object";
    case FieldType::kArray: return "array";
    }
    return "text";
}

void Table(std::ostream &out, FieldScope scope, std::string_view title, std::string_view intro) {
    out << "\n### " << title << "\n\n" << intro << "\n\n";
    out << "| name | type | unit | what | atoms | ffprobe | ExifTool | MediaInfo |\n";
    out << "|---|---|---|---|---|---|---|---|\n";
    // Rows keep the catalogue's order, so moving a row in kRows moves it on the page.
    for (const DocumentField &f : kDocumentFields) {
        if (f.scope != scope) continue;
        // The eight cells must stay in the order of the header above. The codec row of a track
        // starts "| `tracks[].codec` | text | - |", its empty unit shown as "-"; "(always)" stands
        // outside the backticks because it is no part of the path.
        out << "| " << Cell(FieldPath(f), true) << (f.always ? " (always)" : "") << " | " << TypeName(f.type) << " | "
            << Cell(f.unit) << " | " << Cell(f.what) << " | " << Cell(f.atoms) << " | " << Cell(f.ffprobe) << " | "
            << Cell(f.exiftool) << " | " << Cell(f.mediainfo) << " |\n";
    }
}

void Section(std::ostream &out) {
    out << kBegin << "\n";
    // This prose and the Tags text below are written by hand: a change to the types or to the
    // naming of tags has to be made here too, as only the tables follow the catalogue.
    out << "\nEvery name of the document (`docs/document.schema.json` is its schema), by its path: a file's\n"
           "member by its name, a track's as `tracks[].name`, a chapter's as `chapters[].name`, a cover's\n"
           "as `covers[].name`. Types: text, integer, real (a JSON number; `null` where the value is not a\n"
           "number), date (ISO 8601 UTC text, `2024-05-01T10:34:56Z`), texts (an array of texts). A member\n"
           "the file does not give is absent; those marked \"always\" are in every document. The peers'\n"
           "names are those of `ffprobe -show_format -show_streams -of json`, `exiftool -s` and\n"
           "`mediainfo --Output=JSON` for the same value (\"-\": none shows it).\n";
    Table(out, FieldScope::kFile, "The file", "The file's facts, at the top of its document.");
    Table(out, FieldScope::kTrack, "A track (`tracks[]`)",
          "One object per track, in file order: the properties from its `track_id` to its `track_end`. In\n"
          "lookups, `video.` and `audio.` stand for the first video and the first audio track\n"
          "(`video.codec`), `tracks.N.` for track N from 0.");
    Table(out, FieldScope::kChapter, "A chapter (`chapters[]`)", "From the `chapter_start` and `chapter` pairs.");
    Table(out, FieldScope::kCover, "A cover (`covers[]`)", "From each `cover_art`.");
    out << "\n### Tags\n\n"
           "`tags` (and each track's `tags`) holds every metadata property that no member above uses, by\n"
           "its name in the tables below (`tags.title`, `tags.artist`): texts as strings, numbers as\n"
           "integers, reals as numbers, dates as ISO text. A freeform item (`freeform`, \"mean:name=value\")\n"
           "is `tags[\"mean:name\"]` (`tags[\"com.apple.iTunes:ASIN\"]`), another key (`other_key`,\n"
           "\"key=value\") `tags[key]`. The first value of a name takes the plain name whatever its\n"
           "language; a later value in another language than the first's takes `name-lang`\n"
           "(`title-fra`); a later value of a name (or of a `name-lang`) already taken takes `name#2`,\n"
           "`name#3`, ... (`artist#2`, `title-fra#2`). A `location` text (ISO 6709) also gives\n"
           "`latitude`, `longitude` and `altitude` numbers where no tag has those names. Chapter titles\n"
           "and starts go to `chapters`, cover art to `covers`. A bare name that no member has is looked\n"
           "up among the tags (`title` is `tags.title`).\n\n";
    out << kEnd << "\n";
}

}  // namespace
}  // namespace movmeta::host

int main(int argc, char **argv) {
    if (argc != 3) {
        std::cerr << "usage: movmeta_fields_docs IN OUT\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "movmeta_fields_docs: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::ostringstream out;
    std::string line;
    bool inside = false, written = false;
    while (std::getline(in, line)) {
        // The marker must be the whole line, byte for byte: the file is read in binary, so a
        // trailing space or carriage return keeps it from matching. The line isn't copied, since
        // Section writes the marker itself.
        if (!inside && line == movmeta::host::kBegin) {
            inside = true;
            continue;
        }
        if (inside) {
            // The new section goes out where the old one closes; the old lines before this are
            // dropped.
            if (line == movmeta::host::kEnd) {
                movmeta::host::Section(out);
                inside = false;
                written = true;
            }
            continue;
        }
        out << line << "\n";
    }
    // Also reached when the only begin marker has no end marker after it, as written is set at the
    // end marker alone.
    if (!written) {
        std::cerr << "movmeta_fields_docs: " << argv[1] << " has no section between the markers\n";
        return 1;
    }
    std::ofstream file(argv[2], std::ios::binary);
    file << out.str();
    // An OUT that can't be opened leaves the stream failed and the write without effect, so this
    // one test covers that too.
    return file ? 0 : 1;
}
