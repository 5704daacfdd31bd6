/*
 * A small but complete movmeta host in C, on the filter's own interface: it
 * loads the filter, identifies the file's kind from its first bytes as the
 * movmeta tool does, reads it and prints its format ("format: MPEG-4 File")
 * and then each property as one line, "id: value", in UTF-8. It knows only
 * <movmeta/abi.h> and <movmeta/host.h>.
 *
 * It resolves one name, VwGetRtns, and takes the other entry points from
 * the slots of the table that VwGetRtns fills (MOVMETA_SLOT_*).
 *
 * What makes it correct rather than merely short:
 *   - a file is handed to the filter only when its first bytes make it a
 *     QuickTime, MPEG-4 or MPEG-7 file, with that file id: text, an empty
 *     file, or a file that starts with no movie atom is "not a movie";
 *   - the file object offers the 64-bit routines (files past 4 GiB) and
 *     refuses positions past the end of the file, so that an atom claiming
 *     more bytes than a truncated download holds is the filter's I/O error,
 *     not a silent short read;
 *   - every status is checked (the filter's answers, VwAllocProc, VwLocalUp,
 *     VwStreamOpen, VwStreamRead, ReportError) and any failure exits 1;
 *   - the read loop is bounded, even for a filter that never ends the file;
 *   - texts are decoded by the character set the filter names (Mac OS Roman,
 *     UTF-16, Latin-1) into UTF-8, control characters escaped as \xNN.
 *
 *   cc -o minimal_host minimal_host.c $(pkg-config --cflags movmeta) -ldl
 *   ./minimal_host "$(pkg-config --variable=filter movmeta)" sample.mov
 *
 * Exit status: 0 when the whole file was read, 1 when the file or the
 * filter failed, 2 for a usage error or a library that is not the filter.
 */
#if !defined(_WIN32)
#define _FILE_OFFSET_BITS 64 /* fseeko/ftello on 64-bit offsets */
#define _POSIX_C_SOURCE 200809L
#endif

#include <stdio.h>
#include <string.h>

#include <movmeta/abi.h>
#include <movmeta/host.h>

#if defined(_WIN32)
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#define OPEN_LIBRARY(path) ((void *)LoadLibraryA(path))
/* The address of an entry point, copied into a function pointer (ISO C has no cast between the two). */
#define LOAD_SYMBOL(var, lib, name) \
    do { \
        FARPROC address_ = GetProcAddress((HMODULE)(lib), name); \
        memcpy(&(var), &address_, sizeof(var)); \
    } while (0)
#define SEEK_FILE(f, off) _fseeki64(f, off, SEEK_SET)
#define TELL_FILE(f) _ftelli64(f)
#define SEEK_FILE_END(f) _fseeki64(f, 0, SEEK_END)
#else
#include <dlfcn.h>
#define OPEN_LIBRARY(path) dlopen(path, RTLD_NOW | RTLD_LOCAL)
/* The address of an entry point, copied into a function pointer (ISO C has no cast between the two). */
#define LOAD_SYMBOL(var, lib, name) \
    do { \
        void *address_ = dlsym(lib, name); \
        memcpy(&(var), &address_, sizeof(var)); \
    } while (0)
#define SEEK_FILE(f, off) fseeko(f, (off_t)(off), SEEK_SET)
#define TELL_FILE(f) ((int64_t)ftello(f))
#define SEEK_FILE_END(f) fseeko(f, 0, SEEK_END)
#endif

/* ---- The file object --------------------------------------------------- */

typedef struct {
    HostIo io; /* first: the filter receives a pointer to it */
    FILE *f;
    int64_t size; /* learnt at open; positions run from 0 to size */
    int64_t pos;
    int refused_past_end;
    int read_failed;
} File;

static int32_t SeekTo(File *file, int64_t target) {
    if (target < 0) return 1;
    if (target > file->size) { /* an atom runs past the end of the file */
        file->refused_past_end = 1;
        return 1;
    }
    file->pos = target;
    return 0;
}

