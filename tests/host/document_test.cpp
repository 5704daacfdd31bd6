// The document of a file (host/document.h) made from FileResults built here,
// property by property, as the filter emits them, against the document
// expected as JSON text; its lookup by path, and the catalogue of its names
// (host/document_fields.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/document.h"
#include "host/document_fields.h"
#include "host/result_writer.h"
#include "movmeta/properties.h"

namespace movmeta::host {
namespace {

using ojson = nlohmann::ordered_json;

// One property as the filter gives it.
struct P {
    // Tests give this either as a MOVMETA_PROP_ constant or as the bare number; both name the same
    // kind of id, and Fill copies it unchanged.
    uint32_t id;
    ValueKind kind;
    // Filled by T. N, R and D leave it empty, and Fill copies it whatever the kind.
    std::string text;
    double value = 0;       // a number, a real or a date's day count
    const char *lang = "";  // three letters, or none
};
// The value is passed as 0 only because lang is the last member of the aggregate and cannot be
// given without it.
P T(uint32_t id, std::string text, const char *lang = "") { return {id, ValueKind::kText, std::move(text), 0, lang}; }
// A double holds every uint32_t exactly, so the cast back in Fill returns the same number.
P N(uint32_t id, uint32_t v) { return {id, ValueKind::kNumber, {}, static_cast<double>(v)}; }
P R(uint32_t id, double v) { return {id, ValueKind::kReal, {}, v}; }
// Day 0 is 1904-01-01, so 1.0 is expected as 1904-01-02, and 42735.0 (117 years of 365 days and 30
// leap days) as 2021-01-01. The fraction is the time of day: 42736.5 is noon on 2021-01-02.
P D(uint32_t id, double days) { return {id, ValueKind::kDate, {}, days}; }

// Packs the letters into the low 24 bits, the first one highest: "fra" gives 0x667261. The string
// must be empty or have three letters, as a single letter would make l[2] a read past its end.
uint32_t Language(const char *l) {
    // Returns before l[1] and l[2] are read, which an empty string does not have. The 0 stands for
    // a value with no language.
    if (l[0] == '\0') return 0;
    return static_cast<uint32_t>(l[0]) << 16 | static_cast<uint32_t>(l[1]) << 8 | static_cast<uint32_t>(l[2]);
}

// Appends to what the result already holds, so a test can call it again after Result to put
// further properties behind the first ones. Order matters, because the builder assigns properties
// to tracks and chapters by their sequence.
void Fill(FileResult *r, const std::vector<P> &props) {
    for (const P &p : props) {
        Property &q = r->Add();
        q.id = p.id;
        q.kind = p.kind;
        q.text = p.text;
        q.language = Language(p.lang);
        // One of number, real and days is set, the one that belongs to the kind. A builder that
        // read the wrong member for a kind would not find the test's value there.
        if (p.kind == ValueKind::kNumber) q.number = static_cast<uint32_t>(p.value);
        if (p.kind == ValueKind::kReal) q.real = p.value;
        if (p.kind == ValueKind::kDate) q.days = p.value;
    }
}

// A result for a file that was read without a fault; tests that need a failure or warnings set
// those members on the returned value. A size of -1 means that no size is known and leaves "size"
// out of the document, while 0 is a real size.
FileResult Result(const std::vector<P> &props, int64_t size = -1) {
    FileResult r;
    r.Reset("a.mp4");
    r.file_id = 1724;
    r.format = "MPEG-4 File";
    r.file_size = size;
    Fill(&r, props);
    return r;
}

ojson DocOf(const FileResult &r, bool properties = false) {
    Document doc;
    DocumentOptions options;
    options.properties = properties;
    BuildDocument(r, options, &doc);
    return ojson::parse(DocumentJson(doc, -1));
}

// A movie with its two tracks opened and closed as the filter does.
std::vector<P> Tracks(std::vector<P> video, std::vector<P> audio) {
    // The given properties go between a track's handler and its TRACK_END, which makes them that
    // track's. Whatever a caller appends to the returned list comes after both tracks are closed
    // and so belongs to the movie.
    std::vector<P> out = {N(MOVMETA_PROP_TRACK_ID, 1), T(MOVMETA_PROP_HANDLER_TYPE, "vide")};
    out.insert(out.end(), video.begin(), video.end());
    out.push_back(N(MOVMETA_PROP_TRACK_END, 1));
    out.push_back(N(MOVMETA_PROP_TRACK_ID, 2));
    out.push_back(T(MOVMETA_PROP_HANDLER_TYPE, "soun"));
    out.insert(out.end(), audio.begin(), audio.end());
    out.push_back(N(MOVMETA_PROP_TRACK_END, 2));
    return out;
}

// One row of a table for ExpectCases: the properties go in through Result, and a single top-level
// member of the document is compared.
struct Case {
    const char *name;
    std::vector<P> props;
    const char *member;    // the document's member compared
    const char *expected;  // its JSON text
    // Handed to Result as the file size. It stands last so that rows which do not depend on a size
    // can leave it out.
    int64_t size = -1;
};

// Builds a separate document for every case, so no case sees the properties of another. The trace
// puts the case's name into a failure message.
void ExpectCases(const std::vector<Case> &cases) {
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ojson doc = DocOf(Result(c.props, c.size));
        // ASSERT returns from this function, so a missing member ends the table at that case.
        // Without it, at() on the constant document would have no member to read.
        ASSERT_TRUE(doc.contains(c.member)) << doc.dump();
        EXPECT_EQ(doc.at(c.member), ojson::parse(c.expected)) << doc.dump();
    }
}

// The first value of a name takes the plain name. A later one in another language gets the
// language as a suffix, and one whose name is already taken gets a number counted from 2. So
// "Titre" (fra), "Title" (eng), "Title again" (eng) become title, title-eng and title-eng#2. The
// number skips names in use: when the file itself has a key "title#2", the second title becomes
// title#3.
TEST(Document, TagsAreNamedByPropertyLanguageAndRepeat) {
    // Freeform and other keys are split at their first equals sign, so "ASIN=B000=x" keeps
    // "B000=x" as its value, and a text without the sign stays whole under a general name. A
    // location in degrees and minutes is turned into degrees: -3330.000 is 33 degrees and 30
    // minutes, thus -33.5. Coordinates given as properties of their own replace the one from the
    // location text singly, so latitude 1.0 can stand beside longitude 20.25.
    ExpectCases({
        {"another language takes name-lang",
         {T(187, "Title"), T(187, "Titre", "fra")},
         "tags",
         R"({"title": "Title", "title-fra": "Titre"})"},
        {"the first value takes the plain name whatever its language",
         {T(187, "Titre", "fra"), T(187, "Title", "eng"), T(187, "Title again", "eng")},
         "tags",
         R"({"title": "Titre", "title-eng": "Title", "title-eng#2": "Title again"})"},
        {"the first value's language again is a repeat",
         {T(187, "A", "eng"), T(187, "B", "eng"), T(187, "C")},
         "tags",
         R"({"title": "A", "title#2": "B", "title#3": "C"})"},
        {"several artists, nothing dropped, first appearance order",
         {T(165, "One"), T(163, "Album"), T(165, "Two"), T(165, "Three")},
         "tags",
         R"({"artist": "One", "album": "Album", "artist#2": "Two", "artist#3": "Three"})"},
        {"freeform by mean:name, other keys by their key",
         {T(MOVMETA_PROP_FREEFORM, "com.apple.iTunes:ASIN=B000=x"), T(MOVMETA_PROP_FREEFORM, "com.apple.iTunes:ASIN=C"),
          T(MOVMETA_PROP_OTHER_KEY, "custom_key=Custom value"), T(MOVMETA_PROP_FREEFORM, "no equals sign")},
         "tags",
         R"({"com.apple.iTunes:ASIN": "B000=x", "com.apple.iTunes:ASIN#2": "C",
             "custom_key": "Custom value", "freeform": "no equals sign"})"},
        {"a name that is also a repeat's name",
         {T(MOVMETA_PROP_OTHER_KEY, "title#2=literal"), T(187, "A"), T(187, "B")},
         "tags",
         R"({"title#2": "literal", "title": "A", "title#3": "B"})"},
        {"values by kind: number, real, date, NaN",
         {N(1103, 120), R(1500, 2.5), D(232, 42735.0), R(1501, std::nan(""))},
         "tags",
         R"({"tempo": 120, "property_1500": 2.5, "purchase_date": "2021-01-01T00:00:00Z", "property_1501": null})"},
        {"a location gives its numbers",
         {T(MOVMETA_PROP_LOCATION, "+48.8577+002.2950+035/")},
         "tags",
         R"({"location": "+48.8577+002.2950+035/", "latitude": 48.8577, "longitude": 2.295, "altitude": 35.0})"},
        {"degrees and minutes, no altitude",
         {T(MOVMETA_PROP_LOCATION, "-3330.000+15030.000/")},
         "tags",
         R"({"location": "-3330.000+15030.000/", "latitude": -33.5, "longitude": 150.5})"},
        {"the loci numbers win over the location's",
         {T(MOVMETA_PROP_LOCATION, "+10.5+020.25/"), R(MOVMETA_PROP_LATITUDE, 1.0)},
         "tags",
         R"({"location": "+10.5+020.25/", "latitude": 1.0, "longitude": 20.25})"},
        {"a location that is not ISO 6709 stays a text",
         {T(MOVMETA_PROP_LOCATION, "Paris")},
         "tags",
         R"({"location": "Paris"})"},
        {"chapters and covers are not tags, the movie's facts neither",
         {T(MOVMETA_PROP_CHAPTER, "One"), T(MOVMETA_PROP_COVER_ART, "JPEG image, 3 bytes"),
          R(MOVMETA_PROP_DURATION, 1.0), D(MOVMETA_PROP_CREATION_DATE, 1.0), T(171, "2024")},
         "tags",
         R"({"date": "2024"})"},
    });
}

// The name of such a tag is text out of the file, so it can hold characters that would end or
// break a JSON string if they were written raw.
TEST(Document, TagNamesFromTheFileAreEscapedInJson) {
    // The name is what precedes the equals sign: a quote, a backslash and a line feed among
    // letters. The value is "1".
    const FileResult r = Result({T(MOVMETA_PROP_OTHER_KEY, "a\"b\\c\n=1")});
    Document doc;
    BuildDocument(r, DocumentOptions{}, &doc);
    const std::string json = DocumentJson(doc, -1);
    // The raw search checks how the escapes are spelled in the text; the parse after it checks
    // that they decode to the original name.
    EXPECT_NE(json.find(R"("a\"b\\c\n":"1")"), std::string::npos) << json;
    EXPECT_EQ(ojson::parse(json).at("tags"), ojson::parse(R"({"a\"b\\c\n": "1"})"));
}

// The expected text is not written out by hand: the output is parsed and dumped again by nlohmann,
// and the two must agree byte for byte. That holds the writer to the library's spacing, escapes,
// number format and treatment of empty containers.
TEST(Document, JsonIsLaidOutAsNlohmannDumpsIt) {
    // Empty objects and arrays, nesting, escapes, reals, every layout.
    FileResult r = Result(Tracks({T(1017, "avc1"), N(1031, 3), R(1015, 0.1), T(187, "Zo\xC3\xAB \"q\"\n")}, {}), 9);
    // These follow the TRACK_END of the second track, so they are the movie's: a brand, a chapter
    // and a tag whose name needs an escape. No cover is given, which leaves an empty array in the
    // output.
    Fill(&r, {R(MOVMETA_PROP_DURATION, 1.5), T(MOVMETA_PROP_COMPATIBLE_BRAND, "isom"), R(1320, 0.0), T(167, "c"),
              T(MOVMETA_PROP_OTHER_KEY, "k\t=v")});
    r.warnings = {"w"};
    Document doc;
    BuildDocument(r, DocumentOptions{}, &doc);
    // With nlohmann, -1 puts everything on one line, 0 breaks lines without indenting them, and a
    // positive number is the count of spaces for each level.
    for (const int indent : {-1, 0, 1, 4}) {
        const std::string json = DocumentJson(doc, indent);
        EXPECT_EQ(json, ojson::parse(json).dump(indent)) << indent;
    }
}

// A TRACK_ID opens a track, and a TRACK_END, the next TRACK_ID or the end of the list closes it.
// Tags such as a title go to the open track, or to the movie when none is open, which is why
// "Movie title" after a TRACK_END is not the track's. Duration, brands and creation date go to the
// movie even in the middle of a track. A handler without a name of its own, such as "zzzz", serves
// as the type too, and a track without a handler has neither member.
TEST(Document, TracksGatherTheirPropertiesFromTrackIdToTrackEnd) {
    ExpectCases({
        {"closed tracks, the movie's tags after them",
         {N(MOVMETA_PROP_TRACK_ID, 1), T(MOVMETA_PROP_HANDLER_TYPE, "vide"), T(187, "Video title"),
          N(MOVMETA_PROP_TRACK_END, 1), N(MOVMETA_PROP_TRACK_ID, 2), T(MOVMETA_PROP_HANDLER_TYPE, "soun"),
          N(MOVMETA_PROP_TRACK_END, 2), T(187, "Movie title")},
         "tracks",
         R"([{"id": 1, "type": "video", "handler": "vide", "tags": {"title": "Video title"}},
             {"id": 2, "type": "audio", "handler": "soun", "tags": {}}])"},
        {"the same: the movie's title",
         {N(MOVMETA_PROP_TRACK_ID, 1), N(MOVMETA_PROP_TRACK_END, 1), T(187, "Movie title")},
         "tags",
         R"({"title": "Movie title"})"},
        {"without track_end a track runs to the next track_id and to the end",
         {T(165, "Before"), N(MOVMETA_PROP_TRACK_ID, 7), T(MOVMETA_PROP_HANDLER_TYPE, "text"), T(187, "Seven"),
          N(MOVMETA_PROP_TRACK_ID, 8), T(MOVMETA_PROP_HANDLER_TYPE, "zzzz"), T(187, "Eight")},
         "tracks",
         R"([{"id": 7, "type": "text", "handler": "text", "tags": {"title": "Seven"}},
             {"id": 8, "type": "zzzz", "handler": "zzzz", "tags": {"title": "Eight"}}])"},
        {"the movie's facts are the movie's wherever they come",
         {N(MOVMETA_PROP_TRACK_ID, 1), R(MOVMETA_PROP_DURATION, 2.0), T(MOVMETA_PROP_MAJOR_BRAND, "isom"),
          D(MOVMETA_PROP_CREATION_DATE, 0.5)},
         "tracks",
         R"([{"id": 1, "tags": {}}])"},
        {"track facts with no track open stay among the movie's tags",
         {N(MOVMETA_PROP_SAMPLE_COUNT, 5)},
         "tags",
         R"({"sample_count": 5})"},
    });
}

// The bit rate is derived, not given: 1000 bytes are 8000 bits, over 2.0 seconds 4000. Compatible
// brands are gathered into one array in the order they came, with their padding spaces kept, and
// the lists for tracks, chapters and covers are present even when empty.
TEST(Document, TheFileFactsAtTheTop) {
    // The whole document, every top-level member in its order.
    FileResult r =
        Result({N(MOVMETA_PROP_TIME_SCALE, 600), R(MOVMETA_PROP_DURATION, 2.0), T(MOVMETA_PROP_MAJOR_BRAND, "qt  "),
                N(MOVMETA_PROP_MINOR_VERSION, 512), T(MOVMETA_PROP_COMPATIBLE_BRAND, "qt  "),
                T(MOVMETA_PROP_COMPATIBLE_BRAND, "isom"), D(MOVMETA_PROP_CREATION_DATE, 42735.0),
                D(MOVMETA_PROP_MODIFICATION_DATE, 42736.5), R(MOVMETA_PROP_FRAGMENT_DURATION, 2.5), T(187, "T")},
               1000);
    // Warnings do not change the status, which stays "ok" as long as no failure is set.
    r.warnings = {"the media data runs past the end of the file"};
    EXPECT_EQ(DocOf(r), ojson::parse(R"({
        "file": "a.mp4", "status": "ok", "format": "MPEG-4 File", "file_id": 1724,
        "warnings": ["the media data runs past the end of the file"],
        "size": 1000, "duration": 2.0, "bit_rate": 4000, "major_brand": "qt  ", "minor_version": 512,
        "brands": ["qt  ", "isom"], "creation_date": "2021-01-01T00:00:00Z",
        "modification_date": "2021-01-02T12:00:00Z", "time_scale": 600, "fragment_duration": 2.5,
        "tags": {"title": "T"}, "tracks": [], "chapters": [], "covers": []})"));
    // Whole numbers show as reals, full precision.
    Document doc;
    // In doubles this sum is not 0.3, and it takes 17 significant digits to read back as the same
    // value, so a writer that rounded would show a shorter number.
    BuildDocument(Result({R(MOVMETA_PROP_DURATION, 0.1 + 0.2)}), DocumentOptions{}, &doc);
    EXPECT_NE(DocumentJson(doc, -1).find("\"duration\":0.30000000000000004"), std::string::npos);
}

// 1000 bytes over 3.0 seconds are 2666.67 bits a second, given as 2667. A size of 0 is known and
// gives a rate of 0, whereas an unknown size or a duration of 0 gives no member at all.
TEST(Document, TheOverallBitRateNeedsASizeAndADuration) {
    ExpectCases({
        {"rounded", {R(MOVMETA_PROP_DURATION, 3.0)}, "bit_rate", "2667", 1000},
        {"a size of 0", {R(MOVMETA_PROP_DURATION, 3.0)}, "bit_rate", "0", 0},
    });
    // These are not in the table above because ExpectCases requires its member to be present, and
    // here it must be absent.
    for (const auto &[props, size] : std::vector<std::pair<std::vector<P>, int64_t>>{
             {{R(MOVMETA_PROP_DURATION, 3.0)}, -1},    // no size
             {{}, 1000},                               // no duration
             {{R(MOVMETA_PROP_DURATION, 0.0)}, 1000},  // a duration of 0
         }) {
        const ojson doc = DocOf(Result(props, size));
        EXPECT_FALSE(doc.contains("bit_rate")) << doc.dump();
        // The size does not depend on the duration: it is shown for both rows that have one,
        // although neither has a bit rate.
        EXPECT_EQ(doc.contains("size"), size >= 0);
    }
}

// The codec comes from the sample entry's type (1017). For "mp4a" and "mp4v" the type alone is not
// enough and 1043 decides, so the same "mp4a" is AAC with 0x40 and MP3 with 0x6B. Within AAC, 1044
// picks the closer name as well as the profile.
TEST(Document, CodecAndProfileNames) {
    struct Row {
        std::vector<P> entry;
        const char *codec;    // null: absent
        const char *profile;  // null: absent
    };
    // A profile number has a meaning only together with its codec: 2 is "Main 10" for hvc1 but
    // "Profile 2" for vp09. A number without a name, or without a codec, is given as its digits in
    // a string, as with 999 for avc1, and 77 for AAC leaves the codec at the plain "AAC".
    const std::vector<Row> rows = {
        {{T(1017, "avc1"), N(1041, 100), N(1042, 31)}, "H.264", "High"},
        {{T(1017, "avc1"), N(1041, 66)}, "H.264", "Baseline"},
        {{T(1017, "avc1"), N(1041, 999)}, "H.264", "999"},
        {{T(1017, "hvc1"), N(1041, 2)}, "HEVC", "Main 10"},
        {{T(1017, "hev1"), N(1041, 1)}, "HEVC", "Main"},
        {{T(1017, "av01"), N(1041, 0)}, "AV1", "Main"},
        {{T(1017, "vp09"), N(1041, 2)}, "VP9", "Profile 2"},
        {{T(1017, "mp4a"), N(1043, 0x40), N(1044, 2)}, "AAC LC", "LC"},
        {{T(1017, "mp4a"), N(1043, 0x40), N(1044, 5)}, "HE-AAC", "HE-AAC"},
        {{T(1017, "mp4a"), N(1043, 0x40), N(1044, 29)}, "HE-AACv2", "HE-AACv2"},
        {{T(1017, "mp4a"), N(1043, 0x40), N(1044, 77)}, "AAC", "77"},
        {{T(1017, "mp4a"), N(1043, 0x40)}, "AAC", nullptr},
        {{T(1017, "mp4a"), N(1043, 0x6B)}, "MP3", nullptr},
        {{T(1017, "mp4a"), N(1043, 0xA5)}, "AC-3", nullptr},
        {{T(1017, "mp4a")}, nullptr, nullptr},  // no 'esds': which codec is not known
        {{T(1017, "mp4v"), N(1043, 0x20)}, "MPEG-4 Visual", nullptr},
        {{T(1017, "mp4v"), N(1043, 0x6C)}, "JPEG", nullptr},
        {{T(1017, "ac-3")}, "AC-3", nullptr},
        {{T(1017, "ec-3")}, "E-AC-3", nullptr},
        {{T(1017, "alac")}, "ALAC", nullptr},
        {{T(1017, "fLaC")}, "FLAC", nullptr},
        {{T(1017, "Opus")}, "Opus", nullptr},
        {{T(1017, "mlpa")}, "TrueHD", nullptr},
        {{T(1017, "sowt")}, "PCM", nullptr},
        {{T(1017, "tx3g")}, "Timed Text", nullptr},
        {{T(1017, "apch")}, "ProRes", "HQ"},
        {{T(1017, "zzzz")}, nullptr, nullptr},
        {{N(1041, 3)}, nullptr, "3"},
    };
    for (const Row &row : rows) {
        // No handler is given, so these names must come out of the sample entry's properties
        // without the track's type being known.
        std::vector<P> props = {N(MOVMETA_PROP_TRACK_ID, 1)};
        props.insert(props.end(), row.entry.begin(), row.entry.end());
        const ojson track = DocOf(Result(props)).at("tracks").at(0);
        SCOPED_TRACE(track.dump());
        // A null in the row asks that the member be left out altogether; an empty string or a JSON
        // null in its place would fail.
        if (row.codec != nullptr)
            EXPECT_EQ(track.value("codec", ""), row.codec);
        else
            EXPECT_FALSE(track.contains("codec"));
        // Checked apart from the codec, since either can be there without the other: MP3 has no
        // profile here, and the last row has a profile and no codec.
        if (row.profile != nullptr)
            EXPECT_EQ(track.value("profile", ""), row.profile);
        else
            EXPECT_FALSE(track.contains("profile"));
    }
}

// Where two sources compete, the input gives both with different values, so the output shows which
// one won. The size is 320 by 240 from 1018 and 1019, not 640 by 480, and the frame rate is 50
// samples over 2.0 seconds, 25.0, not the 24.0 of 1022. The dates come from 1025 and 1026, as the
// properties that would precede them are not given.
TEST(Document, TheVideoTrackMembers) {
    ExpectCases({
        {"every member in its order",
         Tracks({T(1029, "VideoHandler"),
                 T(1017, "avc1"),
                 N(1041, 100),
                 N(1042, 31),
                 T(1040, "avc1.64001F"),
                 R(1015, 2.0),
                 R(1030, 1.5),
                 N(1014, 12800),
                 T(1013, "und"),
                 D(1025, 42735.0),
                 D(1026, 42736.0),
                 N(1011, 640),
                 N(1012, 480),
                 N(1018, 320),
                 N(1019, 240),
                 N(1028, 90),
                 N(1031, 50),
                 R(1022, 24.0),
                 N(1050, 9),
                 N(1051, 16),
                 N(1052, 9),
                 N(1053, 0),
                 R(1054, 1000.0),
                 R(1055, 0.005),
                 N(1056, 1000),
                 N(1057, 400),
                 N(1048, 500000),
                 N(1049, 900000)},
                {}),
         "tracks",
         R"([{"id": 1, "type": "video", "handler": "vide", "handler_name": "VideoHandler", "codec": "H.264",
              "codec_tag": "avc1", "profile": "High", "level": 31, "codecs": "avc1.64001F", "duration": 2.0,
              "duration_edited": 1.5, "time_scale": 12800, "language": "und",
              "creation_date": "2021-01-01T00:00:00Z", "modification_date": "2021-01-02T00:00:00Z",
              "width": 320, "height": 240, "rotation": 90, "frame_rate": 25.0, "color_primaries": "bt2020",
              "color_transfer": "smpte2084", "color_matrix": "bt2020nc", "color_range": "limited", "hdr": "HDR10",
              "mastering_max_luminance": 1000.0, "mastering_min_luminance": 0.005, "max_content_light": 1000,
              "max_frame_average_light": 400, "bit_rate": 500000, "max_bit_rate": 900000, "sample_count": 50,
              "tags": {}},
             {"id": 2, "type": "audio", "handler": "soun", "tags": {}}])"},
    });
}

// One member of the first track, from its properties (after a video
// track_id and handler), or absent (expected null).
void ExpectTrackMember(const std::vector<P> &props, const char *member, const char *expected) {
    // No TRACK_END is added: the track runs to the end of the list, which is enough for a single
    // one.
    std::vector<P> all = {N(MOVMETA_PROP_TRACK_ID, 1), T(MOVMETA_PROP_HANDLER_TYPE, "vide")};
    all.insert(all.end(), props.begin(), props.end());
    const ojson track = DocOf(Result(all)).at("tracks").at(0);
    SCOPED_TRACE(track.dump());
    // When a value is expected, value() gives null for a missing member. No row expects null, so
    // that case shows up as an ordinary mismatch with the track's JSON in the trace.
    if (expected == nullptr)
        EXPECT_FALSE(track.contains(member));
    else
        EXPECT_EQ(track.value(member, ojson()), ojson::parse(expected));
}

// Each row gives the fewest properties that lead to one derived member, so that a fallback or a
// precedence can be seen on its own.
TEST(Document, DerivedTrackFieldsAndTheirEdges) {
    struct Row {
        std::vector<P> props;
        const char *member;
        const char *expected;  // null: absent
    };
    // 1001 samples over 41.75 seconds are about 23.976. A duration of 0.0 cannot be divided by, so
    // 1022 serves instead, and with neither there is no rate. The width 568.75 is rounded to 569
    // when it is the only source. For hdr, transfer 16 alone is "PQ", light data such as 1057
    // makes it "HDR10", and a Dolby Vision profile goes before both; 1060 adds the part after the
    // point, as in 8.1.
    const std::vector<Row> rows = {
        // frame rate: samples over the duration, else the filter's constant rate
        {{N(1031, 1001), R(1015, 41.75)}, "frame_rate", "23.976047904191617"},
        {{N(1031, 50), R(1015, 0.0), R(1022, 24.0)}, "frame_rate", "24.0"},
        {{N(1031, 50)}, "frame_rate", nullptr},
        {{R(1015, 2.0), R(1022, 10.0)}, "frame_rate", "10.0"},
        // sizes: the sample entry's, else the track header's, whole pixels
        {{R(1011, 568.75), N(1012, 320)}, "width", "569"},
        {{R(1011, 568.75), N(1018, 568)}, "width", "568"},
        // colours: unspecified is absent, an unnamed code its number
        {{N(1050, 2)}, "color_primaries", nullptr},
        {{N(1050, 200)}, "color_primaries", R"("200")"},
        {{N(1051, 18)}, "color_transfer", R"("arib-std-b67")"},
        {{N(1053, 1)}, "color_range", R"("full")"},
        // hdr
        {{N(1051, 16)}, "hdr", R"("PQ")"},
        {{N(1051, 16), N(1057, 100)}, "hdr", R"("HDR10")"},
        {{N(1051, 18)}, "hdr", R"("HLG")"},
        {{N(1051, 1)}, "hdr", nullptr},
        {{N(1051, 16), N(1058, 8), N(1059, 6), N(1060, 1)}, "hdr", R"("Dolby Vision profile 8.1")"},
        {{N(1058, 5)}, "hdr", R"("Dolby Vision profile 5")"},
        // dates: the track header's, else the media header's
        {{D(1023, 1.0), D(1025, 2.0)}, "creation_date", R"("1904-01-02T00:00:00Z")"},
        {{D(1024, 3.0), D(1026, 2.0)}, "modification_date", R"("1904-01-04T00:00:00Z")"},
        // a later sample description does not replace the first one's
        {{T(1017, "avc1"), T(1017, "hvc1")}, "codec_tag", R"("avc1")"},
    };
    for (const Row &row : rows) ExpectTrackMember(row.props, row.member, row.expected);
}

// Profiles a video configuration does not number: ProRes by its sample
// entry's type, MPEG-4 Visual by the indication its codecs string ends with.
TEST(Document, VideoProfilesByTheirEntryOrCodecsString) {
    // Both expectations are JSON text, so a profile carries its own quotes while a level is a bare
    // number.
    struct Row {
        std::vector<P> props;
        const char *profile;  // null: absent
        const char *level;
    };
    // The part after the last dot is read as hexadecimal and looked up as one value. F3 is
    // Advanced Simple at level 3, but 8 is Simple at level 0, so the level cannot be taken from
    // the last digit. The whole part must be a number: "1x" gives nothing, not the result of "1".
    const std::vector<Row> rows = {
        {{T(1017, "apch")}, R"("HQ")", nullptr},
        {{T(1017, "ap4x")}, R"("4444 XQ")", nullptr},
        {{T(1017, "mp4v"), T(1040, "mp4v.20.1")}, R"("Simple")", "1"},
        {{T(1017, "mp4v"), T(1040, "mp4v.20.F3")}, R"("Advanced Simple")", "3"},
        {{T(1017, "mp4v"), T(1040, "mp4v.20.8")}, R"("Simple")", "0"},
        {{T(1017, "mp4v"), T(1040, "mp4v.20.E1")}, nullptr, nullptr},  // a profile no table has
        {{T(1017, "mp4v"), T(1040, "mp4v.20.1x")}, nullptr, nullptr},
        {{T(1017, "mp4v")}, nullptr, nullptr},
        {{T(1017, "avc1"), T(1040, "mp4v.20.1")}, nullptr, nullptr},  // the string is not this entry's
    };
    for (const Row &row : rows) {
        std::vector<P> all = {N(MOVMETA_PROP_TRACK_ID, 1), T(MOVMETA_PROP_HANDLER_TYPE, "vide")};
        all.insert(all.end(), row.props.begin(), row.props.end());
        const ojson track = DocOf(Result(all)).at("tracks").at(0);
        SCOPED_TRACE(track.dump());
        // Profile and level are checked for every row, including the absent ones, so a level
        // cannot appear where the profile was not found.
        for (const auto &[member, expected] : {std::pair{"profile", row.profile}, std::pair{"level", row.level}}) {
            if (expected == nullptr)
                EXPECT_FALSE(track.contains(member)) << member;
            else
                EXPECT_EQ(track.value(member, ojson()), ojson::parse(expected)) << member;
        }
    }
}

// The rows with two sources show which goes first: 1045 over the channel count of 1020, and 1047
// over the bit depth of 1032. One channel is named "mono" and two "stereo", but a count of 6 has
// no layout name by itself and needs the text of 1046.
TEST(Document, AudioTrackFieldsAndTheirEdges) {
    struct Row {
        std::vector<P> props;
        const char *member;
        const char *expected;  // null: absent
    };
    // The filter may give a rate or a volume as a number or as a real, and both kinds are tried.
    // Comparing parsed JSON does not tell 44100 from 44100.0; MembersOfARealTypeAreRealsWhenWhole
    // looks at that.
    const std::vector<Row> rows = {
        {{N(1020, 2), N(1045, 1)}, "channels", "1"},
        {{N(1020, 2), N(1045, 1)}, "channel_layout", R"("mono")"},
        {{N(1020, 2)}, "channel_layout", R"("stereo")"},
        {{N(1020, 6)}, "channel_layout", nullptr},
        {{N(1020, 2), N(1045, 6), T(1046, "5.1")}, "channel_layout", R"("5.1")"},
        {{N(1021, 44100)}, "sample_rate", "44100.0"},
        {{R(1021, 22050.5)}, "sample_rate", "22050.5"},
        {{N(1032, 16), N(1047, 24)}, "bits_per_sample", "24"},
        {{N(1032, 16)}, "bits_per_sample", "16"},
        // The filter gives the 8.8 volume as its value: 1 full, 0.5 half.
        {{N(1027, 1)}, "volume", "1.0"},
        {{R(1027, 0.5)}, "volume", "0.5"},
        {{N(1031, 100), R(1015, 2.0)}, "frame_rate", nullptr},  // audio has no frame rate
        {{N(1028, 0)}, "rotation", nullptr},                    // nor a rotation: nothing of it is shown
    };
    // The same loop as in the video tests but with a "soun" handler. The handler matters, because
    // samples and a duration would give a frame rate in a video track.
    for (const Row &row : rows) {
        std::vector<P> all = {N(MOVMETA_PROP_TRACK_ID, 1), T(MOVMETA_PROP_HANDLER_TYPE, "soun")};
        all.insert(all.end(), row.props.begin(), row.props.end());
        const ojson track = DocOf(Result(all)).at("tracks").at(0);
        SCOPED_TRACE(track.dump());
        if (row.expected == nullptr)
            EXPECT_FALSE(track.contains(row.member));
        else
            EXPECT_EQ(track.value(row.member, ojson()), ojson::parse(row.expected));
    }
}

TEST(Document, MembersOfARealTypeAreRealsWhenWhole) {
    // A typed reader takes the catalogue's type from the JSON: 44100.0, not 44100.
    Document doc;
    // The sample rate and the volume go in as whole numbers of kind kNumber, so the ".0" in the
    // output must come from the member's type and not from the property's.
    BuildDocument(Result({N(MOVMETA_PROP_TRACK_ID, 1), T(MOVMETA_PROP_HANDLER_TYPE, "soun"), N(1021, 44100), N(1027, 1),
                          R(1015, 2.0)}),
                  DocumentOptions{}, &doc);
    // The text is searched and not parsed, as a parsed 44100 would equal 44100.0 and hide the
    // difference.
    const std::string json = DocumentJson(doc, -1);
    for (const char *member : {"\"sample_rate\":44100.0", "\"volume\":1.0", "\"duration\":2.0"})
        EXPECT_NE(json.find(member), std::string::npos) << member << " in " << json;
}

// A fragmented movie: 'mvhd' says 0, 'mehd' the length; the bit rate follows.
TEST(Document, AFragmentedMoviesDurationIsItsFragmentsOne) {
    // The fragment duration takes over only where the movie's own is 0: 3.0 stands against 2.0.
    // The bit rate uses the duration that was chosen, 8000 bits over 2.0 seconds, so 4000. With no
    // fragment duration the 0.0 is shown as it is, not dropped.
    ExpectCases({
        {"mehd", {R(MOVMETA_PROP_DURATION, 0.0), R(MOVMETA_PROP_FRAGMENT_DURATION, 2.0)}, "duration", "2.0"},
        {"mehd and the size",
         {R(MOVMETA_PROP_DURATION, 0.0), R(MOVMETA_PROP_FRAGMENT_DURATION, 2.0)},
         "bit_rate",
         "4000",
         1000},
        {"mvhd wins", {R(MOVMETA_PROP_DURATION, 3.0), R(MOVMETA_PROP_FRAGMENT_DURATION, 2.0)}, "duration", "3.0"},
        {"no mehd", {R(MOVMETA_PROP_DURATION, 0.0)}, "duration", "0.0"},
    });
}

// A chapter's end is not in the properties: it is the start of the next chapter, or the movie's
// duration for the last one. The duration can come after the chapters in the list, as in the case
// with titles alone, so the ends cannot be settled until all properties are read.
TEST(Document, ChaptersEndAtTheNextStartAndTheLastAtTheMovieEnd) {
    // A start (1320) opens a chapter and the title (167) after it joins it; a second start, or a
    // title with no start waiting, begins another. With titles alone, "One" has no end because
    // "Two" has no start to lend it. A cover's text is split into kind and size, and a text of
    // another form is kept whole as the kind with no size.
    ExpectCases({
        {"starts and titles",
         {R(MOVMETA_PROP_DURATION, 30.0), R(1320, 0.0), T(167, "One"), R(1320, 10.5), T(167, "Two", "eng"),
          R(1320, 20.0), T(167, "Three")},
         "chapters",
         R"([{"start": 0.0, "end": 10.5, "title": "One"}, {"start": 10.5, "end": 20.0, "title": "Two"},
             {"start": 20.0, "end": 30.0, "title": "Three"}])"},
        {"no movie duration: the last one has no end; a start without a title",
         {R(1320, 0.0), R(1320, 5.0), T(167, "Two")},
         "chapters",
         R"([{"start": 0.0, "end": 5.0}, {"start": 5.0, "title": "Two"}])"},
        {"titles alone (the base mode)",
         {T(167, "One"), T(167, "Two"), R(MOVMETA_PROP_DURATION, 3.0)},
         "chapters",
         R"([{"title": "One"}, {"end": 3.0, "title": "Two"}])"},
        {"covers: kind and size",
         {T(MOVMETA_PROP_COVER_ART, "JPEG image, 225 bytes"), T(MOVMETA_PROP_COVER_ART, "PNG image, 94 bytes"),
          T(MOVMETA_PROP_COVER_ART, "odd")},
         "covers",
         R"([{"kind": "jpeg", "size": 225}, {"kind": "png", "size": 94}, {"kind": "odd"}])"},
    });
}

