/*
 * movmeta: the property ids the filter emits, with their names, as one table.
 *
 * Every property arrives framed by BeginTag(MOVMETA_TAG_PROPERTY, id, &id) and
 * EndTag(MOVMETA_TAG_PROPERTY, id); its value is text (PutChar under
 * SetCharSet), or a formatted value (PutFieldValue of type
 * MOVMETA_VALUE_NUMBER or MOVMETA_VALUE_DATE).
 *
 * Each list below is an X-macro: X(id, NAME, "name") per property, so that a
 * host can make its own tables from it, e.g.
 *   #define ROW(id, sym, name) {id, name},
 *   static const struct { uint32_t id; const char *name; } names[] = {
 *       MOVMETA_PROPERTIES_BASE(ROW) MOVMETA_PROPERTIES_EXTENDED(ROW)};
 * and MOVMETA_PROP_<NAME> names each id.
 *
 * MOVMETA_PROPERTIES_BASE: the base mode, always emitted. Id 171 is the
 * '\xA9day' text ("date") and also the movie header's creation date as a
 * MOVMETA_VALUE_DATE ("creation_date").
 *
 * The extended ids lie in MOVMETA_PROP_EXTENDED_FIRST..LAST, well clear of
 * the base ids; the filter emits them only in the extended mode
 * (MOVMETA_OPTION_EXTENDED, abi.h). Extended properties whose meaning is a
 * base property (an item-list album artist is not, a keyed "title" is) use
 * the base id.
 */
#ifndef MOVMETA_PROPERTIES_H
#define MOVMETA_PROPERTIES_H

#define MOVMETA_PROPERTIES_BASE(X) \
    X(163, ALBUM, "album") \
    X(164, ARRANGER, "arranger") \
    X(165, ARTIST, "artist") \
    X(166, AUTHOR, "author") \
    X(167, CHAPTER, "chapter") \
    X(168, COMMENT, "comment") \
    X(169, COMPOSER, "composer") \
    X(170, COPYRIGHT, "copyright") \
    X(171, DATE, "date") \
    X(172, DESCRIPTION, "description") \
    X(173, DIRECTOR, "director") \
    X(174, DISCLAIMER, "disclaimer") \
    X(175, EDIT_DATE, "edit_date") \
    X(176, ENCODED_BY, "encoded_by") \
    X(177, FORMAT, "format") \
    X(178, GENRE, "genre") \
    X(179, HOST_COMPUTER, "host_computer") \
    X(180, INFORMATION, "information") \
    X(181, IRC, "irc") \
    X(182, RECORD_LABEL, "record_label") \
    X(183, RECORD_LABEL_URL, "record_label_url") \
    X(184, MAKER, "maker") \
    X(185, MAKER_URL, "maker_url") \
    X(186, MODEL, "model") \
    X(187, TITLE, "title") \
    X(188, ORIGINAL_ARTIST, "original_artist") \
    X(189, PHONOGRAM_RIGHTS, "phonogram_rights") \
    X(190, PRODUCER, "producer") \
    X(191, PERFORMERS, "performers") \
    X(192, ARTIST_URL, "artist_url") \
    X(193, PRODUCT, "product") \
    X(194, REQUIREMENTS, "requirements") \
    X(195, SUBTITLE, "subtitle") \
    X(196, SOURCE_CREDITS, "source_credits") \
    X(197, SONGWRITER, "songwriter") \
    X(198, SOFTWARE, "software") \
    X(199, TRACK, "track") \
    X(200, WARNING, "warning") \
    X(201, WRITER, "writer") \
    X(202, URL, "url") \
    X(203, MOVIE_WIDTH, "movie_width") \
    X(204, MOVIE_HEIGHT, "movie_height") \
    X(207, KEYWORDS, "keywords") \
    X(224, AUDIO_CHANNELS, "audio_channels") \
    X(225, MAX_AUDIO_BITRATE, "max_audio_bitrate") \
    X(226, GROUPING, "grouping") \
    X(227, CATEGORY, "category") \
    X(228, LYRICS, "lyrics") \
    X(229, TV_NETWORK, "tv_network") \
    X(230, TV_SHOW, "tv_show") \
    X(231, TV_EPISODE_ID, "tv_episode_id") \
    X(232, PURCHASE_DATE, "purchase_date")

#define MOVMETA_PROP_EXTENDED_FIRST 1000u
#define MOVMETA_PROP_EXTENDED_LAST 1999u

