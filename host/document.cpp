// The document of a file, made from its FileResult (document.h). One pass
// assigns each property to the movie or to a track and notes the first
// property of every technical id; the document is then written member by
// member in its fixed order. Every buffer (the nodes, the notes, the names
// of the tags) is kept in the Document from file to file.
#include "host/document.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "host/json_writer.h"
#include "host/result_writer.h"
#include "host/value_format.h"
#include "movmeta/properties.h"

namespace movmeta::host {
namespace {

constexpr uint32_t kNoIndex = ~0u;

// The ids of one track's facts, from track_id on: a track notes the first
// property of each.
constexpr uint32_t kTrackFirstId = MOVMETA_PROP_TRACK_ID;
constexpr uint32_t kTrackLastId = 1099;
constexpr size_t kTrackSlots = kTrackLastId - kTrackFirstId + 1;

// The movie's facts (its header, 'mehd', 'ftyp') come from 'moov' or the top
// level, never from a track: they are the movie's wherever they appear.
constexpr uint32_t kMovieFirstId = MOVMETA_PROP_EXTENDED_FIRST;
constexpr uint32_t kMovieLastId = 1009;
constexpr size_t kMovieSlots = kMovieLastId - kMovieFirstId + 1;

bool IsMovieFact(const Property &p) {
    return (p.id >= kMovieFirstId && p.id <= kMovieLastId) ||
           (p.id == MOVMETA_PROP_CREATION_DATE && p.kind == ValueKind::kDate);
}
bool IsTrackFact(uint32_t id) { return id >= kTrackFirstId && id <= kTrackLastId; }
bool IsChapterOrCover(uint32_t id) {
    return id == MOVMETA_PROP_CHAPTER || id == MOVMETA_PROP_CHAPTER_START || id == MOVMETA_PROP_COVER_ART ||
           id == MOVMETA_PROP_CHAPTER_LIMIT;
}

// The track ids the track's members and derived fields use; any other id of
// the track range (one this host does not know yet) stays among its tags.
constexpr bool IsTrackMemberId(uint32_t id) {
    return (id >= MOVMETA_PROP_TRACK_ID && id <= MOVMETA_PROP_TRACK_END) ||
           (id >= MOVMETA_PROP_CODECS && id <= MOVMETA_PROP_DOLBY_VISION_COMPATIBILITY);
}

// ---- names of codecs, profiles and colours ----

struct CodeName {
    uint32_t code;
    const char *name;
};
// Four characters, compared as they are (a code may hold spaces).
bool IsCode(const std::string &text, const char (&code)[5]) {
    return text.size() == 4 && std::memcmp(text.data(), code, 4) == 0;
}

struct TagName {
    char tag[5];
    const char *name;
};

template <size_t N>
const char *NameOf(const std::array<CodeName, N> &table, uint32_t code) {
    for (const CodeName &row : table)
        if (row.code == code) return row.name;
    return nullptr;
}

// The sample entry's four characters.
constexpr std::array<TagName, 58> kCodecByTag = {{
    {"avc1", "H.264"},        {"avc2", "H.264"},    {"avc3", "H.264"},      {"avc4", "H.264"},
    {"dva1", "H.264"},        {"dvav", "H.264"},    {"hvc1", "HEVC"},       {"hev1", "HEVC"},
    {"dvh1", "HEVC"},         {"dvhe", "HEVC"},     {"vvc1", "VVC"},        {"vvi1", "VVC"},
    {"av01", "AV1"},          {"vp08", "VP8"},      {"vp09", "VP9"},        {"mp4v", "MPEG-4 Visual"},
    {"s263", "H.263"},        {"h263", "H.263"},    {"jpeg", "JPEG"},       {"mjpa", "Motion JPEG"},
    {"mjpb", "Motion JPEG"},  {"png ", "PNG"},      {"apch", "ProRes"},     {"apcn", "ProRes"},
    {"apcs", "ProRes"},       {"apco", "ProRes"},   {"ap4h", "ProRes"},     {"ap4x", "ProRes"},
    {"mp2v", "MPEG-2 Video"}, {".mp3", "MP3"},      {"alac", "ALAC"},       {"fLaC", "FLAC"},
    {"ac-3", "AC-3"},         {"ec-3", "E-AC-3"},   {"ac-4", "AC-4"},       {"Opus", "Opus"},
    {"mlpa", "TrueHD"},       {"dtsc", "DTS"},      {"dtsh", "DTS"},        {"dtsl", "DTS"},
    {"dtse", "DTS"},          {"samr", "AMR-NB"},   {"sawb", "AMR-WB"},     {"ulaw", "G.711 mu-law"},
    {"alaw", "G.711 A-law"},  {"sowt", "PCM"},      {"twos", "PCM"},        {"lpcm", "PCM"},
    {"ipcm", "PCM"},          {"in24", "PCM"},      {"in32", "PCM"},        {"fl32", "PCM"},
    {"fl64", "PCM"},          {"raw ", "PCM"},      {"tx3g", "Timed Text"}, {"text", "QuickTime Text"},
    {"wvtt", "WebVTT"},       {"tmcd", "Timecode"},
}};

// The 'esds' object type indication.
constexpr std::array<CodeName, 20> kCodecByObjectType = {{
    {0x20, "MPEG-4 Visual"}, {0x21, "H.264"},        {0x23, "HEVC"},         {0x60, "MPEG-2 Video"},
    {0x61, "MPEG-2 Video"},  {0x62, "MPEG-2 Video"}, {0x63, "MPEG-2 Video"}, {0x64, "MPEG-2 Video"},
    {0x65, "MPEG-2 Video"},  {0x66, "AAC Main"},     {0x67, "AAC LC"},       {0x68, "AAC SSR"},
    {0x69, "MP3"},           {0x6A, "MPEG-1 Video"}, {0x6B, "MP3"},          {0x6C, "JPEG"},
    {0xA5, "AC-3"},          {0xA6, "E-AC-3"},       {0xAD, "Opus"},         {0xDD, "Vorbis"},
}};
constexpr uint32_t kObjectTypeAudio = 0x40;  // MPEG-4 audio: the AudioSpecificConfig says which

// The AudioSpecificConfig's audio object type: the codec, and its profile
// as ffprobe names it.
struct AudioObject {
    uint32_t type;
    const char *codec;
    const char *profile;
};
constexpr std::array<AudioObject, 9> kAudioObjects = {{
    {1, "AAC Main", "Main"},
    {2, "AAC LC", "LC"},
    {3, "AAC SSR", "SSR"},
    {4, "AAC LTP", "LTP"},
    {5, "HE-AAC", "HE-AAC"},
    {23, "AAC LD", "LD"},
    {29, "HE-AACv2", "HE-AACv2"},
    {39, "AAC ELD", "ELD"},
    {42, "xHE-AAC", "xHE-AAC"},
}};
const AudioObject *AudioObjectOf(uint32_t type) {
    for (const AudioObject &row : kAudioObjects)
        if (row.type == type) return &row;
    return nullptr;
}

constexpr std::array<CodeName, 12> kH264Profiles = {{
    {66, "Baseline"},
    {77, "Main"},
    {88, "Extended"},
    {100, "High"},
    {110, "High 10"},
    {122, "High 4:2:2"},
    {244, "High 4:4:4 Predictive"},
    {44, "CAVLC 4:4:4"},
    {83, "Scalable Baseline"},
    {86, "Scalable High"},
    {118, "Multiview High"},
    {128, "Stereo High"},
}};
constexpr std::array<CodeName, 5> kHevcProfiles = {{
    {1, "Main"},
    {2, "Main 10"},
    {3, "Main Still Picture"},
    {4, "Rext"},
    {9, "SCC"},
}};
constexpr std::array<CodeName, 3> kAv1Profiles = {{{0, "Main"}, {1, "High"}, {2, "Professional"}}};
constexpr std::array<CodeName, 4> kVp9Profiles = {
    {{0, "Profile 0"}, {1, "Profile 1"}, {2, "Profile 2"}, {3, "Profile 3"}}};

// ProRes writes its profile as the sample entry's type.
constexpr std::array<TagName, 6> kProResProfiles = {
    {{"apco", "Proxy"}, {"apcs", "LT"}, {"apcn", "Standard"}, {"apch", "HQ"}, {"ap4h", "4444"}, {"ap4x", "4444 XQ"}}};

// MPEG-4 Visual's one profile_and_level_indication byte (the last part of
// its codecs string, "mp4v.20.1"): the profiles of the visual object
// sequences writers make, each with its level.
struct VisualProfileLevel {
    uint32_t code;
    const char *profile;
    uint32_t level;
};
constexpr std::array<VisualProfileLevel, 15> kVisualProfileLevels = {{
    {0x01, "Simple", 1},
    {0x02, "Simple", 2},
    {0x03, "Simple", 3},
    {0x04, "Simple", 4},
    {0x05, "Simple", 5},
    {0x06, "Simple", 6},
    {0x08, "Simple", 0},
    {0xF0, "Advanced Simple", 0},
    {0xF1, "Advanced Simple", 1},
    {0xF2, "Advanced Simple", 2},
    {0xF3, "Advanced Simple", 3},
    {0xF4, "Advanced Simple", 4},
    {0xF5, "Advanced Simple", 5},
    {0xF7, "Advanced Simple", 3},
    {0x32, "Main", 2},
}};
// The indication of an "mp4v.20.N" codecs string (N hexadecimal), or null.
const VisualProfileLevel *VisualProfileOf(const Property *codecs) {
    constexpr std::string_view kPrefix = "mp4v.20.";
    if (codecs == nullptr || codecs->kind != ValueKind::kText) return nullptr;
    const std::string_view text(codecs->text);
    if (text.size() <= kPrefix.size() || text.substr(0, kPrefix.size()) != kPrefix) return nullptr;
    uint32_t code = 0;
    const char *first = text.data() + kPrefix.size(), *last = text.data() + text.size();
    const std::from_chars_result r = std::from_chars(first, last, code, 16);
    if (r.ec != std::errc() || r.ptr != last) return nullptr;
    for (const VisualProfileLevel &row : kVisualProfileLevels)
        if (row.code == code) return &row;
    return nullptr;
}

// Colour code points (ISO/IEC 23091-2) by the names ffprobe prints. Code 2,
// "unspecified", says the file holds no value: the member is absent.
constexpr uint32_t kUnspecified = 2;
constexpr std::array<CodeName, 14> kPrimaries = {{
    {0, "reserved"},
    {1, "bt709"},
    {3, "reserved"},
    {4, "bt470m"},
    {5, "bt470bg"},
    {6, "smpte170m"},
    {7, "smpte240m"},
    {8, "film"},
    {9, "bt2020"},
    {10, "smpte428"},
    {11, "smpte431"},
    {12, "smpte432"},
    {22, "ebu3213"},
    {255, "reserved"},
}};
constexpr std::array<CodeName, 18> kTransfers = {{
    {0, "reserved"},
    {1, "bt709"},
    {3, "reserved"},
    {4, "bt470m"},
    {5, "bt470bg"},
    {6, "smpte170m"},
    {7, "smpte240m"},
    {8, "linear"},
    {9, "log100"},
    {10, "log316"},
    {11, "iec61966-2-4"},
    {12, "bt1361e"},
    {13, "iec61966-2-1"},
    {14, "bt2020-10"},
    {15, "bt2020-12"},
    {16, "smpte2084"},
    {17, "smpte428"},
    {18, "arib-std-b67"},
}};
constexpr uint32_t kTransferPq = 16;
constexpr uint32_t kTransferHlg = 18;
constexpr std::array<CodeName, 15> kMatrices = {{
    {0, "gbr"},
    {1, "bt709"},
    {3, "reserved"},
    {4, "fcc"},
    {5, "bt470bg"},
    {6, "smpte170m"},
    {7, "smpte240m"},
    {8, "ycgco"},
    {9, "bt2020nc"},
    {10, "bt2020c"},
    {11, "smpte2085"},
    {12, "chroma-derived-nc"},
    {13, "chroma-derived-c"},
    {14, "ictcp"},
    {15, "ipt-c2"},
}};

struct TrackKind {
    char handler[5];
    const char *type;
};
constexpr std::array<TrackKind, 11> kTrackKinds = {{
    {"vide", "video"},
    {"soun", "audio"},
    {"text", "text"},
    {"sbtl", "text"},
    {"subt", "text"},
    {"clcp", "text"},
    {"tx3g", "text"},
    {"meta", "metadata"},
    {"tmcd", "timecode"},
    {"hint", "hint"},
    {"auxv", "video"},
}};

// ---- building ----

class Builder {
public:
    Builder(const FileResult &r, const Property *first, const Property *last, const DocumentOptions &options,
            Document *doc)
        : r_(r), p_(first), n_(static_cast<size_t>(last - first)), options_(options), doc_(*doc), s_(doc->scratch()) {}
    void Build();

private:
    void Assign();
    void Head();
    void Facts();
    void Tags(int32_t owner);
    void AddTag(const Property &p);
    bool NameTaken(std::string_view name, uint32_t *slot) const;
    void TakeName(uint32_t slot, uint32_t node, uint32_t language);
    std::string_view ChooseName(std::string_view name, uint32_t language, uint32_t *slot);
    void Tracks();
    void Track(size_t t);
    // The parts of a track's object, in the order they are written.
    void TrackCodec(size_t t);
    const Property *TrackTiming(size_t t);  // its duration
    void TrackSize(size_t t);
    void TrackColour(size_t t);
    void TrackSound(size_t t);
    void NumberText(std::string_view key, uint32_t number);
    void Chapters();
    void Covers();