// A chapter track read up to one of the filter's bounds: its chapters are
// given, and a warning says the list is cut, not a tag.
TEST(Document, AChapterListCutByTheFiltersBoundIsAWarning) {
    // The number in CHAPTER_LIMIT is how many chapters were read, and it reappears in the
    // warning's words. No movie duration is given, so the last chapter has no end.
    const std::vector<P> props = {R(1320, 0.0), T(167, "One"), R(1320, 1.0), T(167, "Two"),
                                  N(MOVMETA_PROP_CHAPTER_LIMIT, 2)};
    // One list of properties goes through three cases, which together show that the limit adds a
    // warning, leaves the chapters as they are and does not turn up among the tags.
    ExpectCases(
        {{"the chapters read", props, "chapters",
          R"([{"start": 0.0, "end": 1.0, "title": "One"}, {"start": 1.0, "title": "Two"}])"},
         {"the warning", props, "warnings",
          R"(["the chapter track is longer than the filter reads of it: only its first 2 chapters are given"])"},
         {"no tag", props, "tags", "{}"}});
}

// A failure does not empty the document: the properties that came before it are still given, next
// to the error.
TEST(Document, AFailedFileHasItsErrorAndWarnings) {
    FileResult r = Result({T(187, "Before the fault")});
    r.failure = Failure::kFilter;
    r.error_code = 2;
    r.message = "bad file";
    r.warnings = {"one", "two"};
    const ojson doc = DocOf(r);
    EXPECT_EQ(doc.at("status"), "error");
    EXPECT_EQ(doc.at("error"), ojson::parse(R"({"kind": "filter", "code": 2, "message": "bad file"})"));
    EXPECT_EQ(doc.at("warnings"), ojson::parse(R"(["one", "two"])"));
    EXPECT_EQ(doc.at("tags"), ojson::parse(R"({"title": "Before the fault"})"));

    // A result of which nothing was read: Reset gives it a name, and no property, format or file
    // id is set.
    FileResult missing;
    // The byte FF cannot occur in UTF-8, so the name cannot be carried whole by a JSON string. The
    // hexadecimal escape ends at the dot, which is no hex digit; a letter from a to f there would
    // become part of it.
    missing.Reset("bad\xFF.mov");
    missing.failure = Failure::kMissing;
    missing.message = "no such file";
    const ojson none = DocOf(missing);
    EXPECT_EQ(none.at("status"), "error");
    EXPECT_EQ(none.at("error"), ojson::parse(R"({"kind": "missing", "message": "no such file"})"));
    // The name's exact bytes in Base64: "YmFk" is "bad", and "/y5t" is the byte FF followed by
    // ".m".
    EXPECT_EQ(none.at("file_bytes"), "YmFk/y5tb3Y=");
    // Format and file id are present as null when unknown, unlike members such as the size, which
    // are left out.
    EXPECT_TRUE(none.at("format").is_null());
    EXPECT_TRUE(none.at("file_id").is_null());
    // The same result with another failure: a limit has a status of its own and is not reported as
    // "error".
    missing.failure = Failure::kLimit;
    EXPECT_EQ(DocOf(missing).at("status"), "limit");
}

