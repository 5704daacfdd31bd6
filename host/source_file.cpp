#include "host/source_file.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace movmeta::host {

SourceFile::SourceFile() {
    static_assert(offsetof(Record, io) == 0, "the HostIo record stands first");
    std::memset(&record_.io, 0, sizeof record_.io);
    record_.io.read = &Read;
    record_.io.seek = &Seek;
    record_.io.tell = &Tell;
    record_.io.get_info = &GetInfo;
    record_.io.seek64 = &Seek64;
    record_.io.tell64 = &Tell64;
    record_.owner = this;
}

namespace {

// base + offset for a base within [0, INT64_MAX] (a size may be that
// large): false when the sum passes INT64_MAX, a position past any end.
bool Moved(int64_t base, int64_t offset, int64_t *sum) {
    if (offset > INT64_MAX - base) return false;
    *sum = base + offset;
    return true;
}

}  // namespace

SourceFile *SourceFile::Of(HostIo *io) { return reinterpret_cast<Record *>(io)->owner; }

void SourceFile::Start(ReadAtFn read_at, void *user, int64_t size, size_t read_ahead) {
    read_at_ = read_at;
    user_ = user;
    size_ = size < 0 ? 0 : size;
    pos_ = 0;
    head_size_ = 0;
    ahead_size_ = 0;
    read_ahead_ = read_ahead;
    refused_past_end_ = false;
    bytes_limit_reached_ = false;
    ended_ = false;
    bytes_read_ = 0;
    read_error_.clear();
}

std::string SourceFile::EndedMessage(int64_t end) const {
    return "the file shrank while it was read (" + std::to_string(size_) + " bytes when opened, " +
           std::to_string(end) + " when read)";
}

size_t SourceFile::Budget(size_t n) {
    if (max_bytes == 0) return n;
    const uint64_t left = max_bytes - bytes_read_;
    if (n > left) {
        bytes_limit_reached_ = true;
        n = static_cast<size_t>(left);
    }
    return n;
}

bool SourceFile::ReadHead(size_t head_bytes, std::string *error) {
    size_t want = static_cast<int64_t>(head_bytes) < size_ ? head_bytes : static_cast<size_t>(size_);
    const size_t unbudgeted = want;
    want = Budget(want);
    // A source of at most read_ahead bytes is read whole: its later bytes
    // serve the filter's next reads. A larger one is not, so that no byte
    // is read that the filter may never ask for (the media data after a
    // head, before a 'moov' at the end). Nothing past the byte budget is
    // read either; with the head cut by the budget nothing is read ahead.
    size_t goal = want;
    if (want == unbudgeted && size_ > static_cast<int64_t>(want) && size_ <= static_cast<int64_t>(read_ahead_)) {
        goal = static_cast<size_t>(size_);
        if (max_bytes != 0 && goal > max_bytes - bytes_read_) goal = static_cast<size_t>(max_bytes - bytes_read_);
    }
    if (head_.size() < goal) head_.resize(goal);
    head_size_ = 0;
    ahead_size_ = 0;
    // A source may answer in pieces; each pass stores at least one byte,
    // leaves, or gives up the read ahead (once), so the loop ends within
    // want + 1 passes.
    while (ahead_size_ < want) {
        std::string why;
        const int64_t n =
            read_at_(user_, static_cast<int64_t>(ahead_size_), head_.data() + ahead_size_, goal - ahead_size_, &why);
        if (n < 0 && goal > want) {  // perhaps past the head: the filter's own read of those bytes tells
            goal = want;
            continue;
        }
        if (n < 0) {
            *error = "read error at offset " + std::to_string(ahead_size_) + ": " + why;
            ended_ = true;
            return false;
        }
        if (n == 0) {
            *error = EndedMessage(static_cast<int64_t>(ahead_size_));
            ended_ = true;
            return false;
        }
        ahead_size_ += static_cast<size_t>(n);
    }
    head_size_ = want;
    bytes_read_ += want;
    return true;
}

int32_t SourceFile::Read(HostIo *f, void *buf, uint32_t count, uint32_t *got) {
    SourceFile *self = Of(f);
    if (got == nullptr) return 1;
    *got = 0;
    if (self->Stopped()) return 1;
    if (self->ended_) {
        if (self->trace != nullptr)
            std::fprintf(self->trace, "  io: read(%u at %lld) refused: a read failed before\n", count,
                         static_cast<long long>(self->pos_));
        return 1;
    }
    size_t done = 0;
    if (self->pos_ < static_cast<int64_t>(self->head_size_)) {
        const size_t avail = self->head_size_ - static_cast<size_t>(self->pos_);
        done = count < avail ? count : avail;
        std::memcpy(buf, self->head_.data() + self->pos_, done);
    }
    // Bytes read ahead with the head count now, as the source's read of
    // them would: the budget may cut them short, and the loop below then
    // refuses the rest.
    const int64_t ahead_at = self->pos_ + static_cast<int64_t>(done);
    if (done < count && ahead_at >= static_cast<int64_t>(self->head_size_) &&
        ahead_at < static_cast<int64_t>(self->ahead_size_)) {
        const size_t avail = self->ahead_size_ - static_cast<size_t>(ahead_at);
        const size_t n = self->Budget(count - done < avail ? count - done : avail);
        std::memcpy(static_cast<unsigned char *>(buf) + done, self->head_.data() + ahead_at, n);
        done += n;
        self->bytes_read_ += n;
    }
    // Never past the size: a short last read costs one call of the source,
    // not a second one that finds the end. Each pass stores at least one
    // byte or leaves, so the loop ends within count passes.
    while (done < count && self->pos_ + static_cast<int64_t>(done) < self->size_) {
        const int64_t at = self->pos_ + static_cast<int64_t>(done);
        size_t want = static_cast<int64_t>(count - done) < self->size_ - at ? count - done
                                                                            : static_cast<size_t>(self->size_ - at);
        want = self->Budget(want);
        if (want == 0) return self->Fail(count, "the byte limit is reached");  // max_bytes: the filter ends the file
        std::string why;
        const int64_t n = self->read_at_(self->user_, at, static_cast<unsigned char *>(buf) + done, want, &why);
        if (n < 0) {
            self->read_error_ =
                "read error at offset " + std::to_string(at) + ": " + (why.empty() ? "the source failed" : why);
            return self->Fail(count, self->read_error_.c_str());
        }
        if (n == 0) {  // the source ended before its size: the bytes the filter expects are gone
            self->read_error_ = self->EndedMessage(at);
            return self->Fail(count, self->read_error_.c_str());
        }
        done += static_cast<size_t>(n);
        self->bytes_read_ += static_cast<uint64_t>(n);
    }
    if (self->trace != nullptr)
        std::fprintf(self->trace, "  io: read(%u at %lld) -> %zu\n", count, static_cast<long long>(self->pos_), done);
    self->pos_ += static_cast<int64_t>(done);
    *got = static_cast<uint32_t>(done);
    return 0;
}

