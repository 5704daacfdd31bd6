/* A stand-in filter that the tool's tests drive instead of the real one: it
 * exports the entry points, answers VwGetInfo as a filter must, and does what
 * the file it is given asks, word by word, so that each test can make the
 * tool meet one behaviour of a filter: one that never ends, stalls, fails to
 * open, reports errors, reads or seeks where the host's file object refuses,
 * slices its output, or sends languages, reals and frames the tool does not
 * know. The words (the first 511 bytes of the file, read through the host's
 * file object at VwLocalUp):
 *
 *   open=N      VwStreamOpen returns N
 *   no-reader   VwLocalUp hands back no read buffer
 *   error=N     ReportError(N) (may be repeated; each is sent)
 *   never-end   no read call ever sends the end break; the resume offset
 *               still moves one byte per call
 *   stall       as never-end, with a resume offset that never moves
 *   slices=N    N properties, each followed by a chunk break, then the end
 *   props       properties with languages, reals and unknown frames
 *   option      a text property with the value of option 113 (extended)
 *   seek-end    seek(2, -4), read 4 bytes and tell: their text and the
 *               position, as two properties
 *   read-fault  a read of the last 16 bytes into an address no process may
 *               write (the host's read fails when the file is longer than
 *               its first read), then ReportError(31)
 *   seek-past   a seek beyond the end of the file, then ReportError(31)
 *
 * Built a second time with FAKE_FILTER_NO_INSTANCE: VwAllocProc fails; and a
 * third with FAKE_FILTER_QUICKTIME_ONLY: it serves file id 1705 alone. */
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "movmeta/abi.h"

#if defined(_WIN32)
#define EXPORT __declspec(dllexport)
#else
#define EXPORT __attribute__((visibility("default")))
#endif

enum { kScriptBytes = 512, kRoutineSlots = 143 };

struct ProcRecord {
    void *u1, *u2;
    SoRoutine routines[kRoutineSlots];
    HostIo *io;
    char script[kScriptBytes];
    int64_t resume;       /* offset the save record names */
    uint32_t slices_done; /* slices=N: properties sent so far */
};

/* The script names word (alone, or as word=N); its number in *n. */
static int Has(const struct ProcRecord *p, const char *word, long *n) {
    const size_t len = strlen(word);
    const char *s = p->script;
    while ((s = strstr(s, word)) != NULL) {
        const int starts = s == p->script || s[-1] == ' ' || s[-1] == '\n';
        const char after = s[len];
        if (starts && (after == '\0' || after == ' ' || after == '\n' || after == '\r' || after == '=')) {
            if (n != NULL) *n = after == '=' ? strtol(s + len + 1, NULL, 10) : 0;
            return 1;
        }
        s += len;
    }
    return 0;
}

static void PutChar(struct ProcRecord *p, uint16_t ch) { ((SoPutCharFn)p->routines[SO_PUTCHAR])(ch, p->u1, p->u2); }
static uint16_t PutBreak(struct ProcRecord *p, uint32_t kind) {
    return ((SoPutBreakFn)p->routines[SO_PUTBREAK])(kind, 0, p->u1, p->u2);
}
static void ReportError(struct ProcRecord *p, uint32_t status) {
    ((SoReportErrorFn)p->routines[SO_REPORTERROR])(status, p->u1, p->u2);
}
static void BeginTag(struct ProcRecord *p, uint32_t tag, uint32_t value) {
    uint32_t v = value;
    ((SoBeginTagFn)p->routines[SO_BEGINTAG])(tag, v, &v, p->u1, p->u2);
}
static void EndTag(struct ProcRecord *p, uint32_t tag, uint32_t value) {
    ((SoEndTagFn)p->routines[SO_ENDTAG])(tag, value, p->u1, p->u2);
}
static void SetCharSet(struct ProcRecord *p, uint32_t cs) {
    ((SoSetCharSetFn)p->routines[SO_SETCHARSET])(cs, p->u1, p->u2);
}
static void PutValue(struct ProcRecord *p, uint32_t type, const void *bytes, size_t n) {
    ValueRecord record;
    memset(&record, 0, sizeof record);
    memcpy(record.value, bytes, n);
    ((SoPutFieldValueFn)p->routines[SO_PUTFIELDVALUE])(type, 0, &record, p->u1, p->u2);
}

/* A text property of ASCII characters as UTF-16 units, with a language
 * frame first when language is not 0. */
static void Text(struct ProcRecord *p, uint32_t id, uint32_t language, const char *text) {
    BeginTag(p, MOVMETA_TAG_PROPERTY, id);
    if (language != 0) {
        BeginTag(p, MOVMETA_TAG_LANGUAGE, language);
        EndTag(p, MOVMETA_TAG_LANGUAGE, language);
    }
    SetCharSet(p, MOVMETA_CHARSET_UNICODE);
    for (const char *c = text; *c != '\0'; ++c) PutChar(p, (uint16_t)(unsigned char)*c);
    EndTag(p, MOVMETA_TAG_PROPERTY, id);
}