// With the option on, the document carries the same property list as FileJson, and the two must
// agree both as values and as text.
TEST(Document, PropertiesOnGiveTheFiltersListAsBefore) {
    // The kinds are mixed on purpose. The NaN can be compared because it becomes null in both
    // outputs; as a number it would not equal itself.
    const FileResult r = Result(
        {T(187, "Titre", "fra"), N(203, 640), D(171, 42735.0), R(1002, 3.0), R(1500, 0.5), R(1022, std::nan(""))});
    const ojson before = ojson::parse(FileJson(r, -1));
    const ojson doc = DocOf(r, true);
    EXPECT_EQ(doc.at("properties"), before.at("properties"));
    // The list is the document's last member, in every layout.
    Document d;
    DocumentOptions with;
    with.properties = true;
    BuildDocument(r, with, &d);
    for (const int indent : {-1, 1, 4}) {
        const std::string json = DocumentJson(d, indent);
        const std::string list = FileJson(r, indent);
        // Cuts the list out of FileJson's text, from its key up to the "status" key that follows
        // it there. The loop below then drops the comma and white space left between the two.
        std::string part = list.substr(list.find("\"properties\""));
        part.resize(part.find("\"status\""));
        while (!part.empty() && (part.back() == ',' || part.back() == ' ' || part.back() == '\n')) part.pop_back();
        // The list must stand directly before the closing brace. That brace is one character in
        // the compact layout and two with its line break in the others, so the comparison starts
        // that far, plus the list's length, from the end.
        EXPECT_EQ(json.compare(json.size() - part.size() - (indent < 0 ? 1 : 2), part.size(), part), 0) << json;
    }
    // Option off, the member is absent; option on with nothing to list, it is an empty array.
    EXPECT_FALSE(DocOf(r).contains("properties"));
    EXPECT_EQ(DocOf(Result({}), true).at("properties"), ojson::array());
}

