// movmeta._nodes: the dicts of the read library's typed documents, made
// straight from its nodes (movmeta/read.h: movmeta_node), with no text to
// parse. The interpreter's lock is held throughout, so what costs is making
// Python objects: the member names and the short texts a batch repeats (a
// few hundred names, kinds, codecs, formats) are made once per call and
// shared, and no collection runs while the documents are made.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "movmeta/read.h"

namespace {

constexpr size_t kShortString = 40;  // longer texts are rarely repeated
constexpr size_t kMaxDepth = 64;     // the library's documents nest 5 deep

// The strings made in one call, by their bytes (which stay in the nodes'
// buffers for the whole call): an open-addressed table sized from the
// nodes, which takes no more once three quarters full. Each slot holds a
// reference.
class SharedStrings {
public:
    explicit SharedStrings(size_t nodes) {
        size_t slots = 64;
        while (slots < 8192 && slots < nodes) slots *= 2;
        slots_.resize(slots);
    }
    ~SharedStrings() {
        for (const Slot &slot : slots_) Py_XDECREF(slot.string);
    }
    SharedStrings(const SharedStrings &) = delete;
    SharedStrings &operator=(const SharedStrings &) = delete;

    // A new reference to the string of size bytes at bytes (UTF-8, as the
    // library hands out), or null with a Python error set.
    PyObject *Get(const char *bytes, size_t size) {
        Slot *slot = size <= kShortString ? &Find(bytes, size) : nullptr;
        if (slot != nullptr && slot->string != nullptr) {
            Py_INCREF(slot->string);
            return slot->string;
        }
        PyObject *s = PyUnicode_DecodeUTF8(bytes, static_cast<Py_ssize_t>(size), "strict");
        if (s == nullptr) return nullptr;
        if (slot != nullptr && 4 * (used_ + 1) <= 3 * slots_.size()) {
            Py_INCREF(s);
            *slot = Slot{bytes, size, s};
            ++used_;
        }
        return s;
    }

private:
    struct Slot {
        const char *bytes = nullptr;
        size_t size = 0;
        PyObject *string = nullptr;
    };
    // The slot of these bytes: the one that holds them, or the empty one
    // where they go. The table is never full, so the probe ends.
    Slot &Find(const char *bytes, size_t size) {
        uint32_t h = 2166136261u;  // FNV-1a over at most kShortString bytes
        for (size_t i = 0; i < size; ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 16777619u;
        const size_t mask = slots_.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            Slot &slot = slots_[i];
            if (slot.string == nullptr || (slot.size == size && std::memcmp(slot.bytes, bytes, size) == 0)) return slot;
        }
    }
    std::vector<Slot> slots_;
    size_t used_ = 0;
};

// An object or array being filled, and the next slot of an array.
struct Open {
    PyObject *container;
    Py_ssize_t next;
};

PyObject *Malformed(const char *why) {
    PyErr_Format(PyExc_ValueError, "movmeta._nodes: the nodes are not documents: %s", why);
    return nullptr;
}

// The scalar of a node (a new reference), or null with an error set.
PyObject *Scalar(const movmeta_value &v, SharedStrings &strings) {
    switch (v.kind) {
    case MOVMETA_NODE_TEXT: return strings.Get(v.text, v.size);
    case MOVMETA_NODE_INTEGER: return PyLong_FromLongLong(v.integer);
    case MOVMETA_NODE_REAL: return PyFloat_FromDouble(v.real);
    case MOVMETA_NODE_BOOL: return PyBool_FromLong(v.integer != 0 ? 1 : 0);
    case MOVMETA_NODE_NULL: Py_RETURN_NONE;
    default: return Malformed("a node of no known kind");
    }
}

// The documents of count nodes at nodes, appended to docs: 0, or -1 with
// an error set. Without properties, each document's "properties" member
// is left out.
int MakeDocuments(const movmeta_node *nodes, size_t count, bool properties, PyObject *docs) {
    SharedStrings strings(count);
    // The containers being filled, each with a reference of its own, let
    // go at the end whatever happened.
    struct Stack : std::vector<Open> {
        ~Stack() {
            for (const Open &o : *this) Py_DECREF(o.container);
        }
    } open;
    open.reserve(8);
    // Each turn takes at least one node: the loop ends with them.
    for (size_t i = 0; i < count; ++i) {
        const movmeta_node &n = nodes[i];
        const movmeta_value &v = n.value;
        if (v.kind == MOVMETA_NODE_END) {
            if (open.empty()) return Malformed("an end with nothing open"), -1;
            const Open done = open.back();
            open.pop_back();
            int failed = 0;
            if (PyList_Check(done.container) && done.next != PyList_GET_SIZE(done.container))
                failed = (Malformed("fewer elements than the array's size"), -1);
            else if (open.empty())
                failed = PyList_Append(docs, done.container);
            Py_DECREF(done.container);
            if (failed != 0) return -1;
            continue;
        }
        if (open.empty() ? n.depth != 0 || v.kind != MOVMETA_NODE_OBJECT : n.depth != open.size())
            return Malformed("a node out of place"), -1;
        if (!properties && n.depth == 1 && v.kind == MOVMETA_NODE_ARRAY && n.key_size == 10 &&
            std::memcmp(n.key, "properties", 10) == 0) {
            if (v.span < 2 || v.span > count - i) return Malformed("an array that ends past the nodes"), -1;
            i += v.span - 1;  // to its end
            continue;
        }
        PyObject *value;
        if (v.kind == MOVMETA_NODE_OBJECT)
            value = PyDict_New();
        else if (v.kind == MOVMETA_NODE_ARRAY)
            value = PyList_New(static_cast<Py_ssize_t>(v.size));
        else
            value = Scalar(v, strings);
        if (value == nullptr) return -1;
        if (!open.empty()) {
            Open &parent = open.back();
            if (PyList_Check(parent.container)) {
                if (parent.next >= PyList_GET_SIZE(parent.container)) {
                    Py_DECREF(value);
                    return Malformed("more elements than the array's size"), -1;
                }
                PyList_SET_ITEM(parent.container, parent.next++, value);  // takes the reference
            } else {
                PyObject *key = strings.Get(n.key, n.key_size);
                const int failed = key == nullptr ? -1 : PyDict_SetItem(parent.container, key, value);
                Py_XDECREF(key);
                Py_DECREF(value);
                if (failed != 0) return -1;
            }
            if (v.kind != MOVMETA_NODE_OBJECT && v.kind != MOVMETA_NODE_ARRAY) continue;
            Py_INCREF(value);  // the stack's own reference, while it is filled
        }
        if (open.size() == kMaxDepth) {
            Py_DECREF(value);
            return Malformed("nested too deep"), -1;
        }
        open.push_back(Open{value, 0});
    }
    if (!open.empty()) return Malformed("a document that does not end"), -1;
    return 0;
}

// True when the library's nodes are of this module's layout; otherwise
// false, with an ImportError set.
bool NodeSizeAgrees(unsigned long long node_size) {
    if (node_size == sizeof(movmeta_node)) return true;
    PyErr_Format(PyExc_ImportError, "movmeta._nodes: the library's nodes are of %llu bytes, this module's of %zu",
                 node_size, sizeof(movmeta_node));
    return false;
}

// Stops the garbage collector while objects are made with the interpreter's
// lock held (Python 3.10 and later; before, collections come as they come):
// whether it was on, for RestoreCollection.
int StopCollection() {
#if PY_VERSION_HEX >= 0x030A0000
    return PyGC_Disable();
#else
    return 0;
#endif
}

void RestoreCollection(int collecting) {
#if PY_VERSION_HEX >= 0x030A0000
    if (collecting) PyGC_Enable();
#else
    (void)collecting;
#endif
}

// documents(address, count, node_size, properties) -> list: the documents
// of the count nodes at address (a movmeta_node array of the library, whose
// node size node_size the caller got from movmeta_node_size()).
PyObject *Documents(PyObject *, PyObject *args) {
    unsigned long long address = 0, count = 0, node_size = 0;
    int properties = 0;
    if (!PyArg_ParseTuple(args, "KKKp", &address, &count, &node_size, &properties)) return nullptr;
    if (!NodeSizeAgrees(node_size)) return nullptr;
    if (address == 0 && count != 0) return Malformed("no nodes");
    PyObject *docs = PyList_New(0);
    if (docs == nullptr) return nullptr;
    // No collection while the documents are made: the interpreter's lock is
    // held throughout and no Python code runs, so no other thread sees the
    // switch, and the collection the new objects call for comes once, after
    // them, instead of every few hundred of them, each walking all that the
    // caller has kept of the batch so far.
    const int collecting = StopCollection();
    const int failed = MakeDocuments(reinterpret_cast<const movmeta_node *>(static_cast<uintptr_t>(address)),
                                     static_cast<size_t>(count), properties != 0, docs);
    RestoreCollection(collecting);
    if (failed != 0) {
        Py_DECREF(docs);
        return nullptr;
    }
    return docs;
}

// ---- A batch's columns, for the frames of movmeta.dask -------------------

// One column of the rows being made: its name, whether it is wanted, and
// the rows that have a value with their values (the rows ascending).
struct Column {
    std::string name;
    bool wanted = false;
    std::vector<Py_ssize_t> rows;
    PyObject *values = nullptr;  // a list, made when the first value comes
};

// The columns of one call, found by their names' bytes.
class Columns {
public:
    Columns(PyObject *wanted, PyObject *tags) : wanted_(wanted), tags_(tags) {}
    ~Columns() {
        for (Column &c : columns_) Py_XDECREF(c.values);
    }
    Columns(const Columns &) = delete;
    Columns &operator=(const Columns &) = delete;

