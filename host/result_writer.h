// Writing results: readable text, one JSON document per file, or JSON lines.
#pragma once

#include <array>
#include <cstdio>
#include <functional>
#include <string>

#include "host/document.h"
#include "host/file_result.h"
#include "host/json_writer.h"

namespace movmeta::host {

// kNone writes nothing (-q: the errors go to standard error alone).
enum class OutputMode { kText, kJson, kJsonLines, kNone };

// A property's value as text: the text itself, the number in decimal, the
// date in ISO 8601 UTC, a real in its shortest decimal form (with " s" for
// a duration).
std::string PropertyValueText(const Property &p);

// Text for one line: control characters and backslashes escaped (\n, \t,
// \r, \\, \xNN), so one property stays on one line.
std::string EscapeForLine(const std::string &s);
// A file name (or a message naming files) for one line: as EscapeForLine,
// but on Windows, where a backslash separates folders, backslashes stand.
std::string EscapeNameForLine(const std::string &s);

// A file's status: "ok"; "limit" when a per-file limit stopped the read;
// "error" otherwise.
const char *FileStatusName(Failure f);
// The kind of a failure in the error object: "missing", "not-a-movie", ...
const char *FailureKindName(Failure f);

// The filter's view of one file as JSON (compact when indent < 0): its
// name, format and id, the property list, the status and the error. The
// tool writes the document instead (DocumentJson); this is the list it
// holds under "properties".
std::string FileJson(const FileResult &r, int indent);

// Writes a document as JSON through a JsonWriter, its members in their
// order, reals in full precision, and, when the document has them, the
// filter's properties as FileJson lists them. WriteUntil writes until the
// output holds limit bytes (or more: a node is written whole) or the
// document is written; true once it is.
class DocumentJsonWriter {
public:
    DocumentJsonWriter(const Document &doc, JsonWriter &w);
    bool WriteUntil(size_t limit);

private:
    const Document &doc_;
    JsonWriter &w_;
    size_t next_ = 0;                  // the next node
    const Property *property_;         // the next property of the list
    std::array<bool, 64> in_array_{};  // per open level: an array, whose members have no names
};
void AppendDocumentJson(const Document &doc, JsonWriter &w);
std::string DocumentJson(const Document &doc, int indent);
// The document of a file as JSON.
std::string FileDocumentJson(const FileResult &r, const DocumentOptions &options, int indent);

// The error message of a file whose document did not fit in memory.
inline constexpr const char *kDocumentOutOfMemory = "out of memory while making the file's document";

// Writes buf to out and empties it. The first write error's errno is kept in
// *write_error, and once there is one nothing more is written.
void WriteBuffered(std::FILE *out, std::string *buf, int *write_error);
// Writes size bytes to out, with WriteBuffered's errors.
void WriteBytes(std::FILE *out, const char *bytes, size_t size, int *write_error);

// Writes results to a stream as they come: a file's properties as the filter
// completes them (it is the sink of a SourceReader), then its end. Text
// shows each property as it comes, holding at most one property's output
// beyond a small buffer; JSON writes each file's document (document.h) at
// the file's end, holding its properties until then (its tags group by
// name, its tracks gather what came in between).
class OutputWriter : public PropertySink {
public:
    OutputWriter(std::FILE *out, OutputMode mode, bool many_files);
    // A writer of a part of a run's output (-j: one worker's files), into
    // *fragment: each file is written as one that follows another, so its
    // separator from the file before it leads. AppendFragment of the run's
    // writer takes the part and drops that separator before the first file.
    // The writer writes into *fragment itself; flushed, when set, is called
    // each time bytes were added to it (every 64 KB within a file, and at
    // its end): the owner may take them, and give the writer an empty
    // string in their place (the same object).
    OutputWriter(std::string *fragment, OutputMode mode, bool many_files, std::function<void()> flushed = {});
    // What the JSON documents hold beyond the default (--properties: the
    // filter's property list); set before the first file.
    void SetDocumentOptions(const DocumentOptions &options) { options_ = options; }
    // Writes a fragment made by a fragment writer of the same mode.
    void AppendFragment(const std::string &fragment);
    // The sink a reader gives each property to: this writer for text, which
    // shows each as it comes; none for JSON, whose document is made at the
    // file's end from the properties the result keeps (EndFile). A writer
    // given the properties one by one (OnProperty) holds them itself.
    PropertySink *sink();
    void OnProperty(const FileResult &r, const Property &p) override;
    // Ends one file: its status and error in JSON. Text mode writes nothing
    // for a file the filter did not read (its error goes to standard error).
    void EndFile(const FileResult &r);
    // Ends the output (the array of --json over several files) and flushes
    // the stream; false when some write failed.
    bool Finish();
    // The system's error of the first write that failed, 0 while none did.
    // Nothing more is written after it.
    int write_error() const { return write_error_; }
    // True when the last file's document did not fit in memory and gave way
    // to a document of that error alone (kDocumentOutOfMemory): the run may
    // count the file as failed.
    bool document_failed() const { return document_failed_; }

private:
    static constexpr size_t kFlushBytes = 1 << 16;
    // What the modes do differently, chosen once by the mode (result_writer.cpp).
    struct Format;
    static const Format &FormatOf(OutputMode mode);
    void StartFile(const FileResult &r);
    void StartText(const FileResult &r);
    void StartJson(const FileResult &r);
    void PropertyText(const Property &p);
    void PropertyJson(const Property &p);
    void EndText(const FileResult &r);
    void EndJson(const FileResult &r);
    void OutOfMemoryJson(const FileResult &r);
    size_t TextFragmentSkip(const std::string &fragment);
    size_t JsonFragmentSkip(const std::string &fragment);
    size_t NoFragmentSkip(const std::string &fragment);
    void Flush();
    std::FILE *out_;
    std::string *fragment_ = nullptr;  // set: written here, not to out_
    std::function<void()> flushed_;
    const Format *format_;
    bool many_;
    bool first_file_ = true;
    bool file_open_ = false;  // the current file's head is written
    uint64_t in_file_ = 0;    // properties written of the current file
    int write_error_ = 0;
    std::string buf_;
    std::string &text_;        // what is written to: buf_, or *fragment_
    size_t flushed_size_ = 0;  // *fragment_'s size at the file's start or when its owner last heard of it
    JsonWriter json_;
    DocumentOptions options_;
    FileResult held_;       // JSON: the current file's properties, as they came
    bool leads_ = false;    // JSON: the current file is the run's first
    uint64_t flushes_ = 0;  // Flush calls so far
    bool document_failed_ = false;
    Document doc_;
};

}  // namespace movmeta::host