// A path is followed from the top. If its first part is no member there, "video" and "audio" stand
// for the track of that type, and a bare name is looked for among the movie's tags.
TEST(Document, FindTakesPathsWithoutRegardToCase) {
    // The audio track comes first, so "video.codec" has to be found by type and not by position.
    // "title" occurs at three places with different values (movie, audio track, chapter), which
    // shows where each path ends up.
    const FileResult r =
        Result({R(MOVMETA_PROP_DURATION, 2.0), T(187, "Movie"), T(MOVMETA_PROP_FREEFORM, "com.apple.iTunes:ASIN=B0"),
                N(MOVMETA_PROP_TRACK_ID, 1), T(MOVMETA_PROP_HANDLER_TYPE, "soun"), N(1020, 2), T(1017, "alac"),
                T(187, "Audio title"), N(MOVMETA_PROP_TRACK_END, 1), N(MOVMETA_PROP_TRACK_ID, 2),
                T(MOVMETA_PROP_HANDLER_TYPE, "vide"), T(1017, "avc1"), N(MOVMETA_PROP_TRACK_END, 2), R(1320, 0.0),
                T(167, "Intro")});
    Document doc;
    BuildDocument(r, DocumentOptions{}, &doc);
    EXPECT_EQ(doc.Find("Duration")->real, 2.0);
    EXPECT_EQ(doc.Find("TAGS.Title")->text, "Movie");
    EXPECT_EQ(doc.Find("title")->text, "Movie");
    // The tag's name has dots of its own, so what follows "tags." must be taken whole and not
    // split further.
    EXPECT_EQ(doc.Find("tags.com.apple.itunes:asin")->text, "B0");
    EXPECT_EQ(doc.Find("com.apple.iTunes:ASIN")->text, "B0");
    EXPECT_EQ(doc.Find("video.codec")->text, "H.264");
    EXPECT_EQ(doc.Find("Audio.Channels")->integer, 2);
    EXPECT_EQ(doc.Find("audio.title")->text, "Audio title");
    EXPECT_EQ(doc.Find("tracks.0.tags.title")->text, "Audio title");
    EXPECT_EQ(doc.Find("tracks.1.codec")->text, "H.264");
    EXPECT_EQ(doc.Find("chapters.0.title")->text, "Intro");
    EXPECT_EQ(doc.Find("tracks")->kind, NodeKind::kArray);
    EXPECT_EQ(doc.Find("status")->text, "ok");
    // Each of these must give null: an index past the end, an index that is no number, an unknown
    // member, a type that no track has, a step into a plain value, and the empty path.
    for (const char *missing : {"tracks.2.codec", "tracks.x.codec", "tracks.0.nosuch", "text.codec", "nosuch",
                                "tags.nosuch", "duration.seconds", "chapters.1", ""})
        EXPECT_EQ(doc.Find(missing), nullptr) << missing;
    // The members between a node and its end.
    const size_t tracks = doc.MemberOf(0, "tracks");
    // Nodes lie in one flat sequence, and an array's or object's contents are closed by a kEnd
    // node. EndOf gives the index of that node, so the next sibling is at EndOf + 1, which is how
    // element 1 is reached from element 0.
    EXPECT_EQ(doc[doc.EndOf(tracks)].kind, NodeKind::kEnd);
    EXPECT_EQ(doc.ElementOf(tracks, 1), doc.EndOf(doc.ElementOf(tracks, 0)) + 1);
}

