// The tool against filters that misbehave: a stand-in filter
// (fake_filter.c) does what the file it reads says, so each row below makes
// the tool meet one behaviour and checks that the read ends, with the
// properties sent before it kept and one line on standard error that says
// what happened.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tests/host/run_tool.h"

namespace movmeta::test {
namespace {

using nlohmann::json;

struct Row {
    const char *name;
    std::string script;  // the file's bytes
    std::vector<std::string> options;
    int exit_code;
    std::string error;                // the message after "movmeta: FILE: ", empty for none
    std::vector<std::string> titles;  // the texts of the properties, in order
    uint32_t code;                    // the JSON error code, 0 for none
    const char *kind = "filter";      // the JSON error kind
};

std::vector<std::string> Texts(const json &doc) {
    std::vector<std::string> texts;
    for (const json &p : doc.at("properties")) texts.push_back(p.value("text", std::string("?")));
    return texts;
}

TEST(FilterBehaviour, EveryReadEndsWithWhatTheFilterSaid) {
    // Longer than the tool's first read of a file (its 2 KB head and the
    // bytes read ahead with it, 8 KB in all), so that a read near the end
    // goes to the system.
    const std::string padding(12000, ' ');
    const std::string never_end = "never-end" + std::string(100, ' ');  // 109 bytes
    const std::vector<Row> rows = {
        {"a filter that never sends its end break",
         never_end,
         {},
         1,
         "the filter did not finish the file",
         {"before the stall"},
         0},
        {"the same, slice by slice: the resume offset runs past the end",
         never_end,
         {"--slice"},
         1,
         "the filter resumed past the end of the file, at offset 110",
         {"before the stall"},
         0},
        {"a filter whose resume offset never moves",
         "stall",
         {"--slice"},
         1,
         "the filter made no progress at offset 0",
         {"before the stall", "before the stall"},
         0},
        {"VwStreamOpen fails", "open=9", {}, 1, "the filter cannot open the file (bad file)", {}, 9},
        {"VwStreamOpen fails with a status the tool has no name for",
         "open=77",
         {},
         1,
         "the filter cannot open the file (unknown error)",
         {},
         77},
        {"errors reported: the first one counts",
         "slices=1 error=18 error=31",
         {},
         1,
         "filter error 18 (no reader)",
         {"slice 0"},
         18},
        {"an I/O error without a failed read or seek", "error=31", {}, 1, "filter error 31 (I/O error)", {}, 31},
        {"a seek past the end: the file is truncated",
         "slices=1 seek-past",
         {},
         1,
         "the file is truncated: an atom runs past its end (filter error 31, I/O)",
         {"slice 0"},
         31},
        {"no read buffer", "no-reader", {}, 1, "the filter could not allocate its read buffer", {}, 0, "unreadable"},
        {"slices read in one go", "slices=3", {}, 0, "", {"slice 0", "slice 1", "slice 2"}, 0},
        {"slices stopped and resumed", "slices=3", {"--slice"}, 0, "", {"slice 0", "slice 1", "slice 2"}, 0},
        {"slices with a one-kilobyte buffer",
         "slices=3",
         {"--slice", "--buffer-kb", "1"},
         0,
         "",
         {"slice 0", "slice 1", "slice 2"},
         0},
        {"the 32-bit seek from the end and tell", "seek-end abcd", {}, 0, "", {"abcd", "13"}, 0},
#if !defined(_WIN32)
        // A failed system read fails the file as unreadable, whatever the
        // filter made of the missing bytes.
        {"a read that fails",
         "read-fault" + padding,
         {},
         1,
         "read error at offset 11994: Bad address",
         {},
         0,
         "unreadable"},
#endif
    };
    const std::string dir = MakeTempDir("fake");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir + "/script.mp4";
        WriteFileBytes(path, row.script);
        std::vector<std::string> args = {"--filter",    MOVMETA_FAKE_FILTER_PATH, "--file-id", "1724", "--json",
                                         "--properties"};
        args.insert(args.end(), row.options.begin(), row.options.end());
        args.push_back(path);
        const ToolRun r = RunTool(args);
        EXPECT_EQ(r.exit_code, row.exit_code) << r.err;
        if (row.error.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
            EXPECT_EQ(r.ErrLines()[0], "movmeta: " + path + ": " + row.error);
        }
        const json doc = json::parse(r.out);
        EXPECT_EQ(Texts(doc), row.titles) << r.out;
        EXPECT_EQ(doc.at("status"), row.error.empty() ? "ok" : "error");
        if (!row.error.empty()) {
            EXPECT_EQ(doc.at("error").at("kind"), row.kind);
            EXPECT_EQ(doc.at("error").at("message"), row.error);
            EXPECT_EQ(doc.at("error").value("code", 0u), row.code);
        }
    }
}

TEST(FilterBehaviour, NoInstanceFailsEachFileAndTheBatchGoesOn) {
    const std::string dir = MakeTempDir("noinstance");
    WriteFileBytes(dir + "/a.mp4", "slices=1");
    WriteFileBytes(dir + "/b.mp4", "slices=1");
    const ToolRun r = RunTool({"--filter", MOVMETA_FAKE_NO_INSTANCE_PATH, "--file-id", "1724", "--jsonl",
                               "--properties", dir + "/a.mp4", dir + "/b.mp4"});
    EXPECT_EQ(r.exit_code, 1);
    ASSERT_EQ(r.ErrLines().size(), 2u) << r.err;
    EXPECT_EQ(r.ErrLines()[1], "movmeta: " + dir + "/b.mp4: the filter could not allocate an instance");
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
}

TEST(FilterBehaviour, AFileIdTheFilterDoesNotServe) {
    // An MPEG-4 movie for a filter that reads QuickTime alone: refused
    // before the filter is called, and the batch goes on.
    const std::string mp4 = std::string(MOVMETA_TEST_CORPUS) + "/ffmpeg_ilst_faststart.mp4";
    const std::string mov = std::string(MOVMETA_TEST_CORPUS) + "/lqt_macroman.mov";
    const ToolRun r = RunTool({"--filter", MOVMETA_FAKE_QUICKTIME_ONLY_PATH, "--jsonl", "--properties", mp4, mov});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.ErrLines(), std::vector<std::string>{"movmeta: " + mp4 + ": the filter does not read file id 1724"});
    std::istringstream in(r.out);
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_EQ(json::parse(first).at("error").at("kind"), "unsupported");
    EXPECT_EQ(json::parse(first).at("format"), "MPEG-4 File");
    EXPECT_EQ(json::parse(second).at("status"), "ok");
    // Asking for that id is bad usage.
    const ToolRun forced = RunTool({"--filter", MOVMETA_FAKE_QUICKTIME_ONLY_PATH, "--file-id", "1724", mov});
    EXPECT_EQ(forced.exit_code, 2);
    EXPECT_EQ(forced.ErrLines(),
              std::vector<std::string>{"movmeta: --file-id 1724: the filter reads only file ids 1705"});
}