    // The column of name, made on first use: its index, or -1 with an
    // error set.
    long Find(const std::string &name) {
        auto found = index_.find(name);
        if (found != index_.end()) return found->second;
        Column c;
        c.name = name;
        if (wanted_ == Py_None) {
            c.wanted = true;
        } else {
            PyObject *key = PyUnicode_DecodeUTF8(name.data(), static_cast<Py_ssize_t>(name.size()), "strict");
            if (key == nullptr) return -1;
            const int in = PySequence_Contains(wanted_, key);
            Py_DECREF(key);
            if (in < 0) return -1;
            c.wanted = in == 1;
        }
        columns_.push_back(std::move(c));
        const long i = static_cast<long>(columns_.size() - 1);
        index_.emplace(name, i);
        return i;
    }
    // Writes value (a new reference, taken) as the row's value of column i:
    // a row written again keeps its last value, as a dict keeps its last
    // writing of a name. 0, or -1 with an error set.
    int Write(long i, Py_ssize_t row, PyObject *value) {
        Column &c = columns_[static_cast<size_t>(i)];
        if (c.values == nullptr && (c.values = PyList_New(0)) == nullptr) {
            Py_DECREF(value);
            return -1;
        }
        if (!c.rows.empty() && c.rows.back() == row)
            return PyList_SetItem(c.values, PyList_GET_SIZE(c.values) - 1, value);  // takes the reference
        const int failed = PyList_Append(c.values, value);
        Py_DECREF(value);
        if (failed != 0) return -1;
        c.rows.push_back(row);
        return 0;
    }
    bool Wanted(long i) const { return columns_[static_cast<size_t>(i)].wanted; }
    // A tag's name, among the names found (a dict's keys, in the order
    // found): 0 or -1.
    int Tag(PyObject *name) { return PyDict_SetDefault(tags_, name, Py_None) == nullptr ? -1 : 0; }
    // {name: (rows as bytes of Py_ssize_t, values)} of the columns with a
    // value, or null with an error set.
    PyObject *Made() const {
        PyObject *made = PyDict_New();
        if (made == nullptr) return nullptr;
        for (const Column &c : columns_) {
            if (c.values == nullptr || !c.wanted) continue;
            PyObject *piece = Py_BuildValue("(y#O)", reinterpret_cast<const char *>(c.rows.data()),
                                            static_cast<Py_ssize_t>(c.rows.size() * sizeof(Py_ssize_t)), c.values);
            const int failed = piece == nullptr ? -1 : PyDict_SetItemString(made, c.name.c_str(), piece);
            Py_XDECREF(piece);
            if (failed != 0) {
                Py_DECREF(made);
                return nullptr;
            }
        }
        return made;
    }

private:
    PyObject *wanted_;  // None for every name
    PyObject *tags_;
    std::vector<Column> columns_;
    std::unordered_map<std::string, long> index_;
};

// What a walk of the nodes gives: done, a shape the columns are not made
// of here (the caller takes the documents' dicts apart instead), or an
// error set.
enum class Walk { kDone, kOther, kFailed };

bool IsKey(const movmeta_node &n, const char *key) {
    const size_t size = std::strlen(key);
    return n.key_size == size && std::memcmp(n.key, key, size) == 0;
}

bool IsContainer(const movmeta_node &n) {
    return n.value.kind == MOVMETA_NODE_OBJECT || n.value.kind == MOVMETA_NODE_ARRAY;
}

// The nodes of one call, with the checks of their spans.
struct Nodes {
    const movmeta_node *at;
    size_t count;
    SharedStrings *strings;

