// The parsers of the movie's atom tree. Each takes the end offset of its atom
// and the instance, is called with the reader just after the atom's header,
// and, where it returns a status, leaves the reader at the end offset when
// that status is 0. A failing status ends every enclosing walk at once.
#pragma once

#include <cstdint>

#include "filter/records.h"

namespace movmeta {

// Containers: 'moov' (from the top level), 'trak', 'mdia'.
uint16_t WalkMovie(int64_t end, ProcRecord *proc);
uint16_t WalkTrack(int64_t end, ProcRecord *proc);
uint16_t WalkMedia(int64_t end, ProcRecord *proc);

// User data 'udta': text items, 'cprt', 'meta'. 0 or kSeekFailed.
uint16_t WalkUserData(int64_t end, ProcRecord *proc);

// Text entries of a text item and the 'cprt' notice.
void ReadTextList(uint32_t property_id, int64_t end, ProcRecord *proc);
uint16_t ReadCopyright(int64_t end, ProcRecord *proc);
// One UTF-8 character; *count receives the bytes taken. 0xFFFF for malformed
// bytes and characters above U+FFFF.
uint16_t ReadUtf8Char(BufferedReader *r, uint16_t *count);

// 'meta' and its item list 'ilst'; they report nothing.
void WalkMeta(int64_t end, ProcRecord *proc);
void WalkItemList(int64_t end, ProcRecord *proc);
// Extended mode: a 'meta' directly in 'moov' or 'trak' (where QuickTime puts
// its keyed 'meta'), walked as WalkMeta; the status of the seek to end.
uint16_t WalkMetaOutsideUserData(int64_t end, ProcRecord *proc);

// 'mvhd' creation date and 'prfl' numbers. 0 or kSeekFailed.
uint16_t ReadMovieHeader(int64_t end, ProcRecord *proc);
uint16_t ReadProfile(int64_t end, ProcRecord *proc);
void EmitNumberProperty(uint32_t property_id, uint32_t value, ProcRecord *proc);
// A date (days since 1904-01-01 00:00 UTC) and, in the extended mode, a real
// number (MOVMETA_VALUE_REAL), each as a property with one formatted value.
void EmitDateProperty(uint32_t property_id, double days, ProcRecord *proc);
void EmitRealProperty(uint32_t property_id, double number, ProcRecord *proc);

}  // namespace movmeta