    const Property *Slot(size_t t, uint32_t id) const {
        const uint32_t i = s_.track_slots[t * kTrackSlots + (id - kTrackFirstId)];
        return i == kNoIndex ? nullptr : &p_[i];
    }
    const Property *Movie(uint32_t id) const {
        const uint32_t i = movie_[id - kMovieFirstId];
        return i == kNoIndex ? nullptr : &p_[i];
    }

    DocNode &Add(NodeKind kind, std::string_view key) { return doc_.Append(kind, key); }
    void Open(NodeKind kind, std::string_view key) { doc_.Append(kind, key); }
    void Close() { doc_.Append(NodeKind::kEnd, {}); }
    // The node's text is empty (Append): an append is the copy's cheapest form.
    void Text(std::string_view key, std::string_view text) { Add(NodeKind::kText, key).text.append(text); }
    void Integer(std::string_view key, int64_t v) { Add(NodeKind::kInteger, key).integer = v; }
    void Real(std::string_view key, double v) { Add(NodeKind::kReal, key).real = v; }
    void Null(std::string_view key) { Add(NodeKind::kNull, key); }
    // The value of a property as the document holds it: texts, integers,
    // reals, and dates as ISO text.
    void Value(std::string_view key, const Property &p);
    void ValueOf(std::string_view key, const Property *p) {
        if (p != nullptr) Value(key, *p);
    }
    void IntegerOf(std::string_view key, const Property *p) {
        if (p != nullptr && p->kind == ValueKind::kNumber) Integer(key, p->number);
    }

