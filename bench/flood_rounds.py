#!/usr/bin/env python3
"""Text floods into the session log, tavterm against cat, round after round: each round starts
both on fresh pseudo-terminals (taking turns at going first), the board writes `--size` MiB of
78-character lines as fast as the pty takes them, and the rate is the size over the time until
the log holds every byte (exact, or the round fails). One line per round with tavterm's rate
over cat's; the machine's load changes from round to round, the ratio within a round is the
figure."""

import argparse
import os
import shutil
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_programs  # noqa: E402
import peers_bench  # noqa: E402


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--tavterm", default="./build/tavterm", help="path of the tavterm binary")
    ap.add_argument("--rounds", type=int, default=8)
    ap.add_argument("--size", type=float, default=8, help="MiB of board data per flood")
    args = ap.parse_args()
    args.settle, args.timeout = 0.3, 60
    if not os.path.exists(args.tavterm):
        sys.exit(f"no tavterm at {args.tavterm}")
    data = peers_bench.text_lines(int(args.size * 2**20))
    tavterm = bench_programs.make("tavterm-noecho", args)
    cat = bench_programs.make("cat", args)
    work = tempfile.mkdtemp(prefix="flood-rounds-")
    ratios = []
    try:
        for i in range(args.rounds):
            rates = {}
            for prog in (tavterm, cat) if i % 2 == 0 else (cat, tavterm):
                r = peers_bench.run_session(prog, args, os.path.join(work, f"{prog.name}-{i}"),
                                            data, False)
                if not r["log"]["exact"]:
                    sys.exit(f"round {i}: {prog.name}'s log is not exact: {r['log']['summary']}")
                rates[prog.name] = r["throughput"]["mib_per_s"]
            ratios.append(rates[tavterm.name] / rates["cat"])
            print(f"round {i + 1}: tavterm {rates[tavterm.name]:7.1f} MiB/s   cat "
                  f"{rates['cat']:7.1f} MiB/s   {ratios[-1]:.2f} of cat", flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"tavterm/cat: lowest {min(ratios):.2f}, median {statistics.median(ratios):.2f}, "
          f"highest {max(ratios):.2f} ({len(ratios)} rounds, {args.size:g} MiB each, log exact)")


if __name__ == "__main__":
    main()
