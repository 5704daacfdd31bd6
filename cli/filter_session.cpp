/*
 * Turns the tool's read settings into the driver's and hands each path or URL to one long-lived
 * reader. The settings are fixed at construction; Read then picks the URL or the path route for
 * each name, after an optional trace line.
 */
#include "cli/filter_session.h"

#include "host/http_source.h"
#include "host/url_mask.h"
#include "host/result_writer.h"

namespace movmeta::host {

DriveSettings FilterSession::DriveSettingsOf(const ReadSettings &settings) {
    DriveSettings drive;
    // One read of the filter's buffer size identifies the file and then
    // serves the filter's first refill.
    drive.head_bytes = settings.buffer_bytes;
    drive.file_id = settings.file_id;
    drive.slice = settings.slice;
    drive.trace = settings.trace;
    drive.limits = settings.limits;
    drive.utf8_guess = settings.utf8_guess;
    return drive;
}

FilterSession::FilterSession(const FilterApi &api, const ReadSettings &settings, PropertySink *sink)
    : settings_(settings), reader_(api, DriveSettingsOf(settings), host::HttpOptions{}, sink) {
    if (settings.keep_folders) reader_.KeepFoldersOpen();
}

void FilterSession::Read(const std::string &path, FileResult *result) {
    if (settings_.trace != nullptr) {
        // Masks a copy, since the reader still needs the name with its password.
        std::string shown = path;
        host::MaskUrlPasswords(&shown);
        std::fprintf(settings_.trace, "trace: %s\n", EscapeNameForLine(shown).c_str());
    }
    // Tested first: whatever is not an HTTP URL goes to ReadPath.
    if (host::IsHttpUrl(path.c_str()))
        reader_.ReadUrl(path, result);
    else
        reader_.ReadPath(path, result);
}

}  // namespace movmeta::host
