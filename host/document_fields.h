// The document's names, each written once: its scope, its JSON type, its
// unit, what it is, the atoms it comes from, and what ffprobe, ExifTool and
// MediaInfo call it. The tool's --list-fields, --fields and table columns,
// the read library's typed tables, the schema test and docs/properties.md
// are made from this table (document.cpp makes the document itself).
//
// A row's path names it in the document: a file's member by its name
// ("duration", "error.kind"), a track's as "tracks[].codec", a chapter's as
// "chapters[].title", a cover's as "covers[].size". Tags have one row per
// object ("tags", "tracks[].tags"): their names come from the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "movmeta/properties.h"

namespace movmeta::host {

enum class FieldScope : uint8_t { kFile, kTrack, kChapter, kCover };

// The JSON type of a member; a date is ISO 8601 UTC text, "texts" an array
// of texts.
enum class FieldType : uint8_t { kText, kInteger, kReal, kDate, kTexts, kObject, kArray };

struct DocumentField {
    std::string_view name;  // within its scope: "duration", "codec", "error.kind"
    FieldScope scope;
    FieldType type;
    std::string_view unit;                          // "s", "bytes", "bit/s", ...; empty for none
    std::string_view what;                          // one line, for people
    std::string_view atoms;                         // where the value comes from
    std::string_view ffprobe, exiftool, mediainfo;  // the peers' names; empty: none shows it
    bool always = false;                            // every document has it (the schema's required members)
};

namespace document_fields {
using FT = FieldType;
using FS = FieldScope;

inline constexpr DocumentField kRows[] = {
    // The file.
    {"file", FS::kFile, FT::kText, "", "The file's name or URL as given (a password masked)", "", "format.filename",
     "SourceFile", "General/CompleteName", true},
    {"file_bytes", FS::kFile, FT::kText, "", "The name's bytes in base64, when the name is not UTF-8", "", "", "", ""},
    {"status", FS::kFile, FT::kText, "", "\"ok\", \"error\", or \"limit\" when a per-file limit stopped the read", "",
     "", "", "", true},
    {"format", FS::kFile, FT::kText, "", "The file's kind as the filter names it (\"MPEG-4 File\"); null when unknown",
     "ftyp", "format.format_long_name", "FileType", "General/Format", true},
    {"file_id", FS::kFile, FT::kInteger, "", "The filter's file id (1705 QuickTime, 1724 MPEG-4); null when unknown",
     "ftyp", "", "", "", true},
    {"warnings", FS::kFile, FT::kTexts, "", "What went wrong without spoiling the read", "", "", "Warning", "", true},
    {"error", FS::kFile, FT::kObject, "", "Why the read failed; absent when it did not", "", "", "Error", ""},
    {"error.kind", FS::kFile, FT::kText, "",
     "missing, unreadable, not-a-movie, unsupported, filter, limit or out-of-memory", "", "", "", ""},
    {"error.code", FS::kFile, FT::kInteger, "", "The filter's status, for a filter error", "", "", "", ""},
    {"error.message", FS::kFile, FT::kText, "", "What went wrong, for people", "", "", "Error", ""},
    {"size", FS::kFile, FT::kInteger, "bytes", "The file's size", "", "format.size", "FileSize", "General/FileSize"},
    {"duration", FS::kFile, FT::kReal, "s",
     "The movie's duration (a fragmented movie's from 'mehd' when 'mvhd' says 0)", "mvhd, mehd", "format.duration",
     "Duration", "General/Duration"},
    {"bit_rate", FS::kFile, FT::kInteger, "bit/s", "Overall bit rate: size x 8 / duration, rounded", "mvhd",
     "format.bit_rate", "AvgBitrate", "General/OverallBitRate"},
    {"major_brand", FS::kFile, FT::kText, "", "The file type's major brand (four characters)", "ftyp",
     "format.tags.major_brand", "MajorBrand", "General/CodecID"},
    {"minor_version", FS::kFile, FT::kInteger, "", "The file type's minor version", "ftyp", "format.tags.minor_version",
     "MinorVersion", ""},
    {"brands", FS::kFile, FT::kTexts, "", "The compatible brands, in file order", "ftyp",
     "format.tags.compatible_brands", "CompatibleBrands", "General/CodecID_Compatible"},
    {"creation_date", FS::kFile, FT::kDate, "", "The movie header's creation time", "mvhd", "format.tags.creation_time",
     "CreateDate", "General/Encoded_Date"},
    {"modification_date", FS::kFile, FT::kDate, "", "The movie header's modification time", "mvhd", "", "ModifyDate",
     "General/Tagged_Date"},
    {"time_scale", FS::kFile, FT::kInteger, "1/s", "The movie's time units per second", "mvhd", "", "TimeScale", ""},
    {"fragment_duration", FS::kFile, FT::kReal, "s", "The duration of a fragmented movie", "mehd", "", "", ""},
    {"tags", FS::kFile, FT::kObject, "",
     "The movie's metadata by name: title-fra for a later value in another language, artist#2 for a repeat",
     "udta, meta/ilst, meta/keys, loci, XMP", "format.tags", "(each tag)", "General/(each tag)", true},
    {"tracks", FS::kFile, FT::kArray, "", "One object per track, in file order", "trak", "streams", "Track*",
     "Video, Audio, Text, Other", true},
    {"chapters", FS::kFile, FT::kArray, "", "The chapters, in order", "chpl, chap track", "chapters", "ChapterList",
     "Menu", true},
    {"covers", FS::kFile, FT::kArray, "", "The cover images", "covr", "attached_pic streams", "CoverArt",
     "General/Cover", true},
    {"properties", FS::kFile, FT::kArray, "",
     "The filter's property list (--properties): {id, name, language, text|number|date+days|seconds|real}", "", "", "",
     ""},

    // A track.
    {"id", FS::kTrack, FT::kInteger, "", "The track's id", "tkhd", "id", "TrackID", "ID"},
    {"type", FS::kTrack, FT::kText, "", "video, audio, text, metadata, timecode, hint, or the handler code", "hdlr",
     "codec_type", "HandlerType", "(track kind)"},
    {"handler", FS::kTrack, FT::kText, "", "The handler type (four characters)", "hdlr", "", "HandlerType", ""},
    {"handler_name", FS::kTrack, FT::kText, "", "The handler's name", "hdlr", "tags.handler_name", "HandlerDescription",
     ""},
    {"codec", FS::kTrack, FT::kText, "", "The codec's name: H.264, HEVC, AAC LC, HE-AAC, ALAC, AC-3, ...", "stsd, esds",
     "codec_long_name", "CompressorName", "Format"},
    {"codec_tag", FS::kTrack, FT::kText, "", "The sample entry's four characters", "stsd", "codec_tag_string",
     "CompressorID, AudioFormat", "CodecID"},
    {"profile", FS::kTrack, FT::kText, "", "The codec's profile by name (High, Main 10, LC), else its number",
     "avcC, hvcC, av1C, vpcC, esds (its visual object sequence too), stsd (ProRes)", "profile", "", "Format_Profile"},
    {"level", FS::kTrack, FT::kInteger, "", "The codec's level indication", "avcC, hvcC, av1C, vpcC, esds", "level", "",
     "Format_Level"},
    {"codecs", FS::kTrack, FT::kText, "", "The RFC 6381 codecs string (avc1.64001F, mp4a.40.2)",
     "stsd, avcC, hvcC, av1C, vpcC, esds", "", "", "CodecID"},
    {"object_type", FS::kTrack, FT::kInteger, "", "The decoder configuration's object type indication", "esds", "", "",
     ""},
    {"audio_object_type", FS::kTrack, FT::kInteger, "", "The AudioSpecificConfig's audio object type", "esds",
     "profile", "", "Format_AdditionalFeatures"},
    {"duration", FS::kTrack, FT::kReal, "s", "The media's duration", "mdhd", "duration", "MediaDuration",
     "Source_Duration"},
    {"duration_edited", FS::kTrack, FT::kReal, "s", "The track's duration after its edit list", "elst", "",
     "TrackDuration", "Duration"},
    {"time_scale", FS::kTrack, FT::kInteger, "1/s", "The media's time units per second", "mdhd", "time_base",
     "MediaTimeScale", ""},
    {"language", FS::kTrack, FT::kText, "", "The media's language (ISO 639-2)", "mdhd", "tags.language",
     "MediaLanguageCode", "Language"},
    {"creation_date", FS::kTrack, FT::kDate, "", "The track's creation time (the media's when the track has none)",
     "tkhd, mdhd", "tags.creation_time", "TrackCreateDate", "Encoded_Date"},
    {"modification_date", FS::kTrack, FT::kDate, "", "The track's modification time (else the media's)", "tkhd, mdhd",
     "", "TrackModifyDate", "Tagged_Date"},
    {"width", FS::kTrack, FT::kInteger, "pixels", "The sample entry's width, else the track header's (rounded)",
     "stsd, tkhd", "width", "ImageWidth", "Width"},
    {"height", FS::kTrack, FT::kInteger, "pixels", "The sample entry's height, else the track header's (rounded)",
     "stsd, tkhd", "height", "ImageHeight", "Height"},
    {"rotation", FS::kTrack, FT::kInteger, "degrees", "0, 90, 180 or 270: the clockwise turn of the track matrix",
     "tkhd", "side_data_list.rotation", "Rotation", "Rotation"},
    {"volume", FS::kTrack, FT::kReal, "", "The track's volume, 1.0 full", "tkhd", "", "TrackVolume", ""},
    {"frame_rate", FS::kTrack, FT::kReal, "1/s", "Average frames per second: sample count / duration",
     "stsz, stz2, mdhd, stts", "avg_frame_rate", "VideoFrameRate", "FrameRate"},
    {"color_primaries", FS::kTrack, FT::kText, "", "Colour primaries (bt709, bt2020, ...), else the code", "colr, vpcC",
     "color_primaries", "ColorPrimaries", "colour_primaries"},
    {"color_transfer", FS::kTrack, FT::kText, "", "Transfer (bt709, smpte2084, arib-std-b67, ...), else the code",
     "colr, vpcC", "color_transfer", "TransferCharacteristics", "transfer_characteristics"},
    {"color_matrix", FS::kTrack, FT::kText, "", "Matrix coefficients (bt709, bt2020nc, ...), else the code",
     "colr, vpcC", "color_space", "MatrixCoefficients", "matrix_coefficients"},
    {"color_range", FS::kTrack, FT::kText, "", "limited or full", "colr, vpcC", "color_range", "VideoFullRangeFlag",
     "colour_range"},
    {"hdr", FS::kTrack, FT::kText, "", "Dolby Vision profile P.C, HDR10, PQ or HLG", "dvcC, dvvC, colr, mdcv, clli",
     "side_data_list", "", "HDR_Format"},
    {"mastering_max_luminance", FS::kTrack, FT::kReal, "cd/m2", "The mastering display's maximum luminance", "mdcv",
     "side_data_list.max_luminance", "", "MasteringDisplay_Luminance"},
    {"mastering_min_luminance", FS::kTrack, FT::kReal, "cd/m2", "The mastering display's minimum luminance", "mdcv",
     "side_data_list.min_luminance", "", "MasteringDisplay_Luminance"},
    {"max_content_light", FS::kTrack, FT::kInteger, "cd/m2", "Maximum content light level", "clli",
     "side_data_list.max_content", "", "MaxCLL"},
    {"max_frame_average_light", FS::kTrack, FT::kInteger, "cd/m2", "Maximum frame-average light level", "clli",
     "side_data_list.max_average", "", "MaxFALL"},
    {"channels", FS::kTrack, FT::kInteger, "", "Audio channels: the decoder configuration's, else the sample entry's",
     "esds, dac3, dec3, alac, dfLa, stsd", "channels", "AudioChannels", "Channels"},
    {"channel_layout", FS::kTrack, FT::kText, "", "mono, stereo, 5.1, ...", "esds, dac3, dec3, stsd", "channel_layout",
     "", "ChannelLayout"},
    {"sample_rate", FS::kTrack, FT::kReal, "Hz", "Audio samples per second, as the sample entry stores it", "stsd",
     "sample_rate", "AudioSampleRate", "SamplingRate"},
    {"bits_per_sample", FS::kTrack, FT::kInteger, "",
     "Bits per audio sample: the decoder configuration's, else the "
     "sample entry's",
     "alac, dfLa, stsd", "bits_per_raw_sample", "AudioBitsPerSample", "BitDepth"},
    {"bit_rate", FS::kTrack, FT::kInteger, "bit/s", "Average bit rate from the decoder configuration", "esds, btrt",
     "bit_rate", "AvgBitrate", "BitRate"},
    {"max_bit_rate", FS::kTrack, FT::kInteger, "bit/s", "Maximum bit rate from the decoder configuration", "esds, btrt",
     "max_bit_rate", "MaxBitrate", "BitRate_Maximum"},
    {"sample_count", FS::kTrack, FT::kInteger, "", "The number of samples (frames of video)", "stsz, stz2", "nb_frames",
     "", "FrameCount"},
    {"tags", FS::kTrack, FT::kObject, "", "The track's own metadata by name, named as the movie's tags",
     "trak/udta, trak/meta", "tags", "", "", true},

    // A chapter.
    {"start", FS::kChapter, FT::kReal, "s", "Where the chapter starts", "chpl, chap track (stts)", "start_time",
     "ChapterList", "Menu"},
    {"end", FS::kChapter, FT::kReal, "s", "Where it ends: the next chapter's start, the last one's the movie's end",
     "chpl, chap track (stts), mvhd", "end_time", "", "Menu"},
    {"title", FS::kChapter, FT::kText, "", "The chapter's title", "chpl, chap track (text samples)", "tags.title",
     "ChapterList", "Menu"},

    // A cover.
    {"kind", FS::kCover, FT::kText, "", "The image's kind: jpeg, png, bmp, ...", "covr", "codec_name", "CoverArt",
     "Cover_Mime"},
    {"size", FS::kCover, FT::kInteger, "bytes", "The image's size", "covr", "", "CoverArt", ""},
};
}  // namespace document_fields

inline constexpr auto &kDocumentFields = document_fields::kRows;

inline constexpr size_t kDocumentFieldCount = sizeof kDocumentFields / sizeof kDocumentFields[0];

// The prefix of a scope's paths: "", "tracks[].", "chapters[].", "covers[].".
constexpr std::string_view ScopePrefix(FieldScope scope) {
    switch (scope) {
    case FieldScope::kTrack: return "tracks[].";
    case FieldScope::kChapter: return "chapters[].";
    case FieldScope::kCover: return "covers[].";
    case FieldScope::kFile: break;
    }
    return "";
}

// "duration", "tracks[].codec".
inline std::string FieldPath(const DocumentField &f) {
    std::string path(ScopePrefix(f.scope));
    path += f.name;
    return path;
}

// The JSON type's name: "string", "integer", "number", "array", "object".
constexpr std::string_view JsonTypeName(FieldType type) {
    switch (type) {
    case FieldType::kText:
    case FieldType::kDate: return "string";
    case FieldType::kInteger: return "integer";
    case FieldType::kReal: return "number";
    case FieldType::kTexts:
    case FieldType::kArray: return "array";
    case FieldType::kObject: return "object";
    }
    return "string";
}

constexpr bool FieldNamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The row of a member of a scope by its name, ASCII case aside, or null.
constexpr const DocumentField *FindField(FieldScope scope, std::string_view name) {
    for (const DocumentField &f : kDocumentFields)
        if (f.scope == scope && FieldNamesEqual(f.name, name)) return &f;
    return nullptr;
}

// The row a path names, ASCII case aside, or null: a row's own path
// ("duration", "tracks[].codec", "error.kind"), or a lookup path of the
// document (Document::Find): "tracks.0.codec", "video.codec",
// "audio.channels", "chapters.2.title", "covers.0.size". A tag's path
// ("tags.title", "tracks.0.tags.title") gives the row of its tags object.
constexpr const DocumentField *FindField(std::string_view path) {
    const size_t dot = path.find('.');
    const std::string_view head = path.substr(0, dot);
    const std::string_view rest = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
    FieldScope scope = FieldScope::kFile;
    std::string_view member = path;
    if (FieldNamesEqual(head, "video") || FieldNamesEqual(head, "audio") || FieldNamesEqual(head, "tracks[]")) {
        scope = FieldScope::kTrack;
        member = rest;
    } else if (FieldNamesEqual(head, "chapters[]") || FieldNamesEqual(head, "covers[]")) {
        scope = FieldNamesEqual(head, "covers[]") ? FieldScope::kCover : FieldScope::kChapter;
        member = rest;
    } else if (!rest.empty() && (FieldNamesEqual(head, "tracks") || FieldNamesEqual(head, "chapters") ||
                                 FieldNamesEqual(head, "covers"))) {
        // "tracks.N.member": the number, then the member.
        const size_t next = rest.find('.');
        if (next == std::string_view::npos || next == 0) return nullptr;
        for (size_t i = 0; i < next; ++i)
            if (rest[i] < '0' || rest[i] > '9') return nullptr;
        scope = FieldNamesEqual(head, "tracks")     ? FieldScope::kTrack
                : FieldNamesEqual(head, "chapters") ? FieldScope::kChapter
                                                    : FieldScope::kCover;
        member = rest.substr(next + 1);
    }
    if (member.empty()) return nullptr;
    const size_t member_dot = member.find('.');
    if (member_dot != std::string_view::npos && FieldNamesEqual(member.substr(0, member_dot), "tags"))
        return scope == FieldScope::kFile || scope == FieldScope::kTrack ? FindField(scope, "tags") : nullptr;
    return FindField(scope, member);
}

// The names tags take from the filter's property table (title, artist,
// album_artist, location, latitude, ...): every property name but those of
// the technical ids (1000-1099, the document's own members), chapter and
// chapter_start (chapters), cover_art (covers), and freeform and other_key,
// whose tags take the names the file gives. A tag's name may also be such
// a name with "-lang" or "#N", or a name from the file.
namespace document_fields {
struct TagRow {
    uint32_t id;
    std::string_view name;
};
#define MOVMETA_TAG_ROW(id, sym, name) {id, name},
inline constexpr TagRow kPropertyRows[] = {MOVMETA_PROPERTIES_BASE(MOVMETA_TAG_ROW)
                                               MOVMETA_PROPERTIES_EXTENDED(MOVMETA_TAG_ROW)};
#undef MOVMETA_TAG_ROW
constexpr bool IsTagId(uint32_t id) {
    return !(id >= 1000 && id <= 1099) && id != MOVMETA_PROP_CHAPTER && id != MOVMETA_PROP_CHAPTER_START &&
           id != MOVMETA_PROP_COVER_ART && id != MOVMETA_PROP_FREEFORM && id != MOVMETA_PROP_OTHER_KEY;
}
}  // namespace document_fields

// True for a tag name of the property table (ASCII case aside).
constexpr bool IsPropertyTagName(std::string_view name) {
    for (const document_fields::TagRow &row : document_fields::kPropertyRows)
        if (document_fields::IsTagId(row.id) && FieldNamesEqual(row.name, name)) return true;
    return false;
}
// Calls f(name) for each tag name of the property table, in id order.
template <typename F>
void ForEachPropertyTagName(F &&f) {
    for (const document_fields::TagRow &row : document_fields::kPropertyRows)
        if (document_fields::IsTagId(row.id)) f(row.name);
}

}  // namespace movmeta::host
