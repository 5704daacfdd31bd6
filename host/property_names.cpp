#include "host/property_names.h"

#include <array>
#include <cstddef>

#include "movmeta/properties.h"

namespace movmeta::host {
namespace {

struct NameEntry {
    uint32_t id;
    const char *name;
};

// Every id the filter emits, from its public table (base and extended).
#define MOVMETA_NAME_ROW(id, sym, name) {id, name},
constexpr NameEntry kNames[] = {MOVMETA_PROPERTIES_BASE(MOVMETA_NAME_ROW) MOVMETA_PROPERTIES_EXTENDED(MOVMETA_NAME_ROW)};
#undef MOVMETA_NAME_ROW

constexpr uint32_t kDateId = 171;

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

constexpr std::array<const char *, kIdSpan> MakeNameById() {
    std::array<const char *, kIdSpan> byId{};
    // The first entry of an id wins, as the pass over the list found it.
    for (const NameEntry &e : kNames)
        if (byId[e.id - kLowestId] == nullptr) byId[e.id - kLowestId] = e.name;
    return byId;
}
constexpr std::array<const char *, kIdSpan> kNameById = MakeNameById();

}  // namespace

const char *KnownPropertyName(uint32_t id, ValueKind kind) {
    if (id == kDateId && kind == ValueKind::kDate) return "creation_date";
    if (id < kLowestId || id - kLowestId >= kIdSpan) return nullptr;
    return kNameById[id - kLowestId];
}

bool IsDurationName(const std::string &name) {
    constexpr char kDuration[] = "duration";
    constexpr size_t kLength = sizeof kDuration - 1;
    if (name.size() < kLength || name.compare(name.size() - kLength, kLength, kDuration) != 0) return false;
    return name.size() == kLength || name[name.size() - kLength - 1] == '_';
}

std::string PropertyName(uint32_t id, ValueKind kind) {
    const char *known = KnownPropertyName(id, kind);
    return known != nullptr ? std::string(known) : "property_" + std::to_string(id);
}

}  // namespace movmeta::host