    // The index of the node after node i (i + its span), or 0 when the
    // span leaves [i + 1, end].
    size_t Next(size_t i, size_t end) const {
        const size_t span = at[i].value.span;
        return span >= 1 && span <= end - i ? i + span : 0;
    }
    // The last node (END) of container i, or 0 when its span is wrong.
    size_t End(size_t i, size_t end) const {
        const size_t next = Next(i, end);
        return next >= i + 2 && at[next - 1].value.kind == MOVMETA_NODE_END ? next - 1 : 0;
    }
};

// The Python value of scalar node i, or of array i of scalars (a list); an
// array holding objects or arrays gives *other.
PyObject *Value(const Nodes &nodes, size_t i, bool *other) {
    const movmeta_node &n = nodes.at[i];
    if (n.value.kind == MOVMETA_NODE_OBJECT) return *other = true, nullptr;
    if (n.value.kind != MOVMETA_NODE_ARRAY) return Scalar(n.value, *nodes.strings);
    const size_t end = nodes.End(i, nodes.count);
    if (end == 0) return Malformed("an array of a wrong span");
    for (size_t j = i + 1; j < end; ++j)
        if (IsContainer(nodes.at[j]) || nodes.at[j].value.kind == MOVMETA_NODE_END) return *other = true, nullptr;
    if (end - i - 1 != n.value.size) return Malformed("an array of a wrong span");
    PyObject *list = PyList_New(static_cast<Py_ssize_t>(end - i - 1));
    if (list == nullptr) return nullptr;
    for (size_t j = i + 1; j < end; ++j) {
        PyObject *v = Scalar(nodes.at[j].value, *nodes.strings);
        if (v == nullptr) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(j - i - 1), v);
    }
    return list;
}

