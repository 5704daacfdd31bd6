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
    X(232, PURCHASE_DATE, "purchase_date") \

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
    X(1022, FRAME_RATE, "frame_rate")

/* 1100-1199: item-list items beyond the base types. */
#define MOVMETA_PROPERTIES_ITEMS(X)

/* 1200-1299: keyed metadata ('meta' with handler 'mdta') whose keys have no
 * base property. */
#define MOVMETA_PROPERTIES_KEYS(X)

/* 1300-1399: user data beyond the base text items: locations, asset boxes,
 * chapters, XMP. */
#define MOVMETA_PROPERTIES_USER_DATA(X)

#define MOVMETA_PROPERTIES_EXTENDED(X) \
    MOVMETA_PROPERTIES_TECHNICAL(X) \
    MOVMETA_PROPERTIES_ITEMS(X) \
    MOVMETA_PROPERTIES_KEYS(X) \
    MOVMETA_PROPERTIES_USER_DATA(X)

#define MOVMETA_PROPERTY_ID_(id, sym, name) MOVMETA_PROP_##sym = id##u,
enum MovmetaPropertyId {
    MOVMETA_PROPERTIES_BASE(MOVMETA_PROPERTY_ID_)
    MOVMETA_PROPERTIES_EXTENDED(MOVMETA_PROPERTY_ID_)
    MOVMETA_PROP_CREATION_DATE = 171u /* the date of the movie header: MOVMETA_PROP_DATE as a date value */
};
#undef MOVMETA_PROPERTY_ID_

#endif /* MOVMETA_PROPERTIES_H */
