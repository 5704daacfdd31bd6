// One file read through the whole protocol under each kind of host the
// filter meets: the 64-bit file routines, the 32-bit ones, a host that
// refuses seeks past the end of its data, and a host that breaks the read
// into slices of every size (a break after every k-th top-level atom, the
// state saved, scribbled and restored between the calls). Tests compare
// what the variants give against the 64-bit read, so that a change to one
// walk that alters one kind of host alone shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/memory_file.h"
#include "tests/support/recording_host.h"

namespace movmeta::test {

struct HostVariant {
    std::string name;
    bool wide = true;              // the 64-bit routines
    bool seek_past_end_ok = true;  // false: a seek past the data is refused
    int slice = 0;                 // > 0: a break after every slice-th top-level atom
};

// The 64-bit read first (the reference), then the others; slices of 1 to
// max_slice top-level atoms.
inline std::vector<HostVariant> HostVariants(int max_slice) {
    std::vector<HostVariant> out = {
        {"64-bit", true, true, 0},
        {"32-bit", false, true, 0},
        {"64-bit, seeks past the end refused", true, false, 0},
        {"32-bit, seeks past the end refused", false, false, 0},
    };
    for (int k = 1; k <= max_slice; ++k) out.push_back({"slices of " + std::to_string(k), true, true, k});
    return out;
}

struct VariantRun {
    std::vector<std::string> properties;  // DescribeProperty of each, in order
    std::vector<uint32_t> errors;         // ReportError statuses
    std::vector<std::string> faults;      // protocol violations the host saw
    int end_breaks = 0;
    size_t read_calls = 0;
    IoCounters io;
};

inline VariantRun ReadUnder(const std::vector<uint8_t> &bytes, const HostVariant &v, bool extended = false) {
    MemoryFile file(bytes, v.wide);
    file.seek_past_end_ok = v.seek_past_end_ok;
    file.log_calls = false;
    RecordingHost host;
    const int slice = v.slice;
    if (slice > 0) host.on_chunk = [slice](int n) -> uint16_t { return (n + 1) % slice == 0 ? 1 : 0; };
    ReadOptions options;
    options.save_between = slice > 0;
    options.extended = extended;
    options.max_calls = static_cast<int>(bytes.size()) + 3;  // each call handles a top-level atom at least
    const ReadResult r = ReadWholeFile(file, host, options);
    VariantRun run;
    for (const Property &p : host.properties) run.properties.push_back(DescribeProperty(p));
    run.errors = host.errors;
    run.faults = host.faults;
    run.end_breaks = host.end_breaks;
    run.read_calls = r.read_statuses.size();
    run.io = file.count;
    return run;
}

// True when p is q or the start of q.
inline bool IsPrefixOf(const std::vector<std::string> &p, const std::vector<std::string> &q) {
    if (p.size() > q.size()) return false;
    for (size_t i = 0; i < p.size(); ++i)
        if (p[i] != q[i]) return false;
    return true;
}

}  // namespace movmeta::test