// Writes value node i as the row's column name (a scalar, or an array of
// scalars as one list; an array holding objects or arrays is no value).
Walk WriteValue(const Nodes &nodes, size_t i, const std::string &name, Py_ssize_t row, Columns &columns) {
    const long c = columns.Find(name);
    if (c < 0) return Walk::kFailed;
    if (!columns.Wanted(c)) return Walk::kDone;
    bool other = false;
    PyObject *v = Value(nodes, i, &other);
    if (other) return nodes.at[i].value.kind == MOVMETA_NODE_ARRAY ? Walk::kDone : Walk::kOther;
    if (v == nullptr) return Walk::kFailed;
    return columns.Write(c, row, v) == 0 ? Walk::kDone : Walk::kFailed;
}

// The members of object i into the row, each by prefix + its key: a
// scalar or an array of scalars as its value, an object (but "tags") by
// "key.member", one level down at a time. skip_arrays leaves out the
// document's arrays of objects; tags and tracks, when not null, get the
// index of the object's "tags" and "tracks" members.
Walk Flat(const Nodes &nodes, size_t i, std::string &prefix, Py_ssize_t row, Columns &columns, bool skip_arrays,
          size_t *tags, size_t *tracks, size_t depth) {
    if (depth > kMaxDepth) return Malformed("nested too deep"), Walk::kFailed;
    const size_t end = nodes.End(i, nodes.count);
    if (end == 0) return Malformed("an object of a wrong span"), Walk::kFailed;
    const size_t base = prefix.size();
    // Each turn takes at least one node: the loop ends at the object's END.
    for (size_t j = i + 1; j < end;) {
        const movmeta_node &m = nodes.at[j];
        const size_t next = nodes.Next(j, end);
        if (next == 0 || m.value.kind == MOVMETA_NODE_END) return Malformed("a member of a wrong span"), Walk::kFailed;
        const bool is_tags = IsKey(m, "tags"), is_tracks = IsKey(m, "tracks");
        if (is_tags && tags != nullptr) *tags = j;
        if (is_tracks && tracks != nullptr) *tracks = j;
        if (skip_arrays && (is_tracks || IsKey(m, "chapters") || IsKey(m, "covers") || IsKey(m, "properties"))) {
            j = next;
            continue;
        }
        if (m.value.kind == MOVMETA_NODE_OBJECT && is_tags) {
            j = next;
            continue;
        }
        prefix.append(m.key, m.key_size);
        Walk w;
        if (m.value.kind == MOVMETA_NODE_OBJECT) {
            prefix.push_back('.');
            w = Flat(nodes, j, prefix, row, columns, false, nullptr, nullptr, depth + 1);
        } else {
            w = WriteValue(nodes, j, prefix, row, columns);
        }
        prefix.resize(base);
        if (w != Walk::kDone) return w;
        j = next;
    }
    return Walk::kDone;
}

