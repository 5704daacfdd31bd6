#!/bin/sh
# Rebuilds the decoder-configuration movies of tests/corpus (codec_*) in the
# folder given (default: the current one) with ffmpeg 5.1 and its encoders
# (libx264, libx265, libaom-av1, libvpx-vp9, aac, ac3, eac3, flac, alac,
# libmp3lame, libopus, truehd). Each is a few frames of a 16x16 or 64x64
# test picture or 0.1-0.2 s of sine audio, with no metadata, bit-exact.
set -eu
out=${1:-.}
cd "$out"
q="-hide_banner -loglevel error -y"
bitexact="-fflags +bitexact -flags:a +bitexact -flags:v +bitexact -map_metadata -1"
video16="-f lavfi -i testsrc=s=16x16:r=10:d=0.2"
video64="-f lavfi -i testsrc=s=64x64:r=10:d=0.2"
sine="-f lavfi -i sine=f=440:d=0.1:sample_rate=8000"
sine48="-f lavfi -i sine=f=440:d=0.1:sample_rate=48000"

# Video: avcC, hvcC, av1C, vpcC, with 'colr' where the muxer writes it.
ffmpeg $q $video16 -c:v libx264 -profile:v high -preset medium -pix_fmt yuv420p \
  -color_primaries bt709 -color_trc bt709 -colorspace bt709 $bitexact codec_h264.mp4
ffmpeg $q $video16 -c:v libx265 -preset ultrafast -pix_fmt yuv420p -x265-params log-level=none -tag:v hvc1 $bitexact codec_hevc.mp4
ffmpeg $q $video16 -c:v libaom-av1 -cpu-used 8 -pix_fmt yuv420p -b:v 20k $bitexact codec_av1.mp4
ffmpeg $q $video16 -c:v libvpx-vp9 -deadline realtime -pix_fmt yuv420p -b:v 20k -color_range pc $bitexact codec_vp9.mp4
# 10-bit HEVC, PQ with mastering display and content light level (x265
# writes them as SEI; ffmpeg's mov muxer writes 'mdcv'/'clli' from the side
# data only when it has them), and an HLG one.
ffmpeg $q $video64 -c:v libx265 -preset ultrafast -pix_fmt yuv420p10le -tag:v hvc1 \
  -color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc \
  -x265-params "log-level=none:hdr10=1:master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,1):max-cll=1000,400" \
  $bitexact codec_hevc_pq.mp4
ffmpeg $q $video16 -c:v libx265 -preset ultrafast -pix_fmt yuv420p10le -tag:v hvc1 \
  -color_primaries bt2020 -color_trc arib-std-b67 -colorspace bt2020nc -x265-params log-level=none \
  $bitexact codec_hevc_hlg.mp4

# Audio: 'esds' (AAC mono and 5.1, MP3), 'dac3', 'dec3', 'dfLa', 'alac', 'dOps', 'mlpa'.
ffmpeg $q $sine -c:a aac -b:a 16k -ac 1 $bitexact codec_aac_mono.m4a
ffmpeg $q $sine48 -filter_complex "[0]asplit=6[a][b][c][d][e][f];[a][b][c][d][e][f]join=inputs=6:channel_layout=5.1" \
  -c:a aac -b:a 96k $bitexact codec_aac_51.mp4
ffmpeg $q $sine48 -filter_complex "[0]asplit=6[a][b][c][d][e][f];[a][b][c][d][e][f]join=inputs=6:channel_layout=5.1" \
  -c:a ac3 -b:a 384k $bitexact codec_ac3_51.mp4
ffmpeg $q $sine48 -ac 2 -c:a eac3 -b:a 96k $bitexact codec_eac3.mp4
ffmpeg $q $sine -c:a flac -sample_fmt s16 -strict -2 $bitexact codec_flac.mp4
ffmpeg $q $sine -c:a alac -sample_fmt s16p $bitexact codec_alac.m4a
ffmpeg $q -f lavfi -i sine=f=440:d=0.2:sample_rate=16000 -c:a libmp3lame -b:a 16k $bitexact codec_mp3.mp4
ffmpeg $q $sine48 -c:a libopus -b:a 16k -strict -2 $bitexact codec_opus.mp4
ffmpeg $q $sine48 -ac 2 -c:a truehd -strict -2 $bitexact codec_truehd.mp4
# QuickTime: a version 1 sound description whose 'esds' stands in 'wave'.
ffmpeg $q $sine -c:a aac -b:a 16k -ac 1 $bitexact codec_aac_wave.mov