    const FileResult &r_;
    const Property *p_;
    size_t n_;
    const DocumentOptions &options_;
    Document &doc_;
    Document::Scratch &s_;
    size_t tracks_ = 0;
    size_t chapters_and_covers_ = 0;  // chapter, chapter_start and cover_art properties
    std::array<uint32_t, kMovieSlots> movie_{};
    uint32_t creation_ = kNoIndex;       // the movie header's date
    uint32_t chapter_limit_ = kNoIndex;  // a chapter track's reading stopped by a bound
    size_t name_slots_ = 0;              // the size of the names table (a power of two)
};

// A property's value as a real number: a number or a real.
bool RealOf(const Property *p, double *v) {
    if (p == nullptr) return false;
    if (p->kind == ValueKind::kNumber) {
        *v = p->number;
        return true;
    }
    if (p->kind == ValueKind::kReal && std::isfinite(p->real)) {
        *v = p->real;
        return true;
    }
    return false;
}
bool NumberOf(const Property *p, uint32_t *v) {
    if (p == nullptr || p->kind != ValueKind::kNumber) return false;
    *v = p->number;
    return true;
}
bool TextIs(const Property *p, const char (&code)[5]) {
    return p != nullptr && p->kind == ValueKind::kText && IsCode(p->text, code);
}

void Builder::Value(std::string_view key, const Property &p) {
    switch (p.kind) {
    case ValueKind::kText: Text(key, p.text); return;
    case ValueKind::kNumber: Integer(key, p.number); return;
    case ValueKind::kReal:
        if (std::isfinite(p.real))
            Real(key, p.real);
        else
            Null(key);
        return;
    case ValueKind::kDate: {
        char date[kIsoDateRoom];
        const size_t n = FormatIsoDateInto(p.days, date);
        if (n == 0)
            Null(key);
        else
            Text(key, std::string_view(date, n));
        return;
    }
    }
}

// Each property to the movie or to the track whose track_id opened it (a
// chain of each owner's properties); the first property of each track id
// and of each movie id noted.
void Builder::Assign() {
    s_.next.resize(n_);
    s_.track_slots.clear();
    s_.heads.assign(2, kNoIndex);  // the movie's first and last property
    movie_.fill(kNoIndex);
    int32_t open = -1;
    for (size_t i = 0; i < n_; ++i) {
        const Property &p = p_[i];
        if (IsChapterOrCover(p.id)) ++chapters_and_covers_;
        if (p.id == MOVMETA_PROP_CHAPTER_LIMIT && chapter_limit_ == kNoIndex) chapter_limit_ = static_cast<uint32_t>(i);
        if (IsMovieFact(p)) {
            if (p.id == MOVMETA_PROP_CREATION_DATE) {
                if (creation_ == kNoIndex) creation_ = static_cast<uint32_t>(i);
            } else if (movie_[p.id - kMovieFirstId] == kNoIndex) {
                movie_[p.id - kMovieFirstId] = static_cast<uint32_t>(i);
            }
            continue;
        }
        if (p.id == MOVMETA_PROP_TRACK_ID) {
            open = static_cast<int32_t>(tracks_++);
            s_.track_slots.resize(tracks_ * kTrackSlots, kNoIndex);
            s_.heads.resize(2 * (tracks_ + 1), kNoIndex);
        }
        // Each owner's properties in a chain, for its tags.
        s_.next[i] = kNoIndex;
        uint32_t *const head = &s_.heads[2 * static_cast<size_t>(open + 1)];
        if (head[0] == kNoIndex)
            head[0] = static_cast<uint32_t>(i);
        else
            s_.next[head[1]] = static_cast<uint32_t>(i);
        head[1] = static_cast<uint32_t>(i);
        if (open >= 0 && IsTrackFact(p.id)) {
            uint32_t &slot = s_.track_slots[static_cast<size_t>(open) * kTrackSlots + (p.id - kTrackFirstId)];
            if (slot == kNoIndex) slot = static_cast<uint32_t>(i);
        }
        if (p.id == MOVMETA_PROP_TRACK_END) open = -1;  // what follows is the movie's again
    }
    // The names table holds every tag of one object, and the three numbers of
    // a location, at most half full.
    name_slots_ = 16;
    while (name_slots_ < 2 * (n_ + 4)) name_slots_ *= 2;
    if (s_.names.size() < name_slots_) s_.names.resize(name_slots_);
}

void Builder::Head() {
    Text("file", r_.path);
    if (!IsWellFormedUtf8(r_.path)) Text("file_bytes", Base64(r_.path));
    Text("status", FileStatusName(r_.failure));
    if (r_.format.empty())
        Null("format");
    else
        Text("format", r_.format);
    if (r_.file_id != 0)
        Integer("file_id", r_.file_id);
    else
        Null("file_id");
    Open(NodeKind::kArray, "warnings");
    for (const std::string &w : r_.warnings) Text({}, w);
    if (chapter_limit_ != kNoIndex) {
        // The filter read the chapter track up to one of its bounds: say the
        // list is incomplete rather than pass it off as the whole.
        const Property &p = p_[chapter_limit_];
        const std::string given = p.kind == ValueKind::kNumber ? std::to_string(p.number) : PropertyValueText(p);
        Text({}, "the chapter track is longer than the filter reads of it: only its first " + given +
                     " chapters are given");
    }
    Close();
    if (r_.failure != Failure::kNone) {
        Open(NodeKind::kObject, "error");
        Text("kind", FailureKindName(r_.failure));
        if (r_.failure == Failure::kFilter && r_.error_code != 0) Integer("code", r_.error_code);
        Text("message", r_.message);
        Close();
    }
}

void Builder::Facts() {
    if (r_.file_size >= 0) Integer("size", r_.file_size);
    // A fragmented movie's header says 0 (its samples are in the
    // fragments); the length its 'mehd' gives is then the movie's.
    const Property *duration = Movie(MOVMETA_PROP_DURATION);
    const Property *fragments = Movie(MOVMETA_PROP_FRAGMENT_DURATION);
    double seconds = 0;
    if (fragments != nullptr && (!RealOf(duration, &seconds) || seconds == 0)) duration = fragments;
    ValueOf("duration", duration);
    if (r_.file_size >= 0 && RealOf(duration, &seconds) && seconds > 0)
        Integer("bit_rate", std::llround(static_cast<double>(r_.file_size) * 8.0 / seconds));
    ValueOf("major_brand", Movie(MOVMETA_PROP_MAJOR_BRAND));
    ValueOf("minor_version", Movie(MOVMETA_PROP_MINOR_VERSION));
    if (Movie(MOVMETA_PROP_COMPATIBLE_BRAND) != nullptr) {
        Open(NodeKind::kArray, "brands");
        for (size_t i = movie_[MOVMETA_PROP_COMPATIBLE_BRAND - kMovieFirstId]; i < n_; ++i)
            if (p_[i].id == MOVMETA_PROP_COMPATIBLE_BRAND && p_[i].kind == ValueKind::kText) Text({}, p_[i].text);
        Close();
    }
    if (creation_ != kNoIndex) Value("creation_date", p_[creation_]);
    ValueOf("modification_date", Movie(MOVMETA_PROP_MODIFICATION_DATE));
    ValueOf("time_scale", Movie(MOVMETA_PROP_TIME_SCALE));
    ValueOf("fragment_duration", Movie(MOVMETA_PROP_FRAGMENT_DURATION));
}

// ---- tags ----

uint32_t HashName(std::string_view s) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

// True when name is a tag of the open object; *slot is its slot, or the
// free slot where it goes.
bool Builder::NameTaken(std::string_view name, uint32_t *slot) const {
    const size_t mask = name_slots_ - 1;
    size_t i = HashName(name) & mask;
    // The table is at most half full: a free slot ends every probe.
    for (size_t probes = 0; probes < name_slots_; ++probes, i = (i + 1) & mask) {
        const Document::NameSlot &e = s_.names[i];
        if (e.node == 0 || doc_[e.node - 1].key == name) {
            *slot = static_cast<uint32_t>(i);
            return e.node != 0;
        }
    }
    *slot = 0;
    return true;  // not reached: the table never fills
}

void Builder::TakeName(uint32_t slot, uint32_t node, uint32_t language) {
    Document::NameSlot &e = s_.names[slot];
    e.node = node + 1;
    e.language = language;
    e.next = 2;
    s_.used.push_back(slot);
}

// The name a tag's value takes: its plain name the first time; name-lang
// for a later value in another language than the first's; else name#2,
// name#3 (of the plain name or of name-lang), the first not taken.
// *free_slot: where the name goes in the names table.
std::string_view Builder::ChooseName(std::string_view name, uint32_t language, uint32_t *free_slot) {
    uint32_t slot = 0;
    if (!NameTaken(name, &slot)) {
        *free_slot = slot;
        return name;
    }
    std::string &key = s_.key;
    key.assign(name);
    char letters[3];
    if (language != 0 && language != s_.names[slot].language && FormatLanguageInto(language, letters)) {
        key += '-';
        key.append(letters, 3);
        if (!NameTaken(key, &slot)) {
            *free_slot = slot;
            return key;
        }
    }
    Document::NameSlot &base = s_.names[slot];
    const size_t stem = key.size();
    // Each value takes one name: a free one lies within the values' count.
    for (uint32_t n = base.next; n <= n_ + 2; ++n) {
        key.resize(stem);
        key += '#';
        char digits[12];
        const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, n);
        key.append(digits, static_cast<size_t>(r.ptr - digits));
        if (!NameTaken(key, free_slot)) {
            base.next = n + 1;
            return key;
        }
    }
    return key;
}

// "mean:name=value" (freeform) or "key=value" (other keys): the name and
// the value; false without the '='.
bool SplitNamed(const std::string &text, std::string_view *name, std::string_view *value) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    *name = std::string_view(text).substr(0, eq);
    *value = std::string_view(text).substr(eq + 1);
    return true;
}

