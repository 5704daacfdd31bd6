/*
 * movmeta: the binary interface between the movie-metadata filter and its host.
 *
 * A host loads the filter library (libmovmeta.so, movmeta.dll) at run time,
 * fills its entry table with VwGetRtns, and drives one instance per file:
 *
 *   VwAllocProc -> VwLocalUp -> VwSetUser -> VwSetSoRtn (per routine)
 *   -> VwStreamOpen -> VwStreamSection -> VwStreamRead (repeatedly)
 *   -> VwStreamClose -> VwLocalDown -> VwFreeProc
 *
 * Everything here has C linkage, undecorated names, the platform's one C
 * calling convention and the fixed-width types of <stdint.h>. This header is
 * plain C so that hosts in any language with a C FFI can follow it.
 *
 * ---- What a host must do, and what it may leave ----------------------------
 *
 * Output routines are set AFTER VwLocalUp. VwLocalUp resets every output
 * routine of the instance to SODummy (and creates the read buffer over the
 * file object). A host that calls VwSetSoRtn before it has set nothing: the
 * filter never calls its routines, its PutBreak never sees the end break
 * (MOVMETA_BREAK_END), and a read loop that waits for that break runs on.
 * The order is the one drawn above: VwAllocProc, VwLocalUp, VwSetUser, then
 * VwSetSoRtn for each routine, then VwStreamOpen.
 *
 * The file object must refuse positions past the end. The filter learns the
 * file's length at VwStreamOpen (a seek to the end and a tell) and passes
 * over media data with seeks; an atom that claims more bytes than the file
 * holds is found out only when the seek past the end fails (status 31,
 * MOVMETA_ERR_IO, given to ReportError and returned by VwStreamRead). A file
 * object whose seek succeeds anywhere (as lseek does) makes a truncated file
 * look complete, with its properties after the cut missing.
 *
 * Reading in slices: the resume protocol. One VwStreamRead may read the
 * whole file, or stop between two top-level atoms when the host asks, and a
 * later call goes on from there. Step by step:
 *   1. VwStreamOpen sets the instance's save record (MOVMETA_SAVE_SIZE
 *      bytes; its fields' offsets are in movmeta/host.h): more-data flag 1,
 *      resume offset 0, field counter 0.
 *   2. VwStreamRead seeks to the resume offset and reads top-level atoms, at
 *      least one. After each one that does not end the file it calls
 *      PutBreak(MOVMETA_BREAK_CHUNK, 0). The answer 0 (MOVMETA_BREAK_GO_ON)
 *      reads on. Any other (MOVMETA_BREAK_STOP) makes the call store the
 *      offset of the next top-level atom as the resume offset and return at
 *      once, without the end break; its status is 0, or the failure of the
 *      atom just read (reported, and the next call goes on after that atom).
 *   3. Between the calls the host may take the record out with VwGetData
 *      and put it back with VwSetData: 24 bytes, copied whole, never checked.
 *   4. The next VwStreamRead goes on at the resume offset; the field counter
 *      carries the numbering of formatted values (PutFieldRef) on.
 *   5. The file is done when PutBreak(MOVMETA_BREAK_END) comes: the more-data
 *      flag is then 0. A further VwStreamRead reads nothing and sends the end
 *      break again.
 * What the host must do between the calls: keep the instance, its reader
 * and the file object alive and the file's bytes as they were (the reader
 * keeps the bytes it has buffered), with the same user values and routines;
 * if anything may overwrite the instance's save record meanwhile, keep the
 * 24 bytes of VwGetData and give them back with VwSetData before the next
 * VwStreamRead. It must not call VwStreamOpen or VwStreamClose on the
 * instance in between (both reset the record).
 * What it need not do: reposition the file object. The filter seeks to the
 * resume offset itself and asks the object's position (tell) before every
 * refill of its buffer, so the host may even read or seek the object itself
 * between the calls. Nor need it call VwGetData and VwSetData when nothing
 * touches the record (the instance keeps it), nor VwStreamSection again.
 * A careful host (as the movmeta tool) checks after each stopped call that
 * the resume offset (MovmetaSaveResumeOffset) has risen and lies within the
 * file, and bounds the number of calls by it: a filter that went nowhere is
 * then found out rather than called for ever.
 *
 * Files of 2 GiB and more need the 64-bit routines: the filter uses seek64
 * and tell64 when get_info(f, MOVMETA_IO_INFO_64BIT, NULL) answers 0 and both
 * words are set, and the 32-bit seek and tell otherwise. On the 32-bit
 * routines a position of 2^31 or more is passed to seek as a negative offset
 * and kept as a negative position: what lies beyond 2 GiB is not read (the
 * file ends with status 9, MOVMETA_ERR_BAD_FILE, or 31 when the seek fails).
 *
 * Threads. The filter keeps no state outside its instances (ProcRecord, the
 * BufferedReader, the save record): one instance per thread, or per file in
 * turn on one thread, needs no lock. An instance is never used by two
 * threads at once. The halvet options are process-wide, not per instance:
 * option 112 (MOVMETA_OPTION_BUFFER_KB) is read by VwLocalUp, option 113
 * (MOVMETA_OPTION_EXTENDED) by VwStreamOpen; set them once before the
 * threads start, and never while another thread may open a file.
 *
 * Memory. Each instance takes three heap blocks (the instance, the reader,
 * its buffer) and nothing else; VwLocalDown and VwFreeProc give them back.
 *
 * Routines a host may leave to SODummy. Every routine word starts as
 * SODummy and the filter does not call a word that still holds it; a
 * PutBreak left so is taken as the answer 0 (read on). So a host sets only
 * what it uses:
 *   needed     PutBreak, to see MOVMETA_BREAK_END (the file is done) and to
 *              stop at MOVMETA_BREAK_CHUNK; BeginTag and EndTag, which frame
 *              each property (MOVMETA_TAG_PROPERTY, with the id); PutChar,
 *              the characters of a text property.
 *   useful     ReportError (the status of an error, also returned by the
 *              read calls); SetCharSet (how the next PutChar values are
 *              coded: MOVMETA_CHARSET_*); PutFieldValue (the value of a
 *              number, date or real property, in a ValueRecord).
 *   ignorable  PutSpecialChar, PutFieldFormat, PutFieldRef, PutSectionType,
 *              PutSectionAttribute: they describe how the host's own
 *              document would lay the values out, and carry no metadata.
 *
 * What those calls mean:
 *   PutSpecialChar(code)  inside a MOVMETA_TAG_VALUE frame, a placeholder of
 *              the value's picture, not a character of any text. A number's
 *              or a real's picture is code 257 thirteen times (a digit
 *              place); a date's is twelve calls, the codes 292 304 290 304
 *              295, PutChar(' '), then 306 297 305 299 305 301. The value
 *              itself comes with PutFieldValue; a host that lays out no
 *              pictures ignores these calls (and that one PutChar, which
 *              lies inside the VALUE frame).
 *   PutFieldFormat(84, 2416481, 0, 0)  before a date's VALUE frame: format
 *              84 is a date, its day count counted from Julian day 2416481,
 *              1 January 1904 (as MOVMETA_VALUE_DATE's double is).
 *   PutFieldRef(2, 0, n)  after the VALUE frame n: the value's field number
 *              in the file, counting from 0 (the save record keeps it).
 *   PutSectionType(9, 0, 0) and PutSectionAttribute(0x8000)  once each, in
 *              VwStreamSection (with SetCharSet(MOVMETA_CHARSET_INITIAL)
 *              between them): the file is one section, of type 9, and
 *              0x8000 is the one attribute the filter gives it.
 *
 * The property ids, their names and their kinds (text, number, date, real;
 * base or extended mode) are the table of <movmeta/properties.h>.
 */
