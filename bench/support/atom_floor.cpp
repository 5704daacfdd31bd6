#include "bench/support/atom_floor.h"

#include <cstring>
#include <string>

#include "bench/support/sparse_file.h"

namespace movmeta::bench {
namespace {

// Packs four characters as U32 reads them from the file: "moov" is 0x6D6F6F76. The unsigned view
// matters for \xA9, which as a signed char would be negative and spoil the upper bytes.
uint32_t CC(const char *s) {
    const auto *u = reinterpret_cast<const unsigned char *>(s);
    return uint32_t(u[0]) << 24 | uint32_t(u[1]) << 16 | uint32_t(u[2]) << 8 | u[3];
}

// The user-data text types, "\xA9" + three characters.
const char *const kUserDataText[] = {"alb", "arg", "ART", "aut", "chp", "cmt", "com", "cpy", "day", "des", "dir",
                                     "dis", "ed1", "ed2", "ed3", "ed4", "ed5", "ed6", "ed7", "ed8", "ed9", "enc",
                                     "fmt", "gen", "hst", "inf", "irc", "lab", "lal", "mak", "mal", "mod", "nam",
                                     "ope", "phg", "prd", "prf", "prl", "PRD", "req", "snm", "src", "swf", "swr",
                                     "trk", "wrn", "wrt", "url", "ark", "cok", "nak", "prk", "snk", "swk"};
// The item-list types beyond those.
const char *const kItemListExtra[] = {"catg", "cprt", "desc",    "keyw",    "purd",   "tven",
                                      "tvnn", "tvsh", "\xA9grp", "\xA9lyr", "\xA9too"};

bool IsUserDataText(uint32_t t) {
    for (const char *s : kUserDataText)
        if (t == CC((std::string("\xA9") + s).c_str())) return true;
    return false;
}
bool IsItemListType(uint32_t t) {
    if (IsUserDataText(t)) return true;
    for (const char *s : kItemListExtra)
        if (t == CC(s)) return true;
    return false;
}

// Offsets are absolute in the file and `end` is one past the atom. When `ok` is false, type and
// start may already be filled in, but `end` is still 0 and must not be used to go on.
struct Header {
    uint32_t type = 0;
    int64_t start = 0, end = 0;
    unsigned length = 8;
    bool ok = false;
};

class Walker {
public:
    Walker(const SparseFile &f, AtomFloor &out, bool extended) : f_(f), out_(out), extended_(extended) {}

    // Looks at the file without counting. A field becomes part of the floor only through a call to
    // Need, so the walker can test values freely.
    uint32_t U32(int64_t at) const {
        uint8_t b[4];
        f_.Copy(at, b, 4);
        return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    }

    // A header at `at`, inside [.., limit); counted as walked.
    void Need(int64_t at, uint64_t n) {
        out_.payload_bytes += n;
        // An empty range is left out, so it cannot cost a read in MinimumReads.
        if (n != 0) out_.needed.emplace_back(at, at + int64_t(n));
    }

    // counted: the filter reads this header in the mode walked.
    Header Read(int64_t at, int64_t limit, bool counted = true) {
        Header h;
        // Fewer than 8 bytes before the end of the file cannot hold a header; nothing is counted
        // then.
        if (at + 8 > f_.size || at >= limit) return h;
        uint64_t size = U32(at);
        h.type = U32(at + 4);
        h.start = at;
        if (size == 1) {
            size = uint64_t(U32(at + 8)) << 32 | U32(at + 12);
            h.length = 16;
        }
        // Counted before the size is judged, because a reader has to fetch the header to learn
        // that it is bad.
        if (counted) {
            out_.header_bytes += h.length;
            out_.needed.emplace_back(at, at + h.length);
            ++out_.atoms_walked;
        }
        // The size is compared with the bytes that remain, not added to `at` first, so a huge
        // 64-bit size cannot overflow. A size of 0 fails here too and ends the walk.
        if (size < h.length || size > uint64_t(f_.size - at)) return h;  // end of the walk
        h.end = at + int64_t(size);
        h.ok = true;
        return h;
    }

    void TopLevel() {
        for (int64_t at = 0; at < f_.size;) {
            const Header h = Read(at, f_.size);
            if (!h.ok) return;
            if (h.type == CC("moov")) {
                out_.moov_bytes += uint64_t(h.end - h.start);
                Container(h, 0);
            } else if (h.type == CC("mdat")) {
                // Only the range after the header is noted. Passing over an 'mdat' costs its
                // header alone, however large it is.
                out_.media.emplace_back(h.start + h.length, h.end);
            }
            at = h.end;
        }
    }

