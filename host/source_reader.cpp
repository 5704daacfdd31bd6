#include "host/source_reader.h"

#include <cstdio>

#include "host/result_writer.h"
#include "host/spool.h"
#include "host/truncation.h"
#include "host/url_mask.h"

namespace movmeta::host {
namespace {

// A local file of at most this size is read whole by its first read, in one
// system call instead of one per filter buffer (a pread of 8 KB costs little
// more than one of 2 KB); a larger one is read as the filter asks.
constexpr size_t kFileReadAheadBytes = 8192;

// The name a result shows, set before the first property reaches a sink
// that writes it: a URL's password masked.
void Begin(host::FileResult *result, const std::string &name) {
    result->Reset(name);
    MaskUrlPasswords(&result->path);
}

// A message may quote a URL (the server's, a redirect's, a caller's).
void End(host::FileResult *result) { MaskUrlPasswords(&result->message); }

int64_t FileReadAt(void *user, int64_t offset, void *buf, size_t count, std::string *error) {
    return static_cast<host::NativeFile *>(user)->ReadAt(offset, buf, count, error);
}

}  // namespace

SourceReader::SourceReader(const host::FilterApi &api, const ReadSettings &settings, host::PropertySink *sink)
    : api_(api), settings_(settings) {
    collector_.sink = sink;
    collector_.limits = settings.limits;
    collector_.SetUtf8Guess(settings.utf8_guess);
    io_.max_bytes = settings.limits.max_bytes;
    io_.stop = collector_.stop_flag();
    io_.trace = settings.trace;
    if (settings.keep_folders) file_.KeepFolders();
}

void SourceReader::Read(const std::string &path, host::FileResult *result) {
    if (settings_.trace != nullptr) {
        std::string shown = path;
        MaskUrlPasswords(&shown);
        std::fprintf(settings_.trace, "trace: %s\n", EscapeNameForLine(shown).c_str());
    }
    if (path == kStdinName)
        ReadStdin(result);
    else if (IsHttpUrl(path.c_str()))
        ReadUrl(path, result);
    else
        ReadPath(path, result);
}

void SourceReader::Drive(host::FileResult *result) {
    result->file_size = io_.size();
    host::DriveSource(api_, settings_, &io_, &collector_, result);
    ExplainTruncation(&io_, settings_.strict, result);
}

void SourceReader::ReadPath(const std::string &path, host::FileResult *result) {
    Begin(result, path);
    host::NativeFile::OpenError kind = host::NativeFile::OpenError::kNone;
    std::string why;
    if (!file_.Open(path, &kind, &why)) {
        const bool missing = kind == host::NativeFile::OpenError::kMissing;
        result->failure = missing ? host::Failure::kMissing : host::Failure::kUnreadable;
        result->message = missing                                            ? std::string("no such file")
                          : kind == host::NativeFile::OpenError::kNotRegular ? why
                                                                             : "cannot open: " + why;
        End(result);
        return;
    }
    io_.Start(&FileReadAt, &file_, file_.Size(), kFileReadAheadBytes);
    Drive(result);
    file_.Close();
    End(result);
}

void SourceReader::ReadUrl(const std::string &url, host::FileResult *result) {
    Begin(result, url);
    if (http_ == nullptr) http_ = std::make_unique<HttpSource>();
    std::string why;
    const HttpFailure failure = http_->Open(url, settings_.http, settings_.limits.max_bytes, &why);
    if (failure != HttpFailure::kNone) {
        result->failure = failure == HttpFailure::kMissing ? host::Failure::kMissing
                          : failure == HttpFailure::kLimit ? host::Failure::kLimit
                                                           : host::Failure::kUnreadable;
        result->message = why;
        End(result);
        return;
    }
    io_.Start(&HttpSource::ReadAt, http_.get(), http_->size());
    Drive(result);
    End(result);
}

void SourceReader::ReadStdin(host::FileResult *result) {
    Begin(result, kStdinName);
    // A pipe cannot seek: its bytes are spooled, within the byte limit, and
    // the filter reads the spool. They are read once: a second "-" of the
    // same run finds the stream at its end (the tool refuses it).
    Spool spool;
    std::string why;
    if (!spool.TakeStdin(settings_.limits.max_bytes, &why)) {
        result->failure = spool.over_limit() ? host::Failure::kLimit : host::Failure::kUnreadable;
        result->message = why;
        End(result);
        return;
    }
    io_.Start(&Spool::ReadAt, &spool, static_cast<int64_t>(spool.size()));
    Drive(result);
    End(result);
}

void SourceReader::ReadCallbacks(const std::string &name, int64_t size, host::ReadAtFn read_at, void *user,
                                 host::FileResult *result) {
    Begin(result, name);
    if (size < 0) {
        result->failure = host::Failure::kUnreadable;
        result->message = "the source has no size";
        return;
    }
    io_.Start(read_at, user, size);
    Drive(result);
    End(result);
}

}  // namespace movmeta::host
