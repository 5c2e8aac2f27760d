"""tavboard: a TAV board driven from Python through `tavterm run`.

    import tavboard
    with tavboard.open("rfc2217://rack7:4001") as b:
        b.reset("dtr")
        b.capture(until="> ")
        b.send(8192, data)
        assert b.receive(8192, len(data)) == data
        b.query("version")

One `tavterm run` process holds the port for the whole `with` block: every call is one step on
that one opening, and its result comes back as one JSON line (docs/json.md). A step that fails
raises the exception named for its status, carrying tavterm's message. Standard library only.
"""

from __future__ import annotations

import base64
import json
import os
import subprocess
from typing import Any, Iterable

__all__ = [
    "open", "Board", "TavError", "PortFailed", "UsageError", "NoAnswer", "StillSending",
    "LineLost", "FileError", "UntilMissed", "PortHeld", "NoLineControl", "FailOnSeen",
    "Signalled", "STATUSES",
]


class TavError(Exception):
    """A step failed: `status` is tavterm's exit status, `message` its failure line, `result`
    the whole result (the envelope of docs/json.md), or None when tavterm ended without one."""

    status = -1

    def __init__(self, message: str, status: int | None = None,
                 result: dict | None = None):
        super().__init__(message)
        self.message = message
        if status is not None:
            self.status = status
        self.result = result


def _status(name: str, status: int, doc: str) -> type:
    """The exception class of one exit status."""
    return type(name, (TavError,), {"status": status, "__doc__": doc, "__module__": __name__})


PortFailed = _status("PortFailed", 1,
                     "1: the port would not open (no such device, the server cannot be reached).")
UsageError = _status("UsageError", 2, "2: the step was wrong (an unknown word, a bad operand).")
NoAnswer = _status("NoAnswer", 3,
                   "3: the board did not answer, or answered short or with more than was asked.")
StillSending = _status("StillSending", 4,
                       "4: the board was still sending when a command was to go out.")
LineLost = _status("LineLost", 5,
                   "5: the line was lost; the run is over (no step runs on a new connection).")
FileError = _status("FileError", 6, "6: a file could not be read or written.")
UntilMissed = _status("UntilMissed", 7, "7: capture's until text did not come.")
PortHeld = _status("PortHeld", 8, "8: the port is held by another program.")
NoLineControl = _status("NoLineControl", 9,
                        "9: the line cannot be reset: no modem lines or break (a pseudo-terminal, "
                        "tcp://), or the server did not take the request.")
FailOnSeen = _status("FailOnSeen", 10, "10: capture's fail_on text came.")
Signalled = _status("Signalled", 128, "128 + N: tavterm was ended by signal N.")

STATUSES = {cls.status: cls for cls in (
    PortFailed, UsageError, NoAnswer, StillSending, LineLost, FileError, UntilMissed, PortHeld,
    NoLineControl, FailOnSeen)}


def _error_for(status: int, message: str, result: dict | None) -> TavError:
    cls = Signalled if status >= 128 else STATUSES.get(status, TavError)
    return cls(message, status, result)


def _word(text: str) -> str:
    """One word of a step, quoted as `tavterm run` splits them."""
    if text and all(c.isalnum() or c in "-_.,:/=+@%" for c in text):
        return text
    return "'" + text.replace("'", "'\\''") + "'"


def _escaped(text: str | bytes) -> str:
    """Text as capture's C escapes read it: the board's code page 437 bytes, escaped where not
    printable ASCII (and every backslash)."""
    raw = text if isinstance(text, bytes) else text.encode("cp437")
    return "".join(chr(b) if 0x20 <= b < 0x7F and b != 0x5C else f"\\x{b:02x}" for b in raw)


