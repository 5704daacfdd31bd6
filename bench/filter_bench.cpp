// The filter through an in-memory host: time per file, text and property
// rates, host calls and bytes read against the least any reader must read,
// media bytes read, and allocations while reading, at buffer sizes of 2, 16
// and 64 KB.
//
// Inputs come from bench/make-fixtures.sh (directory: $MOVMETA_BENCH_FIXTURES,
// default build-bench/bench-fixtures):
//   (a) meta_heavy.mp4   thousands of text items and item-list entries
//   (b) long_30min.mp4   30 minutes, three tracks, moov (1.4 MB of sample tables) after mdat
//   (c) huge_4g.mp4      sparse, 4.1 GiB: moov after a 64-bit mdat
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

struct Fixture {
    std::string label;  // (a), (b), ...
    std::string name;
    std::string path;
    std::unique_ptr<SparseFile> file;
    AtomFloor floor;
};

struct Measure {
    HostCounters io;
    OutputCounters out;
    AllocWindow allocs;
    uint16_t status = 0;
};

void SetBufferKb(uint32_t kb) {
    const unsigned char v[4] = {static_cast<unsigned char>(kb), static_cast<unsigned char>(kb >> 8),
                                static_cast<unsigned char>(kb >> 16), static_cast<unsigned char>(kb >> 24)};
    UTSetGlobalOption(MOVMETA_OPTION_BUFFER_KB, v, sizeof v);
}

Measure ReadOnce(Fixture &f) {
    Measure m;
    f.file->Rewind();
    m.status = ReadThroughFilter(f.file->Io(), MOVMETA_FILE_MPEG4, &m.out, &m.allocs);
    m.io = f.file->count;
    return m;
}

void BM_Filter(benchmark::State &state, Fixture *f, uint32_t kb) {
    SetBufferKb(kb);
    Measure first = ReadOnce(*f);
    for (auto _ : state) {
        f->file->Rewind();
        OutputCounters out;
        AllocWindow allocs;
        benchmark::DoNotOptimize(ReadThroughFilter(f->file->Io(), MOVMETA_FILE_MPEG4, &out, &allocs));
    }
    const auto rate = benchmark::Counter::kIsIterationInvariantRate;
    state.counters["text_B/s"] = benchmark::Counter(double(f->floor.payload_bytes), rate, benchmark::Counter::kIs1024);
    state.counters["props/s"] = benchmark::Counter(double(first.out.properties), rate);
    state.counters["chars/s"] = benchmark::Counter(double(first.out.chars), rate);
    state.counters["reads"] = double(first.io.reads);
    state.counters["seeks"] = double(first.io.seeks);
    state.counters["tells"] = double(first.io.tells);
    state.counters["getinfo"] = double(first.io.get_infos);
    state.counters["bytes_read"] = double(first.io.bytes_read);
    state.counters["minimum"] = double(f->floor.Minimum());
    state.counters["min_reads"] = double(f->floor.MinimumReads(kb * 1024));
    state.counters["media_B"] = double(first.io.media_bytes_read);
    state.counters["allocs"] = double(first.allocs.heap_blocks + first.allocs.mallocs);
    SetBufferKb(2);
}

std::string FixtureDir() {
    if (const char *d = std::getenv("MOVMETA_BENCH_FIXTURES")) return d;
    return MOVMETA_BENCH_FIXTURES;
}

void PrintTable(std::vector<Fixture> &fixtures, const std::vector<uint32_t> &sizes) {
    std::printf("\n%-4s %-16s %7s %9s %9s | %5s | %6s %8s %6s %6s %7s %10s %9s %7s %8s %6s %6s %6s\n", "", "file",
                "size MB", "moov KB", "minimum", "buf", "reads", "min reads", "seeks", "tells", "getinfo", "bytes read",
                "x minimum", "media B", "rd@media", "allocs", "props", "status");
    for (Fixture &f : fixtures) {
        for (uint32_t kb : sizes) {
            SetBufferKb(kb);
            const Measure m = ReadOnce(f);
            std::printf("%-4s %-16s %7.1f %9.1f %9" PRIu64 " | %3uKB | %6" PRIu64 " %8" PRIu64 " %6" PRIu64 " %6" PRIu64 " %7" PRIu64
                        " %10" PRIu64 " %9.2f %7" PRIu64 " %8" PRIu64 " %6" PRIu64 " %6" PRIu64 " %6u\n",
                        f.label.c_str(), f.name.c_str(), double(f.file->size) / 1e6, double(f.floor.moov_bytes) / 1024.0,
                        f.floor.Minimum(), kb, m.io.reads, f.floor.MinimumReads(kb * 1024), m.io.seeks, m.io.tells, m.io.get_infos, m.io.bytes_read,
                        double(m.io.bytes_read) / double(f.floor.Minimum()), m.io.media_bytes_read, m.io.reads_in_media,
                        m.allocs.heap_blocks + m.allocs.mallocs, m.out.properties, m.status);
        }
    }
    SetBufferKb(2);
    std::printf("\nminimum: headers of the atoms walked + metadata payloads, from an independent walker.\n"
                "min reads: the fewest buffer-sized reads that bring every one of those bytes in walk order.\n"
                "media B: bytes of 'mdat' payload inside the buffers read (a buffer that starts before an mdat\n"
                "  payload runs on into it); rd@media: reads that started inside an mdat payload (must be 0).\n"
                "allocs: heap blocks and malloc/new calls from open to close (must be 0).\n\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
    // movmeta_bench --refills FILE...: the filter's host reads (its refills)
    // per file at the default 2 KB buffer, for compare.sh to set beside the
    // tool's system reads.
    if (argc > 1 && std::strcmp(argv[1], "--refills") == 0) {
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
        {"(s)", "small_corpus", MOVMETA_TEST_CORPUS "/ffmpeg_udta_moov_last.mov"},
    };
    for (const auto &w : wanted) {
        Fixture f;
        f.label = w.label;
        f.name = w.name;
        f.path = w.path[0] == '/' ? w.path : dir + "/" + w.path;
        f.file = std::make_unique<SparseFile>();
        std::string error;
        if (!f.file->Load(f.path, &error)) {
            std::fprintf(stderr, "movmeta_bench: %s (run bench/make-fixtures.sh)\n", error.c_str());
            continue;
        }
        f.floor = ComputeFloor(*f.file);
        f.file->media = f.floor.media;
        fixtures.push_back(std::move(f));
    }
    if (fixtures.empty()) return 1;

    const std::vector<uint32_t> sizes = {2, 16, 64};
    PrintTable(fixtures, sizes);
    for (Fixture &f : fixtures)
        for (uint32_t kb : sizes)
            benchmark::RegisterBenchmark(("filter/" + f.name + "/buffer:" + std::to_string(kb) + "KB").c_str(),
                                         BM_Filter, &f, kb)
                ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
