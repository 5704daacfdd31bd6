// Shared by the reliability tests: the corpus movies, one whole read of a
// file through the host protocol with faults and break policies, and the
// properties of a run as comparable values.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "movmeta/abi.h"
#include "tests/support/memory_file.h"
#include "tests/support/recording_host.h"
#include "tests/support/filter_options.h"

namespace movmeta::test::reliability {

struct CorpusMovie {
    std::string name;
    std::vector<uint8_t> bytes;
    uint16_t file_id = 1724;
};

inline std::vector<uint8_t> ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The movies of tests/corpus, each with the file id its .expected.json names.
inline std::vector<CorpusMovie> Corpus() {
    static const char *const kNames[] = {
        "ap_iso_cprt.mp4",          "ap_tv_retag.m4v",           "exiftool_itemlist_multilang.mp4",
        "exiftool_userdata.mov",    "ffmpeg_3gp_cprt.3gp",       "ffmpeg_audio_moov_last.m4a",
        "ffmpeg_fragmented.mp4",    "ffmpeg_ilst_faststart.mp4", "ffmpeg_udta_moov_last.mov",
        "gst_qtmux_track_tags.mov", "layout_mdat64.mp4",         "layout_truncated.mp4",
        "lqt_macroman.mov",         "gst_qtmux_fragmented.mov",
    };
    std::vector<CorpusMovie> out;
    for (const char *name : kNames) {
        CorpusMovie m;
        m.name = name;
        m.bytes = ReadBytes(std::string(MOVMETA_TEST_CORPUS) + "/" + name);
        const std::vector<uint8_t> json = ReadBytes(std::string(MOVMETA_TEST_CORPUS) + "/" + name + ".expected.json");
        std::smatch match;
        const std::string text(json.begin(), json.end());
        if (std::regex_search(text, match, std::regex("\"file_id\"\\s*:\\s*(\\d+)")))
            m.file_id = static_cast<uint16_t>(std::stoi(match[1]));
        out.push_back(std::move(m));
    }
    return out;
}

struct RunConfig {
    uint16_t file_id = 1724;
    bool wide = true;
    uint64_t fail_seek_at = 0;
    bool fail_all_seeks_after = false;
    uint64_t fail_read_at = 0;
    bool break_always = false;  // answer every BreakChunk with 1, save and restore between calls
    bool seek_past_end_ok = true;
};

struct ReadRun {
    uint16_t open_status = 0;
    std::vector<uint16_t> statuses;
    std::vector<uint32_t> errors;
    std::vector<Property> properties;
    std::vector<std::string> faults;  // protocol violations the recording host saw
    int end_breaks = 0;
    IoCounters io;
    uint64_t output_calls = 0;
    uint64_t HostCalls() const { return io.Total() + output_calls; }
};

inline ReadRun ReadWith(const std::vector<uint8_t> &bytes, const RunConfig &c) {
    MemoryFile file(bytes, c.wide);
    file.fail_seek_at = c.fail_seek_at;
    file.fail_all_seeks_after = c.fail_all_seeks_after;
    file.fail_read_at = c.fail_read_at;
    file.seek_past_end_ok = c.seek_past_end_ok;
    RecordingHost host;
    if (c.break_always) host.on_chunk = [](int) -> uint16_t { return 1; };
    ReadOptions options;
    options.file_id = c.file_id;
    options.save_between = c.break_always;
    // Every call handles one top-level atom at least, at growing positions.
    options.max_calls = static_cast<int>(bytes.size()) + 3;
    const ReadResult r = ReadWholeFile(file, host, options);
    ReadRun run;
    run.open_status = r.open_status;
    run.statuses = r.read_statuses;
    run.errors = host.errors;
    run.properties = host.properties;
    run.faults = host.faults;
    run.end_breaks = host.end_breaks;
    run.io = file.count;
    run.output_calls = host.trace.size();
    return run;
}

// A property as a comparable value, without its field number (which moves
// when an earlier formatted value is missing).
inline std::string Key(const Property &p) {
    std::string k = std::to_string(p.id) + ":";
    if (p.kind == Property::kNumber) return k + "n" + std::to_string(p.number);
    if (p.kind == Property::kDate) return k + "d" + std::to_string(p.days);
    if (p.kind == Property::kReal) return k + "r" + std::to_string(p.days);
    for (uint16_t ch : p.chars) k += std::to_string(ch) + ",";
    return k;
}
inline std::vector<std::string> Keys(const std::vector<Property> &ps) {
    std::vector<std::string> out;
    for (const Property &p : ps) out.push_back(Key(p));
    return out;
}

// p's characters are a prefix of q's (same id, text properties).
inline bool IsTruncationOf(const Property &p, const Property &q) {
    if (p.id != q.id || p.kind != Property::kText || q.kind != Property::kText) return false;
    if (p.chars.size() > q.chars.size()) return false;
    for (size_t i = 0; i < p.chars.size(); ++i)
        if (p.chars[i] != q.chars[i]) return false;
    return true;
}

}  // namespace movmeta::test::reliability
