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

Partitions hold PARTITION_SIZE sources unless told otherwise, and each
worker reads its partition with jobs threads (movmeta.read_many): by
default PATH_JOBS for paths and file objects, URL_JOBS for a partition
with URLs, whose reads wait on round trips. A partition's frame is made
on its worker column by column, the columns straight from the read
library's typed documents when movmeta._nodes is built, else from the
documents' dicts (docs/scale.md says where the time goes).
"""

import gc
import itertools
import math
import os
from typing import Any, BinaryIO, Dict, Iterable, List, Mapping, Optional, Sequence, Union

import dask
import dask.bag
import dask.dataframe
import numpy
import pandas

import movmeta

__all__ = ["read_bag", "read_dataframe", "read_tracks_dataframe", "document_row", "track_rows", "file_columns",
           "track_columns", "DTYPES", "PARTITION_SIZE", "PATH_JOBS", "URL_JOBS"]

#: A source: a path, a URL (http:// or https://), or a binary file object.
Source = Union[str, bytes, "os.PathLike[str]", BinaryIO]

# Sources per partition when neither npartitions nor partition_size is
# given: a task then reads for tens of milliseconds, so that the
# scheduler's cost per task (about a millisecond, with the frame's
# transfer) is a few per cent of it.
PARTITION_SIZE = 5000
# Threads reading one partition on its worker (read_many's jobs) by default.
# Paths: two threads read (without the interpreter's lock) while the
# worker's own takes the documents apart; one reading thread leaves that
# thread waiting, more take cores from the other workers of the machine
# (docs/scale.md has the figures). URLs, whose reads wait on their round
# trips: many requests at once.
PATH_JOBS = 2
URL_JOBS = 16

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


def _reading(sources, jobs):
    """How read_many reads a partition of sources: its jobs (as given, or
    by default URL_JOBS when one of them is a URL, else PATH_JOBS) and its
    chunk. Paths are read _READ_CHUNK to a task; URLs one to a task, so
    that all jobs threads have a request out whatever the partition's size."""
    urls = any(_is_url(s) for s in sources)
    if jobs is None:
        jobs = URL_JOBS if urls else PATH_JOBS
    return jobs, 1 if urls else _READ_CHUNK


def _is_url(source):
    if isinstance(source, str):
        return source[:8].lower().startswith(("http://", "https://"))
    if isinstance(source, bytes):
        return source[:8].lower().startswith((b"http://", b"https://"))
    return False


class _NoCollections:
    """Python's cycle collector held off while a partition is read and its
    frame made: the documents and rows are trees of new objects, hundreds of
    thousands a partition, which would start a full collection over the
    worker's heap several times a partition (a fifth of a worker's time)
    and find nothing to free. Collections resume afterwards, unless they
    were off before."""

    def __enter__(self):
        self.was_on = gc.isenabled()
        gc.disable()

    def __exit__(self, *exc):
        if self.was_on:
            gc.enable()


def _read_partition(part, jobs, options):
    sources = part.value
    with _NoCollections():
        jobs, chunk = _reading(sources, jobs)
        return list(movmeta.read_many(sources, jobs=jobs, chunk=chunk, **options))


class _Whole:
    """A value the task graph carries whole (a partition's sources, the
    frames' columns): Dask looks into a task's lists and dicts element by
    element (for keys of other tasks), on the client and again on the
    scheduler, which for many partitions of thousands of paths took longer
    than reading them, and for hundreds of column names cost each task."""

    __slots__ = ("value",)

    def __init__(self, value):
        self.value = value

    def __reduce__(self):
        return _Whole, (self.value,)


def _partitions(sources, npartitions, partition_size):
    """sources split as read_bag splits them, each part a _Whole."""
    sources = list(sources)
    if npartitions and not partition_size:
        partition_size = math.ceil(len(sources) / npartitions)
    if not partition_size:
        partition_size = PARTITION_SIZE
    return [_Whole(sources[i:i + partition_size]) for i in range(0, len(sources), partition_size)] or [
        _Whole([])]