TEST(Document, ADocumentMadeAgainHoldsNothingOfTheFileBefore) {
    // "B" is the second title in the big file and the only one in the small file. If the names
    // counted for the first file were still held, it would come out as "title#2" the second time.
    const FileResult big = Result(Tracks({T(187, "A"), T(187, "B"), T(1017, "avc1")}, {T(165, "C")}), 10);
    const FileResult small = Result({T(187, "B")});
    Document reused;
    DocumentOptions with;
    with.properties = true;
    // The first build also has the property list on and the second has it off, so the option must
    // not carry over either.
    BuildDocument(big, with, &reused);
    BuildDocument(small, DocumentOptions{}, &reused);
    Document fresh;
    BuildDocument(small, DocumentOptions{}, &fresh);
    // Comparing with a document that was never used before covers all members at once, not just
    // the tags looked at below.
    EXPECT_EQ(DocumentJson(reused, 1), DocumentJson(fresh, 1));
    EXPECT_EQ(ojson::parse(DocumentJson(reused, -1)).at("tags"), ojson::parse(R"({"title": "B"})"));
}

// Every member a document has, by its catalogue path ("tracks[].codec").
void CollectPaths(const Document &doc, size_t object, const std::string &prefix, std::vector<std::string> *out) {
    // Walks the nodes between the object and its kEnd node. The step to EndOf(i) + 1 passes over a
    // member's whole contents, and it counts on EndOf giving a plain value's own index.
    const size_t end = doc.EndOf(object);
    for (size_t i = object + 1; i < end; i = doc.EndOf(i) + 1) {
        const DocNode &n = doc[i];
        out->push_back(prefix + n.key);
        // The "tags" member itself has been recorded above; its contents are passed over, because
        // the catalogue cannot have rows for names that a file makes up.
        if (n.key == "tags") continue;  // names from the file
        if (n.kind == NodeKind::kObject) CollectPaths(doc, i, prefix + n.key + ".", out);
        // These arrays hold objects, whose members are listed under "[]" without an index, so two
        // tracks give the same paths twice. Arrays of plain strings, such as the brands, are
        // recorded by their own name alone. The prefix is not used here, which is right for arrays
        // at the top of the document.
        if (n.kind == NodeKind::kArray && (n.key == "tracks" || n.key == "chapters" || n.key == "covers"))
            for (size_t e = i + 1; e < doc.EndOf(i); e = doc.EndOf(e) + 1) CollectPaths(doc, e, n.key + "[].", out);
    }
}