static int32_t Read(HostIo *h, void *buf, uint32_t count, uint32_t *got) {
    File *file = (File *)h;
    *got = 0;
    uint64_t want = count;
    if ((uint64_t)(file->size - file->pos) < want) want = (uint64_t)(file->size - file->pos);
    if (want == 0) return 0; /* the end of the file */
    if (SEEK_FILE(file->f, file->pos) != 0) {
        file->read_failed = 1;
        return 1;
    }
    size_t n = fread(buf, 1, (size_t)want, file->f);
    if (n != want) { /* a read error, or the file shrank while it was read */
        file->read_failed = 1;
        return 1;
    }
    file->pos += (int64_t)n;
    *got = (uint32_t)n;
    return 0;
}
static int32_t Seek(HostIo *h, uint16_t whence, int32_t off) {
    File *file = (File *)h;
    return SeekTo(file, whence == 2 ? file->size + off : (int64_t)(uint32_t)off);
}
static int32_t Tell(HostIo *h, uint32_t *pos) {
    File *file = (File *)h;
    *pos = (uint32_t)file->pos;
    return file->pos > 0xFFFFFFFFll ? 1 : 0;
}
static int32_t GetInfo(HostIo *h, uint32_t id, void *buf) {
    (void)h;
    (void)buf;
    return id == MOVMETA_IO_INFO_64BIT ? 0 : 1; /* yes: the filter uses seek64 and tell64 */
}
static int32_t Seek64(HostIo *h, uint16_t whence, int64_t off) {
    File *file = (File *)h;
    return SeekTo(file, whence == 2 ? file->size + off : whence == 1 ? file->pos + off : off);
}
static int32_t Tell64(HostIo *h, int64_t *pos) {
    *pos = ((File *)h)->pos;
    return 0;
}

/* ---- The output routines ----------------------------------------------- */

