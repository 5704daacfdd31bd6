"""Every corpus movie's document, in both modes, is the one recorded beside
it (tests/corpus/MOVIE.document.json, the "file" member left out): what the
tool derives from the filter's properties (codec names, profiles, colour,
channels, tags by name, chapters, warnings) is pinned on real files, not
only on the builder's hand-made cases. After a deliberate change,
MOVMETA_RECORD_DOCUMENTS=1 rewrites them; check the diff by hand."""

import json
import os
import subprocess

import pytest

from conftest import CORPUS, TOOL, corpus_movies

MODES = {"extended": (), "base": ("--no-extended",)}
RECORD = os.environ.get("MOVMETA_RECORD_DOCUMENTS") is not None


def read_documents(*args):
    movies = corpus_movies()
    out = subprocess.run([TOOL, "--json", "--no-progress", *args, *movies], capture_output=True, check=False)
    assert out.returncode in (0, 1), out.stderr
    docs = json.loads(out.stdout)
    assert [d["file"] for d in docs] == movies
    return {os.path.basename(d.pop("file")): d for d in docs}


@pytest.fixture(scope="module")
def documents():
    return {mode: read_documents(*args) for mode, args in MODES.items()}


def recorded_path(movie):
    return os.path.join(CORPUS, movie + ".document.json")


def test_every_movie_has_its_recorded_documents(documents):
    movies = sorted(documents["extended"])
    if RECORD:
        for movie in movies:
            with open(recorded_path(movie), "w", encoding="utf-8") as f:
                json.dump({mode: documents[mode][movie] for mode in MODES}, f, ensure_ascii=False, indent=1)
                f.write("\n")
    recorded = sorted(n[: -len(".document.json")] for n in os.listdir(CORPUS) if n.endswith(".document.json"))
    assert recorded == movies


@pytest.mark.parametrize("movie", [os.path.basename(m) for m in corpus_movies()])
def test_the_document_is_the_recorded_one(documents, movie):
    with open(recorded_path(movie), encoding="utf-8") as f:
        recorded = json.load(f)
    for mode in MODES:
        assert documents[mode][movie] == recorded[mode], mode
