#!/bin/sh
# Rebuilds the track-header movies of tests/corpus in the folder given
# (default: the current one) with ffmpeg, ExifTool and GStreamer: a rotated
# track and an edit list with a delay, a QuickTime movie turned by 270
# degrees (counted handler names), and another muxer's file type and track
# dates. ffmpeg output is byte-identical on the same ffmpeg build; GStreamer
# writes the time of the run into every header date.
set -eu
out=${1:-.}
cd "$out"
q="-hide_banner -loglevel error -y"
bitexact="-fflags +bitexact -flags:a +bitexact -flags:v +bitexact"

# 0.4 s of 16x16 video and 0.3 s of AAC audio, then the audio remuxed 0.2 s
# late: ffmpeg writes the delay as an empty edit; ExifTool turns the video.
ffmpeg $q -f lavfi -i color=c=green:s=16x16:r=5:d=0.4 -f lavfi -i sine=f=440:d=0.3:sample_rate=8000 \
  -c:v mpeg4 -c:a aac -b:a 16k $bitexact -map_metadata -1 base.mp4
ffmpeg $q -i base.mp4 -itsoffset 0.2 -i base.mp4 -map 0:v -map 1:a -c copy $bitexact -map_metadata -1 \
  exiftool_rotated_edits.mp4
exiftool -q -overwrite_original -Rotation=90 exiftool_rotated_edits.mp4

# A QuickTime movie (ffmpeg's mov muxer: counted handler names), turned by
# 270 degrees by ExifTool.
ffmpeg $q -f lavfi -i color=c=blue:s=16x16:r=5:d=0.4 -c:v mpeg4 $bitexact -map_metadata -1 exiftool_rotated.mov
exiftool -q -overwrite_original -Rotation=270 exiftool_rotated.mov

# GStreamer's mp4mux: its brands, its header dates (the time of the run).
gst-launch-1.0 -q audiotestsrc num-buffers=2 samplesperbuffer=1152 ! audio/x-raw,rate=8000,channels=1 \
  ! lamemp3enc bitrate=8 ! mpegaudioparse ! mp4mux ! filesink location=gst_mp4mux.m4a
rm -f base.mp4
