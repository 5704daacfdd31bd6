#!/bin/sh
# Rebuilds the item-list and keyed-metadata movies of tests/corpus in the
# folder given (default: the current one) with ffmpeg, AtomicParsley and
# ExifTool. ffmpeg output is byte-identical on the same ffmpeg build;
# AtomicParsley writes the time of the run into the 'mvhd' modification date.
set -eu
out=${1:-.}
cd "$out"
q="-hide_banner -loglevel error -y"
bitexact="-fflags +bitexact -flags:a +bitexact -flags:v +bitexact"

# Tiny inputs: 0.1 s of sine audio, 0.2 s of 16x16 video, two small covers.
ffmpeg $q -f lavfi -i color=c=blue:s=8x8 -frames:v 1 cover.jpg
ffmpeg $q -f lavfi -i color=c=red:s=4x4 -frames:v 1 cover.png
ffmpeg $q -f lavfi -i sine=f=440:d=0.1:sample_rate=8000 -c:a aac -b:a 16k $bitexact -map_metadata -1 base.m4a
ffmpeg $q -f lavfi -i color=c=red:s=16x16:r=5:d=0.2 -c:v mpeg4 $bitexact -map_metadata -1 base.mov

# Items beyond the base types, as AtomicParsley writes them.
AtomicParsley base.m4a -o ap_items.m4a --title "Items title" --albumArtist "Album Ärtist" \
  --tracknum 3/12 --disk 1/2 --genre "Rock" --bpm 120 --compilation true --gapless true \
  --stik "Music Video" --advisory explicit --TVSeasonNum 2 --TVEpisodeNum 5 --podcastFlag true \
  --podcastURL "http://example.com/feed.xml" --podcastGUID "http://example.com/ep/5" --hdvideo true \
  --longdesc "A long description of the items fixture" --sortOrder name "Items title, The" \
  --sortOrder artist "Artist, Sort" --sortOrder albumartist "Album Artist, Sort" \
  --sortOrder album "Album, Sort" --sortOrder composer "Composer, Sort" --sortOrder show "Show, Sort" \
  --rDNSatom "Custom freeform value" name=MYTAG domain=com.example.items \
  --rDNSatom "mpaa|PG-13|300|" name=iTunEXTC domain=com.apple.iTunes \
  --artwork cover.jpg --artwork cover.png >/dev/null

# Classical-music items, as ExifTool writes them.
cp base.m4a exiftool_items.m4a
exiftool -q -overwrite_original -ItemList:Work="Symphony No. 9" -ItemList:MovementName="Allegro" \
  -ItemList:MovementNumber=2 -ItemList:MovementCount=4 -ItemList:Publisher="Items Publisher" \
  -ItemList:Conductor="A. Conductor" -ItemList:ShowMovement=Yes -ItemList:Title="Exif items" exiftool_items.m4a

# Keyed metadata: ffmpeg's mp4 muxer with its plain key names ...
ffmpeg $q -f lavfi -i sine=f=440:d=0.1:sample_rate=8000 -c:a aac -b:a 16k $bitexact \
  -movflags use_metadata_tags -metadata title="Keyed title" -metadata artist="Keyed Ärtist" \
  -metadata comment="A keyed comment" -metadata "custom_key=Custom value" -metadata "com.example.rating=5" \
  ffmpeg_keys.m4a
# ... its mov muxer with the keys of a phone camera ...
ffmpeg $q -f lavfi -i color=c=red:s=16x16:r=5:d=0.2 -c:v mpeg4 $bitexact -movflags use_metadata_tags \
  -metadata "com.apple.quicktime.make=Acme Phones" -metadata "com.apple.quicktime.model=Acme P1" \
  -metadata "com.apple.quicktime.software=17.2" \
  -metadata "com.apple.quicktime.location.ISO6709=+48.8577+002.2950+035.000/" \
  -metadata "com.apple.quicktime.creationdate=2024-05-01T12:34:56+0200" \
  -metadata "com.apple.quicktime.title=Keyed movie" -metadata "com.android.version=14" \
  -metadata creation_time=2024-05-01T10:34:56Z ffmpeg_keys.mov
# ... and ExifTool's keys, in a 'meta' directly in 'moov' that is no full box.
cp base.mov exiftool_keys.mov
exiftool -q -overwrite_original -Keys:Make="Exif Make" -Keys:Model="Exif Model 2" -Keys:Software="Exif Soft 1.0" \
  -Keys:GPSCoordinates="35.6586, 139.7454, 12.5" -Keys:CreationDate="2023:11:05 08:09:10+09:00" \
  -Keys:Title="Keys title ✓" -Keys:Artist="Keys artist" -Keys:Comment="Keys comment" \
  -Keys:Description="Keys description" -Keys:Copyright="© Keys" -Keys:Keywords="k1" \
  -Keys:Author="Keys author" -Keys:Album="Keys album" -Keys:AndroidVersion=13 -Keys:Genre="Keys genre" \
  exiftool_keys.mov
rm -f cover.jpg cover.png base.m4a base.mov
