// The filter alone over the files of a list, each held in memory and read
// through the bench's counting host (output routines that only count): the
// least a host of the filter pays per file before its own work and the
// system calls, to set beside read_bench's figures for the read library on
// the same list. The extended mode is on, as in the library by default.
// Prints "filter <files> files <s> s <files/s> files/s (<us> us a file, ...)",
// the best of several passes.
// Usage: movmeta_batch_filter LIST [PASSES]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/counting_host.h"
#include "bench/support/sparse_file.h"
#include "host/file_id.h"
#include "movmeta/host.h"

using namespace movmeta::bench;

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: movmeta_batch_filter LIST [PASSES]\n");
        return 2;
    }
    const int passes = argc > 2 ? std::atoi(argv[2]) : 5;
    std::ifstream list(argv[1]);
    std::vector<std::unique_ptr<SparseFile>> files;
    std::vector<uint16_t> ids;
    std::string path, error;
    while (std::getline(list, path)) {
        if (path.empty()) continue;
        auto f = std::make_unique<SparseFile>();
        if (!f->Load(path, &error)) {
            std::fprintf(stderr, "movmeta_batch_filter: %s: %s\n", path.c_str(), error.c_str());
            return 2;
        }
        // The identification of the hosts: the first 2 KB decide.
        unsigned char head[2048];
        const size_t n = f->size < static_cast<int64_t>(sizeof head) ? static_cast<size_t>(f->size) : sizeof head;
        f->Copy(0, head, n);
        const uint16_t id = movmeta::host::IdentifyFile(head, n).file_id;
        if (id == movmeta::host::kNotAMovie) continue;
        files.push_back(std::move(f));
        ids.push_back(id);
    }
    const uint32_t on = 1;
    UTSetGlobalOption(MOVMETA_OPTION_EXTENDED, &on, sizeof on);
    double best = 1e30;
    uint64_t properties = 0, errors = 0;
    for (int p = 0; p < passes; ++p) {
        OutputCounters out;
        AllocWindow allocs;
        errors = 0;
        const auto t0 = std::chrono::steady_clock::now();
        for (size_t i = 0; i < files.size(); ++i) {
            files[i]->Rewind();
            errors += ReadThroughFilter(files[i]->Io(), ids[i], &out, &allocs) != 0;
        }
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (t < best) best = t;
        properties = out.properties;
    }
    std::printf("filter %zu files %.4f s %.0f files/s (%.2f us a file, %llu properties, %llu errors)\n", files.size(),
                best, static_cast<double>(files.size()) / best, best / static_cast<double>(files.size()) * 1e6,
                static_cast<unsigned long long>(properties), static_cast<unsigned long long>(errors));
    return 0;
}
