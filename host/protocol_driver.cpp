#include "host/protocol_driver.h"

#include <cstdint>

#include "host/file_id.h"
#include "host/instance_driver.h"
#include "host/output_sink.h"
#include "host/tracing_sink.h"
#include "movmeta/host.h"

namespace movmeta::host {
namespace {

// A read the host itself cut short, or one the source failed, is reported
// as such, whatever the filter made of the reads that failed. The words name
// the tool's options, so that the tool's and the library's documents agree.
void ExplainStop(const ReadSettings &settings, const Collector &collector, const SourceFile &source,
                 FileResult *result) {
    const Collector::Stop why = collector.stopped();
    if (why == Collector::Stop::kNoMemory) {
        result->failure = Failure::kNoMemory;
        result->message = "out of memory while reading the file";
    } else if (why == Collector::Stop::kProperties) {
        result->failure = Failure::kLimit;
        result->message =
            "stopped after " + std::to_string(settings.limits.max_properties) + " properties (--max-properties)";
    } else if (why == Collector::Stop::kChars) {
        result->failure = Failure::kLimit;
        result->message = "stopped at a property of more than " + std::to_string(settings.limits.max_chars) +
                          " characters (--max-chars)";
    } else if (source.bytes_limit_reached()) {
        result->failure = Failure::kLimit;
        result->message = "stopped after reading " + std::to_string(settings.limits.max_bytes) + " bytes (--max-bytes)";
    } else if (!source.read_error().empty()) {
        // The filter takes a failed read as the end of its data: it may end
        // the file as if it were whole, or report I/O, or call it truncated.
        result->failure = Failure::kUnreadable;
        result->message = source.read_error();
    } else {
        return;
    }
    result->error_code = 0;
}

// The collector hears the end break; the driver asks it once per read call.
class CollectorWatch final : public DriveWatcher {
public:
    explicit CollectorWatch(const Collector &collector) : collector_(collector) {}
    bool AfterRead(uint16_t) override { return collector_.ended(); }

private:
    const Collector &collector_;
};

// Without slicing one call reads the whole source; the bound of 17 calls
// only guards against a filter that never sends its end break. Slicing
// stops at every chunk break and keeps the save record between the calls,
// as a host that interleaves files would; resume offsets must rise and stay
// within the source, so a sliced read ends after at most one call per byte.
constexpr uint32_t kUnslicedReads = 17;

// One instance over the source, from VwAllocProc to VwFreeProc.
void ReadWithFilter(const FilterApi &api, const ReadSettings &settings, SourceFile *source, Collector *collector,
                    FileResult *result) {
    const OptionsHold hold(api, settings.options);
    collector->slice = settings.slice;
    collector->Begin(result);
    // With a trace, every routine call is written out on its way to the collector.
    TracingSink tracer(collector, settings.trace);
    OutputSink *sink = settings.trace != nullptr ? static_cast<OutputSink *>(&tracer) : collector;

    InstanceSettings instance;
    instance.file_id = result->file_id;
    instance.max_reads = settings.slice ? UINT32_MAX : kUnslicedReads;
    instance.save_between = true;
    instance.resume_limit = source->size();
    CollectorWatch watch(*collector);
    const DriveOutcome out = DriveInstance(api, instance, source->io(), sink, &watch);
    if (out.end == DriveEnd::kNoInstance || out.end == DriveEnd::kNoReader) {
        result->failure = Failure::kUnreadable;
        result->message = out.end == DriveEnd::kNoInstance ? "the filter could not allocate an instance"
                                                           : "the filter could not allocate its read buffer";
        return;
    }
    result->read_by_filter = true;

    if (out.open_info[MOVMETA_OPEN_FORMAT_NAME] != 0) {
        size_t n = 0;
        while (MOVMETA_OPEN_FORMAT_NAME + n < sizeof out.open_info && out.open_info[MOVMETA_OPEN_FORMAT_NAME + n] != 0)
            ++n;
        result->format.assign(reinterpret_cast<const char *>(out.open_info + MOVMETA_OPEN_FORMAT_NAME), n);
    }
    if (out.end == DriveEnd::kOpenFailed) {
        result->failure = Failure::kFilter;
        result->error_code = out.open_status;
        result->message = std::string("the filter cannot open the file (") + FilterStatusName(out.open_status) + ")";
    } else if (out.end == DriveEnd::kReadBound) {
        result->message = "the filter did not finish the file";
    } else if (out.end == DriveEnd::kNoProgress) {
        result->message = "the filter made no progress at offset " + std::to_string(out.resume);
    } else if (out.end == DriveEnd::kResumedPastEnd) {
        result->message = "the filter resumed past the end of the file, at offset " + std::to_string(out.resume);
    }
    if (!result->message.empty() && result->failure == Failure::kNone) result->failure = Failure::kFilter;

    ExplainStop(settings, *collector, *source, result);
    if (result->failure == Failure::kFilter && result->message.empty()) {
        const char *name = FilterStatusName(result->error_code);
        if (result->error_code == MOVMETA_ERR_IO && source->refused_past_end())
            result->message = "the file is truncated: an atom runs past its end (filter error 31, I/O)";
        else
            result->message = "filter error " + std::to_string(result->error_code) + " (" + name + ")";
    }
}

}  // namespace

void DriveSource(const FilterApi &api, const ReadSettings &settings, SourceFile *source, Collector *collector,
                 FileResult *result) {
    std::string why;
    if (!source->ReadHead(settings.head_bytes < 16 ? 16 : settings.head_bytes, &why)) {
        result->failure = Failure::kUnreadable;
        result->message = why.empty() ? "cannot read" : why;
        return;
    }
    const Identification id = IdentifyFile(source->head(), source->head_size());
    result->brand = id.brand;
    result->file_id = settings.file_id != 0 ? settings.file_id : id.file_id;
    if (result->file_id == kNotAMovie) {
        const bool limit = source->bytes_limit_reached();
        result->failure = limit ? Failure::kLimit : Failure::kNotAMovie;
        result->message = limit ? "stopped after reading " + std::to_string(settings.limits.max_bytes) +
                                      " bytes (--max-bytes), before the kind of the file was known"
                          : source->head_size() == 0 ? "the file is empty: not a QuickTime, MPEG-4 or MPEG-7 file"
                                                     : "not a QuickTime, MPEG-4 or MPEG-7 file";
        return;
    }
    result->format = FormatNameOfFileId(result->file_id);
    if (!api.Serves(result->file_id)) {
        result->failure = Failure::kUnsupported;
        result->message = "the filter does not read file id " + std::to_string(result->file_id);
        return;
    }
    ReadWithFilter(api, settings, source, collector, result);
}

}  // namespace movmeta::host
