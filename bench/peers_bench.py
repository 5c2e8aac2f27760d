#!/usr/bin/env python3
"""End-to-end benchmark of tavterm against the terminal programs picocom, tio and minicom.

The network rows put a ser2net on 127.0.0.1 between the board's line and the program: tavterm
reaches it over rfc2217:// itself, picocom through a gensiot pty bridge, as its users do today.

Each program gets two pseudo-terminals: one plays the board (the benchmark holds its master, the
program opens the slave as its serial device), the other is the program's own 80 x 25 terminal,
which the benchmark drains as fast as it can. All programs get the same data. Standard library only.
"""

import argparse
import json
import os
import platform
import shutil
import signal
import subprocess
import sys
import time
from collections import Counter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_feel  # noqa: E402
import bench_network  # noqa: E402
import bench_programs  # noqa: E402
from bench_pty import (BoardLine, Terminal, cpu_seconds, key_to_wire,  # noqa: E402
                       peak_rss_kib, samples_without_gc, summary)

PEERS = ("picocom", "tio", "minicom")
# picocom-echo is picocom with local echo, as tavterm does by default; tavterm-noecho is tavterm
# with --local-echo=off, as the peers run by default: shown, not peers to beat.
# The network pair is compared with each other: the direct line against the bridged peer.
NETWORK = ("tavterm-rfc2217", "picocom-bridged")
ALL_PROGRAMS = ("tavterm", "tavterm-noecho") + PEERS + ("picocom-echo",) + NETWORK + ("cat",)
# The feel rows, side by side in one run; the ratios divide by picocom's.
FEEL_PROGRAMS = ("tavterm", "tavterm-noecho", "picocom")


# ---- data -------------------------------------------------------------------------------------

def text_lines(size):
    """Printable lines of 78 characters ended by CR LF."""
    out = bytearray()
    line = 0
    while len(out) < size:
        out += bytes(32 + (line + i) % 95 for i in range(78)) + b"\r\n"
        line += 1
    return bytes(out[:size])


