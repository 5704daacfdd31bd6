#include "host/property_names.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstring>

#include "movmeta/properties.h"

namespace movmeta::host {
namespace {

struct NameEntry {
    uint32_t id;
    const char *name;
};

// Every id the filter emits, from its public table (base and extended).
#define MOVMETA_NAME_ROW(id, sym, name) {id, name},
constexpr NameEntry kNames[] = {MOVMETA_PROPERTIES_BASE(MOVMETA_NAME_ROW)
                                    MOVMETA_PROPERTIES_EXTENDED(MOVMETA_NAME_ROW)};
#undef MOVMETA_NAME_ROW

constexpr uint32_t kDateId = MOVMETA_PROP_DATE;

// The ids run from a few hundred to about 1,300: a name is looked up by its
// id directly, not by a pass over the list, once per property written.
constexpr uint32_t LowestId() {
    uint32_t low = kNames[0].id;
    for (const NameEntry &e : kNames)
        if (e.id < low) low = e.id;
    return low;
}
constexpr uint32_t HighestId() {
    uint32_t high = kNames[0].id;
    for (const NameEntry &e : kNames)
        if (e.id > high) high = e.id;
    return high;
}
constexpr uint32_t kLowestId = LowestId();
constexpr size_t kIdSpan = HighestId() - kLowestId + 1;
static_assert(kIdSpan <= 4096, "the ids stay within a small table");

// Names with their lengths, so that a writer copies one without measuring it.
constexpr std::array<std::string_view, kIdSpan> MakeNameById() {
    std::array<std::string_view, kIdSpan> byId{};
    // The first entry of an id wins, as the pass over the list found it.
    for (const NameEntry &e : kNames)
        if (byId[e.id - kLowestId].data() == nullptr) byId[e.id - kLowestId] = e.name;
    return byId;
}
constexpr std::array<std::string_view, kIdSpan> kNameById = MakeNameById();

// Writers copy a name between quotes as it is: no name holds a byte that
// JSON or a text line would escape.
constexpr bool AllNamesPlain() {
    for (const NameEntry &e : kNames)
        for (const char *c = e.name; *c != '\0'; ++c)
            if (*c < 0x20 || *c >= 0x7F || *c == '"' || *c == '\\') return false;
    return true;
}
static_assert(AllNamesPlain(), "property names need no escape");
constexpr std::string_view kCreationDate = "creation_date";

std::string_view KnownName(uint32_t id, ValueKind kind) {
    if (id == kDateId && kind == ValueKind::kDate) return kCreationDate;
    if (id < kLowestId || id - kLowestId >= kIdSpan) return {};
    return kNameById[id - kLowestId];
}

}  // namespace

const char *KnownPropertyName(uint32_t id, ValueKind kind) {
    // Every name of the table ends with its NUL: its view's data is a C string.
    return KnownName(id, kind).data();
}

std::string_view PropertyNameView(uint32_t id, ValueKind kind, NameRoom *room) {
    const std::string_view known = KnownName(id, kind);
    if (known.data() != nullptr) return known;
    constexpr std::string_view kPrefix = "property_";
    std::memcpy(room->bytes, kPrefix.data(), kPrefix.size());
    char *const digits = room->bytes + kPrefix.size();
    const std::to_chars_result r = std::to_chars(digits, room->bytes + sizeof room->bytes, id);
    return std::string_view(room->bytes, static_cast<size_t>(r.ptr - room->bytes));
}

bool IsDurationName(std::string_view name) {
    constexpr char kDuration[] = "duration";
    constexpr size_t kLength = sizeof kDuration - 1;
    if (name.size() < kLength || name.substr(name.size() - kLength) != kDuration) return false;
    return name.size() == kLength || name[name.size() - kLength - 1] == '_';
}

std::string PropertyName(uint32_t id, ValueKind kind) {
    NameRoom room;
    return std::string(PropertyNameView(id, kind, &room));
}

}  // namespace movmeta::host
