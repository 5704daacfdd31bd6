#!/usr/bin/env bash
# Makes a folder of varied real movies for bench/field-coverage.py: every
# codec, container and metadata form the local ffmpeg and GStreamer write
# (video H.264, HEVC 8 and 10 bit with HDR colour, AV1, VP9, MPEG-4 Visual,
# ProRes, Motion JPEG; audio AAC mono/stereo/5.1, AC-3, E-AC-3, FLAC, ALAC,
# MP3, Opus, PCM, TrueHD; QuickTime and MP4 containers, fragmented and
# fast-start, rotated tracks, chapters, tags in several languages, cover
# art). The files are short and small (0.5 s, 64x64). Not part of the tests:
# the committed fixtures of tests/corpus cover what the tests need.
#   bench/make-peer-corpus.sh DIR
set -uo pipefail
out=${1:?usage: make-peer-corpus.sh DIR}
mkdir -p "$out"
ff() { ffmpeg -nostdin -v error -y "$@" || echo "make-peer-corpus: skipped ${*: -1}" >&2; }
v="-f lavfi -i testsrc2=size=64x64:rate=25:duration=0.5"
a="-f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.5"
a6="-f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.5 -filter_complex [1:a]pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0[a6]"
tags=(-metadata title="Peer corpus" -metadata artist="An Artist" -metadata album="An Album" -metadata date=2024)

ff $v $a -c:v libx264 -profile:v high -c:a aac "${tags[@]}" "$out/h264_aac.mp4"
ff $v $a -c:v libx264 -profile:v baseline -c:a aac -ac 1 -movflags +faststart "$out/h264_baseline_aac_mono.mp4"
# This ffmpeg writes no rotation matrix; ExifTool writes the track header's.
ff $v $a -c:v libx264 -c:a aac "$out/h264_rotate90.mp4"
ff $v $a -c:v libx264 -c:a aac "$out/h264_rotate270.mov"
if command -v exiftool >/dev/null; then
  exiftool -q -overwrite_original -Rotation=90 "$out/h264_rotate90.mp4"
  exiftool -q -overwrite_original -Rotation=270 "$out/h264_rotate270.mov"
fi
ff $v -c:v libx265 -x265-params log-level=none "$out/hevc.mp4"
ff $v -c:v libx265 -tag:v hvc1 -pix_fmt yuv420p10le -color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc \
   -x265-params "log-level=none:hdr10=1:master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,1):max-cll=1000,400" \
   "$out/hevc_hdr10.mp4"
ff $v -c:v libx265 -tag:v hvc1 -pix_fmt yuv420p10le -color_primaries bt2020 -color_trc arib-std-b67 -colorspace bt2020nc \
   -x265-params log-level=none "$out/hevc_hlg.mov"
ff $v -c:v libaom-av1 -cpu-used 8 -b:v 100k "$out/av1.mp4"
ff $v -c:v libvpx-vp9 -b:v 100k -color_range pc "$out/vp9.mp4"
ff $v $a -c:v mpeg4 -c:a libmp3lame "$out/mpeg4_mp3.mp4"
ff $v $a -c:v prores -c:a pcm_s24le "$out/prores_pcm24.mov"
ff $v -c:v mjpeg "$out/mjpeg.mov"
ff $v $a6 -map 0:v -map "[a6]" -c:v libx264 -c:a aac "$out/h264_aac51.mp4"
ff $a -af "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0" -c:a ac3 "$out/ac3_51.mp4"
ff $a -c:a eac3 "$out/eac3.mp4"
ff $a -c:a flac -strict -2 "$out/flac.mp4"
ff $a -c:a alac "${tags[@]}" "$out/alac.m4a"
ff $a -c:a libopus -strict -2 "$out/opus.mp4"
ff $a -c:a truehd -strict -2 "$out/truehd.mp4"
ff $a -c:a aac -ac 1 -metadata title="Titre" -metadata:s:a:0 language=fra "$out/aac_fra.m4a"
ff $v $a -c:v libx264 -c:a aac -movflags +frag_keyframe+empty_moov "$out/fragmented.mp4"
ff $v $a -c:v libx264 -c:a aac -f 3gp -metadata title="3GP" "$out/h264_aac.3gp"
ff $v $a -c:v libx264 -c:a aac -metadata location="+48.8577+002.2950+035/" "$out/location.mov"
printf ';FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=250\ntitle=One\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=250\nEND=500\ntitle=Two\n' \
  > "$out/chapters.txt"
ff $a -i "$out/chapters.txt" -map 0 -map_chapters 1 -c:a aac "$out/chapters.m4a"
ff $v $a -i "$out/chapters.txt" -map 0 -map 1 -map_chapters 2 -c:v libx264 -c:a aac "$out/chapters.mov"
ff -f lavfi -i color=red:size=32x32 -frames:v 1 "$out/cover.jpg"
ff $a -i "$out/cover.jpg" -map 0 -map 1 -c:a aac -c:v copy -disposition:v attached_pic "${tags[@]}" "$out/cover.m4a"
rm -f "$out/chapters.txt" "$out/cover.jpg"
if command -v gst-launch-1.0 >/dev/null; then
  gst-launch-1.0 -q videotestsrc num-buffers=10 ! video/x-raw,width=64,height=64 ! jpegenc ! qtmux ! \
    filesink location="$out/gst_qtmux_jpeg.mov" >/dev/null 2>&1 || echo "make-peer-corpus: skipped gst qtmux" >&2
  gst-launch-1.0 -q audiotestsrc num-buffers=10 ! audioconvert ! wavenc ! fakesink >/dev/null 2>&1
fi
ls "$out" | wc -l