// The members of tags object i as tags.<name>, their values as they are
// (an object, or an array holding one, gives kOther); each name among the
// tags found.
Walk Tags(const Nodes &nodes, size_t i, Py_ssize_t row, Columns &columns) {
    if (nodes.at[i].value.kind != MOVMETA_NODE_OBJECT) return Walk::kOther;
    const size_t end = nodes.End(i, nodes.count);
    if (end == 0) return Malformed("an object of a wrong span"), Walk::kFailed;
    std::string name = "tags.";
    // Each turn takes at least one node: the loop ends at the object's END.
    for (size_t j = i + 1; j < end;) {
        const movmeta_node &m = nodes.at[j];
        const size_t next = nodes.Next(j, end);
        if (next == 0 || m.value.kind == MOVMETA_NODE_END) return Malformed("a member of a wrong span"), Walk::kFailed;
        PyObject *key = nodes.strings->Get(m.key, m.key_size);
        const int failed = key == nullptr ? -1 : columns.Tag(key);
        Py_XDECREF(key);
        if (failed != 0) return Walk::kFailed;
        name.resize(5);
        name.append(m.key, m.key_size);
        if (m.value.kind == MOVMETA_NODE_ARRAY) {
            for (size_t k = j + 1; k + 1 < next; ++k)
                if (IsContainer(nodes.at[k])) return Walk::kOther;
        }
        const Walk w = WriteValue(nodes, j, name, row, columns);
        if (w != Walk::kDone) return w;
        j = next;
    }
    return Walk::kDone;
}

