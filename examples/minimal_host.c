/*
 * The smallest complete movmeta host, in C: loads the filter, reads one file
 * and prints its text properties as "id: bytes" (no character-set decoding;
 * see the movmeta tool for that). It knows only <movmeta/abi.h> and
 * <movmeta/host.h>.
 *
 *   cc -o minimal_host minimal_host.c $(pkg-config --cflags movmeta) -ldl
 *   ./minimal_host "$(pkg-config --variable=filter movmeta)" sample.mov
 */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <movmeta/abi.h>
#include <movmeta/host.h>

typedef struct {
    HostIo io; /* first: the filter receives a pointer to it */
    FILE *f;
} File;

static int32_t Read(HostIo *h, void *buf, uint32_t count, uint32_t *got) {
    *got = (uint32_t)fread(buf, 1, count, ((File *)h)->f);
    return ferror(((File *)h)->f) ? 1 : 0;
}
static int32_t Seek(HostIo *h, uint16_t whence, int32_t off) {
    return fseek(((File *)h)->f, off, whence == 2 ? SEEK_END : SEEK_SET) == 0 ? 0 : 1;
}
static int32_t Tell(HostIo *h, uint32_t *pos) {
    *pos = (uint32_t)ftell(((File *)h)->f);
    return 0;
}
static int32_t GetInfo(HostIo *h, uint32_t id, void *buf) {
    (void)h; (void)id; (void)buf;
    return 1; /* no 64-bit routines: the filter uses seek and tell */
}

static int ended = 0;
static void PutChar(uint16_t ch, void *u1, void *u2) { (void)u2; if (*(int *)u1) putchar(ch < 0x100 ? ch : '?'); }
static void BeginTag(uint32_t tag, uint32_t value, uint32_t *addr, void *u1, void *u2) {
    (void)addr; (void)u2;
    if (tag == MOVMETA_TAG_PROPERTY) { printf("%u: ", value); *(int *)u1 = 1; }
    if (tag == MOVMETA_TAG_VALUE) *(int *)u1 = 0; /* a formatted value's picture: not text */
}
static void EndTag(uint32_t tag, uint32_t value, void *u1, void *u2) {
    (void)value; (void)u2;
    if (tag == MOVMETA_TAG_PROPERTY) { putchar('\n'); *(int *)u1 = 0; }
}
static uint16_t PutBreak(uint32_t kind, uint32_t info, void *u1, void *u2) {
    (void)info; (void)u1; (void)u2;
    if (kind == MOVMETA_BREAK_END) ended = 1;
    return MOVMETA_BREAK_GO_ON;
}
static void ReportError(uint32_t status, void *u1, void *u2) { (void)u1; (void)u2; fprintf(stderr, "filter error %u\n", status); }

#define SYM(type, name) type name = (type)dlsym(lib, #name); if (!name) { fprintf(stderr, "no %s\n", #name); return 2; }

int main(int argc, char **argv) {
    if (argc != 3) { fprintf(stderr, "usage: %s FILTER MOVIE\n", argv[0]); return 2; }
    void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) { fprintf(stderr, "%s\n", dlerror()); return 2; }
    SYM(VwGetInfoFn, VwGetInfo) SYM(VwAllocProcFn, VwAllocProc) SYM(VwFreeProcFn, VwFreeProc)
    SYM(VwSetUserFn, VwSetUser) SYM(VwSetSoRtnFn, VwSetSoRtn) SYM(VwLocalUpFn, VwLocalUp)
    SYM(VwLocalDownFn, VwLocalDown) SYM(VwStreamOpenFn, VwStreamOpen) SYM(VwStreamCallFn, VwStreamSection)
    SYM(VwStreamCallFn, VwStreamRead) SYM(VwStreamCallFn, VwStreamClose)

    uint16_t save_size = 0;
    unsigned char answer[64] = {0};
    if (VwGetInfo(answer, MOVMETA_INFO_SAVE_SIZE) != 1 || (memcpy(&save_size, answer, 2), save_size != MOVMETA_SAVE_SIZE)) {
        fprintf(stderr, "not a filter with a 24-byte save record\n");
        return 2;
    }
    File file = {{0}, fopen(argv[2], "rb")};
    if (!file.f) { perror(argv[2]); return 1; }
    file.io.read = Read; file.io.seek = Seek; file.io.tell = Tell; file.io.get_info = GetInfo;

    int in_text = 0;
    ProcRecord *proc = VwAllocProc();
    BufferedReader *reader = NULL;
    VwLocalUp(&file.io, &reader, proc);
    if (!reader) return 1;
    VwSetUser(&in_text, NULL, proc);
    VwSetSoRtn(SO_PUTCHAR, (SoRoutine)PutChar, proc);
    VwSetSoRtn(SO_BEGINTAG, (SoRoutine)BeginTag, proc);
    VwSetSoRtn(SO_ENDTAG, (SoRoutine)EndTag, proc);
    VwSetSoRtn(SO_PUTBREAK, (SoRoutine)PutBreak, proc);
    VwSetSoRtn(SO_REPORTERROR, (SoRoutine)ReportError, proc);
    unsigned char open_info[64] = {0};
    if (VwStreamOpen(reader, MOVMETA_FILE_QUICKTIME, NULL, open_info, proc) == 0) {
        VwStreamSection(NULL, proc);
        while (!ended) VwStreamRead(NULL, proc);
    }
    VwStreamClose(NULL, proc);
    HostIo *back = NULL;
    VwLocalDown(reader, &back);
    VwFreeProc(proc);
    fclose(file.f);
    return 0;
}
