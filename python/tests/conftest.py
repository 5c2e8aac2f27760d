"""tavsim boards for the client's tests: each a pseudo-terminal of its own in the test's
directory, started with the options the test asks for and stopped by its pid."""

import os
import pathlib
import subprocess
import sys
import time

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))

TAVSIM = os.environ.get("TAVSIM_BIN", "tavsim")
TAVTERM = os.environ.get("TAVTERM_BIN", "tavterm")
os.environ.setdefault("TAVTERM", TAVTERM)


@pytest.fixture
def start_sim(tmp_path):
    started = []

    def start(*options, name="com"):
        link = tmp_path / name
        process = subprocess.Popen([TAVSIM, "--link", str(link), "--no-pacing", *options],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        started.append(process)
        for _ in range(200):
            if link.exists():
                return str(link)
            time.sleep(0.01)
        raise RuntimeError("tavsim made no link")

    yield start
    for process in started:
        process.terminate()
        process.wait(timeout=10)
