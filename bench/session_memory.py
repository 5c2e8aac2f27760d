#!/usr/bin/env python3
"""Peak resident memory (VmHWM) of a tavterm session against tavsim: received text, the word
list, a Ctrl-D table of both halves, and optionally the graph view, or a full history of the
terminal area (three Ctrl-V dumps of 65535 bytes: 12288 lines through the area, of which the
last 10,000 are kept, then browsed with the wheel). Standard library only."""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_pty import tavterm_session  # noqa: E402

# What a session does, by name; "graph-*" add the Ctrl-G view in symbols or in real pixels,
# "history" fills the history.
SCENARIOS = {
    "session": {},
    "graph-symbols": {"graph": "symbols"},
    "graph-pixels": {"graph": "pixels"},
    "history": {"history": True},
}
WHEEL_UP = b"\x1b[<64;40;12M"


def proc_status(pid):
    """VmHWM and VmRSS in KiB."""
    out = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key = line.split(":")[0]
            if key in ("VmHWM", "VmRSS"):
                out[key] = int(line.split()[1])
    return out


def mappings(pid):
    """Resident KiB per mapping name (anonymous mappings as [anon]), largest first."""
    rss, name = {}, None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            first = line.split()[0] if line.strip() else ""
            if "-" in first and not first.endswith(":"):
                parts = line.split()
                name = os.path.basename(parts[5]) if len(parts) > 5 else "[anon]"
            elif first == "Rss:":
                rss[name] = rss.get(name, 0) + int(line.split()[1])
    return sorted(rss.items(), key=lambda kv: -kv[1])


def settle(term, quiet=0.3, timeout=10):
    """Waits until the program has written nothing for `quiet` seconds."""
    deadline = time.monotonic() + timeout
    last = term.mark()
    while time.monotonic() < deadline:
        time.sleep(quiet)
        now = term.mark()
        if now == last:
            return
        last = now


def step(term, keys, pattern, what, timeout=10):
    """Types `keys` and waits for `pattern` in what follows, or (None) for the redraw to end."""
    since = term.mark()
    term.write(keys)
    if pattern is None:
        settle(term)
    elif not term.wait_text(pattern, timeout, since=since):
        raise RuntimeError(f"{what}: not shown; screen ends with: {term.tail_text()}")


def run(tavterm, tavsim, graph=None, history=False, show_maps=False):
    env = {"TAVTERM_GRAPHICS": graph} if graph else {}
    with tavterm_session(tavterm, tavsim, ["--no-pacing", "--echo"], env) as term:
        # Received text: typed lines come back as the board's echo, then the word list.
        for i in range(20):
            step(term, b"line %d of typed text\r" % i, r"line %d of typed text" % i, "echo")
        step(term, b"\x17", r"Boot", "word list")
        step(term, b"\x04", r"Start address:", "Ctrl-D")
        step(term, b"4096\r", r"4096 - Table Display", "first table")
        step(term, b"x", None, "second table")  # only the changed cells are redrawn
        step(term, b"x", None, "back")
        if graph:
            step(term, b"\x07", r"Start address:", "Ctrl-G")
            # In pixels the graph's texts are inside the image: wait for its string terminator
            # (or the symbols, where libchafa cannot be loaded).
            step(term, b"4096\r", r"High:" if graph == "symbols" else r"\x1b\\|High:", "graph")
            step(term, b"x", None, "back from the graph")
        if history:
            for _ in range(3):
                step(term, b"\x16", r"Dump start address:", "Ctrl-V")
                step(term, b"0\r", r"Number of bytes:", "Ctrl-V count")
                step(term, b"65535\r", None, "dump")
            step(term, WHEEL_UP * 3, r"history: 9 lines up", "wheel")
            step(term, b"\x1b[5;2~" * 700, r"10\d{3} lines up", "to the top", timeout=30)
            step(term, b"\x1b", None, "back to the live area")
        status = proc_status(term.pid)
        top = mappings(term.pid) if show_maps else []
        term.write(b"\x1b")
        term.wait_exit(6)
        return status, top


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("build", nargs="?", default="./build", help="build dir with tavterm, tavsim")
    ap.add_argument("--scenarios", default="session,graph-symbols,graph-pixels,history",
                    help="comma-separated: " + ", ".join(SCENARIOS))
    ap.add_argument("--samples", type=int, default=3, help="runs per scenario (the largest wins)")
    ap.add_argument("--maps", action="store_true", help="resident KiB per mapping, largest first")
    args = ap.parse_args()
    tavterm, tavsim = (os.path.join(args.build, b) for b in ("tavterm", "tavsim"))
    for binary in (tavterm, tavsim):
        if not os.access(binary, os.X_OK):
            print(f"session_memory: SKIP ({binary} not found; build the programs first)")
            return 0
    for name in args.scenarios.split(","):
        if name not in SCENARIOS:
            sys.exit(f"session_memory: unknown scenario {name}")
        runs = [run(tavterm, tavsim, show_maps=args.maps, **SCENARIOS[name])
                for _ in range(args.samples)]
        status, top = max(runs, key=lambda r: r[0]["VmHWM"])
        print(f"session_memory: {name:14} peak RSS (VmHWM) {status['VmHWM']:6d} KiB "
              f"({status['VmHWM'] / 1024:.2f} MiB), RSS at the end {status['VmRSS']:6d} KiB")
        for mapping, kib in top[:15]:
            print(f"    {kib:6d} KiB  {mapping}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