void Builder::AddTag(const Property &p) {
    NameRoom room;
    std::string_view name = PropertyNameView(p.id, p.kind, &room);
    std::string_view value;
    const bool named = (p.id == MOVMETA_PROP_FREEFORM || p.id == MOVMETA_PROP_OTHER_KEY) &&
                       p.kind == ValueKind::kText && SplitNamed(p.text, &name, &value);
    uint32_t slot = 0;
    const std::string_view key = ChooseName(name, p.language, &slot);
    const uint32_t node = static_cast<uint32_t>(doc_.size());
    if (named)
        Text(key, value);
    else
        Value(key, p);
    TakeName(slot, node, p.language);
}

// An ISO 6709 coordinate at *s: a sign, then degrees (degree_digits of them
// before any point; any number for an altitude, 0), or degrees and minutes,
// or degrees, minutes and seconds, as the digits before the point say; the
// last part may have a fraction.
bool ParseCoordinate(const char **s, const char *end, size_t degree_digits, double *out) {
    const char *c = *s;
    if (c == end || (*c != '+' && *c != '-')) return false;
    const bool negative = *c == '-';
    const char *const digits = ++c;
    while (c != end && *c >= '0' && *c <= '9') ++c;
    const size_t whole = static_cast<size_t>(c - digits);
    if (c != end && *c == '.')
        for (++c; c != end && *c >= '0' && *c <= '9';) ++c;
    const auto integer = [&](size_t from, size_t count) {
        double v = 0;
        for (size_t k = from; k < from + count; ++k) v = v * 10 + (digits[k] - '0');
        return v;
    };
    // The last part, fraction and all, as the decimal it is written as.
    const auto last = [&](size_t from, double *v) {
        const std::from_chars_result r = std::from_chars(digits + from, c, *v);
        return r.ec == std::errc() && r.ptr == c;
    };
    double value = 0, part = 0;
    if (whole == 0) return false;
    if (degree_digits == 0 || whole == degree_digits) {
        if (!last(0, &value)) return false;
    } else if (whole == degree_digits + 2) {
        if (!last(degree_digits, &part)) return false;
        value = integer(0, degree_digits) + part / 60;
    } else if (whole == degree_digits + 4) {
        if (!last(degree_digits + 2, &part)) return false;
        value = integer(0, degree_digits) + integer(degree_digits, 2) / 60 + part / 3600;
    } else {
        return false;
    }
    *out = negative ? -value : value;
    *s = c;
    return true;
}

