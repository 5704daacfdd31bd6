// The document of one file: what every surface hands over (the tool's JSON,
// text and tables, the read library, Python, Dask). It is made once, here,
// from a FileResult: the file's facts at the top, its metadata by name under
// "tags", one object per track, its chapters and covers, and, when asked,
// the filter's property list unchanged.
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
    // "video.codec" and "audio.channels" (the first video or audio track).
    // Names are matched without regard to ASCII case.
    const DocNode *Find(std::string_view path) const;
    // The index of the kEnd node that closes the object or array at index i
    // (i itself for a scalar): the members of (*this)[i] lie between.
    size_t EndOf(size_t i) const;

    // Building (document.cpp): the builder appends, the nodes' string
    // buffers are reused from file to file.
    void Clear();
    DocNode &Append(NodeKind kind, std::string_view key);

private:
    std::vector<DocNode> nodes_;  // slots past count_ are kept for their buffers
    size_t count_ = 0;
};

// Makes the document of a file read (or not) by the host.
void BuildDocument(const FileResult &result, const DocumentOptions &options, Document *doc);

}  // namespace movmeta::host
