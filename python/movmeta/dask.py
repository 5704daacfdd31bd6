"""movmeta on Dask: reading many files on a cluster.

    from dask.distributed import Client
    import movmeta.dask
    client = Client("tcp://scheduler:8786")      # or a LocalCluster
    bag = movmeta.dask.read_bag(paths_or_urls)   # one document per source
    frame = movmeta.dask.read_dataframe(paths_or_urls)          # one row per file
    tracks = movmeta.dask.read_tracks_dataframe(paths_or_urls)  # one row per track
    frame.to_csv("index/part-*.csv", index=False)
    frame.to_json("index/", orient="records", lines=True, date_format="iso")

Every worker reads with movmeta.read_many over its partitions: the workers
need the movmeta package (with its library and filter) and access to the
paths or URLs.

The frames' columns are typed from the read library's catalogue of the
document's names (movmeta.document_fields()): seconds and other reals
float64, counts and sizes Int64, dates datetime64[ns, UTC], texts string,
true/false boolean; a missing value is <NA> (NaN, NaT). Their dtypes are
given to Dask up front (meta): no column is inferred from a partition.
"""

import math

import dask
import dask.bag
import dask.dataframe
import pandas

import movmeta

__all__ = ["read_bag", "read_dataframe", "read_tracks_dataframe", "document_row", "track_rows", "file_columns",
           "track_columns", "DTYPES"]

# The pandas dtype of each type of the catalogue.
DTYPES = {
    "text": "string",
    "integer": "Int64",
    "real": "float64",
    "bool": "boolean",
    "date": "datetime64[ns, UTC]",
}
# The document's arrays of objects, which the frames take apart (tracks) or
# leave to the bag (chapters, covers, the properties list).
_ARRAYS_OF_OBJECTS = ("tracks", "chapters", "covers", "properties")
# The first track of each of these types gives its members to the file's row.
_FIRST_TRACKS = ("video", "audio")


def _read_partition(sources, jobs, options):
    return list(movmeta.read_many(sources, jobs=jobs, **options))


def read_bag(sources, npartitions=None, partition_size=None, jobs=1, extended=None, **options):
    """A Dask bag of the documents of sources (paths or URLs), in order: the
    dicts movmeta.read gives (properties=True adds their property lists).
    Partitions are read on the workers, each with jobs threads (more than 1
    pays off for URLs). Without npartitions or partition_size, about 1000
    sources per partition."""
    sources = list(sources)
    if npartitions is None and partition_size is None:
        partition_size = 1000
    bag = dask.bag.from_sequence(sources, npartitions=npartitions, partition_size=partition_size)
    return bag.map_partitions(_read_partition, jobs, dict(options, extended=extended))


def _types():
    """From the catalogue: the types of the file's own values (its scalars
    and texts, and the members of its objects by "error.kind") and of a
    track's members, each by name, in the catalogue's order. Its objects
    ("tags", "error") and arrays of objects ("tracks", "chapters",
    "covers", "properties") are no columns."""
    file_types, track_types = {}, {}
    for f in movmeta.document_fields():
        if f.type in ("object", "array"):
            continue
        if f.scope == "file":
            file_types[f.name] = f.type
        elif f.scope == "track":
            track_types[f.name] = f.type
    return file_types, track_types


def _dtype(kind):
    # An array of texts (warnings, brands) is one text: its texts joined by
    # "; ", missing when there are none. A tag has no row of its own: a
    # text, whatever its value.
    return DTYPES.get(kind, "string")


def file_columns(tags=()):
    """The columns of read_dataframe, with their dtypes, in order: the
    file's own values (file, status, format, size, duration, ...; the error
    as error.kind, error.code, error.message), the first video and audio
    track's members (video.codec, audio.channels, ...), then tags.<name> for
    each name of tags."""
    file_types, track_types = _types()
    columns = {name: _dtype(kind) for name, kind in file_types.items()}
    for track in _FIRST_TRACKS:
        for member, kind in track_types.items():
            columns[f"{track}.{member}"] = _dtype(kind)
    for tag in tags:
        columns["tags." + tag] = "string"
    return columns


def track_columns(tags=()):
    """The columns of read_tracks_dataframe, with their dtypes: file, track
    (the track's place among the file's, from 0), each member of a track
    (id, type, codec, width, channels, ...), then tags.<name> for each name
    of tags (the track's own tags)."""
    _, track_types = _types()
    columns = {"file": "string", "track": "Int64"}
    for member, kind in track_types.items():
        columns.setdefault(member, _dtype(kind))
    for tag in tags:
        columns["tags." + tag] = "string"
    return columns


def _flat(prefix, obj, row):
    """The scalars of a dict into row by prefix + name; a list of scalars as
    one value (joined later); dicts one level down by "name.member"."""
    for key, value in obj.items():
        if isinstance(value, dict):
            if key != "tags":
                _flat(prefix + key + ".", value, row)
        elif isinstance(value, list):
            if not any(isinstance(v, (dict, list)) for v in value):
                row[prefix + key] = value
        else:
            row[prefix + key] = value


def document_row(doc):
    """One row of a document, by column name: the file's own values (an
    object's members as error.kind, error.message, ...), its tags as
    tags.<name>, and the members of its first video and first audio track
    as video.<member> and audio.<member> (their tags stay in the tracks).
    The file's kind is "format"; a tag named format is "tags.format"."""
    row = {}
    _flat("", {k: v for k, v in doc.items() if k not in _ARRAYS_OF_OBJECTS}, row)
    for name, value in doc.get("tags", {}).items():
        row["tags." + name] = value
    for kind in _FIRST_TRACKS:
        track = next((t for t in doc.get("tracks", ()) if t.get("type") == kind), None)
        if track is not None:
            _flat(kind + ".", track, row)
    return row


