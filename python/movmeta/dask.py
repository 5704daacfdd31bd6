"""movmeta on Dask: reading many files on a cluster.

    from dask.distributed import Client
    import movmeta.dask
    client = Client("tcp://scheduler:8786")     # or a LocalCluster
    bag = movmeta.dask.read_bag(paths_or_urls)  # one document per source
    frame = movmeta.dask.read_dataframe(paths_or_urls)
    frame.to_parquet("index/")

Every worker reads with movmeta.read_many over its partitions: the workers
need the movmeta package (with its library and filter) and access to the
paths or URLs.
"""

import dask
import dask.bag
import dask.dataframe
import pandas

import movmeta

__all__ = ["read_bag", "read_dataframe", "document_row"]

# Columns every row has, before those of the property names, none of them a
# property's name: the property "format" ('\xa9fmt') has its own column
# beside the file's kind (the document's "format" member), file_format.
BASE_COLUMNS = ["file", "status", "file_format", "error"]


def _read_partition(sources, jobs, options):
    return list(movmeta.read_many(sources, jobs=jobs, **options))


def read_bag(sources, npartitions=None, partition_size=None, jobs=1, extended=None, **options):
    """A Dask bag of the documents of sources (paths or URLs), in order: the
    dicts movmeta.read gives. Partitions are read on the workers, each with
    jobs threads (more than 1 pays off for URLs). Without npartitions or
    partition_size, about 1000 sources per partition."""
    sources = list(sources)
    if npartitions is None and partition_size is None:
        partition_size = 1000
    bag = dask.bag.from_sequence(sources, npartitions=npartitions, partition_size=partition_size)
    return bag.map_partitions(_read_partition, jobs, dict(options, extended=extended))


def _value(prop):
    for key in ("text", "number", "date", "real", "seconds"):
        if key in prop:
            return prop[key]
    return None


def document_row(doc):
    """One row of a document: file, status, file_format (the kind of the
    file: the document's "format"), the error message (None for ok) and, per
    property name, the value of its first property of that name (a text, a
    whole number, an ISO 8601 date, a real); a later property of the same
    name (another language, another track) is in the document only."""
    error = doc.get("error")
    row = {
        "file": doc["file"],
        "status": doc["status"],
        "file_format": doc["format"],
        "error": error["message"] if error else None,
    }
    for prop in doc["properties"]:
        row.setdefault(prop["name"], _value(prop))
    return row


def _names(docs):
    names = set()
    for doc in docs:
        names.update(p["name"] for p in doc["properties"])
    return names


def _frame(docs, columns):
    # Built column by column as objects, so that a missing value stays None
    # (from_records would make it NaN).
    rows = [document_row(doc) for doc in docs]
    return pandas.DataFrame({c: pandas.Series([r.get(c) for r in rows], dtype=object) for c in columns},
                            columns=columns)


def read_dataframe(sources, npartitions=None, partition_size=None, jobs=1, extended=None, columns=None, **options):
    """A pandas-backed Dask dataframe with one row per source (document_row):
    file, status, file_format, error, then one column per property name
    (the property "format" among them). Without columns, the names are those
    found in the files: the documents are read once, kept on the workers
    (persist), and their names gathered before the frame is made. A name
    missing from a file is None in its row."""
    bag = read_bag(sources, npartitions=npartitions, partition_size=partition_size, jobs=jobs,
                   extended=extended, **options)
    if columns is None:
        bag = bag.persist()
        found = bag.reduction(_names, lambda parts: set().union(*parts)).compute()
        columns = BASE_COLUMNS + sorted(found - set(BASE_COLUMNS))
    else:
        columns = BASE_COLUMNS + [c for c in columns if c not in BASE_COLUMNS]
    meta = pandas.DataFrame({c: pandas.Series([], dtype=object) for c in columns})
    parts = [dask.delayed(_frame)(part, columns) for part in bag.to_delayed()]
    return dask.dataframe.from_delayed(parts, meta=meta, verify_meta=False)