/* 1000-1099: the movie's and its tracks' technical properties.
 *  1000-1009 the movie ('mvhd', 'mehd'): modification_date is a date value;
 *    time_scale a number (units per second); duration and fragment_duration
 *    real numbers of seconds; duration_units the movie header's duration in
 *    time-scale units as decimal text, given only where the seconds cannot
 *    hold it (time scale 0, or a duration above 2^53).
 *  1010-1039 one track each: track_id opens the track's properties, and every
 *    track property up to the next track_id belongs to that track. A track
 *    without its own 'tkhd' shows nothing of its own. track_width,
 *    track_height and sample_rate are numbers when whole, real numbers
 *    otherwise; track_language, handler_type and sample_format are text;
 *    track_duration and frame_rate are real numbers (seconds, frames per
 *    second); the others are numbers. video_width and video_height are
 *    given for 'vide' tracks, channel_count and sample_rate for 'soun'
 *    tracks, frame_rate for 'vide' tracks whose samples all last the same. */
#define MOVMETA_PROPERTIES_TECHNICAL(X) \
    X(1000, MODIFICATION_DATE, "modification_date") \
    X(1001, TIME_SCALE, "time_scale") \
    X(1002, DURATION, "duration") \
    X(1003, DURATION_UNITS, "duration_units") \
    X(1004, FRAGMENT_DURATION, "fragment_duration") \
    X(1010, TRACK_ID, "track_id") \
    X(1011, TRACK_WIDTH, "track_width") \
    X(1012, TRACK_HEIGHT, "track_height") \
    X(1013, TRACK_LANGUAGE, "track_language") \
    X(1014, TRACK_TIME_SCALE, "track_time_scale") \
    X(1015, TRACK_DURATION, "track_duration") \
    X(1016, HANDLER_TYPE, "handler_type") \
    X(1017, SAMPLE_FORMAT, "sample_format") \
    X(1018, VIDEO_WIDTH, "video_width") \
    X(1019, VIDEO_HEIGHT, "video_height") \
    X(1020, CHANNEL_COUNT, "channel_count") \
    X(1021, SAMPLE_RATE, "sample_rate") \
    X(1022, FRAME_RATE, "frame_rate") \
    MOVMETA_PROPERTIES_FILE_TYPE(X) \
    MOVMETA_PROPERTIES_TRACK_FACTS(X) \
    MOVMETA_PROPERTIES_CHAPTER_TRACK(X) \
    MOVMETA_PROPERTIES_CODEC(X)

/* 1005-1009: the file type box ('ftyp', or a QuickTime file's first 'ftyp'
 * at the top level): major_brand and each compatible_brand (one property per
 * brand, in file order, at most 64) as four-character text with trailing
 * spaces kept; a brand of four zero bytes is padding and gives none;
 * minor_version a number (a real number above 2^31 - 1). Only the first
 * 'ftyp' of the file; they come before the movie's properties. */
#define MOVMETA_PROPERTIES_FILE_TYPE(X) \
    X(1005, MAJOR_BRAND, "major_brand") \
    X(1006, MINOR_VERSION, "minor_version") \
    X(1007, COMPATIBLE_BRAND, "compatible_brand")

/* 1023-1039: more of one track, after its track_id like 1010-1022.
 *  track_creation_date, track_modification_date ('tkhd') and
 *    media_creation_date, media_modification_date ('mdhd') are date values,
 *    given only when the field is not 0.
 *  track_volume: the 'tkhd' volume (signed 8.8 fixed point, a number when
 *    whole): given whenever it is not 0, whatever the track (the 'tkhd'
 *    comes before the handler; writers give sound tracks 1 and others 0).
 *  rotation: 0, 90, 180 or 270, the clockwise turn of the 'tkhd' matrix when
 *    its a, b, c, d are such a turn (with any translation); absent otherwise
 *    (a mirror, a scale, another angle).
 *  handler_name: the name of the media 'hdlr' (a C string or, in QuickTime
 *    files, a counted string: its first byte the length of the rest),
 *    trailing zero bytes dropped; absent when empty or when the end of the
 *    data cuts the atom.
 *  edited_duration: seconds of the movie's time scale that the 'elst' edits
 *    with a media time (not -1) play: the track's length after its edit list.
 *    Absent without a movie time scale, without such an edit, and when the
 *    atom holds fewer edits than its count.
 *  sample_count: the sample count of the 'stsz' or 'stz2' header (the
 *    tables' entries are not read for it), a real number above 2^31 - 1;
 *    in a fragmented movie the header's count (often 0), without the
 *    samples of the fragments.
 *  bits_per_sample: a sound sample entry's sample size (its version 2
 *    extension's when it has one), not 0.
 *  chapter_track_id: a track id that this track's 'tref'/'chap' names, one
 *    property per id, in file order (0 is not an id and is not given). The
 *    chapters of the first such track that is a text track ('text', 'sbtl'
 *    or 'subt' handler) come as chapter_start and chapter pairs when the
 *    movie's 'moov' ends (see 1320).
 *  track_end: the track id again, when the track's walk ends (after all of
 *    the track's own, its user data too): the properties after it (up to
 *    the next track_id) are the movie's. */