#ifndef MOVMETA_ABI_H
#define MOVMETA_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ProcRecord ProcRecord;         /* the filter's instance; opaque to the host */
typedef struct BufferedReader BufferedReader; /* the filter's read buffer; opaque to the host */
typedef struct HostIo HostIo;                 /* the host's file object, below */
typedef void (*SoRoutine)(void);              /* stored form of an output routine */

/* ---- The host's file object -------------------------------------------- */

/*
 * The host's own file object begins with this record. The filter calls only
 * the words named, each with the object itself as the first argument, and
 * takes 0 as success.
 *
 *  read     stores at most count bytes at buf and their number in *got;
 *           0 bytes with result 0 is the end of the file; a non-zero result
 *           counts as no data whatever *got says.
 *  seek     whence 0 (from the start) or 2 (from the end); 0 when the object
 *           now stands at the requested position. The filter never passes 1.
 *  tell     stores the object's position in *pos.
 *  get_info asked as get_info(f, 24, NULL): 0 means seek64/tell64 may be used.
 *  seek64   as seek, with a signed 64-bit offset.
 *  tell64   as tell, with a signed 64-bit position.
 */
struct HostIo {
    void *word1;                                                          /* not called */
    int32_t (*read)(HostIo *f, void *buf, uint32_t count, uint32_t *got); /* word 2 */
    void *word3;                                                          /* not called */
    int32_t (*seek)(HostIo *f, uint16_t whence, int32_t offset);          /* word 4 */
    int32_t (*tell)(HostIo *f, uint32_t *pos);                            /* word 5 */
    int32_t (*get_info)(HostIo *f, uint32_t id, void *buf);               /* word 6 */
    void *word7;                                                          /* not called */
    int32_t (*seek64)(HostIo *f, uint16_t whence, int64_t offset);        /* word 8 */
    int32_t (*tell64)(HostIo *f, int64_t *pos);                           /* word 9 */
};

