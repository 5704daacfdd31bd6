// What the host learned about one file: its identification, the properties
// the filter emitted, and how the read ended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/property_names.h"

namespace movmeta::host {

struct Property {
    uint32_t id = 0;
    ValueKind kind = ValueKind::kText;
    std::string text;     // kText: UTF-8
    uint32_t number = 0;  // kNumber
    double days = 0;      // kDate: days since 1904-01-01 00:00 UTC
    double real = 0;      // kReal
    // The language the filter gave the property (its language frame): three
    // lower-case ASCII letters in bits 16-23, 8-15 and 0-7; 0 for none.
    uint32_t language = 0;
};

enum class Failure {
    kNone,
    kMissing,      // no such file
    kUnreadable,   // cannot be opened or read
    kNotAMovie,    // identification found no file id
    kUnsupported,  // the filter does not serve the file id
    kFilter,       // the filter reported an error (properties before it kept)
    kLimit,        // a per-file limit stopped the read (properties before it kept)
    kNoMemory,     // an allocation failed while the file was read
};

// The per-file limits of a read; 0 means no limit.
struct ReadLimits {
    uint64_t max_bytes = 0;       // bytes read from the file
    uint64_t max_properties = 0;  // properties emitted
    uint64_t max_chars = 0;       // characters of one property
};

struct FileResult;

// Takes each property the moment it is complete, so that a host that writes
// as it reads holds one property at a time, not the whole file.
class PropertySink {
public:
    virtual ~PropertySink() = default;
    virtual void OnProperty(const FileResult &result, const Property &property) = 0;
};

struct FileResult {
    std::string path;
    uint16_t file_id = 0;
    std::string format;  // the filter's format name ("MPEG-4 File")
    std::string brand;   // what identified the file
    Failure failure = Failure::kNone;
    uint32_t error_code = 0;      // kFilter: the first status given to ReportError
    std::string message;          // what went wrong, for people
    bool read_by_filter = false;  // a filter instance was driven over the file
    uint64_t emitted = 0;         // properties the filter completed (kept or streamed)
    int64_t file_size = -1;       // the file's size in bytes; -1 while unknown
    // What went wrong without spoiling the read, for people ("the media data
    // runs past the end of the file"): the file still reads as a success.
    std::vector<std::string> warnings;

    // Properties in emission order. The vector's slots are reused from file
    // to file so that a batch does not allocate per property.
    const Property *begin() const { return props_.data(); }
    const Property *end() const { return props_.data() + count_; }
    size_t size() const { return count_; }
    const Property &operator[](size_t i) const { return props_[i]; }

    Property &Add() {
        if (count_ == props_.size()) props_.emplace_back();
        Property &p = props_[count_++];
        p.id = 0;
        p.kind = ValueKind::kText;
        p.text.clear();
        p.number = 0;
        p.days = 0;
        p.real = 0;
        p.language = 0;
        return p;
    }
    void Reset(const std::string &file) {
        path = file;
        file_id = 0;
        format.clear();
        brand.clear();
        failure = Failure::kNone;
        error_code = 0;
        message.clear();
        read_by_filter = false;
        emitted = 0;
        file_size = -1;
        warnings.clear();
        count_ = 0;
    }

private:
    std::vector<Property> props_;
    size_t count_ = 0;
};

// Name of a status that the filter reports: "bad file", "no reader", "I/O".
const char *FilterStatusName(uint32_t status);

}  // namespace movmeta::host
