// Readable names of the filter's property ids: one table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace movmeta::host {

// kReal: a real number (PutFieldValue type 8, extended mode), seconds for
// the properties that IsDurationName() names.
enum class ValueKind { kText, kNumber, kDate, kReal };

// The name of a property id for a value of the given kind. Id 171 is the
// '©day' text item ("date") and the movie header's creation time
// ("creation_date"); every other id has one name. An id outside the table
// gives "property_<id>".
std::string PropertyName(uint32_t id, ValueKind kind);

// The table's own name, or null for an id outside it.
const char *KnownPropertyName(uint32_t id, ValueKind kind);

// Room for the name of an id outside the table ("property_4294967295").
struct NameRoom {
    char bytes[32];
};
// PropertyName without an allocation, for the writers that format a
// property at a time: the table's own name, or the made one in *room.
// Either is printable ASCII without a quote or a backslash.
std::string_view PropertyNameView(uint32_t id, ValueKind kind, NameRoom *room);

// True for the names of durations, whose real values are seconds:
// "duration" and names ending in "_duration" ("track_duration").
bool IsDurationName(std::string_view name);

}  // namespace movmeta::host
