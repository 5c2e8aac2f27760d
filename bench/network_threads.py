#!/usr/bin/env python3
"""Where tavterm's CPU goes on the network line: several floods in one session behind a ser2net
on 127.0.0.1, each with its CPU per thread, the TCP segments it came in and the bytes written to
the terminal. Standard library only; needs ser2net and ss (iproute2)."""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_network  # noqa: E402
import bench_programs  # noqa: E402
import peers_bench  # noqa: E402
from bench_pty import BoardLine, Terminal, cpu_seconds  # noqa: E402


def thread_times(pid):
    """{tid: (CPU seconds, voluntary context switches)} of every thread of the process."""
    out = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                ns = int(f.read().split()[0])
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                vcs = int(re.search(r"^voluntary_ctxt_switches:\s*(\d+)", f.read(), re.M)[1])
        except (OSError, TypeError):
            continue
        out[int(tid)] = (ns / 1e9, vcs)
    return out


def tcp_counts(port):
    """(data segments, bytes) received so far on the client's end of the connection to `port`."""
    text = subprocess.run(["ss", "-tinH", "state", "established", f"( dport = :{port} )"],
                          capture_output=True, text=True).stdout

    def number(key):
        m = re.search(key + r":(\d+)", text)
        return int(m[1]) if m else 0

    return number("data_segs_in"), number("bytes_received")


def one_form(form, args, data):
    work = tempfile.mkdtemp(prefix="tav-netthreads-")
    board = BoardLine()
    server = term = None
    rows = []
    try:
        options = {"dev-to-net-bufsize": args.server_bufsize} if args.server_bufsize else None
        server = bench_network.Server(board.slave_path, work, rfc2217=(form == "rfc2217"),
                                      options=options)
        prog = bench_programs.Tavterm(args.tavterm)
        env = prog.env(work, None)
        env["TAVTERM_COM1"] = (f"gensio:{args.stack},127.0.0.1,{server.port}" if args.stack
                               else f"{form}://127.0.0.1:{server.port}")
        log_path = os.path.join(work, prog.log_name)
        term = Terminal(prog.argv(None, log_path, work), env, cwd=work)
        board.start_draining()
        prog.start(term, board, log_path)
        board.stop_draining()
        time.sleep(args.settle)
        main_tid = term.pid  # the other thread is the line's
        for flood in range(args.floods):
            before = os.stat(log_path).st_size
            segs0, bytes0 = tcp_counts(server.port)
            threads0, mark0 = thread_times(term.pid), term.mark()
            cpu0, server0 = cpu_seconds(term.pid), cpu_seconds(server.proc.pid)
            t0 = time.monotonic()
            board.start_draining()
            writer = board.send_in_background(data)
            _, size = peers_bench.wait_log(log_path, before + len(data), writer, 60)
            writer.join(timeout=5)
            board.stop_draining()
            seconds = time.monotonic() - t0
            time.sleep(0.2)  # the last frame
            threads1, mark1 = thread_times(term.pid), term.mark()
            cpu1, server1 = cpu_seconds(term.pid), cpu_seconds(server.proc.pid)
            segs1, bytes1 = tcp_counts(server.port)
            mib = len(data) / 2**20
            per_thread = {}
            for tid, (cpu, vcs) in threads1.items():
                cpu_before, vcs_before = threads0.get(tid, (0.0, 0))
                name = "main" if tid == main_tid else "line"
                per_thread[name] = ((cpu - cpu_before) / mib, vcs - vcs_before)
            segs = segs1 - segs0
            rows.append({"form": form, "flood": flood + 1, "seconds": seconds,
                         "complete": size - before >= len(data),
                         "cpu_s_per_mib": (cpu1 - cpu0) / mib, "threads": per_thread,
                         "segments": segs, "bytes_per_segment": (bytes1 - bytes0) / segs
                         if segs else None,
                         "terminal_per_board_byte": (mark1 - mark0) / len(data),
                         "server_cpu_s_per_mib": (server1 - server0) / mib})
        prog.quit(term)
    finally:
        if term:
            term.kill()
        if server:
            server.stop()
        board.close()
        shutil.rmtree(work, ignore_errors=True)
    return rows


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--forms", default="rfc2217,tcp", help="rfc2217, tcp or both")
    ap.add_argument("--floods", type=int, default=4, help="floods per session")
    ap.add_argument("--size", type=float, default=4, help="MiB per flood")
    ap.add_argument("--variant", default="text", choices=("text", "bytes"))
    ap.add_argument("--tavterm", default="./build/tavterm")
    ap.add_argument("--stack", default="", help="a gensio stack without host and port instead "
                    "of the form, e.g. 'telnet(rfc2217),tcp(readbuf=65536)'")
    ap.add_argument("--server-bufsize", type=int, default=0,
                    help="ser2net's dev-to-net-bufsize (its default is 64 bytes)")
    ap.add_argument("--settle", type=float, default=0.5)
    args = ap.parse_args()
    for tool in ("ser2net", "ss"):
        if not shutil.which(tool):
            sys.exit(f"network_threads: {tool} not found")
    make = peers_bench.text_lines if args.variant == "text" else peers_bench.all_bytes
    data = make(int(args.size * 2**20))
    print(f"{'form':<8} {'flood':>5} {'MiB/s':>6} {'CPU s/MiB':>9} {'main':>6} {'wakes':>6} "
          f"{'line':>6} {'wakes':>6} {'TCP segs':>8} {'B/seg':>7} {'term B/B':>8} "
          f"{'ser2net':>7}")
    for form in args.forms.split(","):
        for r in one_form(form.strip(), args, data):
            main_cpu, main_wakes = r["threads"].get("main", (None, None))
            line_cpu, line_wakes = r["threads"].get("line", (None, None))
            rate = args.size / r["seconds"]
            print(f"{r['form']:<8} {r['flood']:>5} {rate:>6.1f} {r['cpu_s_per_mib']:>9.3f} "
                  f"{main_cpu:>6.3f} {main_wakes:>6} {line_cpu:>6.3f} {line_wakes:>6} "
                  f"{r['segments']:>8} {peers_bench.fmt(r['bytes_per_segment'], '.0f'):>7} "
                  f"{r['terminal_per_board_byte']:>8.3f} {r['server_cpu_s_per_mib']:>7.3f}"
                  + ("" if r["complete"] else "  (log incomplete)"))


if __name__ == "__main__":
    main()
