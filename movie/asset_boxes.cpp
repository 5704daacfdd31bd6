// The asset boxes of 3GPP user data, read in the extended mode (its rows
// alone reach them). Each is a
// full box (four bytes of version and flags, read past whatever they hold),
// most with a packed language and a text of UTF-8 or of UTF-16 after FE FF,
// ended by a zero character or by the box's end. Fields are read in file
// order through a Box; a field whose bytes are not all there gives no
// value, and nothing after it is read. Each parser leaves the reader at the
// box's end (the status of that seek is its result).
#include <cstddef>

#include "movie/box.h"
#include "movie/extended_output.h"
#include "movie/walks.h"
#include "movmeta/properties.h"

namespace movmeta {
namespace {

constexpr int kFullBoxHeader = 4;

uint16_t EndOfBox(ProcRecord *proc, int64_t end) { return ReaderSeek(proc->reader, end, 0); }

// The language of a 3GPP box: a pad bit and three five-bit letters.
uint32_t BoxLanguage(Box &b) {
    const uint16_t packed = b.Unsigned(2);
    return b.missing ? 0 : PackedIsoLanguage(static_cast<uint16_t>(packed & 0x7FFF));
}

// titl, auth, perf, dscp, gnre: the header, the language, one text.
uint16_t ReadLanguageText(uint32_t property_id, int64_t end, ProcRecord *proc) {
    Box b = BoxUpTo(proc, end);
    b.SkipBytes(kFullBoxHeader);
    const uint32_t language = BoxLanguage(b);
    PutBoxText(b, property_id, language, TextEnd::kZeroOrLimit);
    return EndOfBox(proc, end);
}

// A four-character code field as text, when its four bytes are there.
void PutCodeField(Box &b, uint32_t property_id) {
    const uint32_t code = b.Unsigned(4);
    if (!b.missing) EmitFourCCText(b.proc, property_id, code);
}

// The role byte of a location: its name, or its number when it has none.
void PutLocationRole(ProcRecord *proc, uint32_t role) {
    constexpr const char *kRoles[] = {"shooting", "real", "fictional"};
    constexpr size_t kRoleLengths[] = {8, 4, 9};
    if (role < 3) {
        EmitComposedText(proc, MOVMETA_PROP_LOCATION_ROLE, kRoles[role], kRoleLengths[role]);
        return;
    }
    char digits[21];
    EmitComposedText(proc, MOVMETA_PROP_LOCATION_ROLE, digits, FormatUnsigned(role, digits));
}

// A signed 16.16 fixed-point field (degrees, metres) as a real number.
void PutFixedField(Box &b, uint32_t property_id) {
    const auto raw = static_cast<int32_t>(b.Unsigned(4));
    if (!b.missing) EmitRealProperty(property_id, raw / 65536.0, b.proc);
}

}  // namespace

namespace extended_mode {

uint16_t ReadTitleAsset(int64_t end, ProcRecord *proc) { return ReadLanguageText(MOVMETA_PROP_TITLE, end, proc); }
uint16_t ReadAuthorAsset(int64_t end, ProcRecord *proc) { return ReadLanguageText(MOVMETA_PROP_AUTHOR, end, proc); }
uint16_t ReadPerformerAsset(int64_t end, ProcRecord *proc) {
    return ReadLanguageText(MOVMETA_PROP_PERFORMERS, end, proc);
}
uint16_t ReadDescriptionAsset(int64_t end, ProcRecord *proc) {
    return ReadLanguageText(MOVMETA_PROP_DESCRIPTION, end, proc);
}
uint16_t ReadGenreAsset(int64_t end, ProcRecord *proc) { return ReadLanguageText(MOVMETA_PROP_GENRE, end, proc); }

// albm: the album text, then a track number byte when one follows the text's
// terminator inside the box.
uint16_t ReadAlbumAsset(int64_t end, ProcRecord *proc) {
    Box b = BoxUpTo(proc, end);
    b.SkipBytes(kFullBoxHeader);
    const uint32_t language = BoxLanguage(b);
    PutBoxText(b, MOVMETA_PROP_ALBUM, language, TextEnd::kZeroOrLimit);
    if (!b.missing && !b.AtEnd()) {
        const uint32_t track = b.U8();
        if (!b.missing) EmitNumberProperty(MOVMETA_PROP_ALBUM_TRACK, track, proc);
    }
    return EndOfBox(proc, end);
}

// yrrc: a 16-bit year, no language.
uint16_t ReadYearAsset(int64_t end, ProcRecord *proc) {
    Box b = BoxUpTo(proc, end);
    b.SkipBytes(kFullBoxHeader);
    const uint16_t year = b.Unsigned(2);
    if (!b.missing) EmitNumberProperty(MOVMETA_PROP_RECORDING_YEAR, year, proc);
    return EndOfBox(proc, end);
}

// kywd: the language, a count byte, then per keyword a size byte and that
// many bytes of text (its terminator included). Each keyword is one keywords
// property. The count bounds the loop, and so does the box's end: a keyword
// that runs past the box is read up to the box's end and is the last.
uint16_t ReadKeywordsAsset(int64_t end, ProcRecord *proc) {
    Box b = BoxUpTo(proc, end);
    b.SkipBytes(kFullBoxHeader);
    const uint32_t language = BoxLanguage(b);
    const uint32_t count = b.U8();
    for (uint32_t i = 0; i < count && !b.missing && !b.AtEnd(); ++i) {
        const uint32_t size = b.U8();
        if (b.missing) break;
        const int64_t keyword_end = AddWrapping(ReaderTell(proc->reader), size);
        Box keyword = b.Sub(keyword_end);
        PutBoxText(keyword, MOVMETA_PROP_KEYWORDS, language, TextEnd::kZeroOrLimit);
        if (keyword_end > end || ReaderSeek(proc->reader, keyword_end, 0) != kOk) break;
    }
    return EndOfBox(proc, end);
}

// loci: the language, the place's name, a role byte, longitude, latitude and
// altitude as signed 16.16 fixed-point numbers, the astronomical body and a
// note, each text in the box's language.
uint16_t ReadLocationAsset(int64_t end, ProcRecord *proc) {
    Box b = BoxUpTo(proc, end);
    b.SkipBytes(kFullBoxHeader);
    const uint32_t language = BoxLanguage(b);
    PutBoxText(b, MOVMETA_PROP_LOCATION_NAME, language, TextEnd::kZeroOrLimit);
    const uint32_t role = b.U8();
    if (!b.missing) PutLocationRole(proc, role);
    PutFixedField(b, MOVMETA_PROP_LONGITUDE);
    PutFixedField(b, MOVMETA_PROP_LATITUDE);
    PutFixedField(b, MOVMETA_PROP_ALTITUDE);
    PutBoxText(b, MOVMETA_PROP_LOCATION_BODY, language, TextEnd::kZeroOrLimit);
    PutBoxText(b, MOVMETA_PROP_LOCATION_NOTE, language, TextEnd::kZeroOrLimit);
    return EndOfBox(proc, end);
}

// rtng: the rating entity and criteria (four-character codes), the language,
// the rating text.
uint16_t ReadRatingAsset(int64_t end, ProcRecord *proc) {
    Box b = BoxUpTo(proc, end);
    b.SkipBytes(kFullBoxHeader);
    PutCodeField(b, MOVMETA_PROP_RATING_ENTITY);
    PutCodeField(b, MOVMETA_PROP_RATING_CRITERIA);
    const uint32_t language = BoxLanguage(b);
    PutBoxText(b, MOVMETA_PROP_RATING_INFO, language, TextEnd::kZeroOrLimit);
    return EndOfBox(proc, end);
}

// clsf: the classification entity (a four-character code), the table number,
// the language, the classification text.
uint16_t ReadClassificationAsset(int64_t end, ProcRecord *proc) {
    Box b = BoxUpTo(proc, end);
    b.SkipBytes(kFullBoxHeader);
    PutCodeField(b, MOVMETA_PROP_CLASSIFICATION_ENTITY);
    const uint16_t table = b.Unsigned(2);
    if (!b.missing) EmitNumberProperty(MOVMETA_PROP_CLASSIFICATION_TABLE, table, proc);
    const uint32_t language = BoxLanguage(b);
    PutBoxText(b, MOVMETA_PROP_CLASSIFICATION, language, TextEnd::kZeroOrLimit);
    return EndOfBox(proc, end);
}

}  // namespace extended_mode
}  // namespace movmeta
