#include "host/host_file.h"

#include <cstddef>
#include <cstring>

namespace movmeta::host {

HostFile::HostFile() {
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

bool HostFile::Open(const std::string &path, NativeFile::OpenError *kind, std::string *message) {
    pos_ = 0;
    head_size_ = 0;
    refused_past_end_ = false;
    bytes_limit_reached_ = false;
    bytes_read_ = 0;
    read_error_.clear();
    return file_.Open(path, kind, message);
}

void HostFile::Close() {
    file_.Close();
    head_size_ = 0;
}

std::string HostFile::ShrankMessage(int64_t end) const {
    return "the file shrank while it was read (" + std::to_string(file_.Size()) + " bytes when opened, " +
           std::to_string(end) + " when read)";
}

size_t HostFile::Budget(size_t n) {
    if (max_bytes == 0) return n;
    const uint64_t left = max_bytes - bytes_read_;
    if (n > left) {
        bytes_limit_reached_ = true;
        n = static_cast<size_t>(left);
    }
    bytes_read_ += n;
    return n;
}

bool HostFile::ReadHead(size_t head_bytes, std::string *message) {
    size_t want = static_cast<int64_t>(head_bytes) < file_.Size() ? head_bytes
                                                                   : static_cast<size_t>(file_.Size());
    want = Budget(want);
    if (head_.size() < want) head_.resize(want);
    head_size_ = 0;
    if (want == 0) return true;
    std::string why;
    const int64_t n = file_.ReadAt(0, head_.data(), want, &why);
    if (n < 0) {
        *message = "read error at offset 0: " + why;
        return false;
    }
    if (static_cast<size_t>(n) < want) {
        *message = ShrankMessage(n);
        return false;
    }
    head_size_ = static_cast<size_t>(n);
    return true;
}

int32_t HostFile::Read(HostIo *f, void *buf, uint32_t count, uint32_t *got) {
    HostFile *self = Of(f);
    if (got == nullptr) return 1;
    *got = 0;
    if (self->pos_ < 0 || self->Stopped()) return 1;
    size_t done = 0;
    // The bytes read for identification serve the filter's first read.
    if (self->pos_ < static_cast<int64_t>(self->head_size_)) {
        const size_t avail = self->head_size_ - static_cast<size_t>(self->pos_);
        done = count < avail ? count : avail;
        std::memcpy(buf, self->head_.data() + self->pos_, done);
    }
    if (done < count && self->pos_ + static_cast<int64_t>(done) < self->file_.Size()) {
        std::string msg;
        // Never past the end of the file the size names: a short last read
        // then costs one system read, not a second one that finds the end.
        const int64_t at = self->pos_ + static_cast<int64_t>(done);
        const size_t want = self->Budget(static_cast<int64_t>(count - done) < self->file_.Size() - at
                                             ? count - done
                                             : static_cast<size_t>(self->file_.Size() - at));
        if (want == 0) {  // the budget is spent: the read fails, the filter ends the file
            if (self->trace != nullptr)
                std::fprintf(self->trace, "  io: read(%u at %lld) refused: the byte limit is reached\n", count,
                             static_cast<long long>(self->pos_));
            return 1;
        }
        const int64_t n = self->file_.ReadAt(at, static_cast<unsigned char *>(buf) + done, want, &msg);
        // A read that ends before the end the size named: the file shrank
        // since it was opened, and the bytes the filter expects are gone.
        if (n >= 0 && static_cast<size_t>(n) < want) {
            self->read_error_ = self->ShrankMessage(at + n);
            msg = self->read_error_;
        } else if (n < 0) {
            self->read_error_ = "read error at offset " + std::to_string(at) + ": " + msg;
        }
        if (n < 0 || static_cast<size_t>(n) < want) {
            if (self->trace != nullptr)
                std::fprintf(self->trace, "  io: read(%u at %lld) failed: %s\n", count,
                             static_cast<long long>(self->pos_), msg.c_str());
            return 1;
        }
        done += static_cast<size_t>(n);
    }
    if (self->trace != nullptr)
        std::fprintf(self->trace, "  io: read(%u at %lld) -> %zu\n", count, static_cast<long long>(self->pos_), done);
    self->pos_ += static_cast<int64_t>(done);
    *got = static_cast<uint32_t>(done);
    return 0;
}

int32_t HostFile::SeekTo(int64_t target) {
    // Positions run from 0 to the end of the file. A regular file's host
    // refuses positions past its end: an atom that claims more bytes than
    // the file holds then shows as a failed seek, which the filter reports
    // (ErrIo), instead of passing unnoticed.
    if (target < 0 || Stopped()) return 1;
    if (target > file_.Size()) {
        refused_past_end_ = true;
        return 1;
    }
    pos_ = target;
    return 0;
}

int32_t HostFile::Seek(HostIo *f, uint16_t whence, int32_t offset) {
    HostFile *self = Of(f);
    const int64_t target = whence == 2 ? self->file_.Size() + offset : static_cast<int64_t>(static_cast<uint32_t>(offset));
    const int32_t r = self->SeekTo(target);
    if (self->trace != nullptr)
        std::fprintf(self->trace, "  io: seek(%u, %d) -> %d\n", whence, offset, r);
    return r;
}

int32_t HostFile::Tell(HostIo *f, uint32_t *pos) {
    HostFile *self = Of(f);
    if (pos == nullptr) return 1;
    *pos = static_cast<uint32_t>(self->pos_);
    return self->pos_ > 0xFFFFFFFFll ? 1 : 0;
}

int32_t HostFile::GetInfo(HostIo *, uint32_t id, void *) {
    return id == MOVMETA_IO_INFO_64BIT ? 0 : 1;  // the 64-bit routines may be used
}

int32_t HostFile::Seek64(HostIo *f, uint16_t whence, int64_t offset) {
    HostFile *self = Of(f);
    int64_t target = offset;
    if (whence == 2) target = self->file_.Size() + offset;
    else if (whence == 1) target = self->pos_ + offset;
    const int32_t r = self->SeekTo(target);
    if (self->trace != nullptr)
        std::fprintf(self->trace, "  io: seek64(%u, %lld) -> %d\n", whence, static_cast<long long>(offset), r);
    return r;
}

int32_t HostFile::Tell64(HostIo *f, int64_t *pos) {
    if (pos == nullptr) return 1;
    *pos = Of(f)->pos_;
    return 0;
}

}  // namespace movmeta::host
