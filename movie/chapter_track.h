// QuickTime chapter tracks in the extended mode (the state is
// record/records.h's ChapterTracks). While a 'moov' is walked, the 'tref'
// references name the chapter tracks and the 'stbl' walk of every text
// track records where its tables lie; when the walk ends, the samples of the
// first named text track are read as chapters (movie/chapter_track.cpp).
#pragma once

#include <cstdint>

#include "record/records.h"

namespace movmeta {

// The handlers of the tracks whose samples may be chapter titles: 'text',
// 'sbtl', 'subt'.
bool IsTextHandler(uint32_t handler);

// The current track's tables when it is a text track (its 'stbl' walk has
// begun with a text handler), else null: the table parsers record there.
TextTrackTables *TextTablesOf(ProcRecord *proc);

// Around the walks: a 'moov' starts afresh; a 'stbl' takes its track's
// handler and time scale; a 'trak' ends by keeping its tables when it is a
// text track with an id.
void BeginMovieChapters(ProcRecord *proc);
void BeginTrackTables(ProcRecord *proc);
void EndTrackTables(ProcRecord *proc);

// The track id of the current track, from its 'tkhd'.
inline void NoteTrackId(ProcRecord *proc, uint32_t track_id) { proc->chapter_tracks.current.track_id = track_id; }

// A 'chpl' met in the walk of a 'moov': true when it is held back (its
// chapters are read when the walk ends, unless a chapter track gives
// chapters), false when it is to be read at once.
bool HoldChapterList(int64_t start, int64_t end, ProcRecord *proc);

// When a 'moov' walk ends: the chapters of the first named text track, else
// of each held 'chpl'. The reader is then put back where the walk left it;
// the status of that seek (0 when nothing was read).
uint16_t ReadMovieChapters(ProcRecord *proc);

// The properties of a 'chpl' list from the reader's position to end.
void EmitChapterList(int64_t end, ProcRecord *proc);

}  // namespace movmeta