// The rows of the documents of nodes into columns: one a document (its
// own values, its tags, its first video and audio track's members as
// video.* and audio.*), or with of_tracks one a track (file, track, its
// members, its tags), numbered from first. *rows gets their number.
Walk MakeColumns(const Nodes &nodes, bool of_tracks, Columns &columns, Py_ssize_t first, Py_ssize_t *rows) {
    std::string prefix;
    Py_ssize_t row = first;
    // Each turn takes a document, at least two nodes: the loop ends with them.
    for (size_t i = 0; i < nodes.count;) {
        const movmeta_node &doc = nodes.at[i];
        const size_t next = nodes.Next(i, nodes.count);
        if (doc.depth != 0 || doc.value.kind != MOVMETA_NODE_OBJECT || next == 0)
            return Malformed("a node out of place"), Walk::kFailed;
        size_t tags = 0, tracks = 0, file = 0;
        if (!of_tracks) {
            prefix.clear();
            const Walk w = Flat(nodes, i, prefix, row, columns, true, &tags, &tracks, 1);
            if (w != Walk::kDone) return w;
            if (tags != 0) {
                const Walk t = Tags(nodes, tags, row, columns);
                if (t != Walk::kDone) return t;
            }
        } else {
            const size_t end = nodes.End(i, nodes.count);
            if (end == 0) return Malformed("an object of a wrong span"), Walk::kFailed;
            // Each turn takes at least one node: the loop ends at the document's END.
            for (size_t j = i + 1; j < end;) {
                const size_t after = nodes.Next(j, end);
                if (after == 0) return Malformed("a member of a wrong span"), Walk::kFailed;
                if (IsKey(nodes.at[j], "tracks")) tracks = j;
                if (IsKey(nodes.at[j], "file")) file = j;
                j = after;
            }
        }
        if (tracks != 0) {
            const movmeta_node &held = nodes.at[tracks];
            if (held.value.kind != MOVMETA_NODE_ARRAY) return Walk::kOther;
            const size_t end = nodes.End(tracks, nodes.count);
            if (end == 0) return Malformed("an array of a wrong span"), Walk::kFailed;
            if (of_tracks && end > tracks + 1 && (file == 0 || IsContainer(nodes.at[file]))) return Walk::kOther;
            bool video = false, audio = false;
            Py_ssize_t place = 0;
            // Each turn takes a track: the loop ends at the array's END.
            for (size_t t = tracks + 1; t < end; ++place) {
                const size_t after = nodes.Next(t, end);
                if (after == 0) return Malformed("an element of a wrong span"), Walk::kFailed;
                if (nodes.at[t].value.kind != MOVMETA_NODE_OBJECT) return Walk::kOther;
                if (of_tracks) {
                    long c = columns.Find("file");
                    if (c < 0) return Walk::kFailed;
                    if (columns.Wanted(c)) {
                        PyObject *v = Scalar(nodes.at[file].value, *nodes.strings);
                        if (v == nullptr || columns.Write(c, row, v) != 0) return Walk::kFailed;
                    }
                    if ((c = columns.Find("track")) < 0) return Walk::kFailed;
                    if (columns.Wanted(c)) {
                        PyObject *v = PyLong_FromSsize_t(place);
                        if (v == nullptr || columns.Write(c, row, v) != 0) return Walk::kFailed;
                    }
                    size_t track_tags = 0;
                    prefix.clear();
                    Walk w = Flat(nodes, t, prefix, row, columns, false, &track_tags, nullptr, 1);
                    if (w == Walk::kDone && track_tags != 0) w = Tags(nodes, track_tags, row, columns);
                    if (w != Walk::kDone) return w;
                    ++row;
                } else {
                    // The track's type, as track.get("type") == "video" finds it.
                    const char *kind = nullptr;
                    const size_t track_end = nodes.End(t, end);
                    if (track_end == 0) return Malformed("an object of a wrong span"), Walk::kFailed;
                    for (size_t m = t + 1; m < track_end;) {
                        const size_t m_after = nodes.Next(m, track_end);
                        if (m_after == 0) return Malformed("a member of a wrong span"), Walk::kFailed;
                        const movmeta_value &v = nodes.at[m].value;
                        if (IsKey(nodes.at[m], "type"))
                            kind = v.kind != MOVMETA_NODE_TEXT                           ? nullptr
                                   : v.size == 5 && std::memcmp(v.text, "video", 5) == 0 ? "video"
                                   : v.size == 5 && std::memcmp(v.text, "audio", 5) == 0 ? "audio"
                                                                                         : nullptr;
                        m = m_after;
                    }
                    bool *seen = kind == nullptr ? nullptr : kind[0] == 'v' ? &video : &audio;
                    if (seen != nullptr && !*seen) {
                        *seen = true;
                        prefix.assign(kind);
                        prefix.push_back('.');
                        const Walk w = Flat(nodes, t, prefix, row, columns, false, nullptr, nullptr, 1);
                        if (w != Walk::kDone) return w;
                    }
                }
                t = after;
            }
        }
        if (!of_tracks) ++row;
        i = next;
    }
    *rows = row - first;
    return Walk::kDone;
}

