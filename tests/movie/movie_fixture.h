// Shared helpers of the movie tests: a movie around given 'moov' children,
// the content part of a recorded trace, the expected lines of a text
// property, and a bench that calls one parser directly over bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "io/reader.h"
#include "movmeta/abi.h"
#include "record/records.h"
#include "tests/support/atom_builder.h"
#include "tests/support/recording_host.h"
#include "tests/support/filter_options.h"

namespace movmeta::test {

using Lines = std::vector<std::string>;

inline Lines Join(std::initializer_list<Lines> parts) {
    Lines out;
    for (const Lines &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The trace without the section start (its three lines) and without breaks:
// the properties, and any ReportError.
inline Lines Content(const RecordingHost &host) {
    Lines out;
    for (size_t i = 0; i < host.trace.size(); ++i) {
        const std::string &line = host.trace[i];
        if (line.rfind("PutBreak", 0) == 0 || line.rfind("PutSection", 0) == 0) continue;
        if (i < 3 && line == "SetCharSet(Initial)") continue;
        out.push_back(line);
    }
    return out;
}

inline std::string HexChar(uint32_t ch) {
    char b[16];
    std::snprintf(b, sizeof b, "PutChar(0x%X)", ch);
    return b;
}
inline Lines Chars(const std::vector<uint32_t> &chars) {
    Lines out;
    for (uint32_t c : chars) out.push_back(HexChar(c));
    return out;
}
inline Lines Ascii(const std::string &ascii) {
    Lines out;
    for (unsigned char c : ascii) out.push_back(HexChar(c));
    return out;
}

inline Lines Begin(uint32_t id) { return {"BeginTag(Property," + std::to_string(id) + ",&)"}; }
inline Lines End(uint32_t id) { return {"EndTag(Property," + std::to_string(id) + ")"}; }
inline Lines CharSet(const std::string &name) { return {"SetCharSet(" + name + ")"}; }

// BeginTag, SetCharSet, the characters, EndTag.
inline Lines TextProperty(uint32_t id, const std::string &charset, const Lines &chars) {
    return Join({Begin(id), CharSet(charset), chars, End(id)});
}
inline Lines MacText(uint32_t id, const std::string &ascii) { return TextProperty(id, "Macintosh", Ascii(ascii)); }
inline Lines UniText(uint32_t id, const std::string &ascii) { return TextProperty(id, "Unicode", Ascii(ascii)); }

// A file of an 'ftyp' and a 'moov' holding the given children.
inline Bytes Movie(std::initializer_list<Bytes> moov_children) {
    Bytes moov = Atom("moov", {Cat(moov_children)});
    return Cat({FileType("isom"), moov});
}
// A 'udta' holding the given children.
inline Bytes UserData(std::initializer_list<Bytes> children) { return Atom("udta", {Cat(children)}); }
// A '©xxx' text item; type given with its sign, e.g. "\xA9nam".
inline Bytes TextItem(const std::string &type, std::initializer_list<Bytes> entries) {
    return Atom(type, {Cat(entries)});
}
// A Macintosh entry of ASCII text.
inline Bytes MacEntry(const std::string &text) { return TextEntry(0, text); }
// 'meta' (version and flags) holding the given children.
inline Bytes Meta(std::initializer_list<Bytes> children) { return Atom("meta", {U32(0), Cat(children)}); }
inline Bytes ItemList(std::initializer_list<Bytes> items) { return Atom("ilst", {Cat(items)}); }
// A 'cprt' atom: version/flags 0, language 'eng', then the notice bytes.
inline Bytes Copyright(const Bytes &notice) { return Atom("cprt", {U32(0), U16(0x15C7), notice}); }

struct MovieRun {
    RecordingHost host;
    ReadResult result;
    Lines content;
};

// Reads the bytes through the whole host protocol.
inline void ReadAll(MovieRun &run, MemoryFile &file, const ReadOptions &options = {}) {
    run.result = ReadWholeFile(file, run.host, options);
    run.content = Content(run.host);
}

// A walk case: the bytes read in one call, to the end, without a protocol
// fault, give exactly the content and the read status.
inline void ExpectWholeReadGives(const Bytes &bytes, const Lines &content, uint16_t status = 0) {
    MemoryFile file(bytes);
    MovieRun run;
    ReadAll(run, file);
    EXPECT_EQ(run.content, content);
    ASSERT_EQ(run.result.read_statuses.size(), 1u);
    EXPECT_EQ(run.result.read_statuses[0], status);
    EXPECT_TRUE(run.host.faults.empty());
}

// Calls one parser directly: the reader over the bytes, the host installed,
// the file opened (so that its length is recorded), the reader at offset at.
class Bench {
public:
    explicit Bench(Bytes bytes, bool wide = true) : file_(std::move(bytes), wide) {
        proc_ = VwAllocProc();
        VwLocalUp(file_.Io(), &reader_, proc_);
        host_.Install(proc_);
        VwStreamOpen(reader_, MOVMETA_FILE_MPEG4, nullptr, info_, proc_);
        ReaderSeek(reader_, 0, 0);
    }
    ~Bench() {
        VwStreamClose(nullptr, proc_);
        VwLocalDown(reader_, nullptr);
        VwFreeProc(proc_);
    }
    Bench(const Bench &) = delete;
    Bench &operator=(const Bench &) = delete;

    ProcRecord *proc() { return proc_; }
    BufferedReader *reader() { return reader_; }
    MemoryFile &file() { return file_; }
    RecordingHost &host() { return host_; }
    int64_t Tell() const { return ReaderTell(reader_); }
    void At(int64_t offset) { ReaderSeek(reader_, offset, 0); }
    Lines Trace() const { return host_.trace; }

private:
    MemoryFile file_;
    RecordingHost host_;
    ProcRecord *proc_ = nullptr;
    BufferedReader *reader_ = nullptr;
    unsigned char info_[40] = {};
};

// A property as the extended-mode cases write it: "1101 text 3 of 12",
// "1103 number 120", "1207 real 29.97" (nine significant digits).
inline std::string Brief(const Property &p) {
    char b[64];
    switch (p.kind) {
    case Property::kNumber: return std::to_string(p.id) + " number " + std::to_string(p.number);
    case Property::kReal: std::snprintf(b, sizeof b, "%u real %.9g", p.id, p.days); return b;
    case Property::kDate: std::snprintf(b, sizeof b, "%u date %.9g", p.id, p.days); return b;
    default: return std::to_string(p.id) + " text " + p.text;
    }
}

// The brands of the 'ftyp' that Movie() writes first: the extended mode
// gives them before anything of the 'moov' (technical_values_test.cpp pins
// them); the tests of the metadata leave them out.
inline bool IsFileTypeProperty(uint32_t id) { return id >= 1005 && id <= 1007; }

// A content trace without the calls of the file type's properties.
inline Lines WithoutFileType(const Lines &content) {
    Lines out;
    bool inside = false;
    for (const std::string &line : content) {
        const bool begins = line.rfind("BeginTag(Property,100", 0) == 0 && line.size() > 21 && line[21] >= '5' &&
                            line[21] <= '7' && line[22] == ',';
        if (begins) inside = true;
        if (!inside) out.push_back(line);
        if (inside && line.rfind("EndTag(Property,100", 0) == 0) inside = false;
    }
    return out;
}

// The properties of one whole read of bytes, in one mode, but the file
// type's, each as Brief writes it; the read must succeed without a protocol
// fault. The host's properties (the file type's left out) and the file's
// call counts are handed back when asked for.
inline std::vector<std::string> ReadBrief(const Bytes &bytes, bool extended, RecordingHost *host_out = nullptr,
                                          IoCounters *counts = nullptr) {
    MemoryFile file(bytes);
    RecordingHost host;
    ReadOptions options;
    options.extended = extended;
    const ReadResult r = ReadWholeFile(file, host, options);
    EXPECT_EQ(r.read_statuses.at(0), 0);
    EXPECT_TRUE(host.faults.empty()) << host.faults.front();
    if (counts != nullptr) *counts = file.count;
    std::vector<std::string> out;
    for (const Property &p : host.properties)
        if (!IsFileTypeProperty(p.id)) out.push_back(Brief(p));
    if (host_out != nullptr)
        for (const Property &p : host.properties)
            if (!IsFileTypeProperty(p.id)) host_out->properties.push_back(p);
    return out;
}

}  // namespace movmeta::test
