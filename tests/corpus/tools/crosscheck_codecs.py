#!/usr/bin/python3
"""Prints the rows of TECHNICAL-CROSSCHECK.md's decoder-configuration section:
for every movie given, each property of ids 1032 and 1040-1069 in its
.technical.json (and the sample rate of 'mlpa'), beside what ExifTool
(-j -n), ffprobe (-show_streams) and MediaInfo (JSON) show for that track.
Usage: crosscheck_codecs.py MOVIE ..."""
import json
import subprocess
import sys

EXIF = {1021: 'AudioSampleRate', 1032: 'AudioBitsPerSample', 1045: 'AudioChannels', 1048: 'AverageBitrate',
        1049: 'MaxBitrate', 1050: 'ColorPrimaries', 1051: 'TransferCharacteristics', 1052: 'MatrixCoefficients'}
PROBE = {1021: ['sample_rate'], 1032: ['bits_per_sample'], 1040: ['codec_tag_string', 'profile', 'level'],
         1041: ['profile'], 1042: ['level'], 1043: ['codec_name'], 1044: ['profile'], 1045: ['channels'],
         1046: ['channel_layout'], 1047: ['bits_per_raw_sample'], 1048: ['bit_rate'], 1049: ['max_bit_rate'],
         1050: ['color_primaries'], 1051: ['color_transfer'], 1052: ['color_space'], 1053: ['color_range']}
INFO = {1021: ['SamplingRate'], 1032: ['BitDepth'], 1040: ['CodecID', 'Format_Profile', 'Format_Level'],
        1041: ['Format_Profile'], 1042: ['Format_Level'], 1043: ['CodecID'], 1044: ['Format_AdditionalFeatures', 'Format_Settings_SBR', 'Format_Settings_PS'],
        1045: ['Channels'], 1046: ['ChannelLayout'], 1047: ['BitDepth'], 1048: ['BitRate'], 1049: ['BitRate_Maximum'],
        1050: ['colour_primaries'], 1051: ['transfer_characteristics'], 1052: ['matrix_coefficients'],
        1053: ['colour_range'], 1054: ['MasteringDisplay_Luminance'], 1055: ['MasteringDisplay_Luminance'],
        1056: ['MaxCLL'], 1057: ['MaxFALL']}


def run(args):
    return json.loads(subprocess.run(args, capture_output=True, text=True, check=True).stdout)


def pick(d, keys):
    vals = [str(d[k]) for k in keys if k in d]
    return ' / '.join(vals) if vals else '-'


for movie in sys.argv[1:]:
    tech = json.load(open(movie + '.technical.json'))['properties']
    exif = run(['exiftool', '-j', '-a', '-G1', '-n', movie])[0]
    probe = run(['ffprobe', '-v', 'error', '-show_streams', '-of', 'json', movie])['streams']
    info = [t for t in run(['mediainfo', '--Output=JSON', movie])['media']['track'] if t['@type'] != 'General']
    track = 0
    mlpa = False
    for p in tech:
        if p['id'] == 1010:
            track = p['number']
        if p['id'] == 1017:
            mlpa = p['text'] == 'mlpa'
        wanted = p['id'] == 1032 or 1040 <= p['id'] <= 1069 or (p['id'] == 1021 and mlpa)
        if not wanted:
            continue
        value = next(p[k] for k in ('number', 'real', 'text') if k in p)
        e = exif.get('Track%d:%s' % (track, EXIF.get(p['id'], '?')), '-')
        s = probe[track - 1] if track - 1 < len(probe) else {}
        i = info[track - 1] if track - 1 < len(info) else {}
        print('| %s | %d | %d | %s | %s | %s | %s |' % (movie.split('/')[-1], track, p['id'], value, e,
                                                        pick(s, PROBE.get(p['id'], [])), pick(i, INFO.get(p['id'], []))))
