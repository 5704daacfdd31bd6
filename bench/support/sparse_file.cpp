/*
 * Serves a file from memory through the host's table of I/O routines and counts the calls. Load
 * fills the extents, the constructor installs the routines, and reads and seeks then share the one
 * position pos. Copy rebuilds the bytes of a range, holes included, and Read checks the same range
 * against the media and table ranges.
 */
#include "bench/support/sparse_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace movmeta::bench {
namespace {

// Valid only for a HostIo that is the base of a SparseFile, as it is for routines installed by the
// constructor.
SparseFile *Self(HostIo *f) { return static_cast<SparseFile *>(f); }

using Ranges = std::vector<std::pair<int64_t, int64_t>>;

// For the range [100, 200), a read of [150, 250) gives b = 150 and e = 200, so 50 bytes. Ranges
// that overlapped each other would have their shared bytes counted twice.
int64_t Overlap(const Ranges &ranges, int64_t begin, int64_t end) {
    int64_t n = 0;
    for (const auto &r : ranges) {
        const int64_t b = std::max(begin, r.first), e = std::min(end, r.second);
        if (b < e) n += e - b;
    }
    return n;
}

bool Inside(const Ranges &ranges, int64_t at) {
    for (const auto &r : ranges)
        if (at >= r.first && at < r.second) return true;
    return false;
}

int32_t Read(HostIo *f, void *buf, uint32_t count, uint32_t *got) {
    SparseFile *m = Self(f);
    ++m->count.reads;
    const int64_t avail = m->pos >= m->size ? 0 : m->size - m->pos;
    // The minimum is taken in 64 bits, so more than 4 GiB left is not cut short before the
    // comparison. With size 1000 and pos 900, a request for 256 yields 100; at or past the end it
    // yields 0, still with status 0.
    const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(avail, count));
    if (n != 0) {
        m->Copy(m->pos, static_cast<uint8_t *>(buf), n);
        if (!m->media.empty()) {
            // Tested on the start alone: a read that begins before a range and runs into it adds
            // bytes but no read. Both checks need pos before it advances.
            if (Inside(m->media, m->pos)) ++m->count.reads_in_media;
            m->count.media_bytes_read += static_cast<uint64_t>(Overlap(m->media, m->pos, m->pos + n));
        }
        if (!m->tables.empty()) {
            if (Inside(m->tables, m->pos)) ++m->count.reads_in_tables;
            m->count.table_bytes_read += static_cast<uint64_t>(Overlap(m->tables, m->pos, m->pos + n));
        }
    }
    m->pos += n;
    m->count.bytes_read += n;
    *got = n;
    return 0;
}

// Whence 2 counts from the end, other values from the start. A target past the end is accepted,
// and a negative one leaves pos unchanged.
bool SeekTo(SparseFile *m, uint16_t whence, int64_t offset) {
    const int64_t target = whence == 2 ? m->size + offset : offset;
    if (target < 0) return false;
    m->pos = target;
    return true;
}

int32_t Seek(HostIo *f, uint16_t whence, int32_t offset) {
    SparseFile *m = Self(f);
    ++m->count.seeks;
    // From the start, the 32 bits are taken as unsigned, so offsets between 2 and 4 GiB work; from
    // the end the sign is kept, so -8 means eight bytes before it.
    const int64_t off = whence == 2 ? offset : static_cast<int64_t>(static_cast<uint32_t>(offset));
    return SeekTo(m, whence, off) ? 0 : 1;
}

int32_t Tell(HostIo *f, uint32_t *pos) {
    SparseFile *m = Self(f);
    ++m->count.tells;
    *pos = static_cast<uint32_t>(m->pos);
    return 0;
}

int32_t GetInfo(HostIo *f, uint32_t id, void *) {
    ++Self(f)->count.get_infos;
    return id == MOVMETA_IO_INFO_64BIT ? 0 : 1;
}

int32_t Seek64(HostIo *f, uint16_t whence, int64_t offset) {
    SparseFile *m = Self(f);
    ++m->count.seeks;
    return SeekTo(m, whence, offset) ? 0 : 1;
}

int32_t Tell64(HostIo *f, int64_t *pos) {
    SparseFile *m = Self(f);
    ++m->count.tells;
    *pos = m->pos;
    return 0;
}

}  // namespace

SparseFile::SparseFile() : HostIo{} {
    read = &Read;
    seek = &Seek;
    tell = &Tell;
    get_info = &GetInfo;
    seek64 = &Seek64;
    tell64 = &Tell64;
}

// Replaces the extents and size but leaves pos, the counters and the marked ranges alone.
bool SparseFile::Load(const std::string &path, std::string *error) {
    extents.clear();
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    size = ::lseek(fd, 0, SEEK_END);
    int64_t at = 0;
    while (at < size) {
        int64_t data = ::lseek(fd, at, SEEK_DATA);
        if (data < 0) break;  // only a hole remains (or SEEK_DATA unsupported: see below)
        int64_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole < 0) hole = size;
        Extent e{data, std::vector<uint8_t>(static_cast<size_t>(hole - data))};
        size_t done = 0;
        while (done < e.bytes.size()) {
            // pread may return fewer bytes than asked, hence the loop; 0 also counts as failure,
            // or a file that shrank would keep it spinning.
            const ssize_t n =
                ::pread(fd, e.bytes.data() + done, e.bytes.size() - done, data + static_cast<int64_t>(done));
            if (n <= 0) {
                *error = path + ": short read";
                ::close(fd);
                return false;
            }
            done += static_cast<size_t>(n);
        }
        extents.push_back(std::move(e));
        // Going on from the hole keeps the extents sorted and apart, which the binary search in
        // Copy relies on.
        at = hole;
    }
    ::close(fd);
    return true;
}

void SparseFile::Copy(int64_t offset, uint8_t *out, size_t n) const {
    std::memset(out, 0, n);
    const int64_t end = offset + static_cast<int64_t>(n);
    auto it = std::upper_bound(extents.begin(), extents.end(), offset,
                               [](int64_t o, const Extent &e) { return o < e.offset; });
    // upper_bound finds the first extent starting after offset, so the one before it may still
    // cover offset. With an extent of 4096 bytes at 0, copying 200 bytes from 4000 takes 96 from
    // it and leaves 104 zeros.
    if (it != extents.begin()) --it;
    for (; it != extents.end() && it->offset < end; ++it) {
        const int64_t e_end = it->offset + static_cast<int64_t>(it->bytes.size());
        const int64_t b = std::max(offset, it->offset), e = std::min(end, e_end);
        if (b < e) std::memcpy(out + (b - offset), it->bytes.data() + (b - it->offset), static_cast<size_t>(e - b));
    }
}

uint64_t SparseFile::DataBytes() const {
    uint64_t n = 0;
    for (const Extent &e : extents) n += e.bytes.size();
    return n;
}

}  // namespace movmeta::bench
