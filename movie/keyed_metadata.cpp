#include "movie/keyed_metadata.h"

#include <array>
#include <cstring>

#include "io/reader.h"
#include "movmeta/properties.h"
#include "movie/atom_types.h"
#include "movie/bounded_read.h"
#include "movie/item_values.h"
#include "movie/property_tables.h"

namespace movmeta {
namespace {

constexpr uint32_t kMetadataHandler = FourCC("mdta");
constexpr uint32_t kKeyNamespace = FourCC("mdta");       // reverse-DNS key names
constexpr uint32_t kUserDataNamespace = FourCC("udta");  // item-list types as keys
constexpr uint32_t kOtherKeyProperty = MOVMETA_PROP_OTHER_KEY;
constexpr int64_t kKeyHeaderSize = 8;

struct KnownKey {
    const char *name;
    uint32_t property;
};

// Keys, without the prefix "com.apple.quicktime.", and their properties.
// Keys whose meaning is a base property use its id: the creation date comes
// out as the text of the date, as '©day' does.
constexpr KnownKey kKnownKeys[] = {
    {"album", MOVMETA_PROP_ALBUM},
    {"artist", MOVMETA_PROP_ARTIST},
    {"author", MOVMETA_PROP_AUTHOR},
    {"comment", MOVMETA_PROP_COMMENT},
    {"copyright", MOVMETA_PROP_COPYRIGHT},
    {"creationdate", MOVMETA_PROP_DATE},
    {"description", MOVMETA_PROP_DESCRIPTION},
    {"director", MOVMETA_PROP_DIRECTOR},
    {"genre", MOVMETA_PROP_GENRE},
    {"information", MOVMETA_PROP_INFORMATION},
    {"producer", MOVMETA_PROP_PRODUCER},
    {"software", MOVMETA_PROP_SOFTWARE},
    {"title", MOVMETA_PROP_TITLE},
    {"keywords", MOVMETA_PROP_KEYWORDS},
    {"publisher", MOVMETA_PROP_PUBLISHER},
    {"artwork", MOVMETA_PROP_COVER_ART},
    {"make", MOVMETA_PROP_MAKE},
    {"model", MOVMETA_PROP_CAMERA_MODEL},
    {"location.ISO6709", MOVMETA_PROP_LOCATION},  // the ISO 6709 point, as a '©xyz' gives it
    {"location.name", MOVMETA_PROP_LOCATION_NAME},
    {"location.accuracy.horizontal", MOVMETA_PROP_LOCATION_ACCURACY},
    {"com.android.version", MOVMETA_PROP_ANDROID_VERSION},
    {"com.android.capture.fps", MOVMETA_PROP_CAPTURE_FPS},
    {"content.identifier", MOVMETA_PROP_CONTENT_IDENTIFIER},
    {"camera.identifier", MOVMETA_PROP_CAMERA_IDENTIFIER},
    {"camera.lens_model", MOVMETA_PROP_LENS_MODEL},
    {"camera.focal_length.35mm_equivalent", MOVMETA_PROP_FOCAL_LENGTH_35MM},
    {"displayname", MOVMETA_PROP_DISPLAY_NAME},
    {"year", MOVMETA_PROP_YEAR},
    {"rating.user", MOVMETA_PROP_USER_RATING},
    {"collection.user", MOVMETA_PROP_COLLECTION},
    {"com.android.manufacturer", MOVMETA_PROP_ANDROID_MANUFACTURER},
    {"com.android.model", MOVMETA_PROP_ANDROID_MODEL},
};

constexpr char kApplePrefix[] = "com.apple.quicktime.";
constexpr uint32_t kApplePrefixLength = sizeof kApplePrefix - 1;

constexpr bool KnownNamesFit() {
    for (const KnownKey &k : kKnownKeys) {
        uint32_t n = 0;
        while (k.name[n] != '\0') ++n;
        if (n + kApplePrefixLength > kKeyNameBytes) return false;
    }
    return true;
}
static_assert(KnownNamesFit(), "every known key fits the name buffer, with the prefix");

bool SameName(const char *a, uint32_t length, const char *b) {
    return std::strlen(b) == length && std::memcmp(a, b, length) == 0;
}

// A key entry as read at offset pos of the 'keys' atom.
struct KeyEntry {
    StoredKey key;
    int64_t next;  // the offset of the entry after it
};

// Reads the entry at pos: its size and namespace, then its name when that
// fits the buffer (a longer name names no property and is read again from
// the file when an item needs it, as is a name that is not well-formed
// UTF-8). False for an entry whose eight header bytes are not all there,
// whose size is below 8, or that runs past the atom's end.
bool ReadKeyEntry(ProcRecord *proc, int64_t pos, int64_t keys_end, KeyEntry *entry) {
    BufferedReader *r = proc->reader;
    if (pos >= keys_end || AtEndOfData(proc) || ReaderSeek(r, pos, 0) != kOk) return false;
    bool missing = false;
    const uint32_t size = ReadU32Checked(r, &missing);
    const uint32_t key_namespace = ReadU32Checked(r, &missing);
    if (missing || size < kKeyHeaderSize || static_cast<int64_t>(size) > keys_end - pos) return false;
    const uint32_t length = size - kKeyHeaderSize;
    entry->key.name_offset = pos + kKeyHeaderSize;
    entry->key.name_length = length;
    entry->key.property = kNoProperty;
    entry->key.name_kept = 0;
    entry->next = pos + size;
    if (length > kKeyNameBytes) return true;
    for (uint32_t i = 0; i < length; ++i) {
        const uint16_t b = ReadByte(r);
        if (b == kEndOfData) return true;  // a cut name names no property
        entry->key.name[i] = static_cast<char>(b);
    }
    entry->key.property = KeyProperty(key_namespace, entry->key.name.data(), length);
    entry->key.name_kept = IsWellFormedUtf8(entry->key.name.data(), length) ? 1 : 0;
    return true;
}

// Moves the window to start at key index from (at or after the scan), and
// fills it with as many keys as the table holds. The scan passes the keys
// before it reading only their sizes. An entry that cannot be read ends the
// keys there for every later index.
void LoadWindow(ProcRecord *proc, uint32_t from) {
    KeyTable &t = proc->key_table;
    BufferedReader *r = proc->reader;
    t.first = from;
    t.stored = 0;
    // Each step moves scan_offset forward by at least a header's size within
    // the 'keys' atom, so the scans of one 'meta' together pass each entry
    // once.
    while (t.scan_index < from) {
        bool missing = false;
        uint32_t size = 0;
        if (t.scan_offset < t.keys_end && !AtEndOfData(proc) && ReaderSeek(r, t.scan_offset, 0) == kOk)
            size = ReadU32Checked(r, &missing);
        if (missing || size < kKeyHeaderSize || static_cast<int64_t>(size) > t.keys_end - t.scan_offset) {
            t.declared = t.scan_index - 1;
            return;
        }
        t.scan_offset += size;
        ++t.scan_index;
    }
    while (t.stored < kStoredKeys && t.scan_index <= t.declared) {
        KeyEntry entry{};
        if (!ReadKeyEntry(proc, t.scan_offset, t.keys_end, &entry)) {
            t.declared = t.scan_index - 1;
            return;
        }
        t.keys[t.stored++] = entry.key;
        t.scan_offset = entry.next;
        ++t.scan_index;
    }
}

// The key of index (from 1): in the window, or found by moving the window
// forward. False for an index without a key, and for one before the window
// (not read again, so that items in any order cost one pass).
const StoredKey *FindKey(ProcRecord *proc, uint32_t index) {
    KeyTable &t = proc->key_table;
    if (index == 0 || index > t.declared || index < t.first) return nullptr;
    if (index - t.first >= t.stored) LoadWindow(proc, index);
    if (index < t.first || index - t.first >= t.stored) return nullptr;
    return &t.keys[index - t.first];
}

}  // namespace

void ForgetKeys(ProcRecord *proc) {
    KeyTable &t = proc->key_table;
    t.keyed = 0;
    t.declared = 0;
    t.first = 1;
    t.stored = 0;
    t.scan_index = 1;
    t.scan_offset = 0;
    t.keys_end = 0;
}

uint32_t KeyProperty(uint32_t key_namespace, const char *name, uint32_t length) {
    if (key_namespace == kUserDataNamespace) {
        if (length != 4) return kNoProperty;
        const uint32_t type = static_cast<uint32_t>(static_cast<uint8_t>(name[0])) << 24 |
                              static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 16 |
                              static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 8 |
                              static_cast<uint32_t>(static_cast<uint8_t>(name[3]));
        return ItemListProperty(type);
    }
    if (key_namespace != kKeyNamespace) return kNoProperty;
    if (length > kApplePrefixLength && std::memcmp(name, kApplePrefix, kApplePrefixLength) == 0) {
        name += kApplePrefixLength;
        length -= kApplePrefixLength;
    }
    for (const KnownKey &k : kKnownKeys)
        if (SameName(name, length, k.name)) return k.property;
    return kNoProperty;
}

uint16_t extended_mode::ReadMetaHandler(int64_t end, ProcRecord *proc) {
    BufferedReader *r = proc->reader;
    bool missing = false;
    ReadU32Checked(r, &missing);  // version and flags
    ReadU32Checked(r, &missing);  // the component type, 0 here
    const uint32_t handler = ReadU32Checked(r, &missing);
    if (!missing && handler == kMetadataHandler) proc->key_table.keyed = 1;
    return ReaderSeek(r, end, 0);
}

uint16_t extended_mode::ReadKeys(int64_t end, ProcRecord *proc) {
    BufferedReader *r = proc->reader;
    ForgetKeys(proc);
    KeyTable &t = proc->key_table;
    t.keyed = 1;  // a key table makes the items keyed, whatever the handler says
    bool missing = false;
    ReadU32Checked(r, &missing);  // version and flags
    const uint32_t declared = ReadU32Checked(r, &missing);
    if (!missing) {
        t.declared = declared;
        t.keys_end = end;
        t.scan_offset = ReaderTell(r);
        LoadWindow(proc, 1);
    }
    return ReaderSeek(r, end, 0);
}

namespace {

// One 'data' child of a keyed item, the walk's context the item's key
// index. Finding the key may move the reader into the 'keys' atom; the walk
// seeks to the child's end after it.
uint16_t ReadKeyedValue(int64_t end, ProcRecord *proc) {
    const auto *index = static_cast<const uint32_t *>(proc->walk_context);
    ItemValue value{};
    if (!ReadDataFields(proc, end, &value)) return kOk;
    const StoredKey *key = FindKey(proc, *index);
    if (key == nullptr) return kOk;
    if (key->property != kNoProperty) {
        if (ReaderSeek(proc->reader, value.start, 0) != kOk) return kOk;
        EmitItemValue(proc, key->property, value, ValueForm::kNone);
        return kOk;
    }
    // A name not in memory lies in the 'keys' atom, away from the value:
    // each reading of it, for each value, is paid from the name budget.
    const TextSpan name{key->name_offset, key->name_length, key->name_kept != 0 ? key->name.data() : nullptr, true};
    EmitNamedValue(proc, kOtherKeyProperty, &name, 1, value, ValueForm::kNone);
    return kOk;
}

constexpr WalkRow kKeyedValueRows[] = {
    {atom::kData, &ReadKeyedValue, ChildEnd::kClamped, SeekToEnd::kByWalk, RowMode::kBoth},
};
constexpr ContainerWalk kKeyedValuesWalk = ItemChildrenWalk(RowsOf(kKeyedValueRows));

}  // namespace

void ReadKeyedItem(const AtomHeader &item, ProcRecord *proc) {
    uint32_t index = item.type;
    WalkItemChildren(kKeyedValuesWalk, item.end, proc, &index);
}

}  // namespace movmeta