#define MOVMETA_PROPERTIES_TRACK_FACTS(X) \
    X(1023, TRACK_CREATION_DATE, "track_creation_date") \
    X(1024, TRACK_MODIFICATION_DATE, "track_modification_date") \
    X(1025, MEDIA_CREATION_DATE, "media_creation_date") \
    X(1026, MEDIA_MODIFICATION_DATE, "media_modification_date") \
    X(1027, TRACK_VOLUME, "track_volume") \
    X(1028, ROTATION, "rotation") \
    X(1029, HANDLER_NAME, "handler_name") \
    X(1030, EDITED_DURATION, "edited_duration") \
    X(1031, SAMPLE_COUNT, "sample_count") \
    X(1032, BITS_PER_SAMPLE, "bits_per_sample") \
    X(1033, CHAPTER_TRACK_ID, "chapter_track_id") \
    X(1034, TRACK_END, "track_end")

/* 1037: chapter_limit, the movie's (after the tracks' properties): the
 * number of chapters a chapter track gave before one of the bounds on
 * reading it stopped the reading, 4,096 samples (chapters) or 1 MiB of its
 * table entries and samples read: the chapters before it are the track's
 * first ones, the rest were not read. Given only then, once, after those
 * chapters: a host shows it as a warning that the chapter list is
 * incomplete. */
#define MOVMETA_PROPERTIES_CHAPTER_TRACK(X) X(1037, CHAPTER_LIMIT, "chapter_limit")

/* 1040-1069: the decoder configuration of a track's first sample
 * description, among its track's properties after its sample_format.
 * Numbers unless said.
 *  codecs: the RFC 6381 codecs string as text ("avc1.64001F", "mp4a.40.2",
 *    "hvc1.1.6.L93.B0", "av01.0.04M.08", "vp09.00.10.08", "mp4a.6B",
 *    "dvh1.05.06"; "ac-3", "ec-3", "fLaC", "Opus", "alac" from the format
 *    alone), given only when the file holds every part of it.
 *  profile, level: the configuration's profile and level indication
 *    ('avcC', 'hvcC' general, 'av1C' seq_profile and seq_level_idx, 'vpcC').
 *  object_type: the 'esds' decoder configuration's object type indication.
 *  audio_object_type: of the AudioSpecificConfig, the extended type when it
 *    signals one (5 SBR, 29 PS).
 *  config_channels: the channel count the decoder configuration gives
 *    (AudioSpecificConfig, 'dac3', 'dec3', 'alac', 'dfLa', 'dOps'), which
 *    wins over the sample entry's channel_count; channel_layout its layout
 *    as text, named as ffprobe names it ("mono", "stereo", "5.1",
 *    "5.1(side)", ...), absent where the configuration names none.
 *  config_bits_per_sample: 'alac' or 'dfLa' bit depth.
 *  average_bit_rate, max_bit_rate: bits per second from 'esds' or 'btrt'
 *    (the first of them), the average also from 'dac3', 'dec3', 'alac'.
 *  color_primaries, color_transfer, color_matrix: the code points of 'colr'
 *    ('nclx' or 'nclc') or 'vpcC', the first of them; none for 2
 *    (unspecified), nor 0 for the first two; color_full_range 1 or 0
 *    ('nclx', 'vpcC').
 *  mastering_max_luminance, mastering_min_luminance ('mdcv', cd/m2, real
 *    numbers); max_content_light, max_frame_average_light ('clli'; none
 *    when 0, unknown).
 *  dolby_vision_profile, dolby_vision_level, dolby_vision_compatibility
 *    ('dvcC', 'dvvC', 'dvwC': the base layer's signal compatibility id). */
