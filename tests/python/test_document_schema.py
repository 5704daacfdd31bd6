"""docs/document.schema.json against the tool's documents and against the
catalogue of the document's names (host/document_fields.h): every corpus
movie's --json document validates in both modes, a document that breaks
the schema is refused, and the schema names exactly the catalogue's rows
with the catalogue's types."""

import json
import os
import re
import subprocess

import pytest

from conftest import TOOL, corpus_movies

jsonschema = pytest.importorskip("jsonschema")

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
SCHEMA_PATH = os.path.join(ROOT, "docs", "document.schema.json")
CATALOGUE_PATH = os.path.join(ROOT, "host", "document_fields.h")


@pytest.fixture(scope="module")
def validator():
    with open(SCHEMA_PATH, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    return jsonschema.Draft202012Validator(schema)


def documents(*args):
    """The --json array of every corpus movie, read in one run."""
    out = subprocess.run([TOOL, "--json", "--no-progress", *args, *corpus_movies()], capture_output=True, check=False)
    assert out.returncode in (0, 1), out.stderr
    docs = json.loads(out.stdout)
    assert len(docs) == len(corpus_movies())
    return docs


@pytest.mark.parametrize("args", [(), ("--no-extended",), ("--properties",), ("--no-extended", "--properties")])
def test_every_corpus_document_validates(validator, args):
    for doc in documents(*args):
        errors = [f"{'/'.join(map(str, e.path))}: {e.message}" for e in validator.iter_errors(doc)]
        assert not errors, (doc["file"], errors[:5])


def test_a_single_file_and_a_failed_one_validate(validator):
    movie = corpus_movies()[0]
    out = subprocess.run([TOOL, "--json", movie], capture_output=True, check=True)
    validator.validate(json.loads(out.stdout))
    missing = subprocess.run([TOOL, "--jsonl", os.path.join(ROOT, "no such file.mp4")], capture_output=True)
    doc = json.loads(missing.stdout)
    assert doc["status"] == "error" and doc["error"]["kind"] == "missing"
    validator.validate(doc)


def test_documents_that_break_it_are_refused(validator):
    doc = next(d for d in documents() if d["tracks"] and d["status"] == "ok")
    broken = [
        {**doc, "duration": "1 s"},                              # a number as text
        {**doc, "durations": 1.0},                               # a name the document has not
        {k: v for k, v in doc.items() if k != "tracks"},         # a member every document has
        {**doc, "error": {"kind": "missing", "message": "x"}},  # an error with status ok
        {**doc, "status": "error"},                              # an error status with no error
        {**doc, "tracks": [{**doc["tracks"][0], "codec_name": "x"}]},
        {**doc, "tracks": [{**doc["tracks"][0], "rotation": 45}]},
        {**doc, "tags": {"title": ["a", "b"]}},                  # a tag's value is one scalar
        {**doc, "creation_date": "2024:01:01 10:00:00"},
    ]
    for b in broken:
        assert not validator.is_valid(b), b


def catalogue():
    """The rows of the catalogue: {path: JSON type} ("tracks[].codec": "string")."""
    with open(CATALOGUE_PATH, encoding="utf-8") as f:
        text = f.read()
    body = text[text.index("kRows[] = {"):text.index("}  // namespace document_fields")]
    prefixes = {"File": "", "Track": "tracks[].", "Chapter": "chapters[].", "Cover": "covers[]."}
    types = {"Text": "string", "Date": "string", "Integer": "integer", "Real": "number", "Texts": "array",
             "Object": "object", "Array": "array"}
    rows = {}
    for m in re.finditer(r'\{"([^"]+)",\s*FS::k(\w+),\s*FT::k(\w+),', body):
        rows[prefixes[m.group(2)] + m.group(1)] = types[m.group(3)]
    return rows


def schema_types(schema):
    """The schema's members by the catalogue's paths, with their JSON types."""
    defs = schema["$defs"]

    def json_type(p):
        if "$ref" in p:
            p = defs[p["$ref"].rsplit("/", 1)[1]]
        t = p.get("type", "object")
        return [x for x in t if x != "null"][0] if isinstance(t, list) else t

    out = {}
    for name, p in schema["properties"].items():
        out[name] = json_type(p)
        for sub, q in p.get("properties", {}).items():
            out[f"{name}.{sub}"] = json_type(q)
    for scope, prefix in (("track", "tracks[]."), ("chapter", "chapters[]."), ("cover", "covers[].")):
        for name, p in defs[scope]["properties"].items():
            out[prefix + name] = json_type(p)
    return out


def test_the_schema_names_the_catalogue_and_back():
    with open(SCHEMA_PATH, encoding="utf-8") as f:
        schema = json.load(f)
    rows = catalogue()
    assert len(rows) > 60
    names = schema_types(schema)
    assert sorted(set(rows) - set(names)) == []
    assert sorted(set(names) - set(rows)) == []
    assert {k: names[k] for k in rows} == rows