    // level 0 'moov', 1 'trak', 2 'mdia'.
    void Container(const Header &c, int level) {
        for (int64_t at = c.start + c.length; at < c.end;) {
            const Header h = Read(at, c.end);
            if (!h.ok) return;
            const int64_t p = h.start + h.length;
            if (h.type == CC("udta"))
                UserData(h);
            else if (level == 0 && h.type == CC("trak"))
                Container(h, 1);
            else if (level == 1 && h.type == CC("mdia"))
                Container(h, 2);
            else if (level == 0 && h.type == CC("mvhd"))
                MovieHeader(h);
            else if (level == 0 && h.type == CC("prfl"))
                Profile(h);
            else if (level == 0 && h.type == CC("mvex") && extended_)
                MovieExtends(h);
            else if (level == 1 && h.type == CC("tkhd") && extended_) {
                const bool v1 = (U32(p) >> 24) == 1;
                Need(p, 4);                   // version
                Need(p + (v1 ? 20 : 12), 4);  // track id
                Need(p + (v1 ? 88 : 76), 8);  // width, height
            } else if (level == 2 && h.type == CC("mdhd") && extended_) {
                const bool v1 = (U32(p) >> 24) == 1;
                Need(p, 4);                              // version
                Need(p + (v1 ? 20 : 12), v1 ? 14 : 10);  // time scale, duration, language
            } else if (level == 2 && h.type == CC("hdlr") && extended_) {
                handler_ = U32(p + 8);
                Need(p + 8, 4);
            } else if (level == 2 && h.type == CC("minf"))
                MediaInfo(h);
            at = h.end;
        }
    }

    void MovieHeader(const Header &h) {
        const int64_t p = h.start + h.length;
        const bool v1 = (U32(p) >> 24) == 1;
        if (extended_)
            Need(p, v1 ? 32 : 20);  // version, creation, modification, time scale, duration
        else
            Need(p, v1 ? 12 : 8);  // version, creation
    }

    void MovieExtends(const Header &m) {
        for (int64_t at = m.start + m.length; at < m.end;) {
            const Header h = Read(at, m.end);
            if (!h.ok) return;
            if (h.type == CC("mehd")) Need(h.start + h.length, (U32(h.start + h.length) >> 24) == 1 ? 12 : 8);
            at = h.end;
        }
    }

    // 'minf' and its 'stbl': walked by the filter in the extended mode only,
    // here in both to find the sample tables.
    void MediaInfo(const Header &m) {
        for (int64_t at = m.start + m.length; at < m.end;) {
            // In the base mode these headers are followed but not counted.
            const Header h = Read(at, m.end, extended_);
            if (!h.ok) return;
            if (h.type == CC("stbl")) SampleTable(h);
            at = h.end;
        }
    }

    void SampleTable(const Header &t) {
        static const char *const kTables[] = {"stsz", "stz2", "stco", "co64", "stss", "stsc", "ctts", "sdtp"};
        // A reader that has the first sample description, the sample count
        // of 'stsz' or 'stz2' and, for a video track, the first 'stts' entry
        // needs nothing more of the 'stbl', not even a header. (A text
        // track's tables, read for its chapters, are not counted here.)
        bool wanted = extended_;
        bool description = false, timing = false, counted = false;
        for (int64_t at = t.start + t.length; at < t.end;) {
            const Header h = Read(at, t.end, wanted);
            if (!h.ok) return;
            const int64_t p = h.start + h.length;
            description = description || h.type == CC("stsd");
            timing = timing || h.type == CC("stts");
            counted = counted || h.type == CC("stsz") || h.type == CC("stz2");
            // The sizes' fixed fields (version and flags, size or field
            // width, count) are a header, not entries.
            const bool sizes = h.type == CC("stsz") || h.type == CC("stz2");
            for (const char *name : kTables)
                if (h.type == CC(name) && p + (sizes ? 12 : 0) < h.end)
                    out_.tables.emplace_back(p + (sizes ? 12 : 0), h.end);
            if (h.type == CC("stts")) {
                if (p + 16 < h.end) out_.tables.emplace_back(p + 16, h.end);                  // after the first entry
                if (wanted && handler_ == CC("vide")) Need(p + 4, U32(p + 4) == 1 ? 12 : 4);  // count, entry
            } else if (sizes && wanted) {
                Need(p, 12);  // the sample count, and the fields before it
            } else if (h.type == CC("stsd") && wanted) {
                Need(p + 4, 12);                                  // count, first entry's size and format
                if (handler_ == CC("vide")) Need(p + 8 + 32, 4);  // width, height
                if (handler_ == CC("soun")) {
                    Need(p + 8 + 16, 2);  // version
                    Need(p + 8 + 24, 2);  // channel count
                    Need(p + 8 + 32, 4);  // 16.16 rate
                }
            }
            if (description && counted && (timing || handler_ != CC("vide"))) wanted = false;
            at = h.end;
        }
    }