def all_bytes(size):
    """Every byte value 0-255 in turn."""
    return (bytes(range(256)) * (size // 256 + 1))[:size]


def compare(sent, logged):
    """How the log differs from what the board sent: exact, or the bytes missing or added (by
    value) and the first place where the two part."""
    if logged == sent:
        return {"exact": True, "summary": "exact"}
    common = min(len(sent), len(logged))
    first = next((i for i in range(common) if sent[i] != logged[i]), common)
    sent_counts, log_counts = Counter(sent), Counter(logged)
    missing = sent_counts - log_counts
    extra = log_counts - sent_counts
    if not missing and not extra:
        summary = f"{sum(a != b for a, b in zip(sent, logged))} moved"
    else:
        summary = " ".join(p for p in (f"-{sum(missing.values())}" if missing else "",
                                       f"+{sum(extra.values())}" if extra else "") if p)
    def by_value(counts):
        shown = ", ".join(f"{n} x {v:02x}" for v, n in counts.most_common(8))
        more = len(counts) - 8
        return shown + (f" and {more} more byte values" if more > 0 else "")

    return {
        "exact": False,
        "summary": summary,
        "sent_bytes": len(sent),
        "log_bytes": len(logged),
        "missing_by_value": by_value(missing),
        "extra_by_value": by_value(extra),
        "first_difference": first,
        "sent_near_first_difference": sent[first:first + 12].hex(" "),
        "log_near_first_difference": logged[first:first + 12].hex(" "),
    }


# ---- measurements -----------------------------------------------------------------------------

def measure_idle(proc, seconds):
    cpu0, t0 = cpu_seconds(proc.pid), time.monotonic()
    time.sleep(seconds)
    cpu1, t1 = cpu_seconds(proc.pid), time.monotonic()
    return (cpu1 - cpu0) / (t1 - t0)


def measure_latency(proc, board, samples, key=b"x"):
    """Key byte into the program's terminal until it arrives at the board end."""
    return summary(*samples_without_gc(_latency_samples, proc, board, samples, key))


def _latency_samples(proc, board, samples, key):
    times, lost = [], 0
    for i in range(samples):
        board.drain(0.002)
        took = key_to_wire(proc, board, key)
        if took is None:
            lost += 1
            if lost > 5 and not times:
                break
            continue
        times.append(took)
        time.sleep(0.004 + (i % 5) * 0.001)  # let the program settle into its wait again
    return times, lost


def wait_log(path, total, writer, timeout, stall=2.0, stuck=10.0):
    """Polls the log's size until it holds `total` bytes or stops growing (for `stall` seconds
    once the board has sent everything, for `stuck` seconds while it still sends: a program that
    stopped reading, say on a message waiting for a key); returns the time the log reached its
    last size."""
    deadline = time.monotonic() + timeout
    last_size, last_change = -1, time.monotonic()
    while time.monotonic() < deadline:
        try:
            size = os.stat(path).st_size
        except FileNotFoundError:
            size = 0
        now = time.monotonic()
        if size != last_size:
            last_size, last_change = size, now
        if size >= total:
            return now, size
        if now - last_change > (stuck if writer.is_alive() else stall):
            break
        time.sleep(0.001)
    return last_change, last_size


def measure_throughput(proc, board, data, log_path, timeout):
    """Board data written as fast as the pty takes them, until the log holds every byte. A
    program that keeps its log in a buffer until it quits is rated by how fast it took the bytes
    from the line instead."""
    cpu0 = cpu_seconds(proc.pid)
    t0 = time.monotonic()
    writer = board.send_in_background(data)
    t_end, size = wait_log(log_path, len(data), writer, timeout)
    writer.join(timeout=5)
    if writer.is_alive():
        board.stop_draining()  # the program stopped taking bytes: give up sending them
    cpu1 = cpu_seconds(proc.pid)
    complete = size >= len(data)
    mib = len(data) / 2**20
    line_s = (writer.finished_at - t0) if writer.finished_at else None
    log_s = (t_end - t0) if complete else None
    seconds = log_s or line_s  # None: the program stopped taking bytes from the line
    return {"log_seconds": log_s, "line_seconds": line_s,
            "mib_per_s": mib / seconds if seconds else None, "stuck": seconds is None,
            "complete_while_running": complete, "log_bytes_while_running": size,
            "cpu_s_per_mib": (cpu1 - cpu0) / mib}


# ---- one program --------------------------------------------------------------------------------

def run_session(prog, args, workdir, data, measure_idle_latency):
    """Starts the program on fresh pseudo-terminals, measures, quits; returns the results."""
    os.makedirs(workdir, exist_ok=True)
    board = BoardLine()
    log_path = os.path.join(workdir, prog.log_name)
    result = {}
    proc = None
    prepared = False
    try:
        if prog.name == "cat":
            return run_cat(board, data, log_path, args.timeout)
        device = board.slave_path
        if hasattr(prog, "prepare"):
            device = prog.prepare(device, workdir)
            prepared = True
        proc = Terminal(prog.argv(device, log_path, workdir), prog.env(workdir, device),
                        cwd=workdir)
        board.start_draining()
        prog.start(proc, board, log_path)
        board.stop_draining()
        if not proc.alive():
            raise RuntimeError("program ended during start-up: " + proc.tail_text())
        time.sleep(args.settle)
        if measure_idle_latency:
            result["idle_cpu_per_s"] = measure_idle(proc, args.idle_seconds)
            result["latency"] = measure_latency(proc, board, args.samples)
        board.start_draining()
        result["throughput"] = measure_throughput(proc, board, data, log_path, args.timeout)
        result["peak_rss_kib"] = peak_rss_kib(proc.pid)
        prog.quit(proc)
        board.stop_draining()
        with open(log_path, "rb") as f:
            logged = f.read()
        result["log"] = compare(data, logged)
        return result
    finally:
        if proc:
            proc.kill()
        if prepared:
            prog.cleanup()
        board.close()


def run_cat(board, data, log_path, timeout):
    """The machine's limit: cat copying the pty slave (raw mode) into a file."""
    with open(board.slave_path, "rb") as src, open(log_path, "wb") as dst:
        cat = subprocess.Popen(["cat"], stdin=src, stdout=dst)
    try:
        time.sleep(0.2)
        result = {"throughput": measure_throughput(cat, board, data, log_path, timeout),
                  "peak_rss_kib": peak_rss_kib(cat.pid)}
    finally:
        cat.kill()
        cat.wait()
    with open(log_path, "rb") as f:
        result["log"] = compare(data, f.read())
    return result


def run_program(prog, args, base_dir, datasets):
    out = {}
    for i, (variant, data) in enumerate(datasets.items()):
        r = run_session(prog, args, os.path.join(base_dir, f"{prog.name}-{variant}"), data,
                        measure_idle_latency=(i == 0 and prog.name != "cat"))
        for key in ("idle_cpu_per_s", "latency"):
            if key in r:
                out[key] = r[key]
        out.setdefault("peak_rss_kib", 0)
        out["peak_rss_kib"] = max(out["peak_rss_kib"] or 0, r.get("peak_rss_kib") or 0) or None
        out[variant] = {"throughput": r["throughput"], "log": r["log"]}
    return out


# ---- report -------------------------------------------------------------------------------------

def fmt(value, prog):
    return "-" if value is None else format(value, prog)


def metrics(r):
    """The numbers compared between programs; lower is better for every one of them."""
    lat = r.get("latency") or {}
    text = r.get("text", {}).get("throughput", {})
    raw = r.get("bytes", {}).get("throughput", {})
    inv = lambda v: (1.0 / v) if v else None  # noqa: E731 - time per MiB instead of MiB/s
    return {"idle CPU": r.get("idle_cpu_per_s"), "latency median": lat.get("median_us"),
            "latency p99": lat.get("p99_us"), "text s/MiB": inv(text.get("mib_per_s")),
            "bytes s/MiB": inv(raw.get("mib_per_s")), "peak RSS": r.get("peak_rss_kib")}


def ratio(value, best):
    if value is None or best is None:
        return None
    if best == 0:
        return 1.0 if value == 0 else float("inf")
    return value / best


def print_report(results, size_mib):
    print()
    print(f"Board data: {size_mib:g} MiB per variant; 'text' = printable lines with CR LF, "
          "'bytes' = every byte value 0-255.")
    head = (f"{'program':<14} {'idle CPU':>9} {'key->wire us':>15} {'text MiB/s':>11} "
            f"{'log':>11} {'bytes MiB/s':>11} {'log':>11} {'CPU s/MiB':>10} {'peak RSS':>9}")
    print(head)
    print(f"{'':<14} {'CPU ms/s':>9} {'median':>7} {'p99':>7} {'':>11} {'':>11} {'':>11} {'':>11} "
          f"{'text/bytes':>10} {'KiB':>9}")
    print("-" * len(head))
    for name, r in results.items():
        if "skipped" in r:
            print(f"{name:<14} skipped: {r['skipped']}")
            continue
        lat = r.get("latency") or {}
        cells = [f"{name:<14}",
                 f"{fmt(None if r.get('idle_cpu_per_s') is None else r['idle_cpu_per_s'] * 1e3, '.3f'):>9}",
                 f"{fmt(lat.get('median_us'), '.0f'):>7}", f"{fmt(lat.get('p99_us'), '.0f'):>7}"]
        cpu = []
        for variant in ("text", "bytes"):
            v = r.get(variant)
            if not v:
                cells += [f"{'-':>11}", f"{'-':>11}"]
                continue
            tp = v["throughput"]
            mark = "" if tp["complete_while_running"] else "*"
            rate = "stuck" if tp.get("stuck") else fmt(tp["mib_per_s"], ".2f") + mark
            cells.append(f"{rate:>11}")
            cells.append(f"{v['log']['summary'][:11]:>11}")
            cpu.append(fmt(tp.get("cpu_s_per_mib"), ".2f"))
        cells.append(f"{'/'.join(cpu) if name != 'cat' else '-':>10}")
        cells.append(f"{fmt(r.get('peak_rss_kib'), 'd'):>9}")
        print(" ".join(cells))
    print("* the log was complete only after the program quit (or never): rate at which it took "
          "the bytes from the line;\n  stuck: the program stopped taking bytes from the line")
    for name, r in results.items():
        for variant in ("text", "bytes"):
            log = r.get(variant, {}).get("log", {})
            if log and not log["exact"]:
                print(f"  {name} {variant} log: {log['log_bytes']} of {log['sent_bytes']} bytes;"
                      f" missing {log['missing_by_value'] or 'none'}; added "
                      f"{log['extra_by_value'] or 'none'}; first difference at offset "
                      f"{log['first_difference']} (sent {log['sent_near_first_difference']} | "
                      f"log {log['log_near_first_difference']})")

    print_network(results)
    peers = {n: metrics(r) for n, r in results.items() if n in PEERS and "skipped" not in r}
    if not peers:
        return
    best = {}
    for key in next(iter(peers.values())):
        values = [m[key] for m in peers.values() if m[key] is not None]
        best[key] = min(values) if values else None
    print()
    print("Cost against the best peer (1.00 = as good as the best of picocom, tio, minicom; "
          "lower is better):")
    keys = list(best)
    print(f"{'program':<14} " + " ".join(f"{k:>14}" for k in keys))
    for name, r in results.items():
        if "skipped" in r or name == "cat":
            continue
        m = metrics(r)
        print(f"{name:<14} " + " ".join(f"{fmt(ratio(m[k], best[k]), '.2f'):>14}" for k in keys))
    if "cat" in results and "skipped" not in results["cat"]:
        c = metrics(results["cat"])
        print("Machine limit (cat from the pty into a file): "
              f"text {fmt(1 / c['text s/MiB'] if c['text s/MiB'] else None, '.1f')} MiB/s, "
              f"bytes {fmt(1 / c['bytes s/MiB'] if c['bytes s/MiB'] else None, '.1f')} MiB/s")


def print_network(results):
    """The network pair side by side: tavterm's own line against the bridged picocom."""
    direct, bridged = (results.get(n) for n in NETWORK)
    if not direct or not bridged or "skipped" in direct or "skipped" in bridged:
        return
    d, b = metrics(direct), metrics(bridged)
    print()
    print("Boards on the network (ser2net on 127.0.0.1, RFC 2217): tavterm-rfc2217 against "
          "picocom-bridged (1.00 = as good; lower is better):")
    print(" ".join(f"{k}: {fmt(ratio(d[k], b[k]), '.2f')}" for k in d))


def print_feel(feel):
    """The feel rows: one column per program, and each program's figure against picocom's."""
    shown = [n for n in feel if "skipped" not in feel[n]]
    for name in feel:
        if "skipped" in feel[name]:
            print(f"{name}: feel rows skipped: {feel[name]['skipped']}")
    if not shown:
        return

    def get(r, *path):
        for key in path:
            r = (r or {}).get(key)
        return r

    rows = (
        ("key -> screen, board echoes (us)", ("key_screen", "median_us"), ".0f"),
        ("  p99", ("key_screen", "p99_us"), ".0f"),
        ("board byte -> screen (us)", ("board_screen", "median_us"), ".0f"),
        ("  p99", ("board_screen", "p99_us"), ".0f"),
        ("board byte 1-4 ms after a frame (us)", ("board_screen_soon", "median_us"), ".0f"),
        ("  p90", ("board_screen_soon", "p90_us"), ".0f"),
        ("key 1-3 ms after its echo (us)", ("key_screen_soon", "median_us"), ".0f"),
        ("  p90", ("key_screen_soon", "p90_us"), ".0f"),
        ("keys while printing: key->wire (us)", ("keys_while_printing", "median_us"), ".0f"),
        ("  p90", ("keys_while_printing", "p90_us"), ".0f"),
        ("9600 baud byte by byte: frames", ("baud_9600", "frames"), ".0f"),
        ("  ms between frames", ("baud_9600", "ms_between_frames"), ".2f"),
        ("  byte -> screen median (us)", ("baud_9600", "delay", "median_us"), ".0f"),
        ("  byte -> screen worst (us)", ("baud_9600", "delay", "worst_us"), ".0f"),
        ("  term B/board B", ("baud_9600", "terminal_per_board_byte"), ".3f"),
        ("line every 1-10 ms: term B/board B", ("lines_1_10ms", "terminal_per_board_byte"), ".3f"),
        ("  CPU s/MiB", ("lines_1_10ms", "cpu_s_per_mib"), ".2f"),
        ("line every 2 ms: term B/board B", ("lines_2ms", "terminal_per_board_byte"), ".3f"),
        ("  CPU s/MiB", ("lines_2ms", "cpu_s_per_mib"), ".2f"),
        ("first screen, DA1 answered (ms)", ("first_screen", "answers DA1", "median_ms"), ".1f"),
        ("first screen, DA1 never (ms)", ("first_screen", "never answers", "median_ms"), ".1f"),
    )
    print()
    print("Feel (60-char lines; the terminal the benchmark plays answers DA1 with "
          "ESC[?62;22c and CSI 16 t with ESC[6;16;8t, or never):")
    width = 36
    print(f"{'figure':<{width}} " + " ".join(f"{n:>15}" for n in shown)
          + (" " + " ".join(f"{n + '/pc':>18}" for n in shown if n != "picocom")
             if "picocom" in shown else ""))
    print("-" * (width + 16 * len(shown) + (19 * (len(shown) - 1) if "picocom" in shown else 0)))
    for label, path, form in rows:
        values = {n: get(feel[n], *path) for n in shown}
        cells = " ".join(f"{fmt(values[n], form):>15}" for n in shown)
        if "picocom" in shown:
            cells += " " + " ".join(f"{fmt(ratio(values[n], values['picocom']), '.2f'):>18}"
                                    for n in shown if n != "picocom")
        print(f"{label:<{width}} {cells}")
    for n in shown:
        asked = get(feel[n], "first_screen", "answers DA1", "asked")
        print(f"  {n} asks its terminal: {', '.join(asked) if asked else 'nothing'}")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--programs", default=",".join(ALL_PROGRAMS),
                    help="comma-separated subset of " + ",".join(ALL_PROGRAMS))
    ap.add_argument("--size", type=float, default=4, help="MiB of board data per variant")
    ap.add_argument("--tavterm", default="./build/tavterm", help="path of the tavterm binary")
    ap.add_argument("--samples", type=int, default=300, help="key-to-wire latency samples")
    ap.add_argument("--idle-seconds", type=float, default=5.0)
    ap.add_argument("--settle", type=float, default=1.0, help="seconds after start-up")
    ap.add_argument("--timeout", type=float, default=120.0, help="per throughput run, seconds")
    ap.add_argument("--variants", default="text,bytes", help="text, bytes or both")
    ap.add_argument("--feel", default=",".join(FEEL_PROGRAMS),
                    help="programs for the feel rows, a subset of " + ",".join(FEEL_PROGRAMS)
                    + " (empty: none)")
    ap.add_argument("--feel-samples", type=int, default=200,
                    help="key -> screen and board byte -> screen samples")
    ap.add_argument("--line-seconds", type=float, default=3.0,
                    help="seconds of each line-rate row")
    ap.add_argument("--baud-bytes", type=int, default=4000,
                    help="board bytes of each round of the 9600-baud row")
    ap.add_argument("--baud-rounds", type=int, default=3,
                    help="rounds of the 9600-baud row, the programs taking turns")
    ap.add_argument("--first-screen-samples", type=int, default=5,
                    help="starts per first-screen row")
    ap.add_argument("--json", metavar="FILE", help="write the results as JSON")
    ap.add_argument("--keep", action="store_true", help="keep the work directory with the logs")
    args = ap.parse_args()

    names = [n.strip() for n in args.programs.split(",") if n.strip()]
    unknown = [n for n in names if n not in ALL_PROGRAMS]
    if unknown:
        ap.error("unknown program(s): " + ", ".join(unknown))
    feel_names = [n.strip() for n in args.feel.split(",") if n.strip()]
    unknown = [n for n in feel_names if n not in FEEL_PROGRAMS]
    if unknown:
        ap.error("unknown feel program(s): " + ", ".join(unknown))
    size = int(args.size * 2**20)
    makers = {"text": text_lines, "bytes": all_bytes}
    datasets = {v: makers[v](size) for v in args.variants.split(",") if v in makers}
    base_dir = os.path.abspath(f"bench-work-{os.getpid()}")
    results, feel = {}, {}
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    try:
        for name in names:
            maker = bench_network.make if name in NETWORK else bench_programs.make
            prog = maker(name, args)
            why = prog.missing()
            if why:
                print(f"{name}: skipped ({why})", file=sys.stderr)
                results[name] = {"skipped": why}
                continue
            print(f"{name}: running ...", file=sys.stderr, flush=True)
            try:
                results[name] = run_program(prog, args, base_dir, datasets)
            except Exception as e:  # one program's failure must not lose the others' numbers
                print(f"{name}: failed: {e}", file=sys.stderr)
                results[name] = {"skipped": f"failed: {e}"}
        progs = []
        for name in feel_names:
            prog = bench_programs.make(name, args)
            why = prog.missing()
            if why:
                print(f"{name}: feel rows skipped ({why})", file=sys.stderr)
                feel[name] = {"skipped": why}
            else:
                progs.append(prog)
        if progs:
            print("feel rows: " + ", ".join(p.name for p in progs) + " side by side ...",
                  file=sys.stderr, flush=True)
            failed = {}
            feel.update(bench_feel.run_feel(progs, args, os.path.join(base_dir, "feel"), failed))
            for name, why in failed.items():
                print(f"{name}: feel rows failed: {why}", file=sys.stderr)
                feel[name] = {"skipped": f"failed: {why}"}
            feel = {n: feel[n] for n in feel_names if n in feel}
    finally:
        if not args.keep:
            shutil.rmtree(base_dir, ignore_errors=True)
    if names:
        print_report(results, args.size)
    if feel:
        print_feel(feel)
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"size_mib": args.size, "machine": platform.uname()._asdict(),
                       "cpus": os.cpu_count(), "results": results, "feel": feel}, f, indent=2)


if __name__ == "__main__":
    main()