#define MOVMETA_PROPERTIES_CODEC(X) \
    X(1040, CODECS, "codecs") \
    X(1041, PROFILE, "profile") \
    X(1042, LEVEL, "level") \
    X(1043, OBJECT_TYPE, "object_type") \
    X(1044, AUDIO_OBJECT_TYPE, "audio_object_type") \
    X(1045, CONFIG_CHANNELS, "config_channels") \
    X(1046, CHANNEL_LAYOUT, "channel_layout") \
    X(1047, CONFIG_BITS_PER_SAMPLE, "config_bits_per_sample") \
    X(1048, AVERAGE_BIT_RATE, "average_bit_rate") \
    X(1049, MAX_BIT_RATE, "max_bit_rate") \
    X(1050, COLOR_PRIMARIES, "color_primaries") \
    X(1051, COLOR_TRANSFER, "color_transfer") \
    X(1052, COLOR_MATRIX, "color_matrix") \
    X(1053, COLOR_FULL_RANGE, "color_full_range") \
    X(1054, MASTERING_MAX_LUMINANCE, "mastering_max_luminance") \
    X(1055, MASTERING_MIN_LUMINANCE, "mastering_min_luminance") \
    X(1056, MAX_CONTENT_LIGHT, "max_content_light") \
    X(1057, MAX_FRAME_AVERAGE_LIGHT, "max_frame_average_light") \
    X(1058, DOLBY_VISION_PROFILE, "dolby_vision_profile") \
    X(1059, DOLBY_VISION_LEVEL, "dolby_vision_level") \
    X(1060, DOLBY_VISION_COMPATIBILITY, "dolby_vision_compatibility")

/* 1100-1199: item-list items beyond the base types. In the extended mode
 * every 'data' atom of an item (of these types, of the base types and of
 * keyed metadata) is one property of the item's id, in file order; a text
 * whose 'data' locale names a language carries it (MOVMETA_TAG_LANGUAGE). */
#define MOVMETA_PROPERTIES_ITEMS(X) \
    X(1100, ALBUM_ARTIST, "album_artist") \
    X(1101, TRACK_NUMBER, "track_number") \
    X(1102, DISC_NUMBER, "disc_number") \
    X(1103, TEMPO, "tempo") \
    X(1104, COMPILATION, "compilation") \
    X(1105, GAPLESS_PLAYBACK, "gapless_playback") \
    X(1106, MEDIA_KIND, "media_kind") \
    X(1107, CONTENT_ADVISORY, "content_advisory") \
    X(1108, TV_SEASON, "tv_season") \
    X(1109, TV_EPISODE, "tv_episode") \
    X(1110, PODCAST, "podcast") \
    X(1111, HD_VIDEO, "hd_video") \
    X(1112, PODCAST_URL, "podcast_url") \
    X(1113, EPISODE_GUID, "episode_guid") \
    X(1114, COVER_ART, "cover_art") \
    X(1115, LONG_DESCRIPTION, "long_description") \
    X(1116, SORT_TITLE, "sort_title") \
    X(1117, SORT_ARTIST, "sort_artist") \
    X(1118, SORT_ALBUM, "sort_album") \
    X(1119, SORT_ALBUM_ARTIST, "sort_album_artist") \
    X(1120, SORT_COMPOSER, "sort_composer") \
    X(1121, SORT_SHOW, "sort_show") \
    X(1122, PUBLISHER, "publisher") \
    X(1123, WORK, "work") \
    X(1124, MOVEMENT_NAME, "movement_name") \
    X(1125, MOVEMENT_NUMBER, "movement_number") \
    X(1126, MOVEMENT_COUNT, "movement_count") \
    X(1127, SHOW_MOVEMENT, "show_movement") \
    X(1128, CONDUCTOR, "conductor") \
    X(1129, NARRATOR, "narrator") \
    X(1130, STORE_DESCRIPTION, "store_description") \
    X(1131, ACCOUNT, "account") \
    X(1132, ACCOUNT_TYPE, "account_type") \
    X(1133, CATALOG_ID, "catalog_id") \
    X(1134, GENRE_ID, "genre_id") \
    X(1135, ARTIST_ID, "artist_id") \
    X(1136, PLAYLIST_ID, "playlist_id") \
    X(1137, COMPOSER_ID, "composer_id") \
    X(1138, STOREFRONT_ID, "storefront_id") \
    X(1139, VENDOR_ID, "vendor_id") \
    X(1140, OWNER, "owner") \
    X(1199, FREEFORM, "freeform")

/* 1200-1299: keyed metadata ('meta' with handler 'mdta') whose keys have no
 * base property. */
