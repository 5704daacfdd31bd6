/*
 * movmeta: what a host writer needs beside abi.h. The layouts below are
 * fixed by the binary interface (abi.h: the entry table and the
 * stream calls); a host may read these bytes but keeps them otherwise opaque.
 *
 * A host in brief (see examples/minimal_host.c for a complete one):
 *   1. Load the filter library (MOVMETA_FILTER_FILE) with dlopen/LoadLibrary
 *      and resolve the entry points by name, or resolve VwGetRtns alone and
 *      take the others from the slots of its table (MOVMETA_SLOT_*, abi.h).
 *   2. Check VwGetInfo(MOVMETA_INFO_SAVE_SIZE) == 24 and that
 *      VwGetInfo(MOVMETA_INFO_FILE_IDS) lists the file id you will pass.
 *   3. Optionally set the read buffer size with UTSetGlobalOption(112, ...)
 *      of the halvet library the filter imports.
 *   4. Per file: VwAllocProc, VwLocalUp(your HostIo), VwSetUser,
 *      VwSetSoRtn per output routine, VwStreamOpen, VwStreamSection,
 *      VwStreamRead until PutBreak(MOVMETA_BREAK_END) arrives (or in
 *      slices, stopping at MOVMETA_BREAK_CHUNK: the resume protocol in
 *      abi.h), VwStreamClose, VwLocalDown, VwFreeProc.
 */
#ifndef MOVMETA_HOST_H
#define MOVMETA_HOST_H

#include <stdint.h>
#include <string.h>

#include "movmeta/abi.h"
#include "movmeta/properties.h"

#ifdef __cplusplus
extern "C" {
#endif

/* File names of the libraries a build produces. */
#if defined(_WIN32)
#define MOVMETA_FILTER_FILE "movmeta.dll"
#define MOVMETA_HALVET_FILE "halvet.dll"
#else
#define MOVMETA_FILTER_FILE "libmovmeta.so"
#define MOVMETA_HALVET_FILE "libhalvet.so"
#endif

/* The 24-byte save record (VwGetData / VwSetData). */
#define MOVMETA_SAVE_MORE_DATA 0u      /* uint32: 1 while top-level atoms remain */
#define MOVMETA_SAVE_RESUME_OFFSET 8u  /* int64: file offset of the next top-level atom */
#define MOVMETA_SAVE_FIELD_COUNTER 16u /* uint32: formatted values emitted so far */

static inline uint32_t MovmetaSaveMoreData(const void *save24) {
    uint32_t v;
    memcpy(&v, (const unsigned char *)save24 + MOVMETA_SAVE_MORE_DATA, sizeof v);
    return v;
}
static inline int64_t MovmetaSaveResumeOffset(const void *save24) {
    int64_t v;
    memcpy(&v, (const unsigned char *)save24 + MOVMETA_SAVE_RESUME_OFFSET, sizeof v);
    return v;
}

/* The OpenInfo record that VwStreamOpen fills (at least 40 bytes). */
#define MOVMETA_OPEN_KIND 0u         /* uint32: 9 */
#define MOVMETA_OPEN_CHARSET 4u      /* uint32: MOVMETA_CHARSET_INITIAL */
#define MOVMETA_OPEN_FORMAT_NAME 24u /* NUL-terminated: "Quicktime File", "MPEG-4 File", "MPEG-7 File" */

/* PutBreak answers to MOVMETA_BREAK_CHUNK. */
#define MOVMETA_BREAK_GO_ON 0u
#define MOVMETA_BREAK_STOP 1u

/* The output routines a host implements (MOVMETA_ROUTINES, abi.h), as one
 * record with a member per row in the list's order (put_char, ...,
 * put_section_attribute), and their installation through VwSetSoRtn
 * (resolved by name, or the linked one). A null member installs the
 * filter's empty default. */
typedef struct MovmetaRoutines {
#define MOVMETA_ROUTINE_MEMBER(id, ID, Name, member, R, params, args) So##Name##Fn member;
    MOVMETA_ROUTINES(MOVMETA_ROUTINE_MEMBER)
#undef MOVMETA_ROUTINE_MEMBER
} MovmetaRoutines;

static inline void MovmetaInstallRoutines(VwSetSoRtnFn set_so_rtn, const MovmetaRoutines *r, ProcRecord *proc) {
#define MOVMETA_ROUTINE_INSTALL(id, ID, Name, member, R, params, args) set_so_rtn(SO_##ID, (SoRoutine)r->member, proc);
    MOVMETA_ROUTINES(MOVMETA_ROUTINE_INSTALL)
#undef MOVMETA_ROUTINE_INSTALL
}

/* Property ids and names: movmeta/properties.h. */

#ifdef __cplusplus
}
#endif

#endif /* MOVMETA_HOST_H */
