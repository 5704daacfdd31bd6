// movmeta_atomfloor FILE...: what the independent walker counts in each file.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "bench/support/atom_floor.h"
#include "bench/support/sparse_file.h"

int main(int argc, char **argv) {
    using namespace movmeta::bench;
    // One file that fails to load turns the exit code to 1, but the loop goes on, so the others
    // still get their line.
    int rc = 0;
    for (int i = 1; i < argc; ++i) {
        SparseFile f;
        std::string error;
        if (!f.Load(argv[i], &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            rc = 1;
            continue;
        }
        // Called with the file alone, ComputeFloor walks in the base mode: fields and headers that
        // count only in the extended mode are left out of these totals.
        const AtomFloor a = ComputeFloor(f);
        std::printf("%s size=%" PRId64 " data=%" PRIu64 " moov=%" PRIu64 " atoms=%" PRIu64 " headers=%" PRIu64
                    " payload=%" PRIu64 " minimum=%" PRIu64 " text_items=%" PRIu64 " list_items=%" PRIu64 "\n",
                    argv[i], f.size, f.DataBytes(), a.moov_bytes, a.atoms_walked, a.header_bytes, a.payload_bytes,
                    a.Minimum(), a.text_items, a.list_items);
    }
    return rc;
}