/* get_info question: may the 64-bit routines be used? */
#define MOVMETA_IO_INFO_64BIT 24u

/* ---- Output routines implemented by the host ---------------------------- */

/*
 * The output routines, one row each:
 *
 *   X(id, ID, Name, member, return type, (parameters), (their names))
 *
 * id is the routine's id for VwSetSoRtn, named SO_<ID>; the routine's type
 * is So<Name>Fn, with the parameters shown and then the two user values
 * (void *u1, void *u2); member is its member of MovmetaRoutines
 * (movmeta/host.h). So the first row gives SO_PUTCHAR = 1 and
 *   typedef void (*SoPutCharFn)(uint16_t ch, void *u1, void *u2);
 * The ids, the types and MovmetaRoutines are made from this list below and
 * in host.h; a host may expand it for its own uses (a trampoline per
 * routine, say) with an X of these seven parameters. MovmetaRoutines has
 * its members in the list's order, so a routine added later takes a row at
 * the end: the members before it keep their offsets.
 */
/* clang-format off */
#define MOVMETA_ROUTINES(X)                                                                                        \
    /* One character of a text property, coded as the last SetCharSet named. */                                   \
    X(1, PUTCHAR, PutChar, put_char, void, (uint16_t ch), (ch))                                                     \
    /* A placeholder of a value's picture, inside a MOVMETA_TAG_VALUE frame. */                                   \
    X(2, PUTSPECIALCHAR, PutSpecialChar, put_special_char, void, (uint32_t code), (code))                           \
    /* A break: MOVMETA_BREAK_END (the file is done) or MOVMETA_BREAK_CHUNK, info 0. Answer to                     \
       MOVMETA_BREAK_CHUNK: 0 reads on, anything else stops the read call. */                                      \
    X(5, PUTBREAK, PutBreak, put_break, uint16_t, (uint32_t kind, uint32_t info), (kind, info))                     \
    /* The section's type, (9, 0, 0), once in VwStreamSection. */                                                 \
    X(18, PUTSECTIONTYPE, PutSectionType, put_section_type, void, (uint32_t type, uint32_t a, uint32_t b),         \
      (type, a, b))                                                                                                \
    /* The status of an error (MOVMETA_ERR_*), also returned by the read calls. */                                \
    X(20, REPORTERROR, ReportError, report_error, void, (uint32_t status), (status))                                \
    /* Opens a frame (MOVMETA_TAG_*) with its value and the address of the filter's copy of it. */                \
    X(49, BEGINTAG, BeginTag, begin_tag, void, (uint32_t tag, uint32_t value, uint32_t *value_addr),               \
      (tag, value, value_addr))                                                                                    \
    /* Closes the frame, with what the value's copy holds now. */                                                 \
    X(50, ENDTAG, EndTag, end_tag, void, (uint32_t tag, uint32_t value), (tag, value))                              \
    /* After a VALUE frame: the value's field number in the file, from 0 (kind 2, zero 0). */                     \
    X(61, PUTFIELDREF, PutFieldRef, put_field_ref, void, (uint32_t kind, uint32_t zero, uint32_t field),           \
      (kind, zero, field))                                                                                         \
    /* A number's, date's or real's value (MOVMETA_VALUE_*, zero 0), in a ValueRecord. */                         \
    X(62, PUTFIELDVALUE, PutFieldValue, put_field_value, void, (uint32_t type, uint32_t zero, const void *value),  \
      (type, zero, value))                                                                                         \
    /* How the next PutChar values are coded: MOVMETA_CHARSET_*. */                                               \
    X(90, SETCHARSET, SetCharSet, set_char_set, void, (uint32_t charset), (charset))                                \
    /* Before a date's VALUE frame: (84, 2416481, 0, 0), a date counted from 1904-01-01. */                        \
    X(99, PUTFIELDFORMAT, PutFieldFormat, put_field_format, void, (uint32_t a, uint32_t b, uint32_t c, uint32_t d), \
      (a, b, c, d))                                                                                                \
    /* The section's one attribute, 0x8000, once in VwStreamSection. */                                           \
    X(142, PUTSECTIONATTRIBUTE, PutSectionAttribute, put_section_attribute, void, (uint32_t attr), (attr))
