/*
 * Takes one byte source from its first bytes to a filled FileResult. DriveSource identifies the
 * source, and a file id that the filter serves goes on to DriveInstance, which opens an instance,
 * reads until the collector has heard the end, and tears it down. The source and the collector can
 * each cut a read short, so the outcome is settled last: their reason replaces the filter's
 * status, and a filter failure still without a message then gets one.
 */
#include "core/drive.h"

#include <cstring>
#include <optional>

#include "host/file_id.h"

namespace movmeta::core {
namespace {

using host::Failure;

// A read the host itself cut short, or one the source failed, is reported
// as such, whatever the filter made of the reads that failed, in the tool's
// words (its option names included), so that the documents agree.
void ExplainStop(const DriveSettings &settings, const host::Collector &collector, const SourceIo &source,
                 host::FileResult *result) {
    // The order is the precedence: a stop by the collector wins over the byte limit, and the byte
    // limit over a read error.
    const host::Collector::Stop why = collector.stopped();
    if (why == host::Collector::Stop::kNoMemory) {
        result->failure = Failure::kNoMemory;
        result->message = "out of memory while reading the file";
    } else if (why == host::Collector::Stop::kProperties) {
        result->failure = Failure::kLimit;
        result->message = "stopped after " + std::to_string(settings.limits.max_properties) + " properties (--max-properties)";
    } else if (why == host::Collector::Stop::kChars) {
        result->failure = Failure::kLimit;
        result->message = "stopped at a property of more than " + std::to_string(settings.limits.max_chars) +
                          " characters (--max-chars)";
    } else if (source.bytes_limit_reached()) {
        result->failure = Failure::kLimit;
        result->message = "stopped after reading " + std::to_string(settings.limits.max_bytes) + " bytes (--max-bytes)";
    } else if (!source.read_error().empty()) {
        result->failure = Failure::kUnreadable;
        result->message = source.read_error();
    } else {
        return;
    }
    // A host reason was found, so the filter's code no longer describes the failure. Without one,
    // the function has returned above and the code stays.
    result->error_code = 0;
}

// One instance over the source, from VwAllocProc to VwFreeProc.
void DriveInstance(const host::FilterApi &api, const DriveSettings &settings, SourceIo *source,
                   host::Collector *collector, host::FileResult *result) {
    // Declared at function scope, so the hold outlives FreeProc on each path; with null options it
    // stays empty.
    std::optional<OptionsHold> hold;
    if (settings.options != nullptr) hold.emplace(api, *settings.options);
    ProcRecord *proc = api.AllocProc();
    if (proc == nullptr) {
        result->failure = Failure::kUnreadable;
        result->message = "the filter could not allocate an instance";
        return;
    }
    BufferedReader *reader = nullptr;
    api.LocalUp(source->io(), &reader, proc);
    // The instance exists by now, so this early return has to free it.
    if (reader == nullptr) {
        api.FreeProc(proc);
        result->failure = Failure::kUnreadable;
        result->message = "the filter could not allocate its read buffer";
        return;
    }
    collector->Begin(result);
    // The routines are installed before the open, so output calls from then on reach this result.
    collector->Install(api, proc);
    result->read_by_filter = true;

    alignas(8) unsigned char open_info[64] = {};
    const uint16_t open_status = api.StreamOpen(reader, result->file_id, nullptr, open_info, proc);
    // The name starts at byte 24 and ends at a zero or at the end of the buffer, so it has at most
    // 64 - 24 = 40 characters. When the first byte is zero, the name set from the file id remains.
    if (open_info[24] != 0) {
        size_t n = 0;
        while (24 + n < sizeof open_info && open_info[24 + n] != 0) ++n;
        result->format.assign(reinterpret_cast<const char *>(open_info + 24), n);
    }
    if (open_status != 0) {
        result->failure = Failure::kFilter;
        result->error_code = open_status;
        result->message = std::string("the filter cannot open the file (") + host::FilterStatusName(open_status) + ")";
    } else {
        api.StreamSection(nullptr, proc);
        // One read call reads the whole source; the bound only guards
        // against a filter that never sends its end break.
        for (uint32_t calls = 0; !collector->ended(); ++calls) {
            api.StreamRead(nullptr, proc);
            if (collector->ended()) break;
            // The test comes after the read and calls starts at 0, so the 17th read without an end
            // break leaves the loop. A failure recorded earlier is kept.
            if (calls >= 16) {
                result->message = "the filter did not finish the file";
                if (result->failure == Failure::kNone) result->failure = Failure::kFilter;
                break;
            }
        }
    }
    // Reached after a failed open too; the steps after the close undo LocalUp and AllocProc in
    // reverse order.
    api.StreamClose(nullptr, proc);
    HostIo *back = nullptr;
    api.LocalDown(reader, &back);
    api.FreeProc(proc);

    ExplainStop(settings, *collector, *source, result);
    // ExplainStop has run, so a failure caused by a host stop is no longer kFilter and skips this.
    // A failed open or an unfinished read already has its message.
    if (result->failure == Failure::kFilter && result->message.empty()) {
        const char *name = host::FilterStatusName(result->error_code);
        // An I/O error counts as truncation only if the source also refused a read past its end;
        // otherwise the general wording is used.
        if (result->error_code == MOVMETA_ERR_IO && source->refused_past_end())
            result->message = "the file is truncated: an atom runs past its end (filter error 31, I/O)";
        else
            result->message = "filter error " + std::to_string(result->error_code) + " (" + name + ")";
    }
}

}  // namespace

void DriveSource(const host::FilterApi &api, const DriveSettings &settings, SourceIo *source,
                 host::Collector *collector, host::FileResult *result) {
    std::string why;
    // At least 16 bytes are asked for: a setting of 8 becomes 16, while 2048 stays.
    if (!source->ReadHead(settings.head_bytes < 16 ? 16 : settings.head_bytes, &why)) {
        result->failure = Failure::kUnreadable;
        result->message = why.empty() ? "cannot read" : why;
        return;
    }
    const host::Identification id = host::IdentifyFile(source->head(), source->head_size());
    result->brand = id.brand;
    result->file_id = id.file_id;
    if (result->file_id == host::kNotAMovie) {
        // With the byte limit reached, the head may be too short to identify, so the limit is
        // reported and not a verdict on the file.
        const bool limit = source->bytes_limit_reached();
        result->failure = limit ? Failure::kLimit : Failure::kNotAMovie;
        result->message = limit ? "stopped after reading " + std::to_string(settings.limits.max_bytes) +
                                      " bytes (--max-bytes), before the kind of the file was known"
                                : "not a QuickTime, MPEG-4 or MPEG-7 file";
        return;
    }
    // A first value, kept if the filter does not serve the id; a name the filter gives at open
    // replaces it.
    result->format = host::FormatNameOfFileId(result->file_id);
    if (!api.Serves(result->file_id)) {
        result->failure = Failure::kUnsupported;
        result->message = "the filter does not read file id " + std::to_string(result->file_id);
        return;
    }
    DriveInstance(api, settings, source, collector, result);
}

}  // namespace movmeta::core
