// movmeta._lines: the dicts of the read library's compact JSON documents,
// one a line, made straight from the bytes. json.loads makes the same
// objects but takes most of a batch's time in the interpreter's lock: it
// makes a new string for every value, where a batch repeats the same few
// hundred names, kinds and formats. Here a string of up to kShortString
// bytes is made once per call and shared, as json.loads already does for
// member names. Anything that is not what the library writes (a bad number
// or escape, a deep nesting, bytes that are not JSON or not UTF-8) is left
// to json.loads, so that the result is always what json.loads would give,
// errors included.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kShortString = 40;  // longer strings are rarely repeated
constexpr int kMaxDepth = 32;        // the library's documents nest 4 deep

// Why a parse stopped short: not JSON as the library writes it (the caller
// falls back to json.loads), or a Python error already set.
enum class Stop { kNone, kFallBack, kError };

struct Parser {
    Parser(const char *begin, const char *stop_at) : p(begin), end(stop_at) {
        // A slot for every 32 bytes of input, a power of two from 64 to 4096:
        // a chunk of documents repeats a few hundred short strings.
        size_t slots = 64;
        while (slots < 4096 && slots * 32 < static_cast<size_t>(stop_at - begin)) slots *= 2;
        shared.resize(slots);
    }
    const char *p;
    const char *end;
    Stop stop = Stop::kNone;
    // Strings already made in this call, by their bytes (which stay in the
    // caller's bytes object for the whole call): an open-addressed table
    // sized from the input, which takes no more once three quarters full.
    // Each slot holds a reference.
    struct Slot {
        const char *bytes = nullptr;
        size_t size = 0;
        PyObject *string = nullptr;
    };
    std::vector<Slot> shared;
    size_t shared_used = 0;
    std::string scratch;  // an escaped string's bytes, unescaped

    ~Parser() {
        for (const Slot &slot : shared) Py_XDECREF(slot.string);
    }
    // The slot of these bytes: the one that holds them, or the empty one
    // where they go. The table is never full, so the probe ends.
    Slot &Find(const char *bytes, size_t size) {
        uint32_t h = 2166136261u;  // FNV-1a over at most kShortString bytes
        for (size_t i = 0; i < size; ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 16777619u;
        const size_t mask = shared.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            Slot &slot = shared[i];
            if (slot.string == nullptr || (slot.size == size && std::memcmp(slot.bytes, bytes, size) == 0)) return slot;
        }
    }
    PyObject *FallBack() {
        stop = Stop::kFallBack;
        return nullptr;
    }
    // A raw newline is no space here: it ends a document.
    void SkipSpace() {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
    }
    PyObject *Value(int depth);
    PyObject *String();
    PyObject *Number();
    PyObject *Object(int depth);
    PyObject *Array(int depth);
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of the four hex digits at p, or -1.
long Hex4(const char *p) {
    long v = 0;
    for (int i = 0; i < 4; ++i) {
        const int d = HexDigit(p[i]);
        if (d < 0) return -1;
        v = v << 4 | d;
    }
    return v;
}

// Code point cp as UTF-8 (a lone surrogate too, which decodes back to
// itself under "surrogatepass", as json.loads keeps it).
void AppendUtf8(std::string &out, unsigned long cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The bytes of a string with escapes, from just past its opening quote to
// its closing one (at close), unescaped into out; false for what is not a
// JSON escape.
bool Unescape(const char *p, const char *close, std::string &out) {
    out.clear();
    // Each turn takes at least one byte of the string.
    while (p < close) {
        if (*p != '\\') {
            out += *p++;
            continue;
        }
        if (close - p < 2) return false;
        const char c = p[1];
        p += 2;
        switch (c) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            if (close - p < 4) return false;
            unsigned long cp = 0;
            const long unit = Hex4(p);
            if (unit < 0) return false;
            cp = static_cast<unsigned long>(unit);
            p += 4;
            // A high surrogate and the low one after it are one character.
            if (cp >= 0xD800 && cp <= 0xDBFF && close - p >= 6 && p[0] == '\\' && p[1] == 'u') {
                const long low = Hex4(p + 2);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<unsigned long>(low) - 0xDC00);
                    p += 6;
                }
            }
            AppendUtf8(out, cp);
            break;
        }
        default: return false;
        }
    }
    return true;
}