def read_bag(sources: Iterable[Source], npartitions: Optional[int] = None, partition_size: Optional[int] = None,
             jobs: Optional[int] = None, extended: Optional[bool] = None, **options: Any) -> dask.bag.Bag:
    """A Dask bag of the documents of sources (paths, URLs or binary file
    objects), in order: the dicts movmeta.read gives (properties=True adds
    their property lists; other options as for movmeta.Reader).

    npartitions or partition_size split the sources (by default
    PARTITION_SIZE a partition). Each partition is read on a worker by
    movmeta.read_many with jobs threads: by default PATH_JOBS, or URL_JOBS
    for a partition with URLs (a URL's read waits on its round trips: more
    requests at once give more files a second)."""
    options = dict(options, extended=extended)
    return dask.bag.from_delayed([dask.delayed(_read_partition)(part, jobs, options)
                                  for part in _partitions(sources, npartitions, partition_size)])


_catalogue_types = None


def _types():
    """From the catalogue: the types of the file's own values (its scalars
    and texts, and the members of its objects by "error.kind") and of a
    track's members, each by name, in the catalogue's order. Its objects
    ("tags", "error") and arrays of objects ("tracks", "chapters",
    "covers", "properties") are no columns."""
    global _catalogue_types
    if _catalogue_types is not None:
        return _catalogue_types
    file_types, track_types = {}, {}
    for f in movmeta.document_fields():
        if f.type in ("object", "array"):
            continue
        if f.scope == "file":
            file_types[f.name] = f.type
        elif f.scope == "track":
            track_types[f.name] = f.type
    _catalogue_types = file_types, track_types
    return _catalogue_types


def _dtype(kind):
    # An array of texts (warnings, brands) is one text: its texts joined by
    # "; ", missing when there are none. A tag has no row of its own: a
    # text, whatever its value.
    return DTYPES.get(kind, "string")


def file_columns(tags: Iterable[str] = ()) -> Dict[str, str]:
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


def track_columns(tags: Iterable[str] = ()) -> Dict[str, str]:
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


def document_row(doc: Mapping[str, Any]) -> Dict[str, Any]:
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


def track_rows(doc: Mapping[str, Any]) -> List[Dict[str, Any]]:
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
    """The frame of no rows with columns (as _frame([], columns)), from each
    dtype's empty column: the client makes it between the two passes
    without columns=, while the workers wait."""
    return pandas.DataFrame({name: _missing(dtype, 0) for name, dtype in columns.items()}, copy=False)


def _tag_names(docs, of_tracks):
    names = {}
    for doc in docs:
        for holder in (doc.get("tracks", ()) if of_tracks else (doc,)):
            for name in holder.get("tags", {}):
                names.setdefault(name, None)
    return names


def _chosen(all_columns, columns, first):
    """The columns asked for, after the first ones, each with its dtype."""
    chosen = {name: all_columns[name] for name in first}
    for name in columns:
        chosen.setdefault(name, all_columns.get(name, "string"))
    return chosen


def _given_tags(columns):
    return [c[len("tags."):] for c in columns if c.startswith("tags.")]


# ---- the frames ------------------------------------------------------------


class _Taken:
    """A partition's documents taken apart (_file_pieces, _track_pieces):
    n rows, their values by name, and the tag names found. Kept on its
    worker while the tags of every partition are gathered."""

    __slots__ = ("pieces", "n", "tags")

    def __init__(self, pieces, n, tags):
        self.pieces, self.n, self.tags = pieces, n, tags

    def __sizeof__(self):
        # For Dask's accounting of the worker's memory: the values' arrays
        # and objects, roughly.
        return 64 * sum(len(values) for found in self.pieces.values() for _, _, values in found)