// "+48.8577+002.2950+035/": latitude, longitude and an altitude when there is one.
bool ParseIso6709(const std::string &text, double *latitude, double *longitude, double *altitude, bool *has_altitude) {
    const char *s = text.data();
    const char *const end = s + text.size();
    if (!ParseCoordinate(&s, end, 2, latitude) || !ParseCoordinate(&s, end, 3, longitude)) return false;
    if (std::fabs(*latitude) > 90 || std::fabs(*longitude) > 180) return false;
    *has_altitude = ParseCoordinate(&s, end, 0, altitude);
    return true;
}

void Builder::Tags(int32_t owner) {
    Open(NodeKind::kObject, "tags");
    for (const uint32_t slot : s_.used) s_.names[slot] = Document::NameSlot{};
    s_.used.clear();
    const Property *location = nullptr;
    for (uint32_t i = s_.heads[2 * static_cast<size_t>(owner + 1)]; i != kNoIndex; i = s_.next[i]) {
        const Property &p = p_[i];
        if (IsChapterOrCover(p.id)) continue;
        if (owner >= 0 && IsTrackMemberId(p.id)) continue;
        AddTag(p);
        if (p.id == MOVMETA_PROP_LOCATION && p.kind == ValueKind::kText && location == nullptr) location = &p;
    }
    // A location text gives its numbers too, under the names of the 'loci'
    // fields where no such tag came from the file.
    double lat = 0, lon = 0, alt = 0;
    bool has_alt = false;
    if (location != nullptr && ParseIso6709(location->text, &lat, &lon, &alt, &has_alt)) {
        const std::array<std::pair<const char *, double>, 3> numbers = {
            {{"latitude", lat}, {"longitude", lon}, {"altitude", alt}}};
        for (size_t k = 0; k < (has_alt ? 3u : 2u); ++k) {
            uint32_t slot = 0;
            if (NameTaken(numbers[k].first, &slot)) continue;
            TakeName(slot, static_cast<uint32_t>(doc_.size()), 0);
            Real(numbers[k].first, numbers[k].second);
        }
    }
    Close();
}

// ---- tracks ----

const char *CodecName(const Property *tag, const Property *object_type, const Property *audio_object_type) {
    uint32_t ot = 0, aot = 0;
    if (NumberOf(object_type, &ot)) {
        if (ot == kObjectTypeAudio) {
            if (NumberOf(audio_object_type, &aot)) {
                const AudioObject *a = AudioObjectOf(aot);
                if (a != nullptr) return a->codec;
            }
            return "AAC";
        }
        const char *name = NameOf(kCodecByObjectType, ot);
        if (name != nullptr) return name;
    }
    if (tag == nullptr || tag->kind != ValueKind::kText) return nullptr;
    for (const TagName &row : kCodecByTag)
        if (IsCode(tag->text, row.tag)) return row.name;
    return nullptr;
}

bool IsAac(const char *codec) {
    return codec != nullptr && (std::strncmp(codec, "AAC", 3) == 0 || std::strstr(codec, "-AAC") != nullptr);
}

// A number as text, for a code no table names.
void Builder::NumberText(std::string_view key, uint32_t number) {
    char digits[12];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, number);
    Text(key, std::string_view(digits, static_cast<size_t>(r.ptr - digits)));
}

