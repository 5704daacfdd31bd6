#!/usr/bin/python3
"""How many movies give each document field, next to ffprobe and ExifTool.

    bench/field-coverage.py [--movmeta PATH] [--markdown] DIR_OR_FILE...

Every movie below the folders (found by its extension) is read by
`movmeta --json`, `ffprobe -show_format -show_streams -show_chapters` and
`exiftool -j -n`; for each field of the document the table gives the files
that have it out of those where it can apply (a video field: the files with
a video track; an audio field: with an audio track). A peer column is blank
where the peer has no such field. Peers that are not installed are left out.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys

MOVIE_EXTENSIONS = {".mov", ".mp4", ".m4a", ".m4v", ".m4b", ".3gp", ".3g2", ".qt", ".mj2", ".f4v"}


def run_json(argv):
    try:
        out = subprocess.run(argv, capture_output=True, timeout=120, check=False).stdout
        return json.loads(out.decode("utf-8", "replace") or "null")
    except (subprocess.TimeoutExpired, ValueError, OSError):
        return None


def given(value):
    """movmeta leaves out what the file does not hold, so a 0 it gives is a value."""
    return value not in (None, "", [], {})


def first(streams, kind):
    return next((s for s in streams if s.get("codec_type") == kind), None)


def present(value):
    return value not in (None, "", [], {}, 0, "0", "0/0", "unknown", "0000:00:00 00:00:00")


# Each row: the document's name, where it applies ("file", "video", "audio",
# "any track"), how movmeta's document gives it, how ffprobe and ExifTool do
# (None: the peer has no such field).
def doc_track(doc, kind):
    return next((t for t in doc.get("tracks", []) if t.get("type") == kind), None)


def ff_stream_tag(s, name):
    return (s or {}).get("tags", {}).get(name)


def ff_rotation(s):
    if not s:
        return None
    for side in s.get("side_data_list", []):
        if "rotation" in side:
            return side["rotation"] if side["rotation"] != 0 else "0"
    return ff_stream_tag(s, "rotate")


FILE_ROWS = [
    ("size", lambda d: d.get("size"), lambda f: f.get("format", {}).get("size"), lambda e: e.get("FileSize")),
    ("duration", lambda d: d.get("duration"), lambda f: f.get("format", {}).get("duration"), lambda e: e.get("Duration")),
    ("bit_rate", lambda d: d.get("bit_rate"), lambda f: f.get("format", {}).get("bit_rate"), lambda e: e.get("AvgBitrate")),
    ("major_brand", lambda d: d.get("major_brand"), lambda f: f.get("format", {}).get("tags", {}).get("major_brand"),
     lambda e: e.get("MajorBrand")),
    ("brands", lambda d: d.get("brands"), lambda f: f.get("format", {}).get("tags", {}).get("compatible_brands"),
     lambda e: e.get("CompatibleBrands")),
    ("creation_date", lambda d: d.get("creation_date"), lambda f: f.get("format", {}).get("tags", {}).get("creation_time"),
     lambda e: e.get("CreateDate")),
    ("modification_date", lambda d: d.get("modification_date"), None, lambda e: e.get("ModifyDate")),
    ("time_scale", lambda d: d.get("time_scale"), None, lambda e: e.get("TimeScale")),
    ("tags.title", lambda d: d.get("tags", {}).get("title"), lambda f: f.get("format", {}).get("tags", {}).get("title"),
     lambda e: e.get("Title")),
    ("tags.latitude", lambda d: d.get("tags", {}).get("latitude"), None, lambda e: e.get("GPSLatitude")),
    ("tracks", lambda d: d.get("tracks"), lambda f: f.get("streams"), lambda e: e.get("HandlerType")),
    ("chapters", lambda d: d.get("chapters"), lambda f: f.get("chapters"), lambda e: e.get("ChapterList")),
    ("covers", lambda d: d.get("covers"),
     lambda f: [s for s in f.get("streams", []) if s.get("disposition", {}).get("attached_pic")],
     lambda e: e.get("CoverArt")),
]

# Track rows: (name, movmeta member, ffprobe stream member or function,
# ExifTool tag). ExifTool names the first video and audio track's fields.
TRACK_ROWS = [
    ("codec", "codec", "codec_long_name", ("CompressorName", "AudioFormat", "CompressorID")),
    ("codec_tag", "codec_tag", "codec_tag_string", ("CompressorID", "AudioFormat")),
    ("profile", "profile", "profile", None),
    ("level", "level", "level", None),
    ("codecs", "codecs", None, None),
    ("duration", "duration", "duration", ("MediaDuration", "TrackDuration")),
    ("duration_edited", "duration_edited", None, None),
    ("time_scale", "time_scale", "time_base", ("MediaTimeScale",)),
    ("language", "language", lambda s: ff_stream_tag(s, "language"), ("MediaLanguageCode",)),
    ("creation_date", "creation_date", lambda s: ff_stream_tag(s, "creation_time"), ("TrackCreateDate", "MediaCreateDate")),
    ("handler_name", "handler_name", lambda s: ff_stream_tag(s, "handler_name"), ("HandlerDescription",)),
    ("width", "width", "width", ("ImageWidth", "SourceImageWidth")),
    ("height", "height", "height", ("ImageHeight", "SourceImageHeight")),
    ("rotation", "rotation", ff_rotation, ("Rotation",)),
    ("frame_rate", "frame_rate", "avg_frame_rate", ("VideoFrameRate",)),
    ("color_primaries", "color_primaries", "color_primaries", ("ColorPrimaries",)),
    ("color_transfer", "color_transfer", "color_transfer", ("TransferCharacteristics",)),
    ("color_matrix", "color_matrix", "color_space", ("MatrixCoefficients",)),
    ("color_range", "color_range", "color_range", ("VideoFullRangeFlag",)),
    ("hdr", "hdr", lambda s: [x for x in (s or {}).get("side_data_list", [])
                              if "Mastering" in x.get("side_data_type", "") or "DOVI" in x.get("side_data_type", "")],
     None),
    ("channels", "channels", "channels", ("AudioChannels",)),
    ("channel_layout", "channel_layout", "channel_layout", None),
    ("sample_rate", "sample_rate", "sample_rate", ("AudioSampleRate",)),
    ("bits_per_sample", "bits_per_sample", lambda s: (s or {}).get("bits_per_sample") or (s or {}).get("bits_per_raw_sample"),
     ("AudioBitsPerSample",)),
    ("bit_rate", "bit_rate", "bit_rate", None),
    ("sample_count", "sample_count", "nb_frames", None),
]
VIDEO_ONLY = {"width", "height", "rotation", "frame_rate", "color_primaries", "color_transfer", "color_matrix",
              "color_range", "hdr", "profile", "level"}
AUDIO_ONLY = {"channels", "channel_layout", "sample_rate", "bits_per_sample"}


def movies(paths):
    for p in paths:
        if os.path.isfile(p):
            yield p
            continue
        for root, _, names in os.walk(p):
            for n in sorted(names):
                if os.path.splitext(n)[1].lower() in MOVIE_EXTENSIONS:
                    yield os.path.join(root, n)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--movmeta", default=shutil.which("movmeta") or "build/movmeta")
    ap.add_argument("--markdown", action="store_true", help="a Markdown table")
    ap.add_argument("paths", nargs="+")
    a = ap.parse_args()
    have_ff = shutil.which("ffprobe") is not None
    have_et = shutil.which("exiftool") is not None
    counts = {}  # name -> [applies, movmeta, ffprobe, exiftool]

    def count(name, applies, m, f, e):
        c = counts.setdefault(name, [0, 0, 0, 0])
        if not applies:
            return
        c[0] += 1
        c[1] += bool(m)
        c[2] += bool(f)
        c[3] += bool(e)

    files = list(movies(a.paths))
    for path in files:
        doc = run_json([a.movmeta, "--json", path]) or {}
        ff = (run_json(["ffprobe", "-v", "error", "-of", "json", "-show_format", "-show_streams", "-show_chapters", path])
              if have_ff else None) or {}
        et = ((run_json(["exiftool", "-j", "-n", path]) or [{}])[0]) if have_et else {}
        for name, mget, fget, eget in FILE_ROWS:
            count(name, True, given(mget(doc)), fget and present(fget(ff)), eget and present(eget(et)))
        for kind in ("video", "audio"):
            mt = doc_track(doc, kind)
            fs = first(ff.get("streams", []), kind)
            applies = mt is not None or fs is not None
            for name, mkey, fkey, ekeys in TRACK_ROWS:
                if (name in VIDEO_ONLY and kind != "video") or (name in AUDIO_ONLY and kind != "audio"):
                    continue
                fv = (fkey(fs) if callable(fkey) else (fs or {}).get(fkey)) if fkey else None
                ev = any(present(et.get(k)) for k in ekeys) if ekeys else None
                count(kind + "." + name, applies, given((mt or {}).get(mkey)), fkey and present(fv), ev)

    pct = lambda n, d: f"{n}/{d} ({100 * n // d}%)" if d else "-"
    rows = [("field", "files", "movmeta", "ffprobe" if have_ff else "", "ExifTool" if have_et else "")]
    peer_rows = {r[0]: (r[2], r[3]) for r in FILE_ROWS}
    peer_rows.update({k + "." + r[0]: (r[2], r[3]) for r in TRACK_ROWS for k in ("video", "audio")})
    for name, (d, m, f, e) in counts.items():
        fget, eget = peer_rows[name]
        rows.append((name, str(d), pct(m, d), pct(f, d) if have_ff and fget else "", pct(e, d) if have_et and eget else ""))
    print(f"{len(files)} movies")
    if a.markdown:
        print("| " + " | ".join(rows[0]) + " |")
        print("|" + "---|" * len(rows[0]))
        for r in rows[1:]:
            print("| " + " | ".join(r) + " |")
    else:
        widths = [max(len(r[i]) for r in rows) for i in range(5)]
        for r in rows:
            print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
    return 0


if __name__ == "__main__":
    sys.exit(main())
