// A movie over 4 GiB: 'moov' after a 64-bit 'mdat' of 5 GiB. The file is
// sparse (the mdat payload is a hole), so it costs no disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/host/run_tool.h"

namespace movmeta::test {
namespace {

std::string Be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string Be64(uint64_t v) { return Be32(static_cast<uint32_t>(v >> 32)) + Be32(static_cast<uint32_t>(v)); }
std::string Box(const std::string &type, const std::string &payload) {
    return Be32(static_cast<uint32_t>(8 + payload.size())) + type + payload;
}

TEST(LargeFile, MoovAfterA5GiBMdatIsRead) {
    const std::string dir = MakeTempDir("large");
    const std::string path = dir + "/big.mp4";
    const uint64_t mdat_size = 5ull << 30;  // 5 GiB, header included
    const std::string ftyp = Box("ftyp", "isom" + Be32(0x200) + "isommp41");
    const std::string mdat_header = Be32(1) + "mdat" + Be64(mdat_size);
    // moov > udta > '©nam' text list entry (UTF-8, language 'und').
    const std::string title = "Past four gigabytes";
    const std::string entry = std::string("\x00", 1) + static_cast<char>(title.size()) + "\x55\xC4" + title;
    const std::string moov = Box("moov", Box("udta", Box("\xA9nam", entry)));

#if defined(_WIN32)
    GTEST_SKIP() << "NTFS files are not sparse unless marked so";
#endif
    {
        // Writing past the end leaves a hole: the 5 GiB of media cost no disk.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        const std::string head = ftyp + mdat_header;
        out.write(head.data(), static_cast<std::streamsize>(head.size()));
        out.seekp(static_cast<std::streamoff>(ftyp.size() + mdat_size));
        out.write(moov.data(), static_cast<std::streamsize>(moov.size()));
        ASSERT_TRUE(out.good());
    }
    ASSERT_EQ(std::filesystem::file_size(path), ftyp.size() + mdat_size + moov.size());
    ASSERT_GT(std::filesystem::file_size(path), 4ull << 30);

    const ToolRun r = RunTool({"--json", "--properties", path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc.at("file_id"), 1724);
    // The file type's four (the first 'ftyp', read in the extended mode),
    // then the title of the 'moov' after the 5 GiB.
    ASSERT_EQ(doc.at("properties").size(), 5u) << r.out;
    EXPECT_EQ(doc.at("properties")[0].at("name"), "major_brand");
    EXPECT_EQ(doc.at("properties")[4].at("name"), "title");
    EXPECT_EQ(doc.at("properties")[4].at("text"), title);

    const ToolRun sliced = RunTool({"--json", "--properties", "--slice", path});
    EXPECT_EQ(sliced.out, r.out);
    // The example host's 64-bit file object reads it too.
    const ToolRun example = RunTool({MOVMETA_FILTER_PATH, path}, {}, MOVMETA_MINIMAL_HOST_PATH);
    EXPECT_EQ(example.exit_code, 0) << example.err;
    EXPECT_EQ(example.out, "format: MPEG-4 File\n187: " + title + "\n");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace movmeta::test