#define MOVMETA_PROPERTIES_KEYS(X) \
    X(1200, OTHER_KEY, "other_key") \
    X(1201, MAKE, "make") \
    X(1202, CAMERA_MODEL, "camera_model") \
    X(1205, LOCATION_ACCURACY, "location_accuracy") \
    X(1206, ANDROID_VERSION, "android_version") \
    X(1207, CAPTURE_FPS, "capture_fps") \
    X(1208, CONTENT_IDENTIFIER, "content_identifier") \
    X(1209, CAMERA_IDENTIFIER, "camera_identifier") \
    X(1210, LENS_MODEL, "lens_model") \
    X(1211, FOCAL_LENGTH_35MM, "focal_length_35mm") \
    X(1212, DISPLAY_NAME, "display_name") \
    X(1213, YEAR, "year") \
    X(1214, USER_RATING, "user_rating") \
    X(1215, COLLECTION, "collection") \
    X(1216, ANDROID_MANUFACTURER, "android_manufacturer") \
    X(1217, ANDROID_MODEL, "android_model")

/* 1300-1399: user data beyond the base text items: locations, asset boxes,
 * chapters, XMP. The 3GPP asset texts that have a base meaning use the base
 * ids ('titl' 187, 'auth' 166, 'perf' 191, 'dscp' 172, 'gnre' 178, 'albm'
 * 163, each 'kywd' keyword 207), and a chapter title is 167 after the
 * chapter's start. Texts carry their language (MOVMETA_TAG_LANGUAGE).
 *  location: a '\xA9xyz' text, an ISO 6709 point such as "+48.8577+002.2950/".
 *  location_name ... location_note: the fields of a 3GPP 'loci' box in file
 *    order; the role is "shooting", "real", "fictional" or its number;
 *    longitude and latitude in degrees, altitude in metres (real numbers).
 *  recording_year ('yrrc'), album_track (the track byte of 'albm'),
 *    classification_table: numbers. rating_entity, rating_criteria,
 *    classification_entity: four-character codes as text.
 *  chapter_start: seconds from the start of the movie (a real number).
 *    Chapters come from a Nero 'chpl' list (100-nanosecond units) or from
 *    a QuickTime chapter track (see chapter_track_id: each text sample is a
 *    chapter, its start the sum of the sample durations before it in the
 *    track's media time scale, its title the sample's text). One list per
 *    movie, given when its 'moov' ends: the chapter track's when it gives
 *    a chapter (as other readers prefer it), else each 'chpl' list's. A
 *    'chpl' read outside a movie's walk comes where it stands.
 *  xmp: the whole XMP packet as text. */
#define MOVMETA_PROPERTIES_USER_DATA(X) \
    X(1300, LOCATION, "location") \
    X(1301, LOCATION_NAME, "location_name") \
    X(1302, LOCATION_ROLE, "location_role") \
    X(1303, LONGITUDE, "longitude") \
    X(1304, LATITUDE, "latitude") \
    X(1305, ALTITUDE, "altitude") \
    X(1306, LOCATION_BODY, "location_body") \
    X(1307, LOCATION_NOTE, "location_note") \
    X(1310, RECORDING_YEAR, "recording_year") \
    X(1311, ALBUM_TRACK, "album_track") \
    X(1312, RATING_ENTITY, "rating_entity") \
    X(1313, RATING_CRITERIA, "rating_criteria") \
    X(1314, RATING_INFO, "rating_info") \
    X(1315, CLASSIFICATION_ENTITY, "classification_entity") \
    X(1316, CLASSIFICATION_TABLE, "classification_table") \
    X(1317, CLASSIFICATION, "classification") \
    X(1320, CHAPTER_START, "chapter_start") \
    X(1330, XMP, "xmp")

#define MOVMETA_PROPERTIES_EXTENDED(X) \
    MOVMETA_PROPERTIES_TECHNICAL(X) \
    MOVMETA_PROPERTIES_ITEMS(X) \
    MOVMETA_PROPERTIES_KEYS(X) \
    MOVMETA_PROPERTIES_USER_DATA(X)

#define MOVMETA_PROPERTY_ID_(id, sym, name) MOVMETA_PROP_##sym = id##u,
enum MovmetaPropertyId {
    MOVMETA_PROPERTIES_BASE(MOVMETA_PROPERTY_ID_) MOVMETA_PROPERTIES_EXTENDED(MOVMETA_PROPERTY_ID_)
        MOVMETA_PROP_CREATION_DATE = 171u /* the date of the movie header: MOVMETA_PROP_DATE as a date value */
};
#undef MOVMETA_PROPERTY_ID_

#endif /* MOVMETA_PROPERTIES_H */
