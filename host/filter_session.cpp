#include "host/filter_session.h"

#include <cstring>

#include "host/file_id.h"
#include "host/output_format.h"

namespace movmeta::host {

FilterSession::FilterSession(const FilterApi &api, const ReadSettings &settings, PropertySink *sink)
    : api_(api), settings_(settings) {
    collector_.slice = settings.slice;
    collector_.trace = settings.trace;
    collector_.sink = sink;
    collector_.limits = settings.limits;
    file_.trace = settings.trace;
    file_.max_bytes = settings.limits.max_bytes;
    file_.stop = collector_.stop_flag();
}

void FilterSession::Read(const std::string &path, FileResult *result) {
    result->Reset(path);
    if (settings_.trace != nullptr) std::fprintf(settings_.trace, "trace: %s\n", EscapeNameForLine(path).c_str());

    NativeFile::OpenError kind = NativeFile::OpenError::kNone;
    std::string why;
    if (!file_.Open(path, &kind, &why)) {
        result->failure = kind == NativeFile::OpenError::kMissing ? Failure::kMissing : Failure::kUnreadable;
        result->message = kind == NativeFile::OpenError::kMissing      ? std::string("no such file")
                          : kind == NativeFile::OpenError::kNotRegular ? why
                                                                       : "cannot open: " + why;
        return;
    }
    // One read of the filter's buffer size: it identifies the file and then
    // serves the filter's first refill.
    if (!file_.ReadHead(settings_.buffer_bytes < 16 ? 16 : settings_.buffer_bytes, &why)) {
        result->failure = Failure::kUnreadable;
        result->message = why.empty() ? "cannot read" : why;
        file_.Close();
        return;
    }
    const Identification id = IdentifyFile(file_.head(), file_.head_size());
    result->brand = id.brand;
    result->file_id = settings_.file_id != 0 ? settings_.file_id : id.file_id;
    if (result->file_id == kNotAMovie) {
        result->failure = file_.bytes_limit_reached() ? Failure::kLimit : Failure::kNotAMovie;
        result->message = file_.bytes_limit_reached() ? "stopped after reading " +
                                                            std::to_string(settings_.limits.max_bytes) +
                                                            " bytes (--max-bytes), before the kind of the file was known"
                                                      : "not a QuickTime, MPEG-4 or MPEG-7 file";
        file_.Close();
        return;
    }
    result->format = FormatNameOfFileId(result->file_id);
    if (!api_.Serves(result->file_id)) {
        result->failure = Failure::kUnsupported;
        result->message = "the filter does not read file id " + std::to_string(result->file_id);
        file_.Close();
        return;
    }
    Drive(result);
    file_.Close();
}

void FilterSession::Drive(FileResult *result) {
    ProcRecord *proc = api_.AllocProc();
    if (proc == nullptr) {
        result->failure = Failure::kUnreadable;
        result->message = "the filter could not allocate an instance";
        return;
    }
    BufferedReader *reader = nullptr;
    api_.LocalUp(file_.io(), &reader, proc);
    if (reader == nullptr) {
        api_.FreeProc(proc);
        result->failure = Failure::kUnreadable;
        result->message = "the filter could not allocate its read buffer";
        return;
    }
    collector_.Begin(result);
    collector_.Install(api_, proc);
    result->read_by_filter = true;

    alignas(8) unsigned char open_info[64] = {};
    const uint16_t open_status = api_.StreamOpen(reader, result->file_id, nullptr, open_info, proc);
    if (open_info[24] != 0) {
        size_t n = 0;
        while (24 + n < sizeof open_info && open_info[24 + n] != 0) ++n;
        result->format.assign(reinterpret_cast<const char *>(open_info + 24), n);
    }
    if (open_status != 0) {
        result->failure = Failure::kFilter;
        result->error_code = open_status;
        result->message = std::string("the filter cannot open the file (") + FilterStatusName(open_status) + ")";
    } else {
        api_.StreamSection(nullptr, proc);
        alignas(8) unsigned char save[MOVMETA_SAVE_SIZE];
        int64_t last_resume = -1;
        // Without --slice one read call reads the whole file; the bound only
        // guards against a filter that never sends its end break.
        for (uint32_t calls = 0; !collector_.ended(); ++calls) {
            api_.StreamRead(nullptr, proc);
            if (collector_.ended()) break;
            if (!settings_.slice && calls >= 16) {
                result->message = "the filter did not finish the file";
                break;
            }
            // Slice: the host keeps the save record between the calls, as a
            // host that interleaves files would.
            api_.GetData(save, proc);
            int64_t resume;
            std::memcpy(&resume, save + 8, sizeof resume);
            if (resume <= last_resume) {
                result->message = "the filter made no progress at offset " + std::to_string(resume);
                break;
            }
            // Resume offsets rise and stay within the file, so a slice read
            // ends after at most one call per byte even if the filter never
            // sends its end break.
            if (resume > file_.size()) {
                result->message = "the filter resumed past the end of the file, at offset " + std::to_string(resume);
                break;
            }
            last_resume = resume;
            api_.SetData(save, proc);
        }
        if (!result->message.empty() && result->failure == Failure::kNone) result->failure = Failure::kFilter;
    }
    api_.StreamClose(nullptr, proc);
    HostIo *back = nullptr;
    api_.LocalDown(reader, &back);
    api_.FreeProc(proc);

    ExplainStop(result);
    if (result->failure == Failure::kFilter && result->message.empty()) {
        const char *name = FilterStatusName(result->error_code);
        if (result->error_code == MOVMETA_ERR_IO && file_.refused_past_end())
            result->message = "the file is truncated: an atom runs past its end (filter error 31, I/O)";
        else
            result->message = "filter error " + std::to_string(result->error_code) + " (" + name + ")";
    }
}

// A read the host itself cut short, or one the system failed, is reported as
// such, whatever the filter made of the reads that failed.
void FilterSession::ExplainStop(FileResult *result) {
    const Collector::Stop why = collector_.stopped();
    if (why == Collector::Stop::kNoMemory) {
        result->failure = Failure::kNoMemory;
        result->message = "out of memory while reading the file";
    } else if (why == Collector::Stop::kProperties) {
        result->failure = Failure::kLimit;
        result->message = "stopped after " + std::to_string(settings_.limits.max_properties) +
                          " properties (--max-properties)";
    } else if (why == Collector::Stop::kChars) {
        result->failure = Failure::kLimit;
        result->message = "stopped at a property of more than " + std::to_string(settings_.limits.max_chars) +
                          " characters (--max-chars)";
    } else if (file_.bytes_limit_reached()) {
        result->failure = Failure::kLimit;
        result->message = "stopped after reading " + std::to_string(settings_.limits.max_bytes) +
                          " bytes (--max-bytes)";
    } else if (!file_.read_error().empty()) {
        // The filter takes a failed read as the end of its data: it may end
        // the file as if it were whole, or report I/O, or call it truncated.
        result->failure = Failure::kUnreadable;
        result->message = file_.read_error();
    } else {
        return;
    }
    result->error_code = 0;
}

}  // namespace movmeta::host