TEST(DocumentFields, EveryMemberTheBuilderWritesHasItsRow) {
    // The values need not make a plausible movie; they are there so that every row of the
    // catalogue has its member. A new row needs a property here that produces it, or the check at
    // the end fails.
    std::vector<P> props =
        Tracks({T(1029, "V"),  T(1017, "hvc1"),      N(1041, 2),   N(1042, 93),  T(1040, "hvc1.2.4.L93.B0"),
                N(1043, 0x23), R(1015, 2.0),         R(1030, 2.0), N(1014, 600), T(1013, "eng"),
                D(1023, 1.0),  D(1024, 1.0),         N(1018, 16),  N(1019, 16),  N(1028, 0),
                N(1031, 2),    N(1050, 9),           N(1051, 16),  N(1052, 9),   N(1053, 1),
                R(1054, 1.0),  R(1055, 1.0),         N(1056, 1),   N(1057, 1),   N(1048, 1),
                N(1049, 1),    T(187, "track title")},
               {T(1017, "mp4a"), N(1043, 0x40), N(1044, 2), N(1045, 2), N(1021, 48000), N(1047, 16), N(1027, 256)});
    // These come after both tracks have closed. Together they bring in the movie's facts, a
    // chapter with start, title and end, and a cover with kind and size.
    for (const P &p : {N(1001, 600), R(1002, 2.0), T(1005, "isom"), N(1006, 1), T(1007, "isom"), D(171, 1.0),
                       D(1000, 1.0), R(1004, 1.0), R(1320, 0.0), T(167, "c"), T(1114, "PNG image, 5 bytes")})
        props.push_back(p);
    FileResult r;
    r.Reset(std::string("\xFF"));  // a name that is not UTF-8, and an error
    // With the duration of 2.0 this also gives the overall bit rate its member.
    r.file_size = 100;
    r.failure = Failure::kFilter;
    r.error_code = 1;
    Fill(&r, props);
    Document doc;
    DocumentOptions with;
    with.properties = true;
    BuildDocument(r, with, &doc);
    std::vector<std::string> paths;
    CollectPaths(doc, 0, "", &paths);
    // CollectPaths sees nodes only, so this member has to be added by hand for its row to be
    // found.
    if (doc.has_properties()) paths.push_back("properties");  // written from the properties, not nodes
    // The loop below would pass with nothing to check if the walk found no members, so a least
    // number is asked for first.
    EXPECT_GT(paths.size(), 60u);
    for (const std::string &path : paths) {
        const DocumentField *f = FindField(path);
        ASSERT_NE(f, nullptr) << path;
        // FindField ignores case, so finding a row is not enough: the row's own path must spell
        // the member exactly as the document does.
        EXPECT_EQ(FieldPath(*f), path);
    }
    // And back: every row is a member of this document.
    for (const DocumentField &f : kDocumentFields)
        EXPECT_NE(std::find(paths.begin(), paths.end(), FieldPath(f)), paths.end()) << FieldPath(f);
}