def track_rows(doc):
    """The rows of a document's tracks: file, track (its place, from 0), its
    members, and its tags as tags.<name>."""
    rows = []
    for i, track in enumerate(doc.get("tracks", ())):
        row = {"file": doc["file"], "track": i}
        _flat("", track, row)
        for name, value in track.get("tags", {}).items():
            row["tags." + name] = value
        rows.append(row)
    return rows


def _text(value):
    if isinstance(value, list):
        return "; ".join(_text(v) for v in value)
    if isinstance(value, bool):
        return "true" if value else "false"
    return str(value)


def _number(value, kind):
    """value as a number of the column's kind, or None."""
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        return None
    if kind is int:
        return int(value) if not isinstance(value, float) or value.is_integer() else None
    return float(value) if not (isinstance(value, float) and math.isnan(value)) else None


def _series(values, dtype):
    """values (None where missing) as a column of dtype."""
    if dtype == "string":
        # A list of texts is one text, its texts joined; an empty list is none.
        return pandas.Series([None if v is None or v == [] else v if isinstance(v, str) else _text(v)
                              for v in values], dtype="string")
    if dtype == "Int64":
        return pandas.Series(pandas.array([_number(v, int) for v in values], dtype="Int64"))
    if dtype == "float64":
        return pandas.Series([_number(v, float) for v in values], dtype="float64")
    if dtype == "boolean":
        return pandas.Series(pandas.array([v if isinstance(v, bool) else None for v in values], dtype="boolean"))
    # A date: its ISO 8601 text; anything else is NaT.
    texts = pandas.Series([v if isinstance(v, str) else None for v in values], dtype=object)
    return pandas.to_datetime(texts, utc=True, errors="coerce")


def _frame(rows, columns):
    """A pandas frame of rows (dicts by column name) with exactly columns
    (a dict of name to dtype), each of its dtype."""
    data = {name: _series([r.get(name) for r in rows], dtype).reset_index(drop=True)
            for name, dtype in columns.items()}
    return pandas.DataFrame(data, columns=list(columns))


def _meta(columns):
    return _frame([], columns)


def _tag_names(docs, of_tracks):
    names = {}
    for doc in docs:
        for holder in (doc.get("tracks", ()) if of_tracks else (doc,)):
            for name in holder.get("tags", {}):
                names.setdefault(name, None)
    return names


def _gathered(bag, of_tracks):
    """The tag names of every document of the bag (persisted: read once)."""
    found = bag.reduction(lambda docs: _tag_names(docs, of_tracks),
                          lambda parts: {n: None for part in parts for n in part}).compute()
    return sorted(found)


def _chosen(all_columns, columns, first):
    """The columns asked for, after the first ones, each with its dtype."""
    chosen = {name: all_columns[name] for name in first}
    for name in columns:
        chosen.setdefault(name, all_columns.get(name, "string"))
    return chosen


def _given_tags(columns):
    return [c[len("tags."):] for c in columns if c.startswith("tags.")]


def read_dataframe(sources, npartitions=None, partition_size=None, jobs=1, extended=None, columns=None, **options):
    """A pandas-backed Dask dataframe with one row per source
    (document_row): the file's own values, video.* and audio.* of its first
    video and audio track, and tags.<name> per tag, typed as file_columns
    says. Without columns, every column of file_columns with the tags
    found in the files: the documents are read once, kept on the workers
    (persist), and their tag names gathered before the frame is made. With
    columns (names as above), file and status and those columns, in that
    order, and nothing is read twice. A value a file lacks is missing."""
    bag = read_bag(sources, npartitions=npartitions, partition_size=partition_size, jobs=jobs,
                   extended=extended, **options)
    if columns is None:
        bag = bag.persist()
        chosen = file_columns(_gathered(bag, of_tracks=False))
    else:
        chosen = _chosen(file_columns(_given_tags(columns)), columns, ("file", "status"))
    parts = [dask.delayed(_rows_frame)(part, chosen, False) for part in bag.to_delayed()]
    return dask.dataframe.from_delayed(parts, meta=_meta(chosen), verify_meta=True)


def read_tracks_dataframe(sources, npartitions=None, partition_size=None, jobs=1, extended=None, columns=None,
                          **options):
    """A pandas-backed Dask dataframe with one row per track of each source
    (track_rows), typed as track_columns says: file, track, the track's
    members and tags.<name> per tag of a track (found in the files as
    read_dataframe finds them, or given in columns). A file without tracks
    (one that failed) has no row."""
    bag = read_bag(sources, npartitions=npartitions, partition_size=partition_size, jobs=jobs,
                   extended=extended, **options)
    if columns is None:
        bag = bag.persist()
        chosen = track_columns(_gathered(bag, of_tracks=True))
    else:
        chosen = _chosen(track_columns(_given_tags(columns)), columns, ("file", "track"))
    parts = [dask.delayed(_rows_frame)(part, chosen, True) for part in bag.to_delayed()]
    return dask.dataframe.from_delayed(parts, meta=_meta(chosen), verify_meta=True)


def _rows_frame(docs, columns, of_tracks):
    if of_tracks:
        rows = [row for doc in docs for row in track_rows(doc)]
    else:
        rows = [document_row(doc) for doc in docs]
    return _frame(rows, columns)
