#!/usr/bin/env python3
"""tavterm receive against the line it runs on, and how soon block and the queries end.

Row 1: `tavterm receive` of 8 KiB from a paced tavsim (9600 baud, 10 bits a byte) against the
line's own time for those bytes (expected: within 2 %). Row 2: the whole 64 KiB memory from an
unpaced tavsim against `dd` reading the same pseudo-terminal after the same "U" command
(expected: at least 0.8 of dd's rate). The command's time is the whole run: opening the port,
the quiet-line wait before the command (30 ms at least: the board must be quiet before a
command goes out; the settle time after the opening is set to 0 for these rows), the upload,
the file renamed. Unpaced, that fixed part is nearly all of it, so the 64 KiB row also gives
the upload's own time: the whole run less that of a 1-byte receive, against dd's 64 KiB less
dd's 1 byte, medians of the samples.

The last rows: `block` and each query against an unpaced board played by this script on a
pseudo-terminal of its own, which answers every command at once and notes when it wrote a
reply's last byte; the row is the time from that byte to the command's exit (expected: within
50 ms, against the 0.2 to 1 s the interactive keys wait for the same replies).

    python3 bench/script_bench.py [BUILD_DIR] [--samples N]
"""
import argparse
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def start_sim(tavsim, link, args):
    sim = subprocess.Popen([tavsim, "--link", link] + args, stdout=subprocess.PIPE,
                           stdin=subprocess.DEVNULL)
    sim.stdout.readline()  # the slave's path: the link is there
    return sim


def timed_receive(tavterm, link, count, work):
    out = os.path.join(work, "mem.bin")
    start = time.monotonic()
    subprocess.run([tavterm, "receive", "--quiet", "--settle", "0", link, "0", str(count), out],
                   check=True, stdin=subprocess.DEVNULL)
    seconds = time.monotonic() - start
    if os.path.getsize(out) != count:
        sys.exit("script_bench: the receive wrote %d bytes" % os.path.getsize(out))
    os.unlink(out)
    return seconds


def timed_dd(link, count):
    """The same upload read by dd from the same pty, raw; the command written just before."""
    slave = os.path.realpath(link)
    subprocess.run(["stty", "-F", slave, "raw", "-echo", "9600"], check=True)
    fd = os.open(slave, os.O_RDWR | os.O_NOCTTY)
    try:
        time.sleep(0.05)  # tavsim sees the opening before the command
        start = time.monotonic()
        os.write(fd, b"U0,%d." % count)
        subprocess.run(["dd", "if=/dev/fd/%d" % fd, "of=/dev/null", "bs=%d" % count, "count=1",
                        "iflag=fullblock", "status=none"], pass_fds=(fd,), check=True)
        seconds = time.monotonic() - start
    finally:
        os.close(fd)
    return seconds


# The replies of the board this script plays: the word at 100 (8192), the procedure list, the
# system block, the two texts, the version routine with the H banner, a block.
REPLIES = {
    b"U100,2.": b"\x00\x20",
    b"U8192,52.": bytes(range(52)),
    b"U65280,98.": bytes(range(98)),
    b"AVer.": b"TAV-BIOS Ext-A V2.03 (bench)\r\n",
    b"AList,N.": b"Ver, List, Dump, Fill, \r\nBoot, \r\n",
    b"E770.H.": b"TAV-BIOS V2.0 (bench)\r\nTAV-BIOS 2.0 ready\r\n",
    b"U4096,512.": bytes(i % 256 for i in range(512)),
}


