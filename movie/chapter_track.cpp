// QuickTime chapter tracks. A track's 'tref' holds typed lists of track
// ids; the ids of its 'chap' list are its chapter tracks, each given as a
// chapter_track_id. A chapter track is a text track, each sample one
// chapter: a 16-bit big-endian length, then that many bytes of title (UTF-8,
// or UTF-16 after FE FF), then perhaps an 'encd' or style boxes, which are
// not read. The chapter starts where the durations of the samples before it
// ('stts') end, in the track's media time scale; the sample lies at its
// chunk's offset ('stco' or 'co64'; the chunk from the runs of 'stsc') plus
// the sizes ('stsz' or 'stz2') of the samples before it in that chunk.
//
// The 'moov' walk records where those tables lie for each text track
// (movie/table_headers.cpp) and which ids the references name; when the
// walk ends, the first named text track is read: its tables in runs of
// kRun samples, table by table, then those samples, so that a reader moves
// between four tables and the media data once per run, not per chapter.
// Reading ends after kMostChapters samples or kMostChapterBytes of table
// entries and samples, and a chapter_limit property then says so.
#include "movie/chapter_track.h"

#include <array>

#include "movie/atom_types.h"
#include "movie/box.h"
#include "movie/extended_output.h"
#include "movie/walks.h"
#include "movmeta/properties.h"

namespace movmeta {
namespace {

// The bounds of one chapter track's reading, written once.
constexpr uint32_t kMostChapters = 4096;
constexpr uint64_t kMostChapterBytes = uint64_t{1} << 20;
// Samples whose starts, sizes and offsets are taken from the tables before
// the samples themselves are read.
constexpr size_t kRun = 32;
// The bytes of a text sample's length field.
constexpr uint32_t kLengthBytes = 2;

constexpr uint32_t kTextHandlers[] = {FourCC("text"), FourCC("sbtl"), FourCC("subt")};

// What the reading of one track has spent and whether a bound stopped it.
struct Spending {
    uint64_t bytes = 0;
    bool bounded = false;
    // True when bytes more may be read; else the bound is hit.
    bool Take(uint64_t more) {
        if (bytes + more > kMostChapterBytes) {
            bounded = true;
            return false;
        }
        bytes += more;
        return true;
    }
};

// One table's entries, taken in order: each entry lies wholly before the
// atom's end and within the header's count, or is not read.
struct Entries {
    int64_t at;
    int64_t end;
    uint32_t left;

    // The next entry: fields of width bytes each, big-endian.
    bool Next(ProcRecord *proc, Spending &spent, int width, int fields, uint64_t *out) {
        const int64_t bytes = static_cast<int64_t>(width) * fields;
        if (left == 0 || at <= 0 || at > end - bytes) return false;
        if (!spent.Take(static_cast<uint64_t>(bytes))) return false;
        BufferedReader *r = proc->reader;
        if (ReaderTell(r) != at && (ReaderSeek(r, at, 0) != kOk || ReaderTell(r) != at)) return false;
        Box f{proc, end};
        for (int i = 0; i < fields; ++i) out[i] = width == 8 ? f.U64() : width == 4 ? f.U32() : f.Unsigned(width);
        if (f.missing) return false;
        at += bytes;
        --left;
        return true;
    }
    // Passes over n entries of bytes each without reading them.
    bool Pass(uint64_t n, int64_t bytes) {
        if (n > left || static_cast<uint64_t>(end - at) / static_cast<uint64_t>(bytes) < n) return false;
        at += static_cast<int64_t>(n) * bytes;
        left -= static_cast<uint32_t>(n);
        return true;
    }
};

Entries EntriesOf(const TableSpan &t) { return Entries{t.first, t.end, t.count}; }

// The starts of the samples, from the durations of 'stts'.
struct Starts {
    Entries table;
    uint32_t run_left = 0;  // samples left in the current entry
    uint32_t delta = 0;
    uint64_t now = 0;
    bool Next(ProcRecord *proc, Spending &spent, uint64_t *start) {
        // Each turn reads one entry: the table's count and end bound it.
        while (run_left == 0) {
            uint64_t entry[2];
            if (!table.Next(proc, spent, 4, 2, entry)) return false;
            run_left = static_cast<uint32_t>(entry[0]);
            delta = static_cast<uint32_t>(entry[1]);
        }
        *start = now;
        now += delta;
        --run_left;
        return true;
    }
};

// The sizes of the samples: one for all, or 'stsz' or 'stz2' entries.
struct Sizes {
    Entries table;
    uint32_t every;    // the size of every sample, when not 0
    uint32_t bits;     // of one entry
    int32_t low = -1;  // of a 4-bit table, the second size of the byte last read
    bool Next(ProcRecord *proc, Spending &spent, uint32_t *size) {
        if (every != 0) {
            *size = every;
            return true;
        }
        uint64_t v = 0;
        if (bits == 4 && low >= 0) {
            *size = static_cast<uint32_t>(low);
            low = -1;
            return true;
        }
        if (!table.Next(proc, spent, bits == 4 ? 1 : static_cast<int>(bits / 8), 1, &v)) return false;
        if (bits == 4) {
            low = static_cast<int32_t>(v & 0xF);
            v >>= 4;
        }
        *size = static_cast<uint32_t>(v);
        return true;
    }
};

// The file offsets of the samples: chunk by chunk, each chunk's samples as
// its run of 'stsc' says, one after the other from the chunk's offset.
struct Offsets {
    Entries runs;             // 'stsc'
    Entries chunks;           // 'stco' or 'co64'
    int width;                // of one chunk offset
    uint32_t chunk = 0;       // the current chunk, from 1; 0 before the first
    uint32_t per_chunk = 0;   // samples per chunk of the current run
    uint64_t next_first = 0;  // the first chunk of the next run; 0: no run follows
    uint32_t next_per_chunk = 0;
    uint32_t left_in_chunk = 0;
    int64_t position = 0;  // the next sample's offset

