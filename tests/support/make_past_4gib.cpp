// movmeta_make_past_4gib OUT MOVIE: writes OUT, a movie past 4 GiB made from
// MOVIE: its 'ftyp', an 'mdat' with a 64-bit size over 4 GiB of zeros (a
// hole: the file is sparse, so it costs no disk), then its 'moov'. The
// Windows job reads it with movmeta.exe against the Linux build.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/atom_builder.h"
#include "tests/support/corpus.h"

namespace {

struct Span {
    size_t offset = 0;
    size_t size = 0;
};

// The first top-level atom of a type; size 0 when there is none. The walk
// ends at the end of the data or at a size below a header.
Span FindTopAtom(const movmeta::test::Bytes &data, const char *type) {
    for (size_t off = 0; off + 8 <= data.size();) {
        const size_t size = static_cast<size_t>(data[off]) << 24 | static_cast<size_t>(data[off + 1]) << 16 |
                            static_cast<size_t>(data[off + 2]) << 8 | data[off + 3];
        if (size < 8 || size > data.size() - off) break;
        if (std::string(data.begin() + static_cast<long>(off) + 4, data.begin() + static_cast<long>(off) + 8) == type)
            return {off, size};
        off += size;
    }
    return {};
}

}  // namespace

int main(int argc, char **argv) {
    using namespace movmeta::test;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUT MOVIE\n", argv[0]);
        return 2;
    }
    const Bytes movie = ReadBytes(argv[2]);
    const Span ftyp = FindTopAtom(movie, "ftyp");
    const Span moov = FindTopAtom(movie, "moov");
    if (ftyp.size == 0 || moov.size == 0) {
        std::fprintf(stderr, "%s: no top-level ftyp and moov\n", argv[2]);
        return 1;
    }
    const uint64_t gap = 0x100001000ull;  // past 4 GiB by a page
    const uint64_t mdat_size = 16 + gap;  // header with its 64-bit size, and the zeros
    const Bytes head = Cat({Bytes(movie.begin() + static_cast<long>(ftyp.offset),
                                  movie.begin() + static_cast<long>(ftyp.offset + ftyp.size)),
                            U32(1), Str("mdat"), U64(mdat_size)});
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(head.data()), static_cast<std::streamsize>(head.size()));
    // Writing past the end leaves the hole.
    out.seekp(static_cast<std::streamoff>(ftyp.size + mdat_size));
    out.write(reinterpret_cast<const char *>(movie.data() + moov.offset), static_cast<std::streamsize>(moov.size));
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write\n", argv[1]);
        return 1;
    }
    return 0;
}
