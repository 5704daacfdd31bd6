// The filter through an in-memory host: time per file, text and property
// rates, host calls and bytes read against the least any reader must read,
// media bytes read, sample-table bytes read, and allocations while reading,
// at buffer sizes of 2, 16 and 64 KB, in the base mode and in the extended
// mode (option MOVMETA_OPTION_EXTENDED).
//
// Inputs come from bench/make-fixtures.sh (directory: $MOVMETA_BENCH_FIXTURES,
// default build-bench/bench-fixtures):
//   (a) meta_heavy.mp4   thousands of text items and item-list entries
//   (b) long_30min.mp4   30 minutes, three tracks, moov (1.4 MB of sample tables) after mdat
//   (c) huge_4g.mp4      sparse, 4.1 GiB: moov after a 64-bit mdat
//   (d) repeated_key.mp4  1 MiB: one key name of half the file, named by every item
//   (e) repeated_mean.mp4 1 MiB: one freeform 'mean' of half the file, named by every 'data' atom
//   (s) a small corpus file, for the per-file cost of a typical input
#include <benchmark/benchmark.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/atom_floor.h"
#include "bench/support/counting_host.h"
#include "bench/support/sparse_file.h"

using namespace movmeta::bench;

namespace {

// Measures one metadata filter over a set of movie files, first as printed tables of I/O counts
// and then as timed Google Benchmark runs. main loads each file, has ComputeFloor work out the
// least any reader must read in each mode, and hands the file's media and sample-table ranges back
// to it for the host's counters. PrintTable and BM_Filter then both go through ReadOnce for their
// counts. Buffer size and mode are global options of the filter, so they must be set before a
// read, and both functions put back 2 KB and the base mode when done.
struct Fixture {
    std::string label;  // (a), (b), ...
    std::string name;
    std::string path;
    // Owned through a pointer, so the file object keeps its address when a Fixture is moved into
    // the vector or the vector grows.
    std::unique_ptr<SparseFile> file;
    AtomFloor floor;           // the base mode's minimum
    AtomFloor extended_floor;  // the extended mode's
    const AtomFloor &Floor(bool extended) const { return extended ? extended_floor : floor; }
};

// The result of one complete read. The members are copies, so a second read of the same file, as
// in the base/extended comparison, leaves an earlier Measure intact.
struct Measure {
    HostCounters io;
    OutputCounters out;
    AllocWindow allocs;
    // What ReadThroughFilter returned, shown in the last column of the table; the batch benchmark
    // counts a non-zero value as an error.
    uint16_t status = 0;
};

void SetBufferKb(uint32_t kb) {
    // The size goes out as four bytes, lowest first, whatever the machine's byte order: 64 becomes
    // 40 00 00 00 in hex.
    const unsigned char v[4] = {static_cast<unsigned char>(kb), static_cast<unsigned char>(kb >> 8),
                                static_cast<unsigned char>(kb >> 16), static_cast<unsigned char>(kb >> 24)};
    UTSetGlobalOption(MOVMETA_OPTION_BUFFER_KB, v, sizeof v);
}

// Switching on passes a 32-bit 1; switching off passes a null pointer with length 0, not a stored
// zero.
void SetExtended(bool on) {
    const uint32_t v = on ? 1 : 0;
    if (on)
        UTSetGlobalOption(MOVMETA_OPTION_EXTENDED, &v, sizeof v);
    else
        UTSetGlobalOption(MOVMETA_OPTION_EXTENDED, nullptr, 0);
}

const char *ModeName(bool extended) { return extended ? "extended" : "base"; }

// Reads with whatever buffer size and mode were set last, so callers set both first. The rewind
// comes before the read because the same file object is read many times over.
Measure ReadOnce(Fixture &f) {
    Measure m;
    f.file->Rewind();
    m.status = ReadThroughFilter(f.file->Io(), MOVMETA_FILE_MPEG4, &m.out, &m.allocs);
    // Taken after the read has finished, and by value, since the file's own counters go on being
    // used by later reads.
    m.io = f.file->count;
    return m;
}

void BM_Filter(benchmark::State &state, Fixture *f, uint32_t kb, bool extended) {
    SetBufferKb(kb);
    SetExtended(extended);
    // This read lies outside the timed loop and supplies the counts reported below. The loop fills
    // counters of its own and drops them.
    Measure first = ReadOnce(*f);
    for (auto _ : state) {
        f->file->Rewind();
        OutputCounters out;
        AllocWindow allocs;
        benchmark::DoNotOptimize(ReadThroughFilter(f->file->Io(), MOVMETA_FILE_MPEG4, &out, &allocs));
    }
    // The value given is the amount for one iteration; the library multiplies it by the iterations
    // and divides by the elapsed time. With 1,000 properties a read, 500 iterations in 0.25 s show
    // as 2,000,000 props/s.
    const auto rate = benchmark::Counter::kIsIterationInvariantRate;
    const AtomFloor &floor = f->Floor(extended);
    // The rate is based on the payload bytes the floor demands, not on the bytes actually read, so
    // reading ahead with a larger buffer does not inflate it.
    state.counters["text_B/s"] = benchmark::Counter(double(floor.payload_bytes), rate, benchmark::Counter::kIs1024);
    state.counters["props/s"] = benchmark::Counter(double(first.out.properties), rate);
    state.counters["chars/s"] = benchmark::Counter(double(first.out.chars), rate);
    state.counters["reads"] = double(first.io.reads);
    state.counters["seeks"] = double(first.io.seeks);
    state.counters["tells"] = double(first.io.tells);
    state.counters["getinfo"] = double(first.io.get_infos);
    state.counters["bytes_read"] = double(first.io.bytes_read);
    state.counters["minimum"] = double(floor.Minimum());
    // MinimumReads takes bytes, hence the factor 1024. For needed ranges 0-8 and 2040-2056 at 2
    // KB, the first read covers 0-2048, the second range resumes at 2048, and the answer is 2.
    state.counters["min_reads"] = double(floor.MinimumReads(kb * 1024));
    state.counters["media_B"] = double(first.io.media_bytes_read);
    state.counters["table_B"] = double(first.io.table_bytes_read);
    state.counters["allocs"] = double(first.allocs.heap_blocks + first.allocs.mallocs);
    // The options outlive this function, so they are reset for whatever reads next.
    SetBufferKb(2);
    SetExtended(false);
}

std::string FixtureDir() {
    // The environment variable wins over the directory compiled in.
    if (const char *d = std::getenv("MOVMETA_BENCH_FIXTURES")) return d;
    return MOVMETA_BENCH_FIXTURES;
}

// Each row is a single untimed read. The minimum in bytes depends on file and mode only, while the
// minimum number of reads also changes with the buffer size, so it is worked out per row.
void PrintTable(std::vector<Fixture> &fixtures, const std::vector<uint32_t> &sizes) {
    std::printf("\n%-4s %-16s %-8s %7s %9s %9s | %5s | %6s %8s %6s %6s %7s %10s %9s %7s %8s %7s %6s %6s %6s %9s %6s\n",
                "", "file", "mode", "size MB", "moov KB", "minimum", "buf", "reads", "min reads", "seeks", "tells",
                "getinfo", "bytes read", "x minimum", "media B", "rd@media", "table B", "rd@tbl", "allocs", "props",
                "chars", "status");
    for (Fixture &f : fixtures) {
        for (const bool extended : {false, true}) {
            SetExtended(extended);
            const AtomFloor &floor = f.Floor(extended);
            for (uint32_t kb : sizes) {
                SetBufferKb(kb);
                const Measure m = ReadOnce(f);
                std::printf("%-4s %-16s %-8s %7.1f %9.1f %9" PRIu64 " | %3uKB | %6" PRIu64 " %8" PRIu64 " %6" PRIu64
                            " %6" PRIu64 " %7" PRIu64 " %10" PRIu64 " %9.2f %7" PRIu64 " %8" PRIu64 " %7" PRIu64
                            " %6" PRIu64 " %6" PRIu64 " %6" PRIu64 " %9" PRIu64 " %6u\n",
                            f.label.c_str(), f.name.c_str(), ModeName(extended), double(f.file->size) / 1e6,
                            double(floor.moov_bytes) / 1024.0, floor.Minimum(), kb, m.io.reads,
                            floor.MinimumReads(kb * 1024), m.io.seeks, m.io.tells, m.io.get_infos, m.io.bytes_read,
                            double(m.io.bytes_read) / double(floor.Minimum()), m.io.media_bytes_read,
                            m.io.reads_in_media, m.io.table_bytes_read, m.io.reads_in_tables,
                            m.allocs.heap_blocks + m.allocs.mallocs, m.out.properties, m.out.chars, m.status);
            }
        }
    }
    // The extended mode against the base mode, file by file: bytes read.
    std::printf("\n%-16s %5s %12s %14s %9s\n", "file", "buf", "base bytes", "extended bytes", "ext/base");
    for (Fixture &f : fixtures) {
        for (uint32_t kb : sizes) {
            SetBufferKb(kb);
            SetExtended(false);
            // Both reads use the same buffer size, so the ratio shows the mode alone: 40960 base
            // bytes against 61440 extended ones print as 1.50.
            const Measure base = ReadOnce(f);
            SetExtended(true);
            const Measure ext = ReadOnce(f);
            std::printf("%-16s %3uKB %12" PRIu64 " %14" PRIu64 " %9.2f\n", f.name.c_str(), kb, base.io.bytes_read,
                        ext.io.bytes_read, double(ext.io.bytes_read) / double(base.io.bytes_read));
        }
    }
    SetExtended(false);
    SetBufferKb(2);
    std::printf(
        "\nminimum: headers of the atoms walked + metadata payloads, from an independent walker (per mode).\n"
        "min reads: the fewest buffer-sized reads that bring every one of those bytes in walk order.\n"
        "media B: bytes of 'mdat' payload inside the buffers read (a buffer that starts before an mdat\n"
        "  payload runs on into it); rd@media: reads that started inside an mdat payload (must be 0).\n"
        "table B: bytes of sample tables ('stsz', 'stco', 'stss', 'stsc', 'ctts', 'stts' after its first\n"
        "  entry, ...) inside the buffers read; rd@tbl: reads that started inside one (must be 0).\n"
        "allocs: heap blocks and malloc/new calls from open to close (must be 0).\n"
        "chars: characters emitted (PutChar calls). For (d) and (e) in the extended mode, chars and\n"
        "  bytes read stay within a small multiple of the file's size: a name is read again for a\n"
        "  later value only within the file's name budget.\n\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
    // movmeta_bench --refills FILE...: the filter's host reads (its refills)
    // per file at the default 2 KB buffer, for compare.sh to set beside the
    // tool's system reads.
    if (argc > 1 && std::strcmp(argv[1], "--refills") == 0) {
        // Prints one bare number a line in argument order and stops with status 1 at the first
        // file that fails to load. No floor is computed, as only the read count is wanted.
        for (int i = 2; i < argc; ++i) {
            Fixture f;
            f.file = std::make_unique<SparseFile>();
            std::string error;
            if (!f.file->Load(argv[i], &error)) {
                std::fprintf(stderr, "movmeta_bench: %s\n", error.c_str());
                return 1;
            }
            const Measure m = ReadOnce(f);
            std::printf("%" PRIu64 "\n", m.io.reads);
        }
        return 0;
    }
    const std::string dir = FixtureDir();
    std::vector<Fixture> fixtures;
    const struct {
        const char *label, *name, *path;
    } wanted[] = {
        {"(a)", "meta_heavy", "meta_heavy.mp4"},
        {"(b)", "long_30min", "long_30min.mp4"},
        {"(c)", "huge_4g", "huge_4g.mp4"},
        {"(d)", "repeated_key", "repeated_key.mp4"},
        {"(e)", "repeated_mean", "repeated_mean.mp4"},
        {"(s)", "small_corpus", MOVMETA_TEST_CORPUS "/ffmpeg_udta_moov_last.mov"},
    };
    for (const auto &w : wanted) {
        Fixture f;
        f.label = w.label;
        f.name = w.name;
        // A path starting with a slash is used unchanged; others are taken relative to the fixture
        // directory.
        f.path = w.path[0] == '/' ? w.path : dir + "/" + w.path;
        f.file = std::make_unique<SparseFile>();
        std::string error;
        if (!f.file->Load(f.path, &error)) {
            std::fprintf(stderr, "movmeta_bench: %s (run bench/make-fixtures.sh)\n", error.c_str());
            // A fixture that cannot be loaded is left out and the others still run; the program
            // gives up only when none is left.
            continue;
        }
        f.floor = ComputeFloor(*f.file);
        f.extended_floor = ComputeFloor(*f.file, true);
        // The base floor's ranges serve both modes, because the walker records 'mdat' payloads and
        // sample tables in either; the mode changes only which bytes count as needed.
        f.file->media = f.floor.media;
        f.file->tables = f.floor.tables;
        fixtures.push_back(std::move(f));
    }
    if (fixtures.empty()) return 1;

    const std::vector<uint32_t> sizes = {2, 16, 64};
    PrintTable(fixtures, sizes);
    // The benchmarks keep pointers to the vector's elements, so nothing may be added to or removed
    // from it from here until the runs end. Six are registered per file, with names such as
    // filter/meta_heavy/extended/buffer:16KB.
    for (Fixture &f : fixtures)
        for (const bool extended : {false, true})
            for (uint32_t kb : sizes)
                benchmark::RegisterBenchmark(
                    ("filter/" + f.name + (extended ? "/extended" : "") + "/buffer:" + std::to_string(kb) + "KB")
                        .c_str(),
                    BM_Filter, &f, kb, extended)
                    ->Unit(benchmark::kMicrosecond);
    // The library's flags are parsed only now, after the tables are printed, so a benchmark filter
    // narrows the timed runs and not the tables.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
