// The document of one file: what every surface hands over (the tool's JSON,
// text and tables, the read library, Python, Dask). It is made once, here,
// from a FileResult: the file's facts at the top, its metadata by name under
// "tags", one object per track, its chapters and covers, and, when asked,
// the filter's property list unchanged. The names, their types and where
// they come from are listed once, in document_fields.h.
//
// A document is a tree held as a flat list of nodes in document order: an
// object or array node is followed by its members and closed by a kEnd node.
// Members of an object carry their name in `key`; elements of an array have
// none. Dates are ISO 8601 UTC text ("2024-05-01T10:34:56Z"); their field
// rows (document_fields.h) say they are dates, so a typed consumer (Dask)
// can convert them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_result.h"

namespace movmeta::host {

enum class NodeKind : uint8_t { kObject, kArray, kEnd, kText, kInteger, kReal, kBool, kNull };

struct DocNode {
    NodeKind kind = NodeKind::kNull;
    uint16_t depth = 0;   // 0 for the document's own object
    std::string key;      // the member's name; empty for an array element and the root
    std::string text;     // kText
    int64_t integer = 0;  // kInteger, and kBool (0 or 1)
    double real = 0;      // kReal
};

struct DocumentOptions {
    bool properties = false;  // add the filter's "properties" list, as before
    bool strict = false;      // a truncated file whose movie was read whole stays an error
};

class Document {
public:
    size_t size() const { return count_; }
    const DocNode &operator[](size_t i) const { return nodes_[i]; }
    const DocNode *begin() const { return nodes_.data(); }
    const DocNode *end() const { return nodes_.data() + count_; }
    // The node a path names, or null: "duration", "tags.title",
    // "tags.com.apple.iTunes:ASIN" (a tag's name may hold dots: after
    // "tags." the rest is the name), "tracks.0.codec", "chapters.2.title",
    // "video.codec" and "audio.channels" (the first video or audio track),
    // "error.kind". A bare name that no member of the document (or of a
    // track) has is looked up among its tags: "title" is "tags.title".
    // Names are matched without regard to ASCII case.
    const DocNode *Find(std::string_view path) const;
    // The index of the kEnd node that closes the object or array at index i
    // (i itself for a scalar): the members of (*this)[i] lie between.
    size_t EndOf(size_t i) const;
    // The index of the member of the object at index object whose name is
    // name (ASCII case aside), or size() when it has none.
    size_t MemberOf(size_t object, std::string_view name) const;
    // The index of element n of the array at index array, or size().
    size_t ElementOf(size_t array, size_t n) const;

    // The filter's properties when the options asked for them (else an
    // empty range): not nodes, but the properties the document was made
    // from, which must outlive it. JSON writes them as the document's last
    // member, "properties", as the filter's list always was.
    const Property *properties_begin() const { return properties_first_; }
    const Property *properties_end() const { return properties_last_; }
    bool has_properties() const { return with_properties_; }
    void SetProperties(const Property *first, const Property *last) {
        with_properties_ = true;
        properties_first_ = first;
        properties_last_ = last;
    }

    // Building (document.cpp): the builder appends, the nodes' string
    // buffers are reused from file to file. Append of an object or an array
    // opens it (the nodes after it are its members) until its kEnd.
    void Clear();
    DocNode &Append(NodeKind kind, std::string_view key);

    // The builder's work space, kept from file to file with the nodes.
    struct NameSlot {
        uint32_t node = 0;      // the tag's node index + 1; 0: a free slot
        uint32_t language = 0;  // the language of the name's first value
        uint32_t next = 2;      // the repeat number its next value tries first
    };
    struct Scratch {
        std::vector<uint32_t> next;         // per property: the owner's next property (~0u: none)
        std::vector<uint32_t> heads;        // per owner (the movie, then each track): first and last property
        std::vector<uint32_t> track_slots;  // per track: the first property of each track id (~0u: none)
        std::vector<NameSlot> names;        // the open tags object's names, hashed
        std::vector<uint32_t> used;         // the slots of names in use
        std::vector<uint32_t> chapters;     // property pairs: start, title (~0u: none)
        std::string key;                    // a tag's name being made
    };
    Scratch &scratch() { return scratch_; }

private:
    std::vector<DocNode> nodes_;  // slots past count_ are kept for their buffers
    size_t count_ = 0;
    uint16_t depth_ = 0;  // of the next node appended
    bool with_properties_ = false;
    const Property *properties_first_ = nullptr;
    const Property *properties_last_ = nullptr;
    Scratch scratch_;
};

// Makes the document of a file read (or not) by the host, from the
// properties the result holds.
void BuildDocument(const FileResult &result, const DocumentOptions &options, Document *doc);
// The same from properties held elsewhere (a writer that took them as
// they were streamed): result gives the file's facts, [first, last) its
// properties in emission order.
void BuildDocument(const FileResult &result, const Property *first, const Property *last,
                   const DocumentOptions &options, Document *doc);

}  // namespace movmeta::host