TEST(FilterBehaviour, ExtendedModeIsTheDefault) {
    // What the filter finds in option 113 when it opens the file.
    const std::string dir = MakeTempDir("option");
    const std::string path = dir + "/option.mp4";
    WriteFileBytes(path, "option");
    const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
        {{}, "information: option 113 = 1\n"},
        {{"--no-extended"}, "information: option 113 unset\n"},
        {{"--buffer-kb", "4"}, "information: option 113 = 1\n"},
        {{"--no-extended", "--slice"}, "information: option 113 unset\n"},
    };
    for (const auto &[options, expected] : rows) {
        std::vector<std::string> args = {"--filter",   MOVMETA_FAKE_FILTER_PATH, "--file-id", "1724", "--fields",
                                         "information"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(path);
        const ToolRun r = RunTool(args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, expected) << testing::PrintToString(options);
    }
}

TEST(FilterBehaviour, LanguagesRealsAndUnknownFramesEndToEnd) {
    const std::string dir = MakeTempDir("props");
    const std::string path = dir + "/props.mp4";
    WriteFileBytes(path, "props");
    const std::vector<std::string> base = {"--filter", MOVMETA_FAKE_FILTER_PATH, "--file-id", "1724"};
    std::vector<std::string> args = base;
    args.push_back(path);
    const ToolRun text = RunTool(args);
    EXPECT_EQ(text.exit_code, 0) << text.err;
    // The document's tags: the first title whatever its language; the
    // reals in their shortest form; the NaN has no value to show.
    EXPECT_EQ(text.out,
              "format: Fake File\n"
              "file_id: 1724\n"
              "size: 5 bytes\n"
              "tags:\n"
              "  title: Titre \xF0\x9F\x8E\xAC\n"
              "  artist: Upper-case code\n"
              "  comment: Code above 24 bits\n"
              "  album: No language\n"
              "  property_1500: 2.5\n"
              "  property_1501: 0.1\n"
              "  property_1502: 0.3333333333333333\n"
              "  property_1503: 3\n"
              "  property_1504: 1e+21\n"
              "  property_1505: -2.5e-07\n"
              "  movie_width: \n"
              "  description: x\n");
    // The filter's list, each property with its language, as the filter gave it.
    std::vector<std::string> listed = base;
    for (const char *a : {"--properties", "--fields", "status"}) listed.push_back(a);
    listed.push_back(path);
    EXPECT_EQ(RunTool(listed).out,
              "properties:\n"
              "  title[fra]: Titre \xF0\x9F\x8E\xAC\n"
              "  artist: Upper-case code\n"
              "  comment: Code above 24 bits\n"
              "  album: No language\n"
              "  property_1500: 2.5\n"
              "  property_1501: 0.1\n"
              "  property_1502: 0.3333333333333333\n"
              "  property_1503: 3\n"
              "  property_1504: 1e+21\n"
              "  property_1505: -2.5e-07\n"
              "  property_1506: nan\n"
              "  movie_width: \n"
              "  description: x\n");
    args.insert(args.begin(), {"--jsonl", "--properties"});
    const json doc = json::parse(RunTool(args).out);
    EXPECT_EQ(doc.at("properties")[0].at("language"), "fra");
    EXPECT_EQ(doc.at("properties")[4], (json{{"id", 1500}, {"name", "property_1500"}, {"real", 2.5}}));
    EXPECT_TRUE(doc.at("properties")[10].at("real").is_null());
    // The trace names the language frame and the real.
    std::vector<std::string> trace_args = base;
    for (const std::string &a : {std::string("--trace"), path}) trace_args.push_back(a);
    const ToolRun traced = RunTool(trace_args);
    EXPECT_NE(traced.err.find("BeginTag(language 0xA0010005, 0x667261 fra, &code)"), std::string::npos) << traced.err;
    EXPECT_NE(traced.err.find("PutFieldValue(real 8, 0, 2.5)"), std::string::npos) << traced.err;
    EXPECT_EQ(traced.out, text.out);
}

}  // namespace
}  // namespace movmeta::test