def _take(part, jobs, options, of_tracks, wanted):
    """The partition's sources read (on its worker) and taken apart, the
    names of wanted only. The documents are taken apart block by block as
    read_many reads them, while its threads read the next block (they read
    without the interpreter's lock)."""
    sources = part.value
    jobs, chunk = _reading(sources, jobs)
    # Tasks of read_many a block: at least _READ_CHUNK sources, and what
    # its threads read ahead.
    per_block = max(2 * jobs, -(-_READ_CHUNK // chunk))
    pieces, n, tags = {}, 0, {}
    with _NoCollections():
        batches = movmeta._read_batches(sources, jobs=jobs, chunk=chunk, **options)
        try:
            while True:
                block = list(itertools.islice(batches, per_block))
                if not block:
                    break
                found, count, names = _block_pieces(block, of_tracks, wanted)
                tags.update(names)
                for name, more in found.items():
                    if n:
                        more = [(source, rows + n, values) for source, rows, values in more]
                    pieces.setdefault(name, []).extend(more)
                n += count
        finally:
            batches.close()
    return _Taken(pieces, n, list(tags))


# The source of the pieces made from the nodes: one per name, each row
# written once (the last writing of a name in a row kept, as in its dict).
_FROM_NODES = ("nodes",)


def _block_pieces(block, of_tracks, wanted):
    """The pieces of a block of read_many's tasks (_pieces: its typed
    documents, or dicts), their number of rows and the tag names found:
    made from the library's nodes by movmeta._nodes when it can (no dict),
    else from the documents' dicts."""
    made = None
    columns = getattr(movmeta._nodes_module, "columns", None)
    if columns is not None and all(isinstance(done, movmeta._Nodes) for done in block):
        made = columns([done.nodes() for done in block], movmeta._NODE_SIZE, of_tracks,
                       None if wanted is _EVERY_NAME else wanted)
    if made is not None:
        count, found, names = made
        return ({name: [(_FROM_NODES, numpy.frombuffer(rows, dtype=numpy.intp), values)]
                 for name, (rows, values) in found.items()}, count, names)
    docs = [doc for done in block for doc in movmeta._parsed(done)]
    found, count = _track_pieces(docs, wanted) if of_tracks else _file_pieces(docs, wanted)
    return found, count, _tag_names(docs, of_tracks)


def _taken_tags(taken):
    return taken.tags


def _taken_frame(taken, chosen):
    with _NoCollections():
        return _pieces_frame(taken.pieces, taken.n, chosen.value)


def _partition_frame(part, jobs, options, of_tracks, columns):
    """The frame of a partition of sources with columns, read and made on
    its worker."""
    return _taken_frame(_take(part, jobs, options, of_tracks, columns), _Whole(columns))


class _EveryName:
    """The names wanted when the columns are not known yet: all."""

    def __contains__(self, name):
        return True


_EVERY_NAME = _EveryName()
# Sources a thread of read_many reads at a time: the dicts of a chunk share
# the texts they repeat (names, codecs), and the block of documents taken
# apart at once is what the threads read ahead (2 chunks each).
_READ_CHUNK = 256


def _column_values(series):
    """A column's values as the frame's constructor takes them."""
    return series.to_numpy() if series.dtype == numpy.float64 else series.array


def _frames(sources, npartitions, partition_size, jobs, extended, columns, options, of_tracks):
    """The Dask dataframe of read_dataframe (of_tracks False) or of
    read_tracks_dataframe: one task per partition reads its sources and
    makes its frame on its worker; what crosses to the scheduler and the
    client is the list of sources, and (without columns) the tag names
    each partition found."""
    parts = _partitions(sources, npartitions, partition_size)
    options = dict(options, extended=extended)
    all_columns = track_columns if of_tracks else file_columns
    if columns is None:
        # Read once: each partition's documents, taken apart, stay on its
        # worker until every partition's tag names are known.
        taken = dask.persist(*[dask.delayed(_take)(part, jobs, options, of_tracks, _EVERY_NAME)
                               for part in parts])
        found = dask.compute(*[dask.delayed(_taken_tags)(t) for t in taken])
        chosen = all_columns(sorted({name for names in found for name in names}))
        frames = [dask.delayed(_taken_frame)(t, _Whole(chosen)) for t in taken]
    else:
        first = ("file", "track") if of_tracks else ("file", "status")
        chosen = _chosen(all_columns(_given_tags(columns)), columns, first)
        frames = [dask.delayed(_partition_frame)(part, jobs, options, of_tracks, chosen) for part in parts]
    return dask.dataframe.from_delayed(frames, meta=_meta(chosen), verify_meta=True)


def read_dataframe(sources: Iterable[Source], npartitions: Optional[int] = None,
                   partition_size: Optional[int] = None, jobs: Optional[int] = None,
                   extended: Optional[bool] = None, columns: Optional[Sequence[str]] = None,
                   **options: Any) -> dask.dataframe.DataFrame:
    """A pandas-backed Dask dataframe with one row per source
    (document_row): the file's own values, video.* and audio.* of its first
    video and audio track, and tags.<name> per tag, typed as file_columns
    says. Without columns, every column of file_columns with the tags
    found in the files: each partition is read once and its frame kept on
    its worker (persist) while the tag names are gathered, then given the
    tag columns its files lack (missing). With columns (names as above),
    file and status and those columns, in that order, in one pass. A value
    a file lacks is missing.

    npartitions, partition_size and jobs as for read_bag (PARTITION_SIZE
    sources a partition, read with PATH_JOBS or URL_JOBS threads on its
    worker); extended and the other options as for movmeta.Reader."""
    return _frames(sources, npartitions, partition_size, jobs, extended, columns, options, of_tracks=False)


def read_tracks_dataframe(sources: Iterable[Source], npartitions: Optional[int] = None,
                          partition_size: Optional[int] = None, jobs: Optional[int] = None,
                          extended: Optional[bool] = None, columns: Optional[Sequence[str]] = None,
                          **options: Any) -> dask.dataframe.DataFrame:
    """A pandas-backed Dask dataframe with one row per track of each source
    (track_rows), typed as track_columns says: file, track, the track's
    members and tags.<name> per tag of a track (found in the files as
    read_dataframe finds them, or given in columns). A file without tracks
    (one that failed) has no row. The other arguments as for
    read_dataframe."""
    return _frames(sources, npartitions, partition_size, jobs, extended, columns, options, of_tracks=True)


# ---- the frame of a partition, made column-wise -------------------------

_SCALARS = frozenset((str, int, float, bool, type(None)))


def _gather(dicts, rows, prefix, source, pieces, wanted, skip=()):
    """What _flat writes for each dict of dicts (the row of each in rows),
    as pieces: name -> [(source, rows, values)], for the names of wanted.
    The dicts are grouped by their keys, so that each member is taken from
    a group in one pass (zip), not looked up dict by dict."""
    groups = {}
    for row, d in zip(rows, dicts):
        keys = tuple(d)
        group = groups.get(keys)
        if group is None:
            groups[keys] = ([row], [d])
        else:
            group[0].append(row)
            group[1].append(d)
    for keys, (group_rows, group_dicts) in groups.items():
        if not keys:
            continue
        group_rows = numpy.array(group_rows, dtype=numpy.intp)
        for key, values in zip(keys, zip(*map(dict.values, group_dicts))):
            if key in skip:
                continue
            name = prefix + key
            kinds = set(map(type, values))
            if kinds <= _SCALARS:
                if name in wanted:
                    pieces.setdefault(name, []).append((source + (key,), group_rows, values))
                continue
            if kinds == {dict}:
                if key != "tags":
                    _gather(values, group_rows, name + ".", source + (key,), pieces, wanted)
                continue
            # Lists, or values of several kinds: one by one, as _flat.
            nested_rows, nested, kept_rows, kept = [], [], [], []
            for row, value in zip(group_rows, values):
                if isinstance(value, dict):
                    if key != "tags":
                        nested_rows.append(row)
                        nested.append(value)
                elif isinstance(value, list):
                    if not any(isinstance(v, (dict, list)) for v in value):
                        kept_rows.append(row)
                        kept.append(value)
                else:
                    kept_rows.append(row)
                    kept.append(value)
            if kept and name in wanted:
                pieces.setdefault(name, []).append((source + (key,), numpy.array(kept_rows, dtype=numpy.intp), kept))
            if nested:
                _gather(nested, nested_rows, name + ".", source + (key,), pieces, wanted)


def _gather_tags(holders, rows, source, pieces, wanted):
    """The tags of each holder (a document or a track) as tags.<name>,
    their values as they are."""
    groups = {}
    for row, holder in zip(rows, holders):
        tags = holder.get("tags")
        if not tags:
            continue
        keys = tuple(tags)
        group = groups.get(keys)
        if group is None:
            groups[keys] = ([row], [tags])
        else:
            group[0].append(row)
            group[1].append(tags)
    for keys, (group_rows, group_tags) in groups.items():
        group_rows = numpy.array(group_rows, dtype=numpy.intp)
        for key, values in zip(keys, zip(*map(dict.values, group_tags))):
            name = "tags." + key
            if name in wanted:
                pieces.setdefault(name, []).append((source, group_rows, values))


def _file_pieces(docs, wanted):
    """The pieces of the rows document_row gives, in its order of writing."""
    pieces = {}
    rows = numpy.arange(len(docs), dtype=numpy.intp)
    _gather(docs, rows, "", ("file",), pieces, wanted, skip=_ARRAYS_OF_OBJECTS)
    _gather_tags(docs, rows, ("tags",), pieces, wanted)
    firsts = {kind: ([], []) for kind in _FIRST_TRACKS}
    for row, doc in enumerate(docs):
        tracks = doc.get("tracks")
        if not tracks:
            continue
        found = set()
        for track in tracks:
            kind = track.get("type")
            if kind in firsts and kind not in found:
                found.add(kind)
                firsts[kind][0].append(row)
                firsts[kind][1].append(track)
    for kind, (kind_rows, tracks) in firsts.items():
        if tracks:
            _gather(tracks, kind_rows, kind + ".", (kind,), pieces, wanted)
    return pieces, len(docs)


def _track_pieces(docs, wanted):
    """The pieces of the rows track_rows gives, every document's in turn."""
    files, places, tracks = [], [], []
    for doc in docs:
        held = doc.get("tracks", ())
        if held:
            files.extend(itertools.repeat(doc["file"], len(held)))
            places.extend(range(len(held)))
            tracks.extend(held)
    rows = numpy.arange(len(tracks), dtype=numpy.intp)
    pieces = {}
    if "file" in wanted:
        pieces["file"] = [(("file",), rows, files)]
    if "track" in wanted:
        pieces["track"] = [(("track",), rows, places)]
    _gather(tracks, rows, "", ("member",), pieces, wanted)
    _gather_tags(tracks, rows, ("tags",), pieces, wanted)
    return pieces, len(tracks)


_missing_columns = {}


def _missing(dtype, n):
    """A column of n missing values of dtype (a copy: columns are not shared)."""
    key = (dtype, n)
    made = _missing_columns.get(key)
    if made is None:
        if len(_missing_columns) > 64:
            _missing_columns.clear()
        made = _missing_columns[key] = _column_values(_series([None] * n, dtype))
    return made.copy()


def _as_text(value):
    """A value of a text column, as _series makes it."""
    if type(value) is list and value:
        try:
            return "; ".join(value)  # texts only; otherwise each by _text
        except TypeError:
            pass
    return None if value is None or value == [] else value if isinstance(value, str) else _text(value)


def _column(n, dtype, found):
    """The column of dtype of n rows from its pieces (source, rows, values):
    the values _series makes of the rows' values, made by whole arrays."""
    if not found:
        return _missing(dtype, n)
    if len({source for source, _, _ in found}) > 1:
        # Written by more than one member (a name two ways give): the last
        # writing of each row wins, as in the row's dict.
        dense = [None] * n
        for _, rows, values in found:
            for row, value in zip(rows, values):
                dense[row] = value
        return _column_values(_series(dense, dtype))
    if len(found) == 1:
        rows, values = found[0][1], found[0][2]
    else:
        rows = numpy.concatenate([piece[1] for piece in found])
        values = list(itertools.chain.from_iterable(piece[2] for piece in found))
    kinds = set(map(type, values))
    try:
        if dtype == "string":
            if not kinds <= {str}:
                rows, values = _present(rows, [_as_text(v) for v in values])
            texts = numpy.full(n, pandas.NA, dtype=object)
            texts[rows] = _objects(values)
            return pandas.arrays.StringArray(texts)
        if dtype == "Int64":
            if not kinds <= {int}:
                rows, values = _present(rows, [_number(v, int) for v in values])
            data, mask = numpy.zeros(n, dtype=numpy.int64), numpy.ones(n, dtype=bool)
            data[rows] = numpy.array(values, dtype=numpy.int64)
            mask[rows] = False
            return pandas.arrays.IntegerArray(data, mask)
        if dtype == "float64":
            if not kinds <= {float, int}:
                rows, values = _present(rows, [_number(v, float) for v in values])
            data = numpy.full(n, numpy.nan)
            data[rows] = numpy.array(values, dtype=numpy.float64)
            return data
        if dtype == "boolean":
            if not kinds <= {bool}:
                rows, values = _present(rows, [v if isinstance(v, bool) else None for v in values])
            data, mask = numpy.zeros(n, dtype=bool), numpy.ones(n, dtype=bool)
            data[rows] = numpy.array(values, dtype=bool)
            mask[rows] = False
            return pandas.arrays.BooleanArray(data, mask)
        if dtype == "datetime64[ns, UTC]":
            # Only the texts are parsed, each as _series parses it.
            rows, values = _present(rows, [v if isinstance(v, str) else None for v in values])
            stamps = numpy.full(n, numpy.datetime64("NaT", "ns"))
            if values:
                parsed = pandas.to_datetime(pandas.Series(values, dtype=object), utc=True, errors="coerce")
                stamps[rows] = parsed.dt.tz_localize(None).to_numpy()
            return pandas.arrays.DatetimeArray(stamps, dtype=pandas.DatetimeTZDtype(tz="UTC"))
    except (OverflowError, TypeError, ValueError):
        pass  # a number beyond the column's: as _series takes it (and fails)
    dense = [None] * n
    for row, value in zip(rows, values):
        dense[row] = value
    return _column_values(_series(dense, dtype))


def _objects(values):
    """values (texts) as an array of objects, each as it is."""
    try:
        return numpy.fromiter(values, dtype=object, count=len(values))  # numpy 1.23 on: twice as fast
    except (TypeError, ValueError):
        return numpy.array(values, dtype=object)


def _present(rows, values):
    """rows (an array) and values without the rows whose value is None."""
    keep = [i for i, value in enumerate(values) if value is not None]
    if len(keep) == len(values):
        return rows, values
    return numpy.asarray(rows)[keep], [values[i] for i in keep]


def _pieces_frame(pieces, n, columns):
    """The frame _frame makes of the rows, from their pieces."""
    if n == 0:
        return _meta(columns)
    data = {name: _column(n, dtype, pieces.get(name)) for name, dtype in columns.items()}
    # The dict's order is the columns': columns= would make pandas turn
    # the date columns into objects and back (a third of the time).
    return pandas.DataFrame(data, copy=False)
