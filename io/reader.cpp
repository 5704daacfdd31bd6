// Buffered reader: refill and seeking over the host's 64-bit routines when the
// file object offers them, its 32-bit routines otherwise. The choice is made
// anew at every refill and seek, and the host's position is asked before every
// refill, so the reader never assumes where the file object stands.
#include "io/reader.h"

#include <cstring>

#include "platform/heap.h"

namespace movmeta {
namespace {

constexpr uint32_t kDefaultBufferKb = MOVMETA_DEFAULT_BUFFER_KB;

// The host answers get-info 24 with 0 and offers both 64-bit words.
bool UseWideRoutines(HostIo *f) {
    const int32_t answer = f->get_info(f, MOVMETA_IO_INFO_64BIT, nullptr);
    return answer == 0 && f->seek64 != nullptr && f->tell64 != nullptr;
}

uint32_t BufferCapacity() {
    unsigned char value[16] = {};
    uint32_t size = sizeof value;
    uint32_t kb = kDefaultBufferKb;
    // The value is the first 32-bit word of the buffer, in the processor's
    // byte order (the host stored a uint32_t).
    if (UTGetGlobalOption(MOVMETA_OPTION_BUFFER_KB, value, &size) == 0) std::memcpy(&kb, value, sizeof kb);
    return kb * 1024u;  // modulo 2^32: no bound is applied
}

// Serves target from the buffer when it lies in the buffered range; bytes
// already handed out count.
bool SeekInBuffer(BufferedReader *r, int64_t target) {
    if (target < r->buffer_pos || target >= r->buffer_pos + static_cast<int64_t>(r->valid)) return false;
    r->remaining = static_cast<int32_t>(r->buffer_pos + static_cast<int64_t>(r->valid) - target);
    r->cursor = r->buffer + (target - r->buffer_pos);
    return true;
}

uint16_t SeekWide(BufferedReader *r, int64_t offset, uint16_t whence) {
    HostIo *f = r->file;
    int64_t target = offset;
    if (whence == 1) {
        target = AddWrapping(ReaderTell(r), offset);
    } else if (whence == 2) {
        if (f->seek64(f, 2, offset) != 0) return kSeekFailed;
        if (f->tell64(f, &target) != 0) return kSeekFailed;
    }
    if (SeekInBuffer(r, target)) return kOk;
    r->remaining = 0;
    r->valid = 0;
    const int32_t result = f->seek64(f, 0, target);
    r->buffer_pos = target;
    return result == 0 ? kOk : kSeekFailed;
}

// On the 32-bit routines one 32-bit target is compared as unsigned but
// recorded as signed: positions of 2^31 and more become negative.
uint16_t SeekNarrow(BufferedReader *r, int64_t offset, uint16_t whence) {
    HostIo *f = r->file;
    uint32_t target = static_cast<uint32_t>(offset);
    if (whence == 1) {
        target = static_cast<uint32_t>(r->buffer_pos) + r->valid - static_cast<uint32_t>(r->remaining) +
                 static_cast<uint32_t>(offset);
    } else if (whence == 2) {
        if (f->seek(f, 2, static_cast<int32_t>(offset)) != 0) return kSeekFailed;
        if (f->tell(f, &target) != 0) return kSeekFailed;
    }
    if (SeekInBuffer(r, static_cast<int64_t>(target))) return kOk;
    r->remaining = 0;
    r->valid = 0;
    const int32_t result = f->seek(f, 0, static_cast<int32_t>(target));
    r->buffer_pos = static_cast<int32_t>(target);
    return result == 0 ? kOk : kSeekFailed;
}

}  // namespace

BufferedReader *ReaderCreate(HostIo *file) {
    const uint32_t capacity = BufferCapacity();
    auto *r = static_cast<BufferedReader *>(HeapBlockAlloc(sizeof(BufferedReader), false));
    if (r == nullptr) return nullptr;
    r->own_block = r;
    r->buffer = static_cast<uint8_t *>(HeapBlockAlloc(capacity, false));
    if (r->buffer == nullptr) {
        HeapBlockFree(r->own_block);
        return nullptr;
    }
    r->file = file;
    r->capacity = capacity;
    r->refill_limit = 0;
    r->buffer_pos = 0;
    r->remaining = 0;
    r->valid = 0;
    r->cursor = r->buffer;
    return r;
}

int32_t ReaderDestroy(BufferedReader *r, HostIo **file_out) {
    HostIo *file = r->file;
    HeapBlockFree(r->buffer);
    const int32_t released = HeapBlockFree(r->own_block);
    if (file_out != nullptr) *file_out = file;
    return released;
}

uint16_t ReaderRefill(BufferedReader *r) {
    HostIo *f = r->file;
    const bool wide = UseWideRoutines(f);
    r->buffer_pos += r->valid;  // the previous buffer is used up
    bool positioned = true;
    if (wide) {
        int64_t pos = 0;
        f->tell64(f, &pos);
        if (pos != r->buffer_pos) positioned = f->seek64(f, 0, r->buffer_pos) == 0;
    } else {
        uint32_t pos = 0;
        f->tell(f, &pos);
        if (static_cast<int64_t>(pos) != r->buffer_pos)
            positioned = f->seek(f, 0, static_cast<int32_t>(static_cast<uint32_t>(r->buffer_pos))) == 0;
    }
    r->valid = 0;
    uint32_t want = r->capacity;
    if (r->refill_limit != 0 && r->refill_limit < want) want = r->refill_limit;
    r->refill_limit = 0;
    if (positioned) {
        uint32_t got = 0;
        if (f->read(f, r->buffer, want, &got) == 0)
            r->valid = got < want ? got : want;  // never trust more than was asked
    }
    r->cursor = r->buffer + 1;
    if (r->valid != 0) {
        r->remaining = static_cast<int32_t>(r->valid - 1);
        return r->buffer[0];
    }
    r->remaining = 0;
    return kEndOfData;
}

uint16_t ReaderSeek(BufferedReader *r, int64_t offset, uint16_t whence) {
    if (whence != 1 && whence != 2) whence = 0;
    return UseWideRoutines(r->file) ? SeekWide(r, offset, whence) : SeekNarrow(r, offset, whence);
}

}  // namespace movmeta
