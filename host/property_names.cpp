#include "host/property_names.h"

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

}  // namespace

const char *KnownPropertyName(uint32_t id, ValueKind kind) {
    if (id == kDateId && kind == ValueKind::kDate) return "creation_date";
    for (const NameEntry &e : kNames)
        if (e.id == id) return e.name;
    return nullptr;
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
