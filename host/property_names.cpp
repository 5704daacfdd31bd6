#include "host/property_names.h"

namespace movmeta::host {
namespace {

struct NameEntry {
    uint32_t id;
    const char *name;
};

// Ids 163..202 and 207: user-data and item-list text; 226..232: item-list
// text only; 203, 204, 224, 225: profile numbers; 171: text or date.
constexpr NameEntry kNames[] = {
    {163, "album"},
    {164, "arranger"},
    {165, "artist"},
    {166, "author"},
    {167, "chapter"},
    {168, "comment"},
    {169, "composer"},
    {170, "copyright"},
    {171, "date"},
    {172, "description"},
    {173, "director"},
    {174, "disclaimer"},
    {175, "edit_date"},
    {176, "encoded_by"},
    {177, "format"},
    {178, "genre"},
    {179, "host_computer"},
    {180, "information"},
    {181, "irc"},
    {182, "record_label"},
    {183, "record_label_url"},
    {184, "maker"},
    {185, "maker_url"},
    {186, "model"},
    {187, "title"},
    {188, "original_artist"},
    {189, "phonogram_rights"},
    {190, "producer"},
    {191, "performers"},
    {192, "artist_url"},
    {193, "product"},
    {194, "requirements"},
    {195, "subtitle"},
    {196, "source_credits"},
    {197, "songwriter"},
    {198, "software"},
    {199, "track"},
    {200, "warning"},
    {201, "writer"},
    {202, "url"},
    {203, "movie_width"},
    {204, "movie_height"},
    {207, "keywords"},
    {224, "audio_channels"},
    {225, "max_audio_bitrate"},
    {226, "grouping"},
    {227, "category"},
    {228, "lyrics"},
    {229, "tv_network"},
    {230, "tv_show"},
    {231, "tv_episode_id"},
    {232, "purchase_date"},
};

constexpr uint32_t kDateId = 171;

}  // namespace

const char *KnownPropertyName(uint32_t id, ValueKind kind) {
    if (id == kDateId && kind == ValueKind::kDate) return "creation_date";
    for (const NameEntry &e : kNames)
        if (e.id == id) return e.name;
    return nullptr;
}

std::string PropertyName(uint32_t id, ValueKind kind) {
    const char *known = KnownPropertyName(id, kind);
    return known != nullptr ? std::string(known) : "property_" + std::to_string(id);
}

}  // namespace movmeta::host
