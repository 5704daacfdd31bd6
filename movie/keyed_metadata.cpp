#include "movie/keyed_metadata.h"

#include <array>
#include <cstring>

#include "io/reader.h"
#include "movie/bounded_read.h"
#include "movie/item_values.h"
#include "movie/property_tables.h"

namespace movmeta {
namespace {

constexpr uint32_t kMetadataHandler = FourCC("mdta");
constexpr uint32_t kKeyNamespace = FourCC("mdta");    // reverse-DNS key names
constexpr uint32_t kUserDataNamespace = FourCC("udta"); // item-list types as keys
constexpr uint32_t kOtherKeyProperty = 1200;
constexpr int64_t kKeyHeaderSize = 8;

struct KnownKey {
    const char *name;
    uint32_t property;
};

// Keys, without the prefix "com.apple.quicktime.", and their properties.
// Keys whose meaning is a base property use its id: the creation date comes
// out as the text of the date (171), as '©day' does.
constexpr KnownKey kKnownKeys[] = {
    {"album", 163},
    {"artist", 165},
    {"author", 166},
    {"comment", 168},
    {"copyright", 170},
    {"creationdate", 171},
    {"description", 172},
    {"director", 173},
    {"genre", 178},
    {"information", 180},
    {"producer", 190},
    {"software", 198},
    {"title", 187},
    {"keywords", 207},
    {"publisher", 1122},
    {"artwork", 1114},
    {"make", 1201},
    {"model", 1202},
    {"location.ISO6709", 1203},
    {"location.name", 1204},
    {"location.accuracy.horizontal", 1205},
    {"com.android.version", 1206},
    {"com.android.capture.fps", 1207},
    {"content.identifier", 1208},
    {"camera.identifier", 1209},
    {"camera.lens_model", 1210},
    {"camera.focal_length.35mm_equivalent", 1211},
    {"displayname", 1212},
    {"year", 1213},
    {"rating.user", 1214},
    {"collection.user", 1215},
    {"com.android.manufacturer", 1216},
    {"com.android.model", 1217},
};

constexpr char kApplePrefix[] = "com.apple.quicktime.";
constexpr uint32_t kApplePrefixLength = sizeof kApplePrefix - 1;

// Names longer than the longest known key cannot name a property, and are
// not read to resolve it.
constexpr uint32_t kLongestKnownName = 64;

constexpr bool KnownNamesFit() {
    for (const KnownKey &k : kKnownKeys) {
        uint32_t n = 0;
        while (k.name[n] != '\0') ++n;
        if (n + kApplePrefixLength > kLongestKnownName) return false;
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

// Reads the entry at pos: its size and namespace, then, when the name can be
// a known one, the name. False for an entry whose eight header bytes are not
// all there, whose size is below 8, or that runs past the atom's end.
bool ReadKeyEntry(ProcRecord *proc, int64_t pos, int64_t keys_end, KeyEntry *entry) {
    BufferedReader *r = proc->reader;
    if (pos >= keys_end || AtEndOfData(proc) || ReaderSeek(r, pos, 0) != kOk) return false;
    bool missing = false;
    const uint32_t size = ReadU32Checked(r, &missing);
    const uint32_t key_namespace = ReadU32Checked(r, &missing);
    if (missing || size < kKeyHeaderSize || static_cast<int64_t>(size) > keys_end - pos) return false;
    const uint32_t length = size - kKeyHeaderSize;
    entry->key = {pos + kKeyHeaderSize, length, 0};
    entry->next = pos + size;
    if (length <= kLongestKnownName) {
        std::array<char, kLongestKnownName> name{};
        for (uint32_t i = 0; i < length; ++i) {
            const uint16_t b = ReadByte(r);
            if (b == kEndOfData) return true;  // a cut name names no property
            name[i] = static_cast<char>(b);
        }
        entry->key.property = KeyProperty(key_namespace, name.data(), length);
    }
    return true;
}

// The key of index (from 1): a stored key, or a later one found by moving
// the scan forward. False for an index the table has no key for.
bool FindKey(ProcRecord *proc, uint32_t index, StoredKey *key) {
    KeyTable &t = proc->key_table;
    if (index == 0 || index > t.declared) return false;
    if (index <= t.stored) {
        *key = t.keys[index - 1];
        return true;
    }
    if (index < t.next_index) return false;  // passed by the scan: not read again
    BufferedReader *r = proc->reader;
    // Every step moves next_offset forward by at least a header's size
    // within the 'keys' atom, so all scans of one 'meta' together read each
    // entry header at most once.
    while (t.next_index < index) {
        if (t.next_offset >= t.keys_end || AtEndOfData(proc) || ReaderSeek(r, t.next_offset, 0) != kOk) break;
        bool missing = false;
        const uint32_t size = ReadU32Checked(r, &missing);
        if (missing || size < kKeyHeaderSize || static_cast<int64_t>(size) > t.keys_end - t.next_offset) break;
        t.next_offset += size;
        ++t.next_index;
    }
    KeyEntry entry{};
    if (t.next_index != index || !ReadKeyEntry(proc, t.next_offset, t.keys_end, &entry)) {
        t.next_offset = t.keys_end;  // the entries end here for every later index
        t.next_index = t.declared + 1;
        return false;
    }
    t.next_offset = entry.next;
    ++t.next_index;
    *key = entry.key;
    return true;
}

}  // namespace

void ForgetKeys(ProcRecord *proc) {
    KeyTable &t = proc->key_table;
    t.keyed = 0;
    t.stored = 0;
    t.declared = 0;
    t.next_index = 1;
    t.next_offset = 0;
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

uint16_t ReadMetaHandler(int64_t end, ProcRecord *proc) {
    BufferedReader *r = proc->reader;
    if (Extended(proc)) {
        bool missing = false;
        ReadU32Checked(r, &missing);  // version and flags
        ReadU32Checked(r, &missing);  // the component type, 0 here
        const uint32_t handler = ReadU32Checked(r, &missing);
        if (!missing && handler == kMetadataHandler) proc->key_table.keyed = 1;
    }
    return ReaderSeek(r, end, 0);
}

uint16_t ReadKeys(int64_t end, ProcRecord *proc) {
    BufferedReader *r = proc->reader;
    if (!Extended(proc)) return ReaderSeek(r, end, 0);
    ForgetKeys(proc);
    KeyTable &t = proc->key_table;
    t.keyed = 1;  // a key table makes the items keyed, whatever the handler says
    bool missing = false;
    ReadU32Checked(r, &missing);  // version and flags
    const uint32_t declared = ReadU32Checked(r, &missing);
    if (!missing) {
        t.declared = declared;
        t.keys_end = end;
        int64_t pos = ReaderTell(r);
        uint32_t index = 1;
        // At most kStoredKeys entries, each moving pos forward by 8 bytes or
        // more within the atom.
        for (; index <= declared && index <= kStoredKeys; ++index) {
            KeyEntry entry{};
            if (!ReadKeyEntry(proc, pos, end, &entry)) {
                t.declared = index - 1;  // no key from here on
                break;
            }
            t.keys[index - 1] = entry.key;
            t.stored = index;
            pos = entry.next;
        }
        t.next_index = index;
        t.next_offset = pos;
    }
    return ReaderSeek(r, end, 0);
}

void ReadKeyedItem(const AtomHeader &item, ProcRecord *proc) {
    if (!Extended(proc)) return;
    ItemValue value{};
    if (!FindDataAtom(proc, item.end, &value)) return;
    StoredKey key{};
    if (!FindKey(proc, item.type, &key)) return;
    if (key.property != kNoProperty) {
        if (ReaderSeek(proc->reader, value.start, 0) != kOk) return;
        EmitItemValue(proc, key.property, value, ValueForm::kNone);
        return;
    }
    const TextSpan name{key.name_offset, key.name_length};
    EmitNamedValue(proc, kOtherKeyProperty, &name, 1, value, ValueForm::kNone);
}

}  // namespace movmeta