static void Real(struct ProcRecord *p, uint32_t id, double value) {
    BeginTag(p, MOVMETA_TAG_PROPERTY, id);
    PutValue(p, MOVMETA_VALUE_REAL, &value, sizeof value);
    EndTag(p, MOVMETA_TAG_PROPERTY, id);
}

static void Props(struct ProcRecord *p) {
    /* A language frame before any property names nothing. */
    BeginTag(p, MOVMETA_TAG_LANGUAGE, 0x656E67);
    EndTag(p, MOVMETA_TAG_LANGUAGE, 0x656E67);
    /* title[fra]: "Titre " and U+1F3AC as its surrogate pair. */
    BeginTag(p, MOVMETA_TAG_PROPERTY, 187);
    BeginTag(p, MOVMETA_TAG_LANGUAGE, 0x667261);
    EndTag(p, MOVMETA_TAG_LANGUAGE, 0x667261);
    SetCharSet(p, MOVMETA_CHARSET_UNICODE);
    for (const char *c = "Titre "; *c != '\0'; ++c) PutChar(p, (uint16_t)*c);
    PutChar(p, 0xD83C);
    PutChar(p, 0xDFAC);
    EndTag(p, MOVMETA_TAG_PROPERTY, 187);
    /* Not three lower-case letters: no language. */
    Text(p, 165, 0x414243, "Upper-case code");
    Text(p, 168, 0x01667261, "Code above 24 bits");
    /* The language of one property does not carry over to the next. */
    Text(p, 163, 0, "No language");
    Real(p, 1500, 2.5);
    Real(p, 1501, 0.1);
    Real(p, 1502, 1.0 / 3.0);
    Real(p, 1503, 3.0);
    Real(p, 1504, 1e21);
    Real(p, 1505, -2.5e-7);
    {
        const uint64_t nan_bits = 0x7FF8000000000000ull;
        double nan_value;
        memcpy(&nan_value, &nan_bits, sizeof nan_value);
        Real(p, 1506, nan_value);
    }
    /* A value type no host knows: the property stays an (empty) text. */
    {
        const uint32_t seven = 7;
        BeginTag(p, MOVMETA_TAG_PROPERTY, 203);
        PutValue(p, 99, &seven, sizeof seven);
        EndTag(p, MOVMETA_TAG_PROPERTY, 203);
    }
    /* A tag no host knows, inside a property: its characters stay text. */
    BeginTag(p, MOVMETA_TAG_PROPERTY, 172);
    BeginTag(p, 0xA0019999u, 5);
    SetCharSet(p, MOVMETA_CHARSET_UNICODE);
    PutChar(p, 'x');
    EndTag(p, 0xA0019999u, 5);
    EndTag(p, MOVMETA_TAG_PROPERTY, 172);
}

static void Option(struct ProcRecord *p) {
    unsigned char value[16] = {0};
    uint32_t size = sizeof value, on = 0;
    if (UTGetGlobalOption(MOVMETA_OPTION_EXTENDED, value, &size) != 0) {
        Text(p, 180, 0, "option 113 unset");
        return;
    }
    memcpy(&on, value, sizeof on);
    Text(p, 180, 0, on == 1 ? "option 113 = 1" : on == 0 ? "option 113 = 0" : "option 113 = other");
}

static void SeekEnd(struct ProcRecord *p) {
    char tail[5] = {0};
    uint32_t got = 0, pos = 0;
    char digits[16];
    if (p->io->seek(p->io, 2, -4) != 0 || p->io->read(p->io, tail, 4, &got) != 0 || got != 4 ||
        p->io->tell(p->io, &pos) != 0) {
        ReportError(p, MOVMETA_ERR_IO);
        return;
    }
    Text(p, 187, 0, tail);
    {
        int n = 0;
        char rev[16];
        do {
            rev[n++] = (char)('0' + pos % 10);
            pos /= 10;
        } while (pos != 0 && n < 15);
        for (int i = 0; i < n; ++i) digits[i] = rev[n - 1 - i];
        digits[n] = '\0';
    }
    Text(p, 168, 0, digits);
}