PyObject *Parser::String() {
    const char *start = ++p;  // past the opening quote
    bool escaped = false;
    // Each turn takes at least one byte: the loop ends with the input.
    while (p < end && *p != '"') {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20) return FallBack();  // a raw control byte: json.loads's error
        if (c == '\\') {
            escaped = true;
            if (end - p < 2) return FallBack();
            p += 2;  // the escaped byte is no closing quote
            continue;
        }
        ++p;
    }
    if (p >= end) return FallBack();  // no closing quote
    const std::string_view bytes(start, static_cast<size_t>(p - start));
    ++p;
    Slot *slot = bytes.size() <= kShortString ? &Find(bytes.data(), bytes.size()) : nullptr;
    if (slot != nullptr && slot->string != nullptr) {
        Py_INCREF(slot->string);
        return slot->string;
    }
    const char *text = bytes.data();
    size_t size = bytes.size();
    if (escaped) {
        if (!Unescape(bytes.data(), bytes.data() + bytes.size(), scratch)) return FallBack();
        text = scratch.data();
        size = scratch.size();
    }
    PyObject *s = PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(size), "surrogatepass");
    if (s == nullptr) {
        PyErr_Clear();
        return FallBack();
    }
    if (slot != nullptr && 4 * (shared_used + 1) <= 3 * shared.size()) {
        Py_INCREF(s);
        *slot = Slot{bytes.data(), bytes.size(), s};
        ++shared_used;
    }
    return s;
}

PyObject *Parser::Number() {
    const char *start = p;
    bool real = false;
    if (p < end && *p == '-') ++p;
    const char *digits = p;
    while (p < end && *p >= '0' && *p <= '9') ++p;
    if (p == digits || (*digits == '0' && p - digits > 1)) return FallBack();
    if (p < end && *p == '.') {
        real = true;
        const char *frac = ++p;
        while (p < end && *p >= '0' && *p <= '9') ++p;
        if (p == frac) return FallBack();
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        real = true;
        ++p;
        if (p < end && (*p == '+' || *p == '-')) ++p;
        const char *exp = p;
        while (p < end && *p >= '0' && *p <= '9') ++p;
        if (p == exp) return FallBack();
    }
    const size_t n = static_cast<size_t>(p - start);
    char buf[64];
    if (n >= sizeof buf) return FallBack();  // a long number: json.loads's, with its own rules
    std::memcpy(buf, start, n);
    buf[n] = 0;
    if (real) {
        // As float() of the text, which json.loads uses: correctly rounded,
        // an overflow gives an infinity.
        const double v = PyOS_string_to_double(buf, nullptr, nullptr);
        if (v == -1.0 && PyErr_Occurred()) {
            stop = Stop::kError;
            return nullptr;
        }
        return PyFloat_FromDouble(v);
    }
    if (n <= 18) return PyLong_FromLongLong(std::strtoll(buf, nullptr, 10));
    return PyLong_FromString(buf, nullptr, 10);
}

PyObject *Parser::Object(int depth) {
    ++p;  // '{'
    PyObject *d = PyDict_New();
    if (d == nullptr) {
        stop = Stop::kError;
        return nullptr;
    }
    SkipSpace();
    if (p < end && *p == '}') {
        ++p;
        return d;
    }
    // Each member takes at least four bytes: the loop ends with the input.
    while (p < end) {
        SkipSpace();
        if (p >= end || *p != '"') break;
        PyObject *key = String();
        if (key == nullptr) break;
        SkipSpace();
        if (p >= end || *p != ':') {
            Py_DECREF(key);
            break;
        }
        ++p;
        PyObject *value = Value(depth + 1);
        if (value == nullptr) {
            Py_DECREF(key);
            break;
        }
        const int failed = PyDict_SetItem(d, key, value);
        Py_DECREF(key);
        Py_DECREF(value);
        if (failed != 0) {
            stop = Stop::kError;
            break;
        }
        SkipSpace();
        if (p < end && *p == ',') {
            ++p;
            continue;
        }
        if (p < end && *p == '}') {
            ++p;
            return d;
        }
        break;
    }
    Py_DECREF(d);
    return stop == Stop::kNone ? FallBack() : nullptr;
}