// A path into a document is reduced to its catalogue row: a track type or an index becomes "[]",
// and whatever follows "tags." is covered by the row for the tags. An element without a member,
// such as "tracks.0", is no field, and chapters have no tags to go into.
TEST(DocumentFields, LookupIsCaseInsensitiveAndTakesDocumentPaths) {
    struct Row {
        const char *path;
        const char *row;  // the row's path; null: none
    };
    const std::vector<Row> rows = {
        {"duration", "duration"},
        {"DURATION", "duration"},
        {"Tracks[].Codec", "tracks[].codec"},
        {"video.codec", "tracks[].codec"},
        {"audio.channels", "tracks[].channels"},
        {"tracks.12.sample_rate", "tracks[].sample_rate"},
        {"chapters.0.title", "chapters[].title"},
        {"covers.1.size", "covers[].size"},
        {"error.kind", "error.kind"},
        {"tags.title", "tags"},
        {"tracks.0.tags.title", "tracks[].tags"},
        {"nosuch", nullptr},
        {"tracks.x.codec", nullptr},
        {"tracks.0", nullptr},
        {"chapters.0.tags.x", nullptr},
        {"", nullptr},
    };
    for (const Row &row : rows) {
        const DocumentField *f = FindField(row.path);
        // A row that expects nothing is done here, as there is no field whose path could be
        // compared.
        if (row.row == nullptr) {
            EXPECT_EQ(f, nullptr) << row.path;
            continue;
        }
        ASSERT_NE(f, nullptr) << row.path;
        EXPECT_EQ(FieldPath(*f), row.row);
    }
    // Tag names from the property table, and not the names members take.
    for (const char *name : {"title", "Artist", "album_artist", "location", "latitude", "make", "xmp"})
        EXPECT_TRUE(IsPropertyTagName(name)) << name;
    // Most of these are names of members or of properties that the document puts elsewhere than
    // under a tag of that name; "x" is no name at all.
    for (const char *name : {"duration", "track_id", "codecs", "chapter", "cover_art", "freeform", "other_key", "x"})
        EXPECT_FALSE(IsPropertyTagName(name)) << name;
    size_t tags = 0;
    // The callback's argument is not needed, since only the number of names is checked. The bound
    // is a floor, so the table can grow without a change here.
    ForEachPropertyTagName([&](std::string_view) { ++tags; });
    EXPECT_GT(tags, 100u);
    // Names are unique within a scope.
    for (size_t i = 0; i < kDocumentFieldCount; ++i)
        for (size_t j = i + 1; j < kDocumentFieldCount; ++j)
            EXPECT_FALSE(kDocumentFields[i].scope == kDocumentFields[j].scope &&
                         FieldNamesEqual(kDocumentFields[i].name, kDocumentFields[j].name))
                << kDocumentFields[i].name;
}

}  // namespace
}  // namespace movmeta::host