def timed_ending(tavterm, args):
    """Runs tavterm against a board played here; the seconds from the last reply byte to its exit."""
    master, slave = os.openpty()
    path = os.ttyname(slave)
    proc = subprocess.Popen([tavterm] + [path if a == "DEV" else a for a in args],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    heard, last = b"", None
    try:
        while proc.poll() is None:
            ready, _, _ = select.select([master], [], [], 0.005)
            if not ready:
                continue
            try:
                heard += os.read(master, 4096)
            except OSError:
                break
            heard = heard.lstrip(b"\r")
            while True:
                if heard.startswith(b"D65320,8,") and len(heard) >= 17:
                    heard = heard[17:]
                    continue
                for command, reply in REPLIES.items():
                    if heard.startswith(command):
                        heard = heard[len(command):].lstrip(b"\r")
                        os.write(master, reply)
                        last = time.monotonic()
                        break
                else:
                    break
        proc.wait()
        ended = time.monotonic()
    finally:
        os.close(master)
        os.close(slave)
    if proc.returncode != 0 or last is None:
        sys.exit("script_bench: %s ended with %d" % (" ".join(args), proc.returncode))
    return ended - last


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("build", nargs="?", default="build")
    p.add_argument("--samples", type=int, default=9)
    a = p.parse_args()
    tavterm = os.path.join(a.build, "tavterm")
    tavsim = os.path.join(a.build, "tavsim")
    for program in (tavterm, tavsim):
        if not os.access(program, os.X_OK):
            sys.exit("script_bench: %s is missing: build first" % program)
    if not shutil.which("dd"):
        sys.exit("script_bench: dd is missing")
    work = tempfile.mkdtemp(prefix="tav-script-bench-")
    link = os.path.join(work, "com1")
    rows = []
    try:
        sim = start_sim(tavsim, link, [])
        try:
            count = 8192
            line = count * 10 / 9600
            runs = [timed_receive(tavterm, link, count, work) for _ in range(min(a.samples, 3))]
            best = statistics.median(runs)
            rows.append(("receive 8 KiB, paced tavsim", best, "line at 9600 baud", line,
                         "%+.2f %% of the line's time" % (100 * (best - line) / line)))
        finally:
            sim.terminate()
            sim.wait()
        sim = start_sim(tavsim, link, ["--no-pacing"])
        try:
            count = 65536
            runs, ones, dds, dd_ones = [], [], [], []
            for _ in range(a.samples):  # interleaved, so that the machine's load hits all alike
                runs.append(timed_receive(tavterm, link, count, work))
                ones.append(timed_receive(tavterm, link, 1, work))
                dds.append(timed_dd(link, count))
                dd_ones.append(timed_dd(link, 1))
            whole, dd_whole = statistics.median(runs), statistics.median(dds)
            rows.append(("receive 64 KiB, unpaced tavsim", whole, "dd on the same pty", dd_whole,
                         "%.2f of dd's rate, whole command" % (dd_whole / whole)))
            upload = max(whole - statistics.median(ones), 1e-6)
            dd_upload = max(dd_whole - statistics.median(dd_ones), 1e-6)
            rows.append(("  the upload alone (less 1 B)", upload, "dd (less 1 B)", dd_upload,
                         "%.2f of dd's rate" % (dd_upload / upload)))
        finally:
            sim.terminate()
            sim.wait()
        # The procedure list's entry 5 is bytes 8 and 9 of the list above: 8 + 256 * 9 = 2312;
        # the version routine's command follows from it.
        REPLIES[b"E%d.H." % (8 + 256 * 9)] = REPLIES.pop(b"E770.H.")
        for name, args, window in (
                ("block, unpaced", ["block", "DEV", "4096"], 1.0),
                ("query procedures", ["query", "DEV", "procedures"], 0.4),
                ("query variables", ["query", "DEV", "variables"], 0.5),
                ("query version", ["query", "DEV", "version"], 0.9),
                ("query extended-version", ["query", "DEV", "extended-version"], 0.5),
                ("query words", ["query", "DEV", "words"], 0.5)):
            endings = [timed_ending(tavterm, args) for _ in range(a.samples)]
            ending = statistics.median(endings)
            rows.append((name, ending, "the keys' waits", window,
                         "ends %.0f ms after its last reply byte (at most 50)" % (1000 * ending)))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%-32s %11s   %-20s %11s   %s" % ("row", "tavterm", "against", "time", "ratio"))
    for name, ours, against, theirs, ratio in rows:
        print("%-32s %9.2fms   %-20s %9.2fms   %s" % (name, 1000 * ours, against, 1000 * theirs,
                                                     ratio))
    print("(medians: %d samples unpaced, %d paced)" % (a.samples, min(a.samples, 3)))


if __name__ == "__main__":
    main()