    void Profile(const Header &h) {
        const int64_t p = h.start + h.length;
        Need(p, 8);  // version, count
        const uint32_t count = U32(p + 4);
        // The count comes from the file, so the end of the atom bounds the loop as well: a payload
        // of 40 bytes holds 8 + 2 x 16, two entries, whatever the count says.
        for (uint32_t i = 0; i < count && p + 8 + 16 * int64_t(i) + 16 <= h.end; ++i) {
            const int64_t e = p + 8 + 16 * int64_t(i);
            Need(e + 4, 8);  // part, code (the reserved word is passed over)
            const uint32_t code = U32(e + 8);
            // For these three codes the value in the last 4 bytes of the entry is needed too.
            if (code == CC("achc") || code == CC("mabr") || code == CC("mvsz")) Need(e + 12, 4);
        }
    }

    void UserData(const Header &u) {
        for (int64_t at = u.start + u.length; at < u.end;) {
            const Header h = Read(at, u.end);
            if (!h.ok) return;
            const int64_t payload = h.end - h.start - h.length;
            if (h.type == CC("cprt")) {
                ++out_.text_items;
                Need(h.start + h.length + 6,
                     uint64_t(payload > 6 ? payload - 6 : 0));  // version, flags, language passed over
            } else if (IsUserDataText(h.type)) {
                ++out_.text_items;
                Need(h.start + h.length, uint64_t(payload));
            } else if (h.type == CC("meta")) {
                Meta(h);
            }
            at = h.end;
        }
    }

    void Meta(const Header &m) {
        for (int64_t at = m.start + m.length + 4; at < m.end;) {  // version and flags passed over
            const Header h = Read(at, m.end);
            if (!h.ok) return;
            if (h.type == CC("ilst")) ItemList(h);
            at = h.end;
        }
    }

    void ItemList(const Header &l) {
        for (int64_t at = l.start + l.length; at < l.end;) {
            const Header item = Read(at, l.end);
            if (!item.ok) return;
            if (IsItemListType(item.type) && item.end - item.start > 8) {
                // Only the first child of an item is looked at; further ones are stepped over with
                // the item.
                const Header d = Read(item.start + item.length, item.end);
                if (d.ok && d.type == CC("data")) {
                    Need(d.start + d.length, 8);  // type and locale indicators
                    // Indicator 1 is UTF-8 text, the one kind whose value is needed. In a 'data'
                    // atom of 29 bytes, 8 are header, 8 indicators and 13 text.
                    if (U32(d.start + d.length) == 1) {
                        ++out_.list_items;
                        Need(d.start + d.length + 8, uint64_t(d.end - d.start - d.length - 8));
                    }
                }
            }
            at = item.end;
        }
    }

private:
    const SparseFile &f_;
    AtomFloor &out_;
    bool extended_;
    uint32_t handler_ = 0;  // of the current track, for its sample description
};

}  // namespace

// Replays the needed ranges in walk order with a single buffer. A range that starts inside the
// last read goes on from that read's end; otherwise a new read starts exactly at the range. With
// 2048 bytes, 0-8 and 100-3000 take two reads: the first covers up to 2048, the second the rest.
uint64_t AtomFloor::MinimumReads(uint32_t capacity) const {
    // A buffer of 0 bytes would not move the window and the loop would not end.
    if (capacity == 0) return 0;
    uint64_t reads = 0;
    // The empty window holds no offset, so the first range starts a read.
    int64_t window_begin = 0, window_end = 0;  // bytes of the last read
    for (const auto &r : needed) {
        int64_t at = r.first;
        if (at >= window_begin && at < window_end) at = window_end;  // the start is in the last read
        while (at < r.second) {
            window_begin = at;
            window_end = at + capacity;
            ++reads;
            at = window_end;
        }
    }
    return reads;
}

AtomFloor ComputeFloor(const SparseFile &file, bool extended) {
    AtomFloor out;
    Walker(file, out, extended).TopLevel();
    return out;
}

}  // namespace movmeta::bench
