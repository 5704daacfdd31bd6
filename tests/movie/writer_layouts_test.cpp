// Layouts that real writers produce and that the filter once misread, each
// built as the writer lays it out: a 'meta' without version and flags, a
// complete movie followed by stray bytes, and characters above U+FFFF in
// every text form the filter reads.
#include <gtest/gtest.h>

#include "movie/walks.h"
#include "tests/movie/movie_fixture.h"

namespace movmeta::test {
namespace {

// The 'hdlr' of a metadata atom: version and flags, pre-defined 0, the
// handler type, 12 reserved bytes (iTunes writers put 'appl' there), an
// empty name.
Bytes MetaHandler(const std::string &handler) {
    return Atom("hdlr", {U32(0), U32(0), Type(handler), Type("appl"), U32(0), U32(0), U8(0)});
}
// A 'meta' as a plain container: children right after its header.
Bytes PlainMetaAtom(std::initializer_list<Bytes> children) { return Atom("meta", {Cat(children)}); }

std::vector<std::string> Texts(const RecordingHost &host) {
    std::vector<std::string> out;
    for (const Property &p : host.properties)
        out.push_back(std::to_string(p.id) + (p.kind == Property::kText ? " " + p.text : ""));
    return out;
}

// ---- 'meta' without version and flags -----------------------------------

struct MetaCase {
    const char *name;
    Bytes udta_children;
    std::vector<std::string> texts;
};
void PrintTo(const MetaCase &c, std::ostream *os) { *os << c.name; }

std::vector<MetaCase> MetaCases() {
    const Bytes ilst = ItemList({Item("\xA9nam", "Old title"), Item("\251ART", "Encoder era")});
    const Bytes after = TextItem("\251cmt", {MacEntry("after")});
    return {
        // Old FAAC-era files: 'meta' > 'hdlr' 'mdir' > 'ilst', no version and flags.
        {"PlainMetaWithHandler",
         Cat({PlainMetaAtom({MetaHandler("mdir"), ilst}), after}),
         {"187 Old title", "165 Encoder era", "168 after"}},
        {"FullBoxAsBefore",
         Cat({Meta({MetaHandler("mdir"), ilst}), after}),
         {"187 Old title", "165 Encoder era", "168 after"}},
        // QuickTime's keyed layout: its items are typed by key index, which
        // names no property of the base mode; the walk ends at the 'meta' end.
        {"PlainKeyedMeta",
         Cat({PlainMetaAtom({MetaHandler("mdta"), Atom("keys", {U32(0), U32(1), U32(12), Type("mdta"), Str("titl")}),
                             ItemList({Atom(std::string("\0\0\0\1", 4), {DataAtom(1, "Keyed")})})}),
              after}),
         {"168 after"}},
        // Only a first child 'hdlr' marks the plain form: a plain 'meta' that
        // starts with its 'ilst' is read as a full box, and loses the list.
        {"PlainMetaWithoutHandlerFirst", Cat({PlainMetaAtom({ilst, MetaHandler("mdir")}), after}), {"168 after"}},
        // Too short to look at 8 bytes: the 4 bytes are passed over as before.
        {"ShortMeta", Cat({Atom("meta", {U32(0)}), after}), {"168 after"}},
        {"ShortPlainMeta", Cat({Atom("meta", {U32(8), Type("hdlr")}), after}), {"168 after"}},
    };
}

class PlainMeta : public ::testing::TestWithParam<MetaCase> {};

TEST_P(PlainMeta, ItemsReadInBothForms) {
    const MetaCase &c = GetParam();
    MemoryFile file(Cat({FileType("M4A "), Atom("moov", {MovieHeader(0), UserData({c.udta_children})})}));
    MovieRun run;
    ReadAll(run, file);
    EXPECT_EQ(Texts(run.host), c.texts);
    EXPECT_EQ(run.result.read_statuses, std::vector<uint16_t>{0});
    EXPECT_TRUE(run.host.faults.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, PlainMeta, ::testing::ValuesIn(MetaCases()),
                         [](const ::testing::TestParamInfo<MetaCase> &i) { return std::string(i.param.name); });

// The look at the payload reads its first 8 bytes, then the walk seeks to the
// first child: the payload start for the plain form, 4 bytes on for a full box.
TEST(PlainMetaDirect, SeeksToTheFirstChildOfEitherForm) {
    const Bytes plain = PlainMetaAtom({MetaHandler("mdir"), ItemList({})});
    const Bytes full = Meta({MetaHandler("mdir"), ItemList({})});
    for (const Bytes *meta : {&plain, &full}) {
        Bench b(Cat({*meta, Bytes(16, 0)}));
        b.At(8);
        EXPECT_EQ(EnterMeta(static_cast<int64_t>(meta->size()), b.proc()), 0);
        EXPECT_EQ(b.Tell(), meta == &plain ? 8 : 12);
    }
}

// ---- Stray bytes after the last atom --------------------------------------

struct TailCase {
    const char *name;
    Bytes tail;
};

TEST(TrailingBytes, CompleteMovieEndsWithoutFailure) {
    const Bytes movie = Cat({FileType("qt  "), Atom("mdat", {Bytes(64, 0x11)}),
                             Atom("moov", {MovieHeader(86400), UserData({TextItem("\xA9nam", {MacEntry("clip")})})})});
    // An iPhone movie ends with CR LF; 1 to 7 bytes of any kind end it alike,
    // and so does a large-size header cut after its type.
    const TailCase tails[] = {{"CrLf", Bytes{0x0D, 0x0A}},
                              {"OneByte", Bytes{0x00}},
                              {"SevenBytes", Bytes{0, 0, 0, 0x20, 'f', 'r', 'e'}},
                              {"CutLargeSize", Cat({U32(1), Type("mdat"), U32(0)})}};
    for (const TailCase &t : tails) {
        for (bool sliced : {false, true}) {
            SCOPED_TRACE(std::string(t.name) + (sliced ? " sliced" : ""));
            MemoryFile file(Cat({movie, t.tail}));
            file.seek_past_end_ok = false;  // a skip past the end would fail: ErrIo
            MovieRun run;
            if (sliced) run.host.on_chunk = [](int) -> uint16_t { return 1; };
            ReadAll(run, file);
            EXPECT_EQ(Texts(run.host), (std::vector<std::string>{"171", "187 clip"}));
            EXPECT_TRUE(run.host.errors.empty());
            EXPECT_EQ(run.host.end_breaks, 1);
            // Sliced: one call per atom, and the last one reads the cut header.
            EXPECT_EQ(run.result.read_statuses, std::vector<uint16_t>(sliced ? 4 : 1, 0));
        }
    }
}

// ---- Characters above U+FFFF ----------------------------------------------

TEST(Supplementary, EmojiInEveryTextForm) {
    const std::string clap = "Clap \xF0\x9F\x8E\xAC!";  // U+1F3AC, D83C DFAC in UTF-16
    const Bytes utf16 =
        Bytes{0xFE, 0xFF, 0x00, 'C', 0x00, 'l', 0x00, 'a', 0x00, 'p', 0x00, ' ', 0xD8, 0x3C, 0xDF, 0xAC, 0x00, '!'};
    const Bytes movie = Movie({UserData({
        TextItem("\xA9nam", {TextEntry(0x55C4, Str(clap)), TextEntry(0x15C7, utf16)}),  // UTF-8, UTF-16
        Copyright(Cat({Str(clap), U8(0)})),
        Copyright(Cat({utf16, U16(0)})),
        Meta({MetaHandler("mdir"), ItemList({Item("\251alb", clap)})}),
    })});
    MemoryFile file(movie);
    MovieRun run;
    ReadAll(run, file);
    EXPECT_EQ(Texts(run.host),
              (std::vector<std::string>{"187 " + clap, "187 " + clap, "170 " + clap, "170 " + clap, "163 " + clap}));
    // Each as its pair, high half first, under CharSetUnicode.
    for (const Property &p : run.host.properties) {
        const std::vector<uint16_t> want = {'C', 'l', 'a', 'p', ' ', 0xD83C, 0xDFAC, '!'};
        EXPECT_EQ(p.chars, want) << p.id;
    }
    EXPECT_TRUE(run.host.faults.empty());
}

}  // namespace
}  // namespace movmeta::test
