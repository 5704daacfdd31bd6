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
    if (node_size != sizeof(movmeta_node)) {
        PyErr_Format(PyExc_ImportError, "movmeta._nodes: the library's nodes are of %llu bytes, this module's of %zu",
                     node_size, sizeof(movmeta_node));
        return nullptr;
    }
    if (address == 0 && count != 0) return Malformed("no nodes");
    PyObject *docs = PyList_New(0);
    if (docs == nullptr) return nullptr;
        // No collection while the documents are made: the interpreter's lock is
        // held throughout and no Python code runs, so no other thread sees the
        // switch, and the collection the new objects call for comes once, after
        // them, instead of every few hundred of them, each walking all that the
        // caller has kept of the batch so far.
#if PY_VERSION_HEX >= 0x030A0000
    const int collecting = PyGC_Disable();
#else
    const int collecting = 0;  // no switch before Python 3.10: collections as they come
#endif
    const int failed = MakeDocuments(reinterpret_cast<const movmeta_node *>(static_cast<uintptr_t>(address)),
                                     static_cast<size_t>(count), properties != 0, docs);
    RestoreCollection(collecting);
    if (failed != 0) {
        Py_DECREF(docs);
        return nullptr;
    }
    return docs;
}

PyMethodDef kMethods[] = {{"documents", Documents, METH_VARARGS,
                           "documents(address, count, node_size, properties): the dicts of the read library's nodes."},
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