void Builder::Track(size_t t) {
    const auto at = [&](uint32_t id) { return Slot(t, id); };
    Open(NodeKind::kObject, {});
    IntegerOf("id", at(MOVMETA_PROP_TRACK_ID));
    const Property *handler = at(MOVMETA_PROP_HANDLER_TYPE);
    if (handler != nullptr && handler->kind == ValueKind::kText) {
        const char *type = nullptr;
        for (const TrackKind &k : kTrackKinds)
            if (IsCode(handler->text, k.handler)) type = k.type;
        Text("type", type != nullptr ? std::string_view(type) : std::string_view(handler->text));
    }
    ValueOf("handler", handler);
    ValueOf("handler_name", at(MOVMETA_PROP_HANDLER_NAME));
    TrackCodec(t);
    const Property *duration = TrackTiming(t);
    TrackSize(t);
    const Property *volume = at(MOVMETA_PROP_TRACK_VOLUME);
    // The filter gives the 8.8 volume as its value already: 1 is full volume.
    if (volume != nullptr && volume->kind == ValueKind::kNumber)
        Real("volume", static_cast<double>(volume->number));
    else if (volume != nullptr && volume->kind == ValueKind::kReal)
        Value("volume", *volume);

    // The average frame rate of a video track: its samples over its length.
    double seconds = 0, count = 0;
    if (TextIs(handler, "vide")) {
        if (RealOf(at(MOVMETA_PROP_SAMPLE_COUNT), &count) && count > 0 && RealOf(duration, &seconds) && seconds > 0)
            Real("frame_rate", count / seconds);
        else
            ValueOf("frame_rate", at(MOVMETA_PROP_FRAME_RATE));
    }
    TrackColour(t);
    TrackSound(t);
    IntegerOf("sample_count", at(MOVMETA_PROP_SAMPLE_COUNT));
    Tags(static_cast<int32_t>(t));
    Close();
}

// The codec by name, its entry type, profile and level, codecs string and
// object types.
void Builder::TrackCodec(size_t t) {
    const auto at = [&](uint32_t id) { return Slot(t, id); };
    const Property *tag = at(MOVMETA_PROP_SAMPLE_FORMAT);
    const Property *object_type = at(MOVMETA_PROP_OBJECT_TYPE);
    const Property *audio_object_type = at(MOVMETA_PROP_AUDIO_OBJECT_TYPE);
    const char *codec = CodecName(tag, object_type, audio_object_type);
    if (codec != nullptr) Text("codec", codec);
    ValueOf("codec_tag", tag);

    // The profile by its name for the codec, else its number.
    const Property *profile = at(MOVMETA_PROP_PROFILE);
    uint32_t number = 0, aot = 0;
    const char *profile_name = nullptr;
    if (IsAac(codec) && NumberOf(audio_object_type, &aot)) {
        const AudioObject *a = AudioObjectOf(aot);
        if (a != nullptr) profile_name = a->profile;
    } else if (NumberOf(profile, &number) && codec != nullptr) {
        if (std::strcmp(codec, "H.264") == 0) profile_name = NameOf(kH264Profiles, number);
        if (std::strcmp(codec, "HEVC") == 0) profile_name = NameOf(kHevcProfiles, number);
        if (std::strcmp(codec, "AV1") == 0) profile_name = NameOf(kAv1Profiles, number);
        if (std::strcmp(codec, "VP9") == 0) profile_name = NameOf(kVp9Profiles, number);
    }
    const VisualProfileLevel *visual = nullptr;
    if (profile_name == nullptr && tag != nullptr && tag->kind == ValueKind::kText) {
        for (const TagName &row : kProResProfiles)
            if (IsCode(tag->text, row.tag)) profile_name = row.name;
        visual = IsCode(tag->text, "mp4v") ? VisualProfileOf(at(MOVMETA_PROP_CODECS)) : nullptr;
        if (visual != nullptr) profile_name = visual->profile;
    }
    if (profile_name != nullptr)
        Text("profile", profile_name);
    else if (NumberOf(profile, &number))
        NumberText("profile", number);
    else if (IsAac(codec) && NumberOf(audio_object_type, &aot))
        NumberText("profile", aot);
    if (visual != nullptr)
        Integer("level", visual->level);
    else
        IntegerOf("level", at(MOVMETA_PROP_LEVEL));
    ValueOf("codecs", at(MOVMETA_PROP_CODECS));
    IntegerOf("object_type", object_type);
    IntegerOf("audio_object_type", audio_object_type);
}

// Durations, time scale, language and dates (the track header's, else the
// media header's).
const Property *Builder::TrackTiming(size_t t) {
    const auto at = [&](uint32_t id) { return Slot(t, id); };
    const Property *duration = at(MOVMETA_PROP_TRACK_DURATION);
    ValueOf("duration", duration);
    ValueOf("duration_edited", at(MOVMETA_PROP_EDITED_DURATION));
    ValueOf("time_scale", at(MOVMETA_PROP_TRACK_TIME_SCALE));
    ValueOf("language", at(MOVMETA_PROP_TRACK_LANGUAGE));
    const Property *created = at(MOVMETA_PROP_TRACK_CREATION_DATE);
    ValueOf("creation_date", created != nullptr ? created : at(MOVMETA_PROP_MEDIA_CREATION_DATE));
    const Property *modified = at(MOVMETA_PROP_TRACK_MODIFICATION_DATE);
    ValueOf("modification_date", modified != nullptr ? modified : at(MOVMETA_PROP_MEDIA_MODIFICATION_DATE));
    return duration;
}

// The sample entry's size, else the track header's (16.16 fixed point:
// whole pixels, rounded), and the rotation of a track that has one.
void Builder::TrackSize(size_t t) {
    const auto at = [&](uint32_t id) { return Slot(t, id); };
    const std::array<std::pair<uint32_t, uint32_t>, 2> sizes = {
        {{MOVMETA_PROP_VIDEO_WIDTH, MOVMETA_PROP_TRACK_WIDTH}, {MOVMETA_PROP_VIDEO_HEIGHT, MOVMETA_PROP_TRACK_HEIGHT}}};
    bool has_size = false;
    for (size_t k = 0; k < sizes.size(); ++k) {
        double v = 0;
        if (RealOf(at(sizes[k].first), &v) || RealOf(at(sizes[k].second), &v)) {
            Integer(k == 0 ? "width" : "height", std::llround(v));
            has_size = true;
        }
    }
    // Every track header has a matrix, but only a track that shows
    // something is turned by it: a sound track's identity is no rotation.
    if (has_size) IntegerOf("rotation", at(MOVMETA_PROP_ROTATION));
}

