/*
 * Builds a smaller document out of a larger one by copying whole subtrees of its flat node list.
 * SelectFields opens and closes the new top object itself and has CopyNode bring in each member.
 */
#include "cli/document_select.h"

namespace movmeta::host {

void CopyNode(const Document &from, size_t i, std::string_view key, Document *to) {
    const size_t end = from.EndOf(i);
    for (size_t j = i; j <= end && j < from.size(); ++j) {
        const DocNode &n = from[j];
        // Only the subtree's first node takes the new key; the nodes below it keep their own.
        DocNode &c = to->Append(n.kind, j == i ? key : std::string_view(n.key));
        c.text = n.text;
        c.integer = n.integer;
        c.real = n.real;
    }
}

void SelectFields(const Document &doc, const FieldSelection &fields, Document *out) {
    out->Clear();
    if (doc.size() == 0) return;
    out->Append(NodeKind::kObject, {});
    const size_t end = doc.EndOf(0);
    // EndOf(j) + 1 steps over a member's whole subtree, so a nested "format" is not mistaken for
    // the file's.
    for (size_t j = 1; j < end; j = doc.EndOf(j) + 1) {
        const std::string &key = doc[j].key;
        if (key == "file" || key == "file_bytes" || key == "status" || key == "format" || key == "file_id" ||
            key == "warnings" || key == "error")
            CopyNode(doc, j, key, out);
    }
    for (const std::string &name : fields.names()) {
        const DocNode *n = doc.Find(name);
        if (n != nullptr) CopyNode(doc, static_cast<size_t>(n - doc.begin()), name, out);
    }
    out->Append(NodeKind::kEnd, {});
}

}  // namespace movmeta::host