class Board:
    """A board on one opening of its port; made by `open`."""

    def __init__(self, device: str, *, tavterm: str | None = None, reset: str | None = None,
                 no_reset: bool = False, settle: int | None = None, wait_lock: float | None = None,
                 board_output: str | None = None):
        self.device = device
        program = tavterm or os.environ.get("TAVTERM", "tavterm")
        # A failed step raises here and the next one still runs; a lost line ends the run.
        command = [program, "run", "--keep-going", device, "-"]
        if reset:
            command += ["--reset", reset]
        if no_reset:
            command.append("--no-reset")
        if settle is not None:
            command += ["--settle", str(int(settle))]
        if wait_lock is not None:
            command += ["--wait-lock", repr(float(wait_lock))]
        if board_output:
            command += ["--board-output", board_output]
        self._process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         text=True, encoding="utf-8", bufsize=1)
        self._steps = 0
        try:
            self.step("sleep 0")  # the port is open (or why not) before the first real step
        except BaseException:
            self.close()
            raise

    def __enter__(self) -> "Board":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def close(self) -> None:
        """Ends the run and lets the port go."""
        process = self._process
        if process.poll() is None:
            try:
                process.stdin.close()
            except OSError:
                pass
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        for stream in (process.stdin, process.stdout):
            if stream and not stream.closed:
                stream.close()

    def step(self, line: str) -> dict:
        """Runs one step as `tavterm run` reads it; its result's data, or the exception of its
        status."""
        process = self._process
        result = None
        if process.poll() is None:
            try:
                process.stdin.write(line + "\n")
                process.stdin.flush()
                answer = process.stdout.readline()
                result = json.loads(answer) if answer else None
            except (BrokenPipeError, ValueError):
                result = None
        if result is None:
            # tavterm ended: the open failed (its result is the last line), or the line was lost.
            rest = process.stdout.read() if not process.stdout.closed else ""
            status = process.wait()
            last = rest.strip().splitlines()[-1:] if rest.strip() else []
            if last:
                result = json.loads(last[0])
                raise _error_for(result["status"], result["error"] or "tavterm ended", result)
            raise _error_for(status or 5, f"tavterm run ended with status {status}", None)
        self._steps += 1
        if result["status"] != 0:
            raise _error_for(result["status"], result["error"], result)
        return result["data"]

    def _run(self, words: Iterable[str]) -> dict:
        return self.step(" ".join(_word(w) for w in words))

    # The steps, one method each.

    def reset(self, *steps: str) -> None:
        """Resets the board from its line: "dtr", "rts" or "break", each with ":MS"."""
        self._run(["reset", *(steps or ("dtr",))])

    def capture(self, until: str | Iterable[str] | None = None, *, seconds: float | None = None,
                until_regex: str | None = None, fail_on: str | Iterable[str] | None = None,
                send: str | bytes | None = None) -> str:
        """What the board sends (its code page 437 text), until a text of `until` (or
        `until_regex`) has come or `seconds` have passed; a `fail_on` text raises
        FailOnSeen, an until text that does not come UntilMissed."""
        words = ["capture"]
        if send is not None:
            words += ["--send", _escaped(send)]
        for text in [until] if isinstance(until, (str, bytes)) else (until or []):
            words += ["--until", _escaped(text)]
        if until_regex is not None:
            words += ["--until-regex", until_regex]
        for text in [fail_on] if isinstance(fail_on, (str, bytes)) else (fail_on or []):
            words += ["--fail-on", _escaped(text)]
        if seconds is not None:
            words += ["--seconds", repr(float(seconds))]
        elif until is None and until_regex is None:
            words += ["--seconds", "1.0"]
        return self._run(words)["text"]

    def send(self, start: int, data: bytes) -> int:
        """Writes `data` into board memory from `start` on; the count that went out."""
        return self._run(["send", str(start), "--data",
                          base64.b64encode(bytes(data)).decode("ascii")])["sent"]

    def receive(self, start: int, count: int, *, timeout: float | None = None) -> bytes:
        """`count` bytes of board memory from `start` on."""
        words = ["receive", str(start), str(count), "-"]
        if timeout is not None:
            words += ["--timeout", repr(float(timeout))]
        return base64.b64decode(self._run(words)["base64"])

    def query(self, what: str) -> dict[str, Any]:
        """procedures, variables, version, extended-version or words: the result's data."""
        return self._run(["query", what])

    def block(self, start: int) -> bytes:
        """The 512 bytes from `start` on, as the block views fetch them."""
        return bytes(entry["value"] for entry in self._run(["block", str(start)])["bytes"])

    def sleep(self, seconds: float) -> None:
        self._run(["sleep", repr(float(seconds))])


def open(device: str, **options) -> Board:  # noqa: A001 - the module's verb, as io.open
    """The board on `device` (a serial device, rfc2217://HOST:PORT, ...), opened once for every
    step until the `with` block ends. Options: tavterm (the program, default $TAVTERM or
    "tavterm"), reset (a reset right after the opening, "dtr:200"), no_reset, settle (how many
    milliseconds the line must be quiet after the opening; what comes meanwhile is board
    output), wait_lock (seconds to wait for a port another program holds), board_output."""
    return Board(device, **options)