// The colour code points by name, the range, HDR and its levels.
void Builder::TrackColour(size_t t) {
    const auto at = [&](uint32_t id) { return Slot(t, id); };
    uint32_t number = 0;
    const std::array<std::pair<const char *, uint32_t>, 3> colours = {
        {{"color_primaries", MOVMETA_PROP_COLOR_PRIMARIES},
         {"color_transfer", MOVMETA_PROP_COLOR_TRANSFER},
         {"color_matrix", MOVMETA_PROP_COLOR_MATRIX}}};
    for (const auto &[key, id] : colours) {
        if (!NumberOf(at(id), &number) || number == kUnspecified) continue;
        const char *name = id == MOVMETA_PROP_COLOR_PRIMARIES  ? NameOf(kPrimaries, number)
                           : id == MOVMETA_PROP_COLOR_TRANSFER ? NameOf(kTransfers, number)
                                                               : NameOf(kMatrices, number);
        if (name != nullptr)
            Text(key, name);
        else
            NumberText(key, number);
    }
    if (NumberOf(at(MOVMETA_PROP_COLOR_FULL_RANGE), &number)) Text("color_range", number != 0 ? "full" : "limited");

    // Dolby Vision wins; else the transfer says PQ (HDR10 with its
    // mastering or light levels) or HLG.
    uint32_t dv = 0, compatibility = 0, transfer = 0;
    if (NumberOf(at(MOVMETA_PROP_DOLBY_VISION_PROFILE), &dv)) {
        std::string &hdr = s_.key;
        hdr.assign("Dolby Vision profile ");
        hdr += std::to_string(dv);
        if (NumberOf(at(MOVMETA_PROP_DOLBY_VISION_COMPATIBILITY), &compatibility)) {
            hdr += '.';
            hdr += std::to_string(compatibility);
        }
        Text("hdr", hdr);
    } else if (NumberOf(at(MOVMETA_PROP_COLOR_TRANSFER), &transfer)) {
        const bool levels = at(MOVMETA_PROP_MASTERING_MAX_LUMINANCE) != nullptr ||
                            at(MOVMETA_PROP_MASTERING_MIN_LUMINANCE) != nullptr ||
                            at(MOVMETA_PROP_MAX_CONTENT_LIGHT) != nullptr ||
                            at(MOVMETA_PROP_MAX_FRAME_AVERAGE_LIGHT) != nullptr;
        if (transfer == kTransferPq) Text("hdr", levels ? "HDR10" : "PQ");
        if (transfer == kTransferHlg) Text("hdr", "HLG");
    }
    ValueOf("mastering_max_luminance", at(MOVMETA_PROP_MASTERING_MAX_LUMINANCE));
    ValueOf("mastering_min_luminance", at(MOVMETA_PROP_MASTERING_MIN_LUMINANCE));
    ValueOf("max_content_light", at(MOVMETA_PROP_MAX_CONTENT_LIGHT));
    ValueOf("max_frame_average_light", at(MOVMETA_PROP_MAX_FRAME_AVERAGE_LIGHT));
}

// Channels and layout (the decoder configuration's win over the sample
// entry's), rate, bits and bit rates.
void Builder::TrackSound(size_t t) {
    const auto at = [&](uint32_t id) { return Slot(t, id); };
    uint32_t number = 0;
    const Property *channels = at(MOVMETA_PROP_CONFIG_CHANNELS);
    if (channels == nullptr) channels = at(MOVMETA_PROP_CHANNEL_COUNT);
    IntegerOf("channels", channels);
    const Property *layout = at(MOVMETA_PROP_CHANNEL_LAYOUT);
    if (layout != nullptr)
        Value("channel_layout", *layout);
    else if (NumberOf(channels, &number) && (number == 1 || number == 2))
        Text("channel_layout", number == 1 ? "mono" : "stereo");
    double rate = 0;  // a real, whole or not, as the catalogue types it
    if (RealOf(at(MOVMETA_PROP_SAMPLE_RATE), &rate)) Real("sample_rate", rate);
    const Property *bits = at(MOVMETA_PROP_CONFIG_BITS_PER_SAMPLE);
    IntegerOf("bits_per_sample", bits != nullptr ? bits : at(MOVMETA_PROP_BITS_PER_SAMPLE));
    IntegerOf("bit_rate", at(MOVMETA_PROP_AVERAGE_BIT_RATE));
    IntegerOf("max_bit_rate", at(MOVMETA_PROP_MAX_BIT_RATE));
}

void Builder::Tracks() {
    Open(NodeKind::kArray, "tracks");
    for (size_t t = 0; t < tracks_; ++t) Track(t);
    Close();
}

// ---- chapters and covers ----

// chapter_start opens a chapter; the chapter title after it is its title.
// A title with no start before it is a chapter of its own (the base mode
// gives titles alone).
void Builder::Chapters() {
    std::vector<uint32_t> &c = s_.chapters;
    c.clear();
    for (size_t i = 0; i < n_ && chapters_and_covers_ != 0; ++i) {
        const Property &p = p_[i];
        if (p.id == MOVMETA_PROP_CHAPTER_START && p.kind == ValueKind::kReal) {
            c.push_back(static_cast<uint32_t>(i));
            c.push_back(kNoIndex);
        } else if (p.id == MOVMETA_PROP_CHAPTER && p.kind == ValueKind::kText) {
            if (!c.empty() && c[c.size() - 1] == kNoIndex && c[c.size() - 2] != kNoIndex) {
                c[c.size() - 1] = static_cast<uint32_t>(i);
            } else {
                c.push_back(kNoIndex);
                c.push_back(static_cast<uint32_t>(i));
            }
        }
    }
    Open(NodeKind::kArray, "chapters");
    const Property *movie_duration = Movie(MOVMETA_PROP_DURATION);
    for (size_t k = 0; k < c.size(); k += 2) {
        Open(NodeKind::kObject, {});
        if (c[k] != kNoIndex) Real("start", p_[c[k]].real);
        double end = 0;
        if (k + 2 < c.size()) {
            if (c[k + 2] != kNoIndex) Real("end", p_[c[k + 2]].real);
        } else if (RealOf(movie_duration, &end)) {
            Real("end", end);
        }
        if (c[k + 1] != kNoIndex) Text("title", p_[c[k + 1]].text);
        Close();
    }
    Close();
}

