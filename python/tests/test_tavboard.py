"""The Python client against tavsim: every step through one `tavterm run`, the results as
values, failures as the exceptions of their statuses, and the pytest fixture running the
README's example as written."""

import os
import pathlib
import re
import subprocess
import sys

import pytest

import tavboard

ROOT = pathlib.Path(__file__).resolve().parents[2]


def test_steps_on_one_opening(start_sim, tmp_path):
    record = tmp_path / "record"
    device = start_sim("--banner", r"TAV boot\r\n> ", "--record", str(record))
    image = bytes(range(256)) * 8
    with tavboard.open(device, settle=0) as board:  # the banner is the first step's
        assert board.capture(until="> ", seconds=5) == "TAV boot\r\n> "
        assert board.send(8192, image) == len(image)
        assert board.receive(8192, len(image)) == image
        assert board.block(8192) == image[:512]
        assert board.query("version")["version"] == "TAV-BIOS V2.0 (tavsim)"
        assert board.query("words")["words"][:2] == ["Ver", "List"]
        board.sleep(0.05)
    # What the board got: the commands of the steps, in order, and nothing between them.
    sent = record.read_bytes()
    assert sent.startswith(b"D8192,2048." + image + b"U8192,2048.U8192,512.U100,2.\r"), sent[:80]


def test_failures_raise_the_exception_of_their_status(start_sim):
    device = start_sim("--banner", r"boot \x01 ERROR 7\r\n")
    with tavboard.open(device, settle=0) as board:
        with pytest.raises(tavboard.NoLineControl) as e:
            board.reset("dtr:50")
        assert e.value.status == 9 and "pseudo-terminal has no modem lines" in e.value.message
        with pytest.raises(tavboard.FailOnSeen) as e:
            board.capture(until="ready", fail_on="ERROR", seconds=5)
        assert e.value.result["data"]["text"] == "boot \x01 ERROR"
        with pytest.raises(tavboard.UntilMissed, match="'never' did not come"):
            board.capture(until="never", seconds=0.2)
        with pytest.raises(tavboard.UsageError, match="not 'tables'"):
            board.query("tables")
        # The run goes on after a failed step.
        assert board.query("extended-version") == {
            "extended-version": "TAV-BIOS Ext-A V2.03 (tavsim)"}
    with pytest.raises(tavboard.PortFailed, match="no such device"):
        tavboard.open(device + "-missing")
    assert issubclass(tavboard.LineLost, tavboard.TavError)


def test_board_text_is_code_page_437(start_sim):
    device = start_sim("--banner", r"caf\xe9 \xc9\xcd\xbb \\ 'q' ok")
    with tavboard.open(device, settle=0) as board:
        assert board.capture(until=["\\ 'q' ok", "never"], seconds=5) == "cafΘ ╔═╗ \\ 'q' ok"


def test_a_silent_board_is_no_answer(start_sim):
    device = start_sim("--silent")
    with tavboard.open(device) as board:
        with pytest.raises(tavboard.NoAnswer):
            board.receive(0, 16, timeout=0.3)


def readme_example():
    text = (ROOT / "README.md").read_text()
    found = re.search(r"<!-- the pytest example -->\n```python\n(.*?)```", text, re.S)
    assert found, "README has no pytest example"
    return found.group(1)


def test_the_readme_example_runs_as_written(start_sim, tmp_path):
    device = start_sim("--banner", r"TAV-BIOS boot\r\n> ")
    example = tmp_path / "test_board.py"
    example.write_text(readme_example())
    env = dict(os.environ, TAV_DEVICE=device,
               PYTHONPATH=str(ROOT / "python") + os.pathsep + os.environ.get("PYTHONPATH", ""))
    run = subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider",
                          str(example)], env=env, capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stdout + run.stderr
    assert re.search(r"\b3 passed, 1 skipped\b", run.stdout), run.stdout
    # Without a board the fixture skips rather than fails.
    del env["TAV_DEVICE"]
    run = subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider",
                          str(example)], env=env, capture_output=True, text=True, timeout=120)
    assert run.returncode == 0 and "4 skipped" in run.stdout, run.stdout + run.stderr
