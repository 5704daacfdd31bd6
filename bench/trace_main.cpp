// movmeta_trace FILE [BUFFER_KB]: every output-routine call the filter makes
// for FILE, one line each, through the recording host of the tests. The
// optimisations of bench/ are checked by comparing these traces before and
// after a change (bench/check-identical.sh).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "tests/support/recording_host.h"

int main(int argc, char **argv) {
    using namespace movmeta::test;
    if (argc < 2) {
        std::fprintf(stderr, "usage: movmeta_trace FILE [BUFFER_KB]\n");
        return 2;
    }
    if (argc > 2) {
        const unsigned kb = unsigned(std::atoi(argv[2]));
        const unsigned char v[4] = {static_cast<unsigned char>(kb), static_cast<unsigned char>(kb >> 8), 0, 0};
        UTSetGlobalOption(MOVMETA_OPTION_BUFFER_KB, v, sizeof v);
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    MemoryFile file(std::move(bytes));
    RecordingHost host;
    const ReadResult r = ReadWholeFile(file, host);
    std::printf("open %u\n", r.open_status);
    for (uint16_t s : r.read_statuses) std::printf("read %u\n", s);
    for (const std::string &line : host.trace) std::printf("%s\n", line.c_str());
    for (const std::string &f : host.faults) std::printf("fault %s\n", f.c_str());
    std::printf("io reads=%llu seeks=%llu tells=%llu get_infos=%llu bytes=%llu\n", (unsigned long long)file.count.reads,
                (unsigned long long)(file.count.seeks + file.count.seek64s),
                (unsigned long long)(file.count.tells + file.count.tell64s), (unsigned long long)file.count.get_infos,
                (unsigned long long)file.count.bytes_read);
    return 0;
}
