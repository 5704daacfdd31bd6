#!/bin/sh
# Rebuilds the chapter-track movies of tests/corpus in the folder given
# (default: the current one) with ffmpeg: 0.4 s of sine audio with four
# chapters from an FFMETADATA file. ffmpeg's mp4, ipod and mov muxers write
# both a QuickTime chapter track (a 'text' track that the audio track's
# 'tref'/'chap' names, its samples in the 'mdat') and a Nero 'chpl' list.
# The output is byte-identical on the same ffmpeg build.
set -eu
out=${1:-.}
cd "$out"
q="-hide_banner -loglevel error -y"
bitexact="-fflags +bitexact -flags:a +bitexact"
cat > chapters.txt <<'END'
;FFMETADATA1
title=Four chapters
[CHAPTER]
TIMEBASE=1/1000
START=0
END=100
title=Intro
[CHAPTER]
TIMEBASE=1/1000
START=100
END=200
title=Zweiter Teil ü
[CHAPTER]
TIMEBASE=1/1000
START=200
END=300
title=第三章
[CHAPTER]
TIMEBASE=1/1000
START=300
END=400
title=Outro ✓
END
audio="-f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.4"
chapters="-i chapters.txt -map 0 -map_metadata 1 -map_chapters 1 -c:a aac -b:a 16k $bitexact"
# 'moov' after the 'mdat' (the chapter samples before it), and before it.
ffmpeg $q $audio $chapters ffmpeg_chapter_track.m4a
ffmpeg $q $audio $chapters -movflags +faststart ffmpeg_chapter_track_faststart.m4a
ffmpeg $q $audio $chapters ffmpeg_chapter_track.mov
rm chapters.txt
