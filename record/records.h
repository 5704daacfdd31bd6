// The filter's own records: the instance record, the save record that the
// host keeps between read calls, the buffered reader, and the map from output
// routine id to routine word. Internal to the filter and its tests; a host
// sees these records only as opaque pointers (abi.h). Every layer of the
// filter (io/, output/, movie/, filter/) uses them, so they stand below all of
// them and include only the binary interface.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "movmeta/abi.h"

namespace movmeta {

// 16-bit statuses used inside the filter. kSeekFailed is the reader's failed
// host seek; the read driver reports it to the host as kErrIo.
constexpr uint16_t kOk = 0;
constexpr uint16_t kErrBadFile = 9;
constexpr uint16_t kErrNoReader = 18;
constexpr uint16_t kErrIo = 31;
constexpr uint16_t kSeekFailed = 0xFFFF;

// Returned by ReadByte when no byte could be obtained.
constexpr uint16_t kEndOfData = 0xFFFF;

// The state that survives between read calls. It crosses the host boundary
// byte for byte (VwGetData/VwSetData), so its layout is fixed.
struct SaveData {
    uint32_t more_data;      // 1 while top-level atoms remain, 0 when the file is finished
    uint32_t align0;         // written as 0 by the filter, copied as it stands
    int64_t resume_offset;   // file offset of the next top-level atom
    uint32_t field_counter;  // number of formatted values emitted so far
    uint32_t align1;         // as align0
};
static_assert(sizeof(SaveData) == 24, "the save record is 24 bytes");
static_assert(offsetof(SaveData, more_data) == 0, "more-data flag at 0");
static_assert(offsetof(SaveData, align0) == 4, "alignment bytes at 4");
static_assert(offsetof(SaveData, resume_offset) == 8, "resume offset at 8");
static_assert(offsetof(SaveData, field_counter) == 16, "field counter at 16");
static_assert(offsetof(SaveData, align1) == 20, "alignment bytes at 20");

// ---- Routine words --------------------------------------------------------
//
// The accepted routine ids are 1..118 and 121..145, 143 in all, each with a
// word of its own. The words stand in the record in the order below (a list
// of id ranges, written once); kWordOfId is derived from it.

constexpr size_t kRoutineWords = 143;
constexpr int kMaxRoutineId = 145;

struct IdRange {
    int16_t first;
    int16_t last;
};

constexpr std::array<IdRange, 27> kWordOrder{{
    {1, 1},     {138, 139}, {129, 129}, {131, 132}, {2, 26},    {135, 136}, {27, 30},   {113, 113}, {109, 112},
    {31, 35},   {104, 104}, {36, 69},   {122, 122}, {70, 75},   {114, 114}, {76, 103},  {105, 108}, {115, 118},
    {121, 121}, {123, 128}, {130, 130}, {133, 134}, {137, 137}, {140, 140}, {143, 143}, {141, 142}, {144, 145},
}};

constexpr int16_t kNoWord = -1;

constexpr std::array<int16_t, kMaxRoutineId + 1> MakeWordOfId() {
    std::array<int16_t, kMaxRoutineId + 1> map{};
    for (auto &w : map) w = kNoWord;
    int16_t word = 0;
    for (const IdRange &r : kWordOrder)
        for (int id = r.first; id <= r.last; ++id) map[static_cast<size_t>(id)] = word++;
    return map;
}

// Word index of each routine id, kNoWord for ids that have none.
constexpr std::array<int16_t, kMaxRoutineId + 1> kWordOfId = MakeWordOfId();

constexpr bool WordMapIsComplete() {
    size_t words = 0;
    std::array<bool, kRoutineWords> seen{};
    for (int id = 0; id <= kMaxRoutineId; ++id) {
        const bool accepted = (id >= 1 && id <= 118) || (id >= 121 && id <= 145);
        const int16_t w = kWordOfId[static_cast<size_t>(id)];
        if (accepted != (w != kNoWord)) return false;
        if (w == kNoWord) continue;
        if (w < 0 || static_cast<size_t>(w) >= kRoutineWords || seen[static_cast<size_t>(w)]) return false;
        seen[static_cast<size_t>(w)] = true;
        ++words;
    }
    return words == kRoutineWords;
}
static_assert(WordMapIsComplete(), "every accepted routine id has exactly one word");
static_assert(kWordOfId[1] == 0 && kWordOfId[138] == 1 && kWordOfId[2] == 6 && kWordOfId[145] == 142,
              "routine words in record order");

// What the technical parsers of the extended mode carry from one atom to a
// later one of the same movie: the movie's time scale from 'mvhd' for the
// fragment duration of 'mehd', and the current track's media time scale
// ('mdhd') and handler type ('hdlr') for its sample description and frame
// rate, and which of the two sample tables it reads the current 'stbl' has
// given, so that its walk can end there. Cleared at open; the track's part is
// cleared at each 'tkhd', the tables read at each 'stbl'. With them, what the
// values named by text of the file (keys, freeform names) have spent of the
// file's budget for reading names again (movie/item_values.h), also cleared
// at open only.
struct TechnicalState {
    uint32_t movie_time_scale;
    uint32_t media_time_scale;
    uint32_t handler_type;
    uint32_t sample_tables_read;      // the k...Read bits of the tables the current 'stbl' has given
    uint64_t name_reads_charged = 0;  // bytes charged to the name budget in this file
    // The track being walked: its 'tkhd' id, for the track_end that closes
    // its properties (track_open 1 once the id was given; cleared at each
    // 'trak'). file_type_read: the first top-level 'ftyp' was read.
    uint32_t track_id = 0;
    uint32_t track_open = 0;
    uint32_t file_type_read = 0;
};
constexpr uint32_t kSampleDescriptionRead = 1;
constexpr uint32_t kTimeToSampleRead = 2;
constexpr uint32_t kSampleSizesRead = 4;    // 'stsz' or 'stz2'
constexpr uint32_t kSampleToChunkRead = 8;  // 'stsc'
constexpr uint32_t kChunkOffsetsRead = 16;  // 'stco' or 'co64'

}  // namespace movmeta