// columns(batches, node_size, of_tracks, wanted) -> (rows, {name: (rows,
// values)}, {tag name: None}) or None: the columns of the rows of the documents
// of batches (a list of (address, count) of the library's nodes), as
// movmeta.dask takes the documents' dicts apart, without the dicts. Each
// column's rows are a bytes object of Py_ssize_t (ascending), its values a
// list. wanted: the names to make (a container), or None for every name.
// None when the documents hold a shape made only from their dicts.
PyObject *MadeColumns(PyObject *, PyObject *args) {
    PyObject *batches = nullptr, *wanted = nullptr;
    unsigned long long node_size = 0;
    int of_tracks = 0;
    if (!PyArg_ParseTuple(args, "O!KpO", &PyList_Type, &batches, &node_size, &of_tracks, &wanted)) return nullptr;
    if (!NodeSizeAgrees(node_size)) return nullptr;
    PyObject *tags = PyDict_New();
    if (tags == nullptr) return nullptr;
    Walk walk = Walk::kDone;
    Py_ssize_t rows = 0;
    PyObject *made = nullptr;
    {
        Columns columns(wanted, tags);
        std::vector<std::pair<const movmeta_node *, size_t>> parts;
        size_t total = 0;
        for (Py_ssize_t b = 0; b < PyList_GET_SIZE(batches); ++b) {
            unsigned long long address = 0, count = 0;
            if (!PyArg_ParseTuple(PyList_GET_ITEM(batches, b), "KK", &address, &count)) {
                Py_DECREF(tags);
                return nullptr;
            }
            if (address == 0 && count != 0) {
                Py_DECREF(tags);
                return Malformed("no nodes");
            }
            parts.emplace_back(reinterpret_cast<const movmeta_node *>(static_cast<uintptr_t>(address)),
                               static_cast<size_t>(count));
            total += static_cast<size_t>(count);
        }
        SharedStrings strings(total);
        const int collecting = StopCollection();
        Py_ssize_t offset = 0;
        for (const auto &part : parts) {
            Nodes nodes{part.first, part.second, &strings};
            Py_ssize_t part_rows = 0;
            // Each batch's rows follow the batch before's.
            walk = MakeColumns(nodes, of_tracks != 0, columns, offset, &part_rows);
            if (walk != Walk::kDone) break;
            offset += part_rows;
        }
        rows = offset;
        if (walk == Walk::kDone) made = columns.Made();
        RestoreCollection(collecting);
    }
    if (walk == Walk::kFailed || (walk == Walk::kDone && made == nullptr)) {
        Py_DECREF(tags);
        return nullptr;
    }
    if (walk == Walk::kOther) {
        Py_DECREF(tags);
        Py_RETURN_NONE;
    }
    return Py_BuildValue("(nNN)", rows, made, tags);
}

PyMethodDef kMethods[] = {
    {"documents", Documents, METH_VARARGS,
     "documents(address, count, node_size, properties): the dicts of the read library's nodes."},
    {"columns", MadeColumns, METH_VARARGS,
     "columns(batches, node_size, of_tracks, wanted): the frame's columns of the nodes, or None."},
    {nullptr, nullptr, 0, nullptr}};

PyModuleDef kModule = {PyModuleDef_HEAD_INIT,
                       "_nodes",
                       "The read library's documents as dicts.",
                       -1,
                       kMethods,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr};

}  // namespace

PyMODINIT_FUNC PyInit__nodes(void) { return PyModule_Create(&kModule); }
