/*
 * Serves the host's file calls from a byte vector. Each routine casts the HostIo pointer back to
 * its MemoryFile, bumps its counter, logs the call, and then applies any injected fault before it
 * touches the position. The count must come first, since the faults are chosen by call number.
 * Both widths of seek and tell work on the same position.
 */
#include "tests/support/memory_file.h"

#include <algorithm>
#include <cstring>

namespace movmeta::test {
namespace {

MemoryFile *Self(HostIo *f) { return static_cast<MemoryFile *>(f); }

// Whence 2 counts from the size and any other value from the start: with 100 bytes, (2, -10) lands
// on 90. A refused seek leaves the position as it was.
bool SeekTo(MemoryFile *m, uint16_t whence, int64_t offset) {
    const int64_t target = whence == 2 ? m->Size() + offset : offset;
    if (target < 0) return false;
    if (target > m->Size() && !m->seek_past_end_ok) return false;
    m->pos = target;
    return true;
}

void Log(MemoryFile *m, std::string line) {
    if (!m->log_calls) return;
    if (m->log_sink != nullptr)
        m->log_sink->push_back("file " + line);
    else
        m->log.push_back(std::move(line));
}

bool TellFaults(MemoryFile *m) { return m->fail_tell_at != 0 && m->count.tells + m->count.tell64s == m->fail_tell_at; }

// The counts already include the call in progress, and both widths share one numbering: with
// fail_seek_at 3, one seek64 and two seeks reach the fault.
bool SeekFaults(MemoryFile *m, uint16_t whence, int64_t offset) {
    if (m->refuse_seek && m->refuse_seek(whence, offset)) return true;
    const uint64_t n = m->count.seeks + m->count.seek64s;
    if (m->fail_seek_at != 0 && (n == m->fail_seek_at || (m->fail_all_seeks_after && n > m->fail_seek_at))) return true;
    return false;
}

int32_t Read(HostIo *f, void *buf, uint32_t count, uint32_t *got) {
    MemoryFile *m = Self(f);
    ++m->count.reads;
    Log(m, "read(" + std::to_string(count) + ")");
    if (m->fail_read_at != 0 && m->count.reads == m->fail_read_at) {
        *got = 0;
        return 1;
    }
    const int64_t size = m->Size();
    // A read at or past the end gives 0 bytes with status 0, and one that crosses it is short: 10
    // bytes asked at 96 of 100 give 4.
    const int64_t avail = m->pos >= size ? 0 : size - m->pos;
    const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(avail, count));
    auto *out = static_cast<uint8_t *>(buf);
    const int64_t in_data = static_cast<int64_t>(m->data.size());
    for (uint32_t i = 0; i < n; ++i) {
        const int64_t at = m->pos + i;
        // With a virtual size the position can lie past the real bytes.
        out[i] = at < in_data ? m->data[static_cast<size_t>(at)] : 0;
    }
    m->pos += n;
    m->count.bytes_read += n;
    *got = n;
    return 0;
}

int32_t Seek(HostIo *f, uint16_t whence, int32_t offset) {
    MemoryFile *m = Self(f);
    ++m->count.seeks;
    Log(m, "seek(" + std::to_string(whence) + "," + std::to_string(offset) + ")");
    if (SeekFaults(m, whence, offset)) return 1;
    // The 32-bit routines take the offset from the start as unsigned.
    const int64_t off =
        whence == 2 ? static_cast<int64_t>(offset) : static_cast<int64_t>(static_cast<uint32_t>(offset));
    return SeekTo(m, whence, off) ? 0 : 1;
}

int32_t Tell(HostIo *f, uint32_t *pos) {
    MemoryFile *m = Self(f);
    ++m->count.tells;
    Log(m, "tell");
    if (TellFaults(m)) return 1;
    *pos = static_cast<uint32_t>(m->pos);
    return 0;
}

int32_t GetInfo(HostIo *f, uint32_t id, void *) {
    MemoryFile *m = Self(f);
    ++m->count.get_infos;
    Log(m, "get_info(" + std::to_string(id) + ")");
    return id == MOVMETA_IO_INFO_64BIT && m->wide ? 0 : 1;
}

int32_t Seek64(HostIo *f, uint16_t whence, int64_t offset) {
    MemoryFile *m = Self(f);
    ++m->count.seek64s;
    Log(m, "seek64(" + std::to_string(whence) + "," + std::to_string(offset) + ")");
    if (SeekFaults(m, whence, offset)) return 1;
    return SeekTo(m, whence, offset) ? 0 : 1;
}

int32_t Tell64(HostIo *f, int64_t *pos) {
    MemoryFile *m = Self(f);
    ++m->count.tell64s;
    Log(m, "tell64");
    if (TellFaults(m)) return 1;
    *pos = m->pos;
    return 0;
}

}  // namespace

// All six routines are installed even when wide is false; only the answer of GetInfo tells the
// filter which set to use.
MemoryFile::MemoryFile(std::vector<uint8_t> bytes, bool wide_routines)
    : HostIo{}, data(std::move(bytes)), wide(wide_routines) {
    read = &Read;
    seek = &Seek;
    tell = &Tell;
    get_info = &GetInfo;
    seek64 = &Seek64;
    tell64 = &Tell64;
}

}  // namespace movmeta::test