namespace movmeta {

// ---- Keyed metadata -------------------------------------------------------
//
// The keys of the keyed 'meta' being walked (handler 'mdta'): its 'ilst'
// items are typed by a key index from 1. A window of kStoredKeys consecutive
// keys is kept here, in the instance record, each with the property it names
// and its name when that is short well-formed UTF-8 (as key names are), so
// that an item needs no read of the 'keys' atom. An item beyond the window
// moves it forward, by a scan of the 'keys' atom that never goes back: a file
// of many keys costs one pass over its key table, and one seek back to it per
// kStoredKeys items.

constexpr size_t kStoredKeys = 32;
constexpr size_t kKeyNameBytes = 96;

struct StoredKey {
    int64_t name_offset;   // the key name's first byte in the file
    uint32_t name_length;  // its byte count
    uint32_t property;     // the property the key names; 0 when it names none
    uint32_t name_kept;    // 1 when name holds the whole name (well-formed UTF-8, at most kKeyNameBytes)
    std::array<char, kKeyNameBytes> name;
};

struct KeyTable {
    uint32_t keyed;       // 1 while a keyed 'meta' is walked, in the extended mode
    uint32_t declared;    // the keys the 'keys' atom holds: its entry count, cut at a broken entry
    uint32_t first;       // the index of keys[0]
    uint32_t stored;      // entries of keys filled, at most kStoredKeys
    uint32_t scan_index;  // the index of the entry at scan_offset: the one after the window
    int64_t scan_offset;
    int64_t keys_end;  // the end of the 'keys' atom
    std::array<StoredKey, kStoredKeys> keys;
};

}  // namespace movmeta

namespace movmeta {

// ---- Chapter tracks (extended mode) ----------------------------------------
//
// A QuickTime chapter track is a text track that another track names in its
// 'tref'/'chap' reference; each of its samples is one chapter: a 16-bit
// length and the title, at the sample's time. The track may stand before or
// after the track that names it, and its samples in an 'mdat' before or
// after the 'moov', so the 'moov' walk only records here where the tables of
// each text track lie (their entries are not read then) and which track ids
// the references name; when the walk ends, the chapters of the first named
// text track are read from those positions (movie/chapter_track.cpp). A
// 'chpl' list met in the walk is recorded too, and read then only when no
// chapter track gave a chapter. All of it lives and ends inside the one read
// call that walks the 'moov'; the next 'moov' starts afresh.

constexpr size_t kTextTracksRecorded = 8;    // text tracks whose tables are kept, in file order
constexpr size_t kChapterReferences = 8;     // track ids named by 'chap' references, in file order
constexpr size_t kChapterListsRecorded = 4;  // 'chpl' lists held back until the walk ends

// One sample table: where its entries begin, where its atom ends (no entry
// at or past the end is read) and the entry count of its header.
struct TableSpan {
    int64_t first;   // the file offset of the first entry; 0: no such table was read
    int64_t end;     // the atom's end
    uint32_t count;  // the header's entry count
    uint32_t bits;   // bits per entry: stsz 32 (0 when one size holds for all), stz2 4, 8 or 16, stco 32, co64 64
};

struct TextTrackTables {
    uint32_t track_id;     // from 'tkhd'; 0 when the track has none
    uint32_t handler;      // the 'hdlr' handler type, when its 'stbl' is walked
    uint32_t time_scale;   // the 'mdhd' time scale, when its 'stbl' is walked
    uint32_t sample_size;  // 'stsz': the size of every sample, or 0 when each has its entry
    TableSpan times;       // 'stts': count and duration per entry
    TableSpan sizes;       // 'stsz' or 'stz2'
    TableSpan chunks;      // 'stsc': first chunk, samples per chunk, description
    TableSpan offsets;     // 'stco' or 'co64'
};

struct ChapterLocation {
    int64_t start;  // just after the 'chpl' header
    int64_t end;    // its end
};

struct ChapterTracks {
    uint32_t in_movie;  // 1 while a 'moov' is walked (a 'chpl' read outside one is given at once)
    uint32_t tracks;    // entries of track filled
    uint32_t references;
    uint32_t lists;
    TextTrackTables current;  // of the track being walked; kept at its end when it is a text track
    std::array<TextTrackTables, kTextTracksRecorded> track;
    std::array<uint32_t, kChapterReferences> reference;  // distinct, not 0
    std::array<ChapterLocation, kChapterListsRecorded> list;
};

}  // namespace movmeta

