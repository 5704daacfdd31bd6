// What the parsers of the extended mode share to hand values to the host:
// the language frame of a text, a text the filter composes itself ("3 of 12",
// a genre name, a four-character code), and the language codes of the file.
// The parsers that call them are reached through the extended mode's rows,
// but for the language frame: the text lists and 'cprt' are read in both
// modes, and only the extended mode gives their languages, so PutLanguage
// alone asks the mode.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/reader.h"

namespace movmeta {

// The ISO 639-2/T code of a language as the file gives it, as three
// lower-case ASCII letters packed into bits 16-23, 8-15 and 0-7 ('fra' is
// 0x667261); 0 when unknown or undetermined.
//  - PackedIsoLanguage: the 15-bit packed form of 'mdhd' and the 3GPP boxes
//    (three letters of five bits, each letter minus 0x60). 'und' gives 0.
//  - QuickTimeLanguage: a text-list language: a Macintosh language code
//    below 0x400 (the common ones are known), or a packed code from 0x400.
uint32_t PackedIsoLanguage(uint16_t packed);
uint32_t QuickTimeLanguage(uint16_t code);

// Inside a property frame, before its first character: the language frame
// BeginTag/EndTag(MOVMETA_TAG_LANGUAGE, code). Nothing in the base mode or
// for code 0.
void PutLanguage(ProcRecord *proc, uint32_t code);

// A text property of ASCII or Latin-1 bytes the filter composes: BeginTag,
// SetCharSet(Unicode), a PutChar per byte (bytes 0 are skipped), EndTag.
void EmitComposedText(ProcRecord *proc, uint32_t property_id, const char *text, size_t length);

// A four-character code as text ("avc1", "soun"); bytes below 0x20 are shown
// as '?' so that a corrupt code stays one printable word.
void EmitFourCCText(ProcRecord *proc, uint32_t property_id, uint32_t code);

// Unsigned and signed decimal forms into out (at least 21 bytes); returns
// the length written.
size_t FormatUnsigned(uint64_t value, char *out);
size_t FormatSigned(int64_t value, char *out);

}  // namespace movmeta
