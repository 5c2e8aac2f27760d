#!/usr/bin/env python3
"""A line every 2 ms, tavterm against picocom, round after round: both (and a second tavterm
build with `--beside`) run side by side on pseudo-terminals of their own, and in every round each
in turn (taking turns at going first) sees the board print a 62-byte line every 2 ms for
`--seconds`. One line per program with its CPU time per line, round by round, and the median of
its rounds' ratios to picocom's; the machine's load changes from round to round, the ratio within
a round is the figure. tavterm runs without local echo, as picocom does."""

import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_programs  # noqa: E402
from bench_feel import _Session, measure_lines  # noqa: E402

LINE_BYTES = 62  # what bench_feel's board prints a line


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--tavterm", default="./build/tavterm", help="path of the tavterm binary")
    ap.add_argument("--beside", help="path of a second tavterm build to take turns with")
    ap.add_argument("--rounds", type=int, default=9)
    ap.add_argument("--seconds", type=float, default=2.0, help="length of one program's round")
    args = ap.parse_args()
    programs = {"tavterm": args.tavterm}
    if args.beside:
        programs["beside"] = args.beside
    for label, path in programs.items():
        if not os.path.exists(path):
            sys.exit(f"no tavterm at {path} ({label})")
    progs = {label: bench_programs.TavtermNoEcho(path) for label, path in programs.items()}
    progs["picocom"] = bench_programs.Picocom()
    work = tempfile.mkdtemp(prefix="line-rounds-")
    sessions = {}
    try:
        for label, prog in progs.items():
            sessions[label] = _Session(prog, None, os.path.join(work, label))
        time.sleep(1)  # every program at its first screen
        per_line = {label: [] for label in sessions}
        for r in range(args.rounds):
            order = list(sessions.items())
            if r % 2:
                order.reverse()
            for label, s in order:
                m = measure_lines(s.term, s.board, s.term.pid, args.seconds, 0.002)
                per_line[label].append(m["cpu_s_per_mib"] * LINE_BYTES / 2**20 * 1e6)
        picocom = per_line["picocom"]
        for label, values in per_line.items():
            ratios = [v / p for v, p in zip(values, picocom)]
            print(f"{label:8s} µs a line: median {statistics.median(values):6.1f}, rounds "
                  f"{' '.join(f'{v:.1f}' for v in values)}; of picocom's: median "
                  f"{statistics.median(ratios):.2f}")
        for s in sessions.values():
            s.quit()
    finally:
        for s in sessions.values():
            s.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