PyObject *Parser::Array(int depth) {
    ++p;  // '['
    PyObject *list = PyList_New(0);
    if (list == nullptr) {
        stop = Stop::kError;
        return nullptr;
    }
    SkipSpace();
    if (p < end && *p == ']') {
        ++p;
        return list;
    }
    // Each element takes at least two bytes: the loop ends with the input.
    while (p < end) {
        PyObject *value = Value(depth + 1);
        if (value == nullptr) break;
        const int failed = PyList_Append(list, value);
        Py_DECREF(value);
        if (failed != 0) {
            stop = Stop::kError;
            break;
        }
        SkipSpace();
        if (p < end && *p == ',') {
            ++p;
            continue;
        }
        if (p < end && *p == ']') {
            ++p;
            return list;
        }
        break;
    }
    Py_DECREF(list);
    return stop == Stop::kNone ? FallBack() : nullptr;
}

bool Word(const char *p, const char *end, const char *word, size_t n) {
    return static_cast<size_t>(end - p) >= n && std::memcmp(p, word, n) == 0;
}

PyObject *Parser::Value(int depth) {
    if (depth > kMaxDepth) return FallBack();
    SkipSpace();
    if (p >= end) return FallBack();
    switch (*p) {
    case '{': return Object(depth);
    case '[': return Array(depth);
    case '"': return String();
    case 'n':
        if (!Word(p, end, "null", 4)) return FallBack();
        p += 4;
        Py_RETURN_NONE;
    case 't':
        if (!Word(p, end, "true", 4)) return FallBack();
        p += 4;
        Py_RETURN_TRUE;
    case 'f':
        if (!Word(p, end, "false", 5)) return FallBack();
        p += 5;
        Py_RETURN_FALSE;
    default:
        if (*p == '-' || (*p >= '0' && *p <= '9')) return Number();
        return FallBack();  // NaN, Infinity and what is not JSON: json.loads's
    }
}

// json.loads of the lines as one array, for what this parser leaves.
PyObject *LoadsAsJson(const char *data, Py_ssize_t size) {
    PyObject *json = PyImport_ImportModule("json");
    if (json == nullptr) return nullptr;
    PyObject *text = PyBytes_FromStringAndSize(nullptr, size + 2);
    if (text == nullptr) {
        Py_DECREF(json);
        return nullptr;
    }
    char *out = PyBytes_AS_STRING(text);
    out[0] = '[';
    for (Py_ssize_t i = 0; i < size; ++i) out[i + 1] = data[i] == '\n' ? ',' : data[i];
    out[size + 1] = ']';
    PyObject *result = PyObject_CallMethod(json, "loads", "O", text);
    Py_DECREF(text);
    Py_DECREF(json);
    return result;
}

void RestoreCollection(int collecting) {
#if PY_VERSION_HEX >= 0x030A0000
    if (collecting) PyGC_Enable();
#else
    (void)collecting;
#endif
}

// documents(lines: bytes) -> list: the documents of the lines, in order.
PyObject *Documents(PyObject *, PyObject *arg) {
    if (!PyBytes_Check(arg)) {
        PyErr_SetString(PyExc_TypeError, "documents() takes bytes");
        return nullptr;
    }
    const char *data = PyBytes_AS_STRING(arg);
    const Py_ssize_t size = PyBytes_GET_SIZE(arg);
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
    PyObject *docs = PyList_New(0);
    if (docs == nullptr) {
        RestoreCollection(collecting);
        return nullptr;
    }
    Parser parser(data, data + size);
    // A line holds one document: each turn takes at least one byte.
    while (parser.p < parser.end) {
        PyObject *doc = parser.Value(0);
        if (doc == nullptr) break;
        const int failed = PyList_Append(docs, doc);
        Py_DECREF(doc);
        if (failed != 0) {
            parser.stop = Stop::kError;
            break;
        }
        // One document a line, the last with no newline after it.
        if (parser.p == parser.end) break;
        if (*parser.p != '\n' || parser.end - parser.p == 1) {
            parser.stop = Stop::kFallBack;
            break;
        }
        ++parser.p;
    }
    RestoreCollection(collecting);
    if (parser.stop == Stop::kNone) return docs;
    Py_DECREF(docs);
    if (parser.stop == Stop::kError) return nullptr;
    return LoadsAsJson(data, size);
}

PyMethodDef kMethods[] = {
    {"documents", Documents, METH_O, "The dicts of compact JSON documents, one a line (as json.loads makes them)."},
    {nullptr, nullptr, 0, nullptr}};

PyModuleDef kModule = {PyModuleDef_HEAD_INIT,
                       "_lines",
                       "The read library's JSON lines as dicts.",
                       -1,
                       kMethods,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr};

}  // namespace

PyMODINIT_FUNC PyInit__lines(void) { return PyModule_Create(&kModule); }