// ---- Records (at global scope, where abi.h declares them) -------------------

// The filter's read buffer over the host's file object. Between operations
// 0 <= remaining <= valid <= capacity, and the current file position is
// buffer_pos + valid - remaining.
struct BufferedReader {
    int32_t remaining;   // bytes after the cursor not yet handed out
    uint32_t valid;      // bytes the last refill obtained
    int64_t buffer_pos;  // file offset of the buffer's first byte
    const uint8_t *cursor;
    HostIo *file;     // not owned; handed back by VwLocalDown
    void *own_block;  // the heap block holding this record
    uint8_t *buffer;  // heap block of capacity bytes
    uint32_t capacity;
    uint32_t refill_limit;  // when not 0, the most bytes the next refill asks for; then 0 again
};

// The instance record.
struct ProcRecord {
    BufferedReader *reader;  // bound by VwStreamOpen, null while none is bound
    uint16_t file_id;
    int64_t file_length;  // measured by VwStreamOpen
    movmeta::SaveData save;
    std::array<SoRoutine, movmeta::kRoutineWords> words;
    void *user1;
    void *user2;
    void *own_block;                        // the heap block holding this record
    uint32_t extended;                      // option MOVMETA_OPTION_EXTENDED as read by VwStreamOpen; 0: the base mode
    movmeta::TechnicalState technical;      // extended mode: values one atom leaves for a later one
    movmeta::KeyTable key_table;            // the keys of the keyed 'meta' being walked (extended mode)
    movmeta::ChapterTracks chapter_tracks;  // the text tracks and chapter references of the 'moov' being walked
    void *walk_context;  // the state of a walk over an item's children, on its parser's stack while it runs; else null
};

// The fields of both records stand in the order the binary interface fixes.
static_assert(offsetof(ProcRecord, reader) < offsetof(ProcRecord, file_id) &&
                  offsetof(ProcRecord, file_id) < offsetof(ProcRecord, file_length) &&
                  offsetof(ProcRecord, file_length) < offsetof(ProcRecord, save) &&
                  offsetof(ProcRecord, save) < offsetof(ProcRecord, words) &&
                  offsetof(ProcRecord, words) < offsetof(ProcRecord, user1) &&
                  offsetof(ProcRecord, user1) < offsetof(ProcRecord, user2) &&
                  offsetof(ProcRecord, user2) < offsetof(ProcRecord, own_block),
              "ProcRecord fields in order");
static_assert(sizeof(ProcRecord::words) == movmeta::kRoutineWords * sizeof(SoRoutine), "143 routine words");
static_assert(offsetof(BufferedReader, remaining) < offsetof(BufferedReader, valid) &&
                  offsetof(BufferedReader, valid) < offsetof(BufferedReader, buffer_pos) &&
                  offsetof(BufferedReader, buffer_pos) < offsetof(BufferedReader, cursor) &&
                  offsetof(BufferedReader, cursor) < offsetof(BufferedReader, file) &&
                  offsetof(BufferedReader, file) < offsetof(BufferedReader, own_block) &&
                  offsetof(BufferedReader, own_block) < offsetof(BufferedReader, buffer) &&
                  offsetof(BufferedReader, buffer) < offsetof(BufferedReader, capacity),
              "BufferedReader fields in order");