/* clang-format on */

/* A parenthesised list of the table without its parentheses. */
#define MOVMETA_UNPAREN(...) __VA_ARGS__

/* Routine ids for VwSetSoRtn: SO_PUTCHAR = 1 ... SO_PUTSECTIONATTRIBUTE = 142. */
enum {
#define MOVMETA_ROUTINE_ID(id, ID, Name, member, R, params, args) SO_##ID = id,
    MOVMETA_ROUTINES(MOVMETA_ROUTINE_ID)
#undef MOVMETA_ROUTINE_ID
};

/* The routines' types, SoPutCharFn ... SoPutSectionAttributeFn: each
 * receives user value 1 and 2 last. */
#define MOVMETA_ROUTINE_TYPE(id, ID, Name, member, R, params, args) \
    typedef R (*So##Name##Fn)(MOVMETA_UNPAREN params, void *u1, void *u2);
MOVMETA_ROUTINES(MOVMETA_ROUTINE_TYPE)
#undef MOVMETA_ROUTINE_TYPE

/* Tags: PROPERTY frames one property, VALUE a formatted value inside it. */
#define MOVMETA_TAG_PROPERTY 0xA0010004u
#define MOVMETA_TAG_VALUE 0xA0100000u
/* Extended mode only: the language of the property being framed. Inside a
 * PROPERTY frame, before its first PutChar, the filter calls
 * BeginTag(LANGUAGE, code, &code) and at once EndTag(LANGUAGE, code); code is
 * an ISO 639-2/T code as three lower-case ASCII letters, the first in bits
 * 16-23 ('fra' is 0x667261). Texts without a known language have no LANGUAGE
 * frame ('und' included). Languages come from the entries of '\xA9xxx' text
 * lists (Macintosh language codes 0 to 32 as their ISO codes, 0 being 'eng';
 * packed ISO codes from 0x400) and from the 3GPP asset boxes (packed ISO
 * codes); a host that does not know the tag may ignore both calls. */
#define MOVMETA_TAG_LANGUAGE 0xA0010005u

/* Character sets named by SetCharSet before the PutChar values they govern. */
#define MOVMETA_CHARSET_INITIAL 0x80101u    /* named at open and at the section start */
#define MOVMETA_CHARSET_MACINTOSH 0x30100u  /* bytes of Macintosh-encoded text */
#define MOVMETA_CHARSET_UNICODE 0x14B00000u /* UTF-16 code units */

/* Break kinds, the first argument of PutBreak. */
#define MOVMETA_BREAK_END 2u
#define MOVMETA_BREAK_CHUNK 11u

/* PutFieldValue value types and the 12-byte record it receives. */
#define MOVMETA_VALUE_NUMBER 1u /* value: int32 in the first four bytes, zeros after */
#define MOVMETA_VALUE_DATE 4u   /* value: double, days since 1904-01-01 00:00 UTC */
#define MOVMETA_VALUE_REAL 8u   /* extended mode: value: double, a real number (seconds, rates, degrees) */

typedef struct ValueRecord {
    unsigned char value[8];
    uint32_t trailing; /* always 0 */
} ValueRecord;

/* Status codes returned by the reading entry points and passed to ReportError. */
#define MOVMETA_OK 0u
#define MOVMETA_ERR_BAD_FILE 9u
#define MOVMETA_ERR_NO_READER 18u
#define MOVMETA_ERR_IO 31u
#define MOVMETA_SEEK_FAILED 0xFFFFu /* returned by VwStreamOpen when the measuring seek fails */

/* File ids the filter serves, and their format names. */
#define MOVMETA_FILE_QUICKTIME 1705u /* "Quicktime File" */
#define MOVMETA_FILE_MPEG4 1724u     /* "MPEG-4 File" */
#define MOVMETA_FILE_MPEG7 1725u     /* "MPEG-7 File" */

/* VwGetInfo: every info id the filter answers, and its fixed answers. Ids 2
   to 5 and 10 to 13 are words of the host's own protocol; the filter only
   answers the constants, what they mean is the host's affair. */
#define MOVMETA_INFO_SAVE_SIZE 1u        /* 16-bit: size of the save record, MOVMETA_SAVE_SIZE */
#define MOVMETA_INFO_WORD_2 2u           /* 16-bit: MOVMETA_INFO_WORD_2_VALUE */
#define MOVMETA_INFO_WORD_3 3u           /* 16-bit: 0 */
#define MOVMETA_INFO_WORD_4 4u           /* 16-bit: MOVMETA_INFO_WORD_4_VALUE */
#define MOVMETA_INFO_WORD_5 5u           /* 16-bit: MOVMETA_INFO_WORD_5_VALUE */
#define MOVMETA_INFO_FILE_COUNT 6u       /* 16-bit: number of file ids, 3 */
#define MOVMETA_INFO_FILE_IDS 7u         /* that many 16-bit file ids */
#define MOVMETA_INFO_BUILD_DATE 8u       /* 12 bytes: MOVMETA_INFO_BUILD_DATE_TEXT and a NUL */
#define MOVMETA_INFO_BUILD_TIME 9u       /* 9 bytes: MOVMETA_INFO_BUILD_TIME_TEXT and a NUL */
#define MOVMETA_INFO_SAVE_SIZE_AGAIN 10u /* 16-bit: MOVMETA_SAVE_SIZE, as id 1 */
#define MOVMETA_INFO_WORD_11 11u         /* 16-bit: 0, as id 3 */
#define MOVMETA_INFO_SIGNATURE 12u       /* 32-bit: MOVMETA_INFO_SIGNATURE_VALUE */
#define MOVMETA_INFO_WORD_13 13u         /* 32-bit: 0 */

#define MOVMETA_INFO_WORD_2_VALUE 48u
#define MOVMETA_INFO_WORD_4_VALUE 400u
#define MOVMETA_INFO_WORD_5_VALUE 440u
#define MOVMETA_INFO_SIGNATURE_VALUE 0x12345678u
/* The build stamp is a fixed value, not the date this library was compiled:
   hosts compare it with the stamp of the filter they were certified with,
   so every build answers the same bytes. */
#define MOVMETA_INFO_BUILD_DATE_TEXT "Apr 15 2016"
#define MOVMETA_INFO_BUILD_TIME_TEXT "14:29:52"

#define MOVMETA_SAVE_SIZE 24u         /* bytes of the save record (VwGetData/VwSetData) */
#define MOVMETA_OPEN_INFO_SIZE 40u    /* minimum bytes of the OpenInfo record */
#define MOVMETA_ENTRY_SLOTS 36u       /* pointer slots of the entry table */
#define MOVMETA_OPTION_BUFFER_KB 112u /* halvet option: read buffer size in kilobytes */
#define MOVMETA_DEFAULT_BUFFER_KB 2u  /* the read buffer's size in kilobytes while option 112 is not set */
/* halvet option: the extended mode, a 32-bit value read once per file by
 * VwStreamOpen. Not set, or 0: the filter's output is exactly that of the
 * base mode, host calls included. Non-zero: the filter also emits the
 * properties of movmeta/properties.h in the range MOVMETA_PROP_EXTENDED_FIRST
 * to MOVMETA_PROP_EXTENDED_LAST, and the language of texts that carry one
 * (MOVMETA_TAG_LANGUAGE). */
#define MOVMETA_OPTION_EXTENDED 113u

/* ---- Entry points exported by the filter -------------------------------- */

/*
 * The entry table. VwGetRtns(table, version) fills the host's table of
 * MOVMETA_ENTRY_SLOTS (36) pointer slots; version is the host's table
 * version, compared as unsigned (0xFFFF: every slot written). A slot the
 * version does not write keeps what the host put there.
 *
 * The slots that hold an entry point, one row each:
 *
 *   X(slot, NAME, symbol, since)
 *
 * MOVMETA_SLOT_<NAME> is the slot's index; the slot holds the address of the
 * exported entry point of that symbol name (what dlsym or GetProcAddress
 * gives for it); since is the first table version that writes it. Slots 3
 * and 4 hold VwDoSpecial under its names VwStreamSeek and VwStreamTell: it
 * answers 0 and moves nothing (the filter seeks through the host's file
 * object, never through these slots). Slot 17 holds SODummy, which does
 * nothing. A host converts a slot's pointer to the entry point's type below
 * (VwStreamOpenFn for MOVMETA_SLOT_STREAMOPEN, VwStreamCallFn for
 * STREAMSECTION, STREAMREAD and STREAMCLOSE, and so on).
 *
 * The slots the filter clears (null), one row per run:
 *
 *   Y(first, last, since)     since 0: whatever the version, 0 included
 *
 * Every slot from 0 to 35 is in one row of the two lists, once. The filter's
 * VwGetRtns is made from these rows, so they are what it fills.
 */
/* clang-format off */
#define MOVMETA_ENTRY_POINTS(X)                     \
    X(0, STREAMOPEN, VwStreamOpen, 1)               \
    X(1, STREAMSECTION, VwStreamSection, 1)         \
    X(2, STREAMREAD, VwStreamRead, 1)               \
    X(3, STREAMSEEK, VwStreamSeek, 1)               \
    X(4, STREAMTELL, VwStreamTell, 1)               \
    X(5, GETINFO, VwGetInfo, 1)                     \
    X(6, GETDATA, VwGetData, 1)                     \
    X(7, SETDATA, VwSetData, 1)                     \
    X(8, LOCALUP, VwLocalUp, 1)                     \
    X(9, LOCALDOWN, VwLocalDown, 1)                 \
    X(10, ALLOCPROC, VwAllocProc, 1)                \
    X(11, FREEPROC, VwFreeProc, 1)                  \
    X(12, SETUSER, VwSetUser, 1)                    \
    X(13, SETSORTN, VwSetSoRtn, 1)                  \
    X(14, STREAMCLOSE, VwStreamClose, 1)            \
    X(17, SODUMMY, SODummy, 1)                      \
    X(18, DOSPECIAL, VwDoSpecial, 19)
#define MOVMETA_ENTRY_NULLS(Y) \
    Y(15, 16, 1)               \
    Y(19, 22, 23)              \
    Y(23, 33, 30)              \
    Y(34, 35, 0)
/* clang-format on */

/* Slot indexes: MOVMETA_SLOT_STREAMOPEN = 0 ... MOVMETA_SLOT_DOSPECIAL = 18. */
enum {
#define MOVMETA_SLOT_INDEX(slot, NAME, symbol, since) MOVMETA_SLOT_##NAME = slot,
    MOVMETA_ENTRY_POINTS(MOVMETA_SLOT_INDEX)
#undef MOVMETA_SLOT_INDEX
};

void VwGetRtns(void **table, uint16_t version);    /* table: 36 pointer slots */
int32_t VwGetInfo(void *answer, uint16_t info_id); /* 1 answered, 0 not; answer >= 12 bytes */
ProcRecord *VwAllocProc(void);
void VwFreeProc(ProcRecord *proc);
void VwSetUser(void *user1, void *user2, ProcRecord *proc);
void VwSetSoRtn(int16_t id, SoRoutine routine, ProcRecord *proc);
void VwLocalUp(HostIo *file, BufferedReader **reader_out, ProcRecord *proc);
int32_t VwLocalDown(BufferedReader *reader, HostIo **file_out);
void VwGetData(void *save24, ProcRecord *proc);
void VwSetData(const void *save24, ProcRecord *proc);
uint16_t VwStreamOpen(BufferedReader *reader, uint16_t file_id, void *unused, void *open_info,
                      ProcRecord *proc); /* open_info >= 40 bytes */
uint16_t VwStreamSection(void *unused, ProcRecord *proc);
uint16_t VwStreamRead(void *unused, ProcRecord *proc);
uint16_t VwStreamClose(void *unused, ProcRecord *proc);
int32_t VwDoSpecial(void);  /* also exported as VwStreamSeek and VwStreamTell */
void SODummy(void);         /* also VwStreamReadRecord, VwGetSectionData, VwSetSectionData */
int32_t VwStreamSeek(void); /* VwDoSpecial */
int32_t VwStreamTell(void); /* VwDoSpecial */

/* Function-pointer types for hosts that resolve the entry points by name. */
typedef void (*VwGetRtnsFn)(void **, uint16_t);
typedef int32_t (*VwGetInfoFn)(void *, uint16_t);
typedef ProcRecord *(*VwAllocProcFn)(void);
typedef void (*VwFreeProcFn)(ProcRecord *);
typedef void (*VwSetUserFn)(void *, void *, ProcRecord *);
typedef void (*VwSetSoRtnFn)(int16_t, SoRoutine, ProcRecord *);
typedef void (*VwLocalUpFn)(HostIo *, BufferedReader **, ProcRecord *);
typedef int32_t (*VwLocalDownFn)(BufferedReader *, HostIo **);
typedef void (*VwGetDataFn)(void *, ProcRecord *);
typedef void (*VwSetDataFn)(const void *, ProcRecord *);
typedef uint16_t (*VwStreamOpenFn)(BufferedReader *, uint16_t, void *, void *, ProcRecord *);
typedef uint16_t (*VwStreamCallFn)(void *, ProcRecord *); /* Section, Read, Close */

/* ---- The host utility library halvet ------------------------------------ */

/* 0: answered, at most *size bytes copied to value and their number written
 * back to *size. Non-zero: never set, value untouched. */
int32_t UTGetGlobalOption(uint32_t id, void *value, uint32_t *size);
/* Stores size bytes of value under id; size 0 forgets the option. 0 on success. */
int32_t UTSetGlobalOption(uint32_t id, const void *value, uint32_t size);

#ifdef __cplusplus
}
#endif

#endif /* MOVMETA_ABI_H */
