// Generated movies: atom trees of the containers and items the filter walks
// ('moov', 'trak', 'mdia', 'udta', text items, 'cprt', 'meta', 'ilst'),
// with atoms skipped on the way, where any atom's header may be a large one
// (size 1 and a 64-bit large size): its own size, or that size plus a
// multiple of 2^32, or a size far past any file. Top-level atoms get such
// sizes too, less often, so that most movies are still read past their
// first atoms. The same seed gives the same movie on every platform (a
// generator of its own, no <random>).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/atom_builder.h"

namespace movmeta::test {

class AtomTrees {
public:
    explicit AtomTrees(uint64_t seed) : state_(seed * 2654435761u + 1) {}

    // One movie: 'ftyp', then up to four top-level atoms among which one or
    // two 'moov'.
    Bytes Movie() {
        Bytes out = FileType("isom");
        const uint32_t n = 1 + Below(4);
        bool moov = false;
        for (uint32_t i = 0; i < n; ++i) {
            if (!moov || Below(3) == 0) {
                Append(out, Wrap("moov", MovieChildren(), kTopLevel));
                moov = true;
            } else {
                Append(out, Wrap(Below(2) == 0 ? "free" : "mdat", Bytes(Below(40), 0x11), kTopLevel));
            }
        }
        return out;
    }

    // Top-level atoms the last movie had, at most (for the slice sizes).
    static constexpr int kMaxTopLevel = 5;

private:
    uint64_t state_;

    uint32_t Below(uint32_t n) {
        state_ = state_ * 6364136223846793005u + 1442695040888963407u;
        return static_cast<uint32_t>(state_ >> 33) % n;
    }
    static void Append(Bytes &out, const Bytes &b) { out.insert(out.end(), b.begin(), b.end()); }

    static constexpr bool kTopLevel = true;

    // An atom around its payload. Mostly a plain header; else a large one
    // with the true size, the true size plus k * 2^32 (on the 32-bit routines
    // the seek to its end lands on the true end), 2^32 alone, or 2^40 plus
    // the true size. Each large form comes for one atom in eight, or in
    // sixteen at the top level.
    Bytes Wrap(const std::string &type, const Bytes &payload, bool top_level = false) {
        const uint64_t plain = 8 + payload.size();
        const uint64_t large = 16 + payload.size();
        Bytes head;
        const uint32_t form = Below(top_level ? 16 : 8);
        switch (form) {
        case 0: head = Cat({U32(1), Type(type), U64(large)}); break;
        case 1: head = Cat({U32(1), Type(type), U64(large + (uint64_t{1 + Below(3)} << 32))}); break;
        case 2: head = Cat({U32(1), Type(type), U64(uint64_t{1} << 32)}); break;
        case 3: head = Cat({U32(1), Type(type), U64((uint64_t{1} << 40) + large)}); break;
        default: head = Cat({U32(static_cast<uint32_t>(plain)), Type(type)}); break;
        }
        return Cat({head, payload});
    }

    Bytes MovieChildren() {
        Bytes out;
        const uint32_t n = 1 + Below(4);
        for (uint32_t i = 0; i < n; ++i) {
            switch (Below(4)) {
            case 0: Append(out, Wrap("trak", Cat({Wrap("mdia", UserDataAtom()), UserDataAtom()}))); break;
            case 1: Append(out, Wrap("free", Bytes(Below(24), 0x22))); break;
            default: Append(out, UserDataAtom()); break;
            }
        }
        return out;
    }

    Bytes UserDataAtom() {
        static const char *const kTextTypes[] = {"\xA9nam", "\251ART", "\251cmt", "\251day"};
        Bytes out;
        const uint32_t n = 1 + Below(4);
        for (uint32_t i = 0; i < n; ++i) {
            switch (Below(5)) {
            case 0: Append(out, Wrap("cprt", Cat({U32(0), U16(0x15C7), Str("c" + std::to_string(Below(100)))}))); break;
            case 1: Append(out, Wrap("meta", Cat({U32(0), Wrap("ilst", Items())}))); break;
            case 2: Append(out, Wrap("free", Bytes(Below(16), 0x33))); break;
            default: {
                Bytes entries;
                for (uint32_t e = 1 + Below(2); e > 0; --e)
                    Append(entries, TextEntry(0, "t" + std::to_string(Below(1000))));
                Append(out, Wrap(kTextTypes[Below(4)], entries));
                break;
            }
            }
        }
        return Wrap("udta", out);
    }

    Bytes Items() {
        static const char *const kItemTypes[] = {"\xA9nam", "\251alb", "\251too", "desc"};
        Bytes out;
        for (uint32_t n = 1 + Below(3); n > 0; --n) {
            const Bytes data = Wrap("data", Cat({U32(1), U32(0), Str("i" + std::to_string(Below(1000)))}));
            Append(out, Wrap(kItemTypes[Below(4)], data));
        }
        return out;
    }
};

}  // namespace movmeta::test