// cover_art: "JPEG image, 225 bytes": the kind in lower case, the size.
void Builder::Covers() {
    Open(NodeKind::kArray, "covers");
    for (size_t i = 0; i < n_ && chapters_and_covers_ != 0; ++i) {
        const Property &p = p_[i];
        if (p.id != MOVMETA_PROP_COVER_ART || p.kind != ValueKind::kText) continue;
        Open(NodeKind::kObject, {});
        const std::string_view text = p.text;
        const size_t word = text.find_first_of(" ,");
        DocNode &kind = Add(NodeKind::kText, "kind");
        kind.text.assign(text.substr(0, word));
        for (char &ch : kind.text)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        const size_t comma = text.rfind(", ");
        if (comma != std::string_view::npos) {
            uint64_t bytes = 0;
            const char *const from = text.data() + comma + 2;
            const std::from_chars_result r = std::from_chars(from, text.data() + text.size(), bytes);
            if (r.ec == std::errc() && r.ptr != from) Integer("size", static_cast<int64_t>(bytes));
        }
        Close();
    }
    Close();
}

void Builder::Build() {
    doc_.Clear();
    Assign();
    Open(NodeKind::kObject, {});
    Head();
    Facts();
    Tags(-1);
    Tracks();
    Chapters();
    Covers();
    Close();
    if (options_.properties) doc_.SetProperties(p_, p_ + n_);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool ParseIndex(std::string_view s, size_t *n) {
    if (s.empty()) return false;
    const std::from_chars_result r = std::from_chars(s.data(), s.data() + s.size(), *n);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

// ---- the document ----

void Document::Clear() {
    count_ = 0;
    depth_ = 0;
    with_properties_ = false;
    properties_first_ = properties_last_ = nullptr;
}

DocNode &Document::Append(NodeKind kind, std::string_view key) {
    if (count_ == nodes_.size()) nodes_.emplace_back();
    DocNode &n = nodes_[count_++];
    if (kind == NodeKind::kEnd && depth_ > 0) --depth_;
    n.kind = kind;
    n.depth = depth_;
    // A node is mostly the same member as in the file before: its key
    // stands. An element's or an end's empty key is a clear, not a copy.
    if (key.empty())
        n.key.clear();
    else if (n.key.size() != key.size() || std::memcmp(n.key.data(), key.data(), key.size()) != 0) {
        n.key.clear();
        n.key.append(key);  // cheaper than assign: no overlap to allow for
    }
    n.text.clear();
    n.integer = 0;
    n.real = 0;
    if (kind == NodeKind::kObject || kind == NodeKind::kArray) ++depth_;
    return n;
}

size_t Document::EndOf(size_t i) const {
    if (i >= count_) return count_;
    const NodeKind k = nodes_[i].kind;
    if (k != NodeKind::kObject && k != NodeKind::kArray) return i;
    const uint16_t depth = nodes_[i].depth;
    for (size_t j = i + 1; j < count_; ++j)
        if (nodes_[j].kind == NodeKind::kEnd && nodes_[j].depth == depth) return j;
    return count_;
}

size_t Document::MemberOf(size_t object, std::string_view name) const {
    if (object >= count_ || nodes_[object].kind != NodeKind::kObject) return count_;
    const size_t end = EndOf(object);
    for (size_t j = object + 1; j < end; j = EndOf(j) + 1)
        if (EqualsNoCase(nodes_[j].key, name)) return j;
    return count_;
}

size_t Document::ElementOf(size_t array, size_t n) const {
    if (array >= count_ || nodes_[array].kind != NodeKind::kArray) return count_;
    const size_t end = EndOf(array);
    size_t k = 0;
    for (size_t j = array + 1; j < end; j = EndOf(j) + 1, ++k)
        if (k == n) return j;
    return count_;
}

const DocNode *Document::Find(std::string_view path) const {
    if (count_ == 0 || path.empty()) return nullptr;
    size_t at = 0;  // the object the rest of the path is looked up in
    // The first video or audio track stands for "video." and "audio.".
    const size_t dot = path.find('.');
    const std::string_view head = path.substr(0, dot);
    if (dot != std::string_view::npos && (EqualsNoCase(head, "video") || EqualsNoCase(head, "audio"))) {
        const size_t tracks = MemberOf(0, "tracks");
        const char *const type = EqualsNoCase(head, "video") ? "video" : "audio";
        size_t found = count_;
        for (size_t k = 0;; ++k) {
            const size_t t = ElementOf(tracks, k);
            if (t == count_) break;
            const size_t m = MemberOf(t, "type");
            if (m != count_ && nodes_[m].kind == NodeKind::kText && nodes_[m].text == type) {
                found = t;
                break;
            }
        }
        if (found == count_) return nullptr;
        at = found;
        path = path.substr(dot + 1);
    }
    // Each step a member's name or an element's number; after "tags." the
    // rest is one name.
    for (;;) {
        if (nodes_[at].kind == NodeKind::kArray) {
            const size_t d = path.find('.');
            size_t n = 0;
            if (!ParseIndex(path.substr(0, d), &n)) return nullptr;
            at = ElementOf(at, n);
            if (at == count_) return nullptr;
            if (d == std::string_view::npos) return &nodes_[at];
            path = path.substr(d + 1);
            continue;
        }
        const size_t d = path.find('.');
        const std::string_view step = path.substr(0, d);
        if (d != std::string_view::npos && EqualsNoCase(step, "tags")) {
            const size_t m = MemberOf(MemberOf(at, "tags"), path.substr(d + 1));
            return m == count_ ? nullptr : &nodes_[m];
        }
        size_t m = MemberOf(at, step);
        if (m == count_) {
            // A name that is no member: a tag of that name (its dots included).
            m = MemberOf(MemberOf(at, "tags"), path);
            return m == count_ ? nullptr : &nodes_[m];
        }
        if (d == std::string_view::npos) return &nodes_[m];
        at = m;
        path = path.substr(d + 1);
    }
}

void BuildDocument(const FileResult &result, const Property *first, const Property *last,
                   const DocumentOptions &options, Document *doc) {
    Builder(result, first, last, options, doc).Build();
}

void BuildDocument(const FileResult &result, const DocumentOptions &options, Document *doc) {
    BuildDocument(result, result.begin(), result.end(), options, doc);
}

}  // namespace movmeta::host