EXPORT int32_t VwGetInfo(void *answer, uint16_t id) {
    static const uint16_t ids[3] = {MOVMETA_FILE_QUICKTIME, MOVMETA_FILE_MPEG4, MOVMETA_FILE_MPEG7};
    uint16_t v;
    switch (id) {
    case MOVMETA_INFO_SAVE_SIZE:
        v = MOVMETA_SAVE_SIZE;
        memcpy(answer, &v, sizeof v);
        return 1;
#if defined(FAKE_FILTER_QUICKTIME_ONLY)
    case MOVMETA_INFO_FILE_COUNT:
        v = 1;
        memcpy(answer, &v, sizeof v);
        return 1;
#else
    case MOVMETA_INFO_FILE_COUNT:
        v = 3;
        memcpy(answer, &v, sizeof v);
        return 1;
#endif
    case MOVMETA_INFO_FILE_IDS: memcpy(answer, ids, sizeof ids); return 1;
    default: return 0;
    }
}

EXPORT ProcRecord *VwAllocProc(void) {
#if defined(FAKE_FILTER_NO_INSTANCE)
    return NULL;
#else
    return (ProcRecord *)calloc(1, sizeof(struct ProcRecord));
#endif
}
EXPORT void VwFreeProc(ProcRecord *p) { free(p); }
EXPORT void VwSetUser(void *u1, void *u2, ProcRecord *p) {
    p->u1 = u1;
    p->u2 = u2;
}
EXPORT void VwSetSoRtn(int16_t id, SoRoutine routine, ProcRecord *p) {
    if (id > 0 && id < kRoutineSlots) p->routines[id] = routine;
}
EXPORT void VwLocalUp(HostIo *io, BufferedReader **reader, ProcRecord *p) {
    uint32_t got = 0;
    p->io = io;
    memset(p->script, 0, sizeof p->script);
    if (io->read(io, p->script, kScriptBytes - 1, &got) != 0) got = 0;
    p->script[got] = '\0';
    *reader = Has(p, "no-reader", NULL) ? NULL : (BufferedReader *)p;
}
EXPORT int32_t VwLocalDown(BufferedReader *reader, HostIo **io) {
    *io = reader != NULL ? ((struct ProcRecord *)reader)->io : NULL;
    return 0;
}
EXPORT void VwGetData(void *save, ProcRecord *p) {
    const uint32_t more = 1;
    memset(save, 0, MOVMETA_SAVE_SIZE);
    memcpy(save, &more, sizeof more);
    memcpy((unsigned char *)save + 8, &p->resume, sizeof p->resume);
}
EXPORT void VwSetData(const void *save, ProcRecord *p) {
    memcpy(&p->resume, (const unsigned char *)save + 8, sizeof p->resume);
}
EXPORT uint16_t VwStreamOpen(BufferedReader *r, uint16_t id, void *u, void *info, ProcRecord *p) {
    long n = 0;
    (void)r;
    (void)id;
    (void)u;
    memcpy((unsigned char *)info + 24, "Fake File", 10);
    return Has(p, "open", &n) ? (uint16_t)n : 0;
}
EXPORT uint16_t VwStreamSection(void *u, ProcRecord *p) {
    (void)u;
    (void)p;
    return 0;
}
EXPORT uint16_t VwStreamRead(void *u, ProcRecord *p) {
    long n = 0;
    (void)u;
    if (Has(p, "never-end", NULL) || Has(p, "stall", NULL)) {
        if (p->resume == 0) Text(p, 187, 0, "before the stall");
        if (Has(p, "never-end", NULL)) p->resume += 1;
        return 0;
    }
    if (Has(p, "slices", &n)) {
        while (p->slices_done < (uint32_t)n) {
            char text[] = "slice 0";
            text[6] = (char)('0' + p->slices_done % 10);
            Text(p, 187, 0, text);
            ++p->slices_done;
            p->resume += 1;
            if (PutBreak(p, MOVMETA_BREAK_CHUNK) != 0) return 0;
        }
    }
    if (Has(p, "props", NULL)) Props(p);
    if (Has(p, "option", NULL)) Option(p);
    if (Has(p, "seek-end", NULL)) SeekEnd(p);
    if (Has(p, "read-fault", NULL)) {
        uint32_t got = 0;
        /* The last 16 bytes: past the bytes the host read for
           identification when the file is longer than its first read, so
           that the host's own read of the file meets the address. */
        if (p->io->seek64(p->io, 2, -16) == 0 && p->io->read(p->io, (void *)(uintptr_t)16, kScriptBytes, &got) != 0)
            ReportError(p, MOVMETA_ERR_IO);
    }
    if (Has(p, "seek-past", NULL) && p->io->seek64(p->io, 0, INT64_C(1) << 40) != 0) ReportError(p, MOVMETA_ERR_IO);
    {
        /* Every error=N of the script, in order. */
        const char *s = p->script;
        while ((s = strstr(s, "error=")) != NULL) {
            ReportError(p, (uint32_t)strtol(s + 6, NULL, 10));
            s += 6;
        }
    }
    PutBreak(p, MOVMETA_BREAK_END);
    return 0;
}
EXPORT uint16_t VwStreamClose(void *u, ProcRecord *p) {
    (void)u;
    (void)p;
    return 0;
}