int32_t SourceFile::Fail(uint32_t count, const char *why) {
    ended_ = true;
    TraceRefusal(count, why);
    return 1;
}

void SourceFile::TraceRefusal(uint32_t count, const char *why) const {
    if (trace == nullptr) return;
    std::fprintf(trace, "  io: read(%u at %lld) %s: %s\n", count, static_cast<long long>(pos_),
                 bytes_limit_reached_ ? "refused" : "failed", why);
}

// Positions run from 0 to the end of the source. Positions past its end are
// refused: an atom that claims more bytes than the source holds then shows
// as a failed seek, which the filter reports (its I/O error), instead of
// passing unnoticed. After a failed read no seek succeeds.
int32_t SourceFile::SeekTo(int64_t target, bool beyond) {
    if (target < 0 || Stopped() || ended_) return 1;
    if (beyond || target > size_) {
        refused_past_end_ = true;
        return 1;
    }
    pos_ = target;
    return 0;
}

int64_t SourceFile::HostReadAt(int64_t offset, void *buf, size_t count) {
    if (ended_ || offset < 0 || offset > size_) return -1;
    if (static_cast<int64_t>(count) > size_ - offset) count = static_cast<size_t>(size_ - offset);
    int64_t got = 0;
    if (offset + static_cast<int64_t>(count) <= static_cast<int64_t>(ahead_size_)) {
        std::memcpy(buf, head_.data() + offset, count);
        got = static_cast<int64_t>(count);
    } else if (max_bytes != 0 && count > max_bytes - bytes_read_) {
        got = -1;
    } else {
        // A source may answer in pieces; each pass stores at least one byte
        // or leaves, so the loop ends within count passes.
        std::string why;
        while (got < static_cast<int64_t>(count)) {
            const int64_t n = read_at_(user_, offset + got, static_cast<unsigned char *>(buf) + got,
                                       count - static_cast<size_t>(got), &why);
            if (n <= 0) {
                got = n < 0 ? -1 : got;
                break;
            }
            got += n;
            bytes_read_ += static_cast<uint64_t>(n);
        }
    }
    if (trace != nullptr)
        std::fprintf(trace, "  host: read(%zu at %lld) -> %lld\n", count, static_cast<long long>(offset),
                     static_cast<long long>(got));
    return got;
}

int32_t SourceFile::Seek(HostIo *f, uint16_t whence, int32_t offset) {
    SourceFile *self = Of(f);
    int64_t target = static_cast<int64_t>(static_cast<uint32_t>(offset));
    const bool beyond = whence == 2 && !Moved(self->size_, offset, &target);
    const int32_t r = self->SeekTo(target, beyond);
    if (self->trace != nullptr) std::fprintf(self->trace, "  io: seek(%u, %d) -> %d\n", whence, offset, r);
    return r;
}

int32_t SourceFile::Tell(HostIo *f, uint32_t *pos) {
    SourceFile *self = Of(f);
    if (pos == nullptr) return 1;
    *pos = static_cast<uint32_t>(self->pos_);
    return self->pos_ > 0xFFFFFFFFll ? 1 : 0;
}

int32_t SourceFile::GetInfo(HostIo *, uint32_t id, void *) { return id == MOVMETA_IO_INFO_64BIT ? 0 : 1; }

int32_t SourceFile::Seek64(HostIo *f, uint16_t whence, int64_t offset) {
    SourceFile *self = Of(f);
    int64_t target = offset;
    bool beyond = false;
    if (whence == 2)
        beyond = !Moved(self->size_, offset, &target);
    else if (whence == 1)
        beyond = !Moved(self->pos_, offset, &target);
    const int32_t r = self->SeekTo(target, beyond);
    if (self->trace != nullptr)
        std::fprintf(self->trace, "  io: seek64(%u, %lld) -> %d\n", whence, static_cast<long long>(offset), r);
    return r;
}

int32_t SourceFile::Tell64(HostIo *f, int64_t *pos) {
    if (pos == nullptr) return 1;
    *pos = Of(f)->pos_;
    return 0;
}

}  // namespace movmeta::host