/* Mac OS Roman bytes 0x80 to 0xFF as Unicode (Apple's mapping). */
static const uint16_t kMacRoman[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

typedef struct {
    int in_property;
    int in_value; /* a formatted value's picture: not text */
    uint32_t charset;
    uint16_t high; /* a UTF-16 high surrogate waiting for its low half */
    int ended;
    int error; /* the first ReportError status, 0 without one */
} Output;

static void PutCodePoint(uint32_t cp) {
    if (cp < 0x20 || cp == 0x7F) { /* control characters: escaped */
        printf("\\x%02X", (unsigned)cp);
    } else if (cp < 0x80) {
        putchar((int)cp);
    } else if (cp < 0x800) {
        putchar((int)(0xC0 | cp >> 6));
        putchar((int)(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        putchar((int)(0xE0 | cp >> 12));
        putchar((int)(0x80 | (cp >> 6 & 0x3F)));
        putchar((int)(0x80 | (cp & 0x3F)));
    } else {
        putchar((int)(0xF0 | cp >> 18));
        putchar((int)(0x80 | (cp >> 12 & 0x3F)));
        putchar((int)(0x80 | (cp >> 6 & 0x3F)));
        putchar((int)(0x80 | (cp & 0x3F)));
    }
}

static void FlushSurrogate(Output *o) {
    if (o->high != 0) PutCodePoint(0xFFFD); /* an unpaired half */
    o->high = 0;
}

static void PutChar(uint16_t ch, void *u1, void *u2) {
    Output *o = (Output *)u1;
    (void)u2;
    if (!o->in_property || o->in_value) return;
    if (o->charset == MOVMETA_CHARSET_MACINTOSH) {
        PutCodePoint(ch < 0x80 ? ch : kMacRoman[(ch & 0xFF) - 0x80]);
    } else if (o->charset == MOVMETA_CHARSET_UNICODE) {
        if (ch >= 0xDC00 && ch <= 0xDFFF && o->high != 0) {
            PutCodePoint(0x10000u + ((uint32_t)(o->high - 0xD800u) << 10) + (ch - 0xDC00u));
            o->high = 0;
            return;
        }
        FlushSurrogate(o);
        if (ch >= 0xD800 && ch <= 0xDBFF)
            o->high = ch;
        else
            PutCodePoint(ch >= 0xDC00 && ch <= 0xDFFF ? 0xFFFD : ch);
    } else { /* the initial character set: Latin-1 */
        PutCodePoint(ch >= 0xD800 && ch <= 0xDFFF ? 0xFFFD : ch);
    }
}
static void SetCharSet(uint32_t charset, void *u1, void *u2) {
    Output *o = (Output *)u1;
    (void)u2;
    FlushSurrogate(o);
    o->charset = charset;
}
static void BeginTag(uint32_t tag, uint32_t value, uint32_t *addr, void *u1, void *u2) {
    Output *o = (Output *)u1;
    (void)addr;
    (void)u2;
    if (tag == MOVMETA_TAG_PROPERTY) {
        printf("%u: ", (unsigned)value);
        o->in_property = 1;
    } else if (tag == MOVMETA_TAG_VALUE) {
        o->in_value = 1;
    }
}
static void EndTag(uint32_t tag, uint32_t value, void *u1, void *u2) {
    Output *o = (Output *)u1;
    (void)value;
    (void)u2;
    if (tag == MOVMETA_TAG_VALUE) {
        o->in_value = 0;
    } else if (tag == MOVMETA_TAG_PROPERTY && o->in_property) {
        FlushSurrogate(o);
        putchar('\n');
        o->in_property = 0;
    }
}
static void PutFieldValue(uint32_t type, uint32_t zero, const void *value, void *u1, void *u2) {
    (void)zero;
    (void)u1;
    (void)u2;
    ValueRecord v;
    memcpy(&v, value, sizeof v);
    if (type == MOVMETA_VALUE_NUMBER) {
        int32_t n;
        memcpy(&n, v.value, sizeof n);
        printf("%ld", (long)n);
    } else { /* a date (days since 1904-01-01 00:00 UTC) or a real */
        double d;
        memcpy(&d, v.value, sizeof d);
        printf(type == MOVMETA_VALUE_DATE ? "%.17g days" : "%.17g", d);
    }
}
static uint16_t PutBreak(uint32_t kind, uint32_t info, void *u1, void *u2) {
    (void)info;
    (void)u2;
    if (kind == MOVMETA_BREAK_END) ((Output *)u1)->ended = 1;
    return MOVMETA_BREAK_GO_ON; /* one read call reads the whole file */
}
static void ReportError(uint32_t status, void *u1, void *u2) {
    Output *o = (Output *)u1;
    (void)u2;
    if (o->error == 0) o->error = (int)status;
}

/* ---- The protocol ------------------------------------------------------ */

/* ---- Identification: which file id a file is, as the movmeta tool tells -- */

#define NOT_A_MOVIE 0u

/* The brands of the MPEG-4 family, four characters each; the 3GPP ones
 * (3gp*, 3g2*, 3ge*, 3gg*, 3gh*, 3gm*, 3gr*, 3gs*, 3gt*) by their prefix. */
static const char kMpeg4Brands[] =
    "isomiso2iso3iso4iso5iso6iso7iso8iso9mp41mp42mp71avc1hvc1av01"
    "M4A M4V M4VHM4VPM4B M4P dashmsdhmsixcmfccmf2f4v f4p f4a f4b "
    "F4V F4P mmp4MSNVXAVCkddiKDDIndas";
/* The first atoms of a QuickTime movie written without 'ftyp'. */
static const char kQuickTimeFirst[] = "moovmdatwidefreeskippnot";

static int InList(const char *list, const unsigned char *code) {
    for (size_t i = 0; list[i] != '\0'; i += 4)
        if (memcmp(list + i, code, 4) == 0) return 1;
    return 0;
}

static uint16_t FileIdOfBrand(const unsigned char *brand) {
    if (memcmp(brand, "qt  ", 4) == 0) return MOVMETA_FILE_QUICKTIME;
    if (memcmp(brand, "mp7t", 4) == 0 || memcmp(brand, "mp7b", 4) == 0) return MOVMETA_FILE_MPEG7;
    if (InList(kMpeg4Brands, brand)) return MOVMETA_FILE_MPEG4;
    if (brand[0] == '3' && brand[1] == 'g' && brand[2] != '\0' && strchr("p2eghmrst", brand[2]) != NULL)
        return MOVMETA_FILE_MPEG4;
    return NOT_A_MOVIE;
}

/* From the file's first n bytes: an 'ftyp' atom's major brand decides, or
 * else its first compatible brand of the three families; without 'ftyp' a
 * file is a QuickTime movie only when it starts with one of its atoms (of a
 * plausible size: 0 "to the end", 1 "a 64-bit size", or at least a header).
 * Anything else, an empty file or text among them, is not a movie. */
static uint16_t IdentifyFile(const unsigned char *head, size_t n) {
    if (n < 8) return NOT_A_MOVIE;
    const uint32_t size = (uint32_t)head[0] << 24 | (uint32_t)head[1] << 16 | (uint32_t)head[2] << 8 | head[3];
    if (memcmp(head + 4, "ftyp", 4) == 0) {
        if (n < 12) return NOT_A_MOVIE;
        uint16_t id = FileIdOfBrand(head + 8);
        const size_t end = size < n ? size : n; /* the compatible brands, as far as the head goes */
        for (size_t at = 16; id == NOT_A_MOVIE && at + 4 <= end; at += 4) id = FileIdOfBrand(head + at);
        return id;
    }
    if (size != 0 && size != 1 && size < 8) return NOT_A_MOVIE;
    return InList(kQuickTimeFirst, head + 4) ? MOVMETA_FILE_QUICKTIME : NOT_A_MOVIE;
}

#define SYM(type, name) \
    type name = NULL; \
    LOAD_SYMBOL(name, lib, #name); \
    if (name == NULL) { \
        fprintf(stderr, "%s: no %s\n", argv[1], #name); \
        return 2; \
    } \
    (void)0 /* the use's semicolon ends the statement */

/* An entry point from its slot of the entry table (MOVMETA_SLOT_*, abi.h). */
#define SLOT(type, name, slot) \
    type name = NULL; \
    memcpy(&name, &table[slot], sizeof name); \
    if (name == NULL) { \
        fprintf(stderr, "%s: slot %d of the entry table is empty\n", argv[1], (int)(slot)); \
        return 2; \
    } \
    (void)0

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s FILTER MOVIE\n", argv[0]);
        return 2;
    }
#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY); /* UTF-8 bytes and '\n' as they are */
#endif
    void *lib = OPEN_LIBRARY(argv[1]);
    if (lib == NULL) {
        fprintf(stderr, "%s: cannot load the filter\n", argv[1]);
        return 2;
    }
    /* One name resolved; the other entry points come from the table it
     * fills, every slot written (table version 0xFFFF). */
    SYM(VwGetRtnsFn, VwGetRtns);
    void *table[MOVMETA_ENTRY_SLOTS];
    memset(table, 0, sizeof table);
    VwGetRtns(table, 0xFFFF);
    SLOT(VwGetInfoFn, VwGetInfo, MOVMETA_SLOT_GETINFO);
    SLOT(VwAllocProcFn, VwAllocProc, MOVMETA_SLOT_ALLOCPROC);
    SLOT(VwFreeProcFn, VwFreeProc, MOVMETA_SLOT_FREEPROC);
    SLOT(VwSetUserFn, VwSetUser, MOVMETA_SLOT_SETUSER);
    SLOT(VwSetSoRtnFn, VwSetSoRtn, MOVMETA_SLOT_SETSORTN);
    SLOT(VwLocalUpFn, VwLocalUp, MOVMETA_SLOT_LOCALUP);
    SLOT(VwLocalDownFn, VwLocalDown, MOVMETA_SLOT_LOCALDOWN);
    SLOT(VwStreamOpenFn, VwStreamOpen, MOVMETA_SLOT_STREAMOPEN);
    SLOT(VwStreamCallFn, VwStreamSection, MOVMETA_SLOT_STREAMSECTION);
    SLOT(VwStreamCallFn, VwStreamRead, MOVMETA_SLOT_STREAMREAD);
    SLOT(VwStreamCallFn, VwStreamClose, MOVMETA_SLOT_STREAMCLOSE);

    uint16_t save_size = 0;
    unsigned char answer[64] = {0};
    if (VwGetInfo(answer, MOVMETA_INFO_SAVE_SIZE) != 1 ||
        (memcpy(&save_size, answer, sizeof save_size), save_size != MOVMETA_SAVE_SIZE)) {
        fprintf(stderr, "%s: not a filter with a 24-byte save record\n", argv[1]);
        return 2;
    }

    File file;
    memset(&file, 0, sizeof file);
    file.f = fopen(argv[2], "rb");
    if (file.f == NULL) {
        perror(argv[2]);
        return 1;
    }
    if (SEEK_FILE_END(file.f) != 0 || (file.size = TELL_FILE(file.f)) < 0 || SEEK_FILE(file.f, 0) != 0) {
        fprintf(stderr, "%s: not a file of known size\n", argv[2]);
        fclose(file.f);
        return 1;
    }
    /* The head the filter's first refill would read (its default buffer). */
    static unsigned char head[MOVMETA_DEFAULT_BUFFER_KB * 1024u];
    const size_t head_size = fread(head, 1, sizeof head, file.f);
    if (ferror(file.f)) {
        fprintf(stderr, "%s: read error\n", argv[2]);
        fclose(file.f);
        return 1;
    }
    const uint16_t file_id = IdentifyFile(head, head_size);
    if (file_id == NOT_A_MOVIE) {
        fprintf(stderr, "%s: %snot a QuickTime, MPEG-4 or MPEG-7 file\n", argv[2],
                file.size == 0 ? "the file is empty: " : "");
        fclose(file.f);
        return 1;
    }
    file.io.read = Read;
    file.io.seek = Seek;
    file.io.tell = Tell;
    file.io.get_info = GetInfo;
    file.io.seek64 = Seek64;
    file.io.tell64 = Tell64;

    ProcRecord *proc = VwAllocProc();
    if (proc == NULL) {
        fprintf(stderr, "the filter could not allocate an instance\n");
        fclose(file.f);
        return 1;
    }
    BufferedReader *reader = NULL;
    VwLocalUp(&file.io, &reader, proc);
    if (reader == NULL) {
        fprintf(stderr, "the filter could not allocate its read buffer\n");
        VwFreeProc(proc);
        fclose(file.f);
        return 1;
    }
    Output out;
    memset(&out, 0, sizeof out);
    out.charset = MOVMETA_CHARSET_INITIAL;
    VwSetUser(&out, NULL, proc);
    VwSetSoRtn(SO_PUTCHAR, (SoRoutine)PutChar, proc);
    VwSetSoRtn(SO_SETCHARSET, (SoRoutine)SetCharSet, proc);
    VwSetSoRtn(SO_BEGINTAG, (SoRoutine)BeginTag, proc);
    VwSetSoRtn(SO_ENDTAG, (SoRoutine)EndTag, proc);
    VwSetSoRtn(SO_PUTFIELDVALUE, (SoRoutine)PutFieldValue, proc);
    VwSetSoRtn(SO_PUTBREAK, (SoRoutine)PutBreak, proc);
    VwSetSoRtn(SO_REPORTERROR, (SoRoutine)ReportError, proc);

    int failed = 0;
    unsigned char open_info[64] = {0};
    const uint16_t open_status = VwStreamOpen(reader, file_id, NULL, open_info, proc);
    if (open_status != 0) {
        fprintf(stderr, "%s: the filter cannot open the file (status %u)\n", argv[2], (unsigned)open_status);
        failed = 1;
    } else {
        open_info[sizeof open_info - 1] = 0;
        printf("format: %s\n", (const char *)open_info + MOVMETA_OPEN_FORMAT_NAME);
        VwStreamSection(NULL, proc);
        /* The break answer is always "go on", so one call reads the file;
         * the bound only guards against a filter that never ends it. */
        for (int calls = 0; !out.ended && calls < 16; ++calls) {
            const uint16_t status = VwStreamRead(NULL, proc);
            if (status != 0 && out.error == 0) out.error = status;
        }
        if (out.in_property) putchar('\n'); /* a property the filter left open */
        if (!out.ended) {
            fprintf(stderr, "%s: the filter did not finish the file\n", argv[2]);
            failed = 1;
        }
    }
    VwStreamClose(NULL, proc);
    HostIo *back = NULL;
    VwLocalDown(reader, &back);
    VwFreeProc(proc);
    fclose(file.f);

    if (out.error != 0) {
        if (file.read_failed)
            fprintf(stderr, "%s: read error\n", argv[2]);
        else if (file.refused_past_end)
            fprintf(stderr, "%s: the file is truncated: an atom runs past its end (filter error %d)\n", argv[2],
                    out.error);
        else
            fprintf(stderr, "%s: filter error %d\n", argv[2], out.error);
        failed = 1;
    } else if (file.read_failed) {
        fprintf(stderr, "%s: read error\n", argv[2]);
        failed = 1;
    }
    if (fflush(stdout) != 0) failed = 1;
    return failed;
}