    // The run after the current one; a run that does not begin after the
    // one before it ends the runs.
    void NextRun(ProcRecord *proc, Spending &spent) {
        uint64_t entry[3];
        const uint64_t previous = next_first;
        if (runs.Next(proc, spent, 4, 3, entry) && entry[0] > previous) {
            next_first = entry[0];
            next_per_chunk = static_cast<uint32_t>(entry[1]);
        } else {
            next_first = 0;
        }
    }
    bool Next(ProcRecord *proc, Spending &spent, int64_t *at) {
        // The first run is read with the first offset, after the durations
        // and sizes: the tables in the order they stand in a 'stbl'.
        if (chunk == 0 && next_first == 0) {
            NextRun(proc, spent);
            if (next_first == 0) return false;
        }
        // Each turn enters one chunk, reading its offset, or passes over the
        // chunks of a run of no samples at once: the chunk table's count and
        // end bound the turns.
        while (left_in_chunk == 0) {
            if (chunk == UINT32_MAX) return false;
            ++chunk;
            if (next_first != 0 && chunk >= next_first) {
                per_chunk = next_per_chunk;
                NextRun(proc, spent);
            }
            if (per_chunk == 0) {
                if (next_first == 0 || !chunks.Pass(next_first - chunk, width)) return false;
                chunk = static_cast<uint32_t>(next_first - 1);
                continue;
            }
            uint64_t offset = 0;
            if (!chunks.Next(proc, spent, width, 1, &offset) || offset > static_cast<uint64_t>(INT64_MAX)) return false;
            position = static_cast<int64_t>(offset);
            left_in_chunk = per_chunk;
        }
        *at = position;
        return true;
    }
    // After the sample at *at, of size bytes.
    void Advance(uint32_t size) {
        position = AddWrapping(position, size);
        --left_in_chunk;
    }
};

struct Sample {
    uint64_t start;
    int64_t at;
    uint32_t size;
};

// One sample as a chapter: its start, then its title. A sample too short
// for its length field, or whose length runs past it, is no chapter (as
// other readers have it); a title cut by the end of the data keeps what is
// there. False when it is not one.
bool EmitChapter(const Sample &s, uint32_t scale, ProcRecord *proc, Spending &spent) {
    BufferedReader *r = proc->reader;
    if (s.size < kLengthBytes || s.at < 0 || s.at > proc->file_length - static_cast<int64_t>(kLengthBytes))
        return false;
    if (!spent.Take(kLengthBytes)) return false;
    if (ReaderTell(r) != s.at && (ReaderSeek(r, s.at, 0) != kOk || ReaderTell(r) != s.at)) return false;
    const int64_t sample_end = AddWrapping(s.at, s.size);
    Box b{proc, sample_end};
    const uint32_t length = b.U16();
    if (b.missing || length > s.size - kLengthBytes || !spent.Take(length)) return false;
    EmitRealProperty(MOVMETA_PROP_CHAPTER_START, static_cast<double>(s.start) / scale, proc);
    Box title = b.Sub(AddWrapping(ReaderTell(r), length));
    if (length == 0 || title.AtEnd())
        EmitComposedText(proc, MOVMETA_PROP_CHAPTER, "", 0);  // an untitled chapter keeps its title
    else
        PutBoxText(title, MOVMETA_PROP_CHAPTER, 0, TextEnd::kLimit);
    return true;
}

bool Readable(const TextTrackTables &t) {
    return t.time_scale != 0 && t.times.first != 0 && t.sizes.first != 0 && t.chunks.first != 0 && t.offsets.first != 0;
}

// The chapters of one track; the number given. A bound that stops the
// reading is reported after the chapters it let through.
uint32_t ReadTrackChapters(const TextTrackTables &t, ProcRecord *proc) {
    Spending spent;
    Starts starts{EntriesOf(t.times)};
    Sizes sizes{EntriesOf(t.sizes), t.sample_size, t.sizes.bits};
    if (sizes.bits == 4) sizes.table.left = t.sizes.count / 2 + t.sizes.count % 2;  // two sizes a byte
    Offsets offsets{EntriesOf(t.chunks), EntriesOf(t.offsets), t.offsets.bits == 64 ? 8 : 4};
    const uint32_t samples = t.sizes.count;

    uint32_t given = 0;
    uint32_t visited = 0;
    bool ended = false;  // a table gave out before the sample count
    // Each turn takes a run of up to kRun samples, table by table: the
    // sample count and kMostChapters bound the turns.
    while (visited < samples && visited < kMostChapters && !ended && !spent.bounded) {
        std::array<Sample, kRun> run{};
        uint32_t wanted = samples - visited < kMostChapters - visited ? samples - visited : kMostChapters - visited;
        if (wanted > kRun) wanted = kRun;
        uint32_t n = 0;
        while (n < wanted && starts.Next(proc, spent, &run[n].start)) ++n;
        uint32_t k = 0;
        while (k < n && sizes.Next(proc, spent, &run[k].size)) ++k;
        n = k;
        for (k = 0; k < n && offsets.Next(proc, spent, &run[k].at); ++k) offsets.Advance(run[k].size);
        n = k;
        ended = n < wanted;
        for (k = 0; k < n && !spent.bounded; ++k)
            if (EmitChapter(run[k], t.time_scale, proc, spent)) ++given;
        visited += n;
    }
    if (spent.bounded || (visited == kMostChapters && samples > kMostChapters))
        EmitNumberProperty(MOVMETA_PROP_CHAPTER_LIMIT, given, proc);
    return given;
}

}  // namespace

bool IsTextHandler(uint32_t handler) {
    for (const uint32_t h : kTextHandlers)
        if (h == handler) return true;
    return false;
}

TextTrackTables *TextTablesOf(ProcRecord *proc) {
    TextTrackTables &t = proc->chapter_tracks.current;
    return IsTextHandler(t.handler) ? &t : nullptr;
}

void BeginMovieChapters(ProcRecord *proc) {
    proc->chapter_tracks = ChapterTracks{};
    proc->chapter_tracks.in_movie = 1;
}

void BeginTrackTables(ProcRecord *proc) {
    TextTrackTables &t = proc->chapter_tracks.current;
    const uint32_t id = t.track_id;
    t = TextTrackTables{};  // a track's second 'stbl' replaces its first
    t.track_id = id;
    t.handler = proc->technical.handler_type;
    t.time_scale = proc->technical.media_time_scale;
}

void EndTrackTables(ProcRecord *proc) {
    ChapterTracks &c = proc->chapter_tracks;
    if (IsTextHandler(c.current.handler) && c.current.track_id != 0 && c.tracks < kTextTracksRecorded)
        c.track[c.tracks++] = c.current;
    c.current = TextTrackTables{};
}

bool HoldChapterList(int64_t start, int64_t end, ProcRecord *proc) {
    ChapterTracks &c = proc->chapter_tracks;
    if (c.in_movie == 0 || c.lists >= kChapterListsRecorded) return false;
    c.list[c.lists++] = ChapterLocation{start, end};
    return true;
}

uint16_t extended_mode::ReadChapterReference(int64_t end, ProcRecord *proc) {
    BufferedReader *r = proc->reader;
    if (r == nullptr) return kErrNoReader;
    ChapterTracks &c = proc->chapter_tracks;
    Box f{proc, end};
    // One id per four bytes up to the atom's end.
    while (f.Has(4)) {
        const uint32_t id = f.U32();
        if (f.missing) break;
        if (id == 0) continue;
        EmitNumberProperty(MOVMETA_PROP_CHAPTER_TRACK_ID, id, proc);
        bool known = false;
        for (uint32_t i = 0; i < c.references; ++i) known = known || c.reference[i] == id;
        if (!known && c.references < kChapterReferences) c.reference[c.references++] = id;
    }
    return ReaderSeek(r, end, 0);
}

uint16_t ReadMovieChapters(ProcRecord *proc) {
    BufferedReader *r = proc->reader;
    ChapterTracks &c = proc->chapter_tracks;
    c.in_movie = 0;
    if (r == nullptr || (c.references == 0 && c.lists == 0)) return kOk;
    const int64_t back = ReaderTell(r);
    uint32_t chapters = 0;
    for (uint32_t i = 0; i < c.references && chapters == 0; ++i)
        for (uint32_t k = 0; k < c.tracks && chapters == 0; ++k)
            if (c.track[k].track_id == c.reference[i] && Readable(c.track[k]))
                chapters = ReadTrackChapters(c.track[k], proc);
    for (uint32_t i = 0; i < c.lists && chapters == 0; ++i)
        if (ReaderSeek(r, c.list[i].start, 0) == kOk && ReaderTell(r) == c.list[i].start)
            EmitChapterList(c.list[i].end, proc);
    return ReaderTell(r) == back ? kOk : ReaderSeek(r, back, 0);
}

}  // namespace movmeta
