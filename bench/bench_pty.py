"""Pseudo-terminals for the end-to-end benchmarks: the board end of a serial line, a program
running in its own 80 x 25 terminal, and CPU and memory readings from /proc."""

import bisect
import contextlib
import fcntl
import gc
import os
import pty
import re
import select
import shutil
import signal
import statistics
import struct
import subprocess
import tempfile
import termios
import threading
import time
import tty

ROWS, COLS = 25, 80
CLK_TCK = os.sysconf("SC_CLK_TCK")
_ESCAPES = re.compile(rb"\x1b\[[0-9;?>=]*[ -/]*[@-~]|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)|"
                      rb"\x1b[()*+][0-9A-Za-z]|\x1b[=>78DEHMNOZc]|[\x0e\x0f]")



def samples_without_gc(take, *args):
    """`take(*args)` with the garbage collector off, so that the harness's own pauses never land
    inside a latency sample; what it returns."""
    gc.disable()
    try:
        return take(*args)
    finally:
        gc.enable()


def summary(times, lost=None):
    """Median and p99 in microseconds of a list of seconds (and the lost samples), or None."""
    if not times:
        return None
    times = sorted(times)
    p99 = times[min(len(times) - 1, int(round(0.99 * (len(times) - 1))))]
    out = {"median_us": statistics.median(times) * 1e6, "p99_us": p99 * 1e6,
           "samples": len(times)}
    if lost is not None:
        out["lost"] = lost
    return out

def key_to_wire(term, board, key, timeout=1.0):
    """Writes `key` into the program's terminal: the seconds until it arrived at the board end,
    or None."""
    t0 = time.perf_counter()
    term.write(key)
    got = board.wait_for_byte(key[0], timeout)
    return None if got is None else got - t0


class BoardLine:
    """The board's end of a serial line: a pty pair whose slave the program opens as its device.
    The benchmark keeps the slave open too, so the line never hangs up between programs."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        self.slave_path = os.ttyname(self.slave)
        os.set_blocking(self.master, False)
        self.received = 0
        self._drainer = None
        self._stop = threading.Event()

    def drain(self, quiet):
        """Reads until nothing has come for `quiet` seconds."""
        while select.select([self.master], [], [], quiet)[0]:
            try:
                data = os.read(self.master, 65536)
            except (BlockingIOError, OSError):
                return
            self.received += len(data)

    def wait_for_byte(self, value, timeout):
        """The perf_counter time at which `value` arrived, or None."""
        deadline = time.perf_counter() + timeout
        while True:
            left = deadline - time.perf_counter()
            if left <= 0 or not select.select([self.master], [], [], left)[0]:
                return None
            try:
                data = os.read(self.master, 4096)
            except BlockingIOError:
                continue
            now = time.perf_counter()
            self.received += len(data)
            if value in data:
                return now

    def start_draining(self):
        """Discards whatever the program sends to the board, in the background."""
        self._stop.clear()

        def run():
            while not self._stop.is_set():
                self.drain(0.05)

        self._drainer = threading.Thread(target=run, daemon=True)
        self._drainer.start()

    def stop_draining(self):
        """Stops the background reader, and a background writer with it."""
        self._stop.set()
        if self._drainer:
            self._drainer.join()
            self._drainer = None

    def send_in_background(self, data, chunk=16384):
        """Writes `data` as fast as the pty takes it; returns the writing thread."""
        stop = self._stop

        def run():
            view = memoryview(data)
            while view and not stop.is_set():
                if not select.select([], [self.master], [], 0.1)[1]:
                    continue
                try:
                    n = os.write(self.master, view[:chunk])
                except BlockingIOError:
                    continue
                view = view[n:]
            if not view:
                writer.finished_at = time.monotonic()

        writer = threading.Thread(target=run, daemon=True)
        writer.finished_at = None
        writer.start()
        return writer

    def close(self):
        self.stop_draining()
        os.close(self.master)
        os.close(self.slave)


class Terminal:
    """A program running under its own pty of 80 x 25, whose output is drained continuously."""

    KEEP = 1 << 20  # bytes of recent output kept for start-up prompts and error messages

    def __init__(self, argv, env, cwd, answers=()):
        """`answers`: (query, reply) pairs of bytes; the reply is written back as the program's
        terminal would answer, each time the query appears in the output."""
        self.started = time.perf_counter()  # just before the fork: the program's start
        pid, fd = pty.fork()
        if pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
                os.chdir(cwd)
                os.execvpe(argv[0], argv, env)
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
        self.output = bytearray()
        self.base = 0  # absolute offset of output[0]
        self.status = None
        self.answers = list(answers)
        self.answered = []  # the queries answered, in order
        self._scanned = 0  # absolute offset up to which the output was searched for queries
        # (absolute end offset, perf_counter time) of each chunk read, for the arrival times
        self.ends, self.times = [], []
        self._cond = threading.Condition()
        self._reader = threading.Thread(target=self._drain, daemon=True)
        self._reader.start()

    def _drain(self):
        while True:
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                data = b""
            now = time.perf_counter()
            with self._cond:
                if not data:
                    self._cond.notify_all()
                    return
                self.output += data
                self.ends.append(self.base + len(self.output))
                self.times.append(now)
                if len(self.ends) > 65536:
                    del self.ends[:32768], self.times[:32768]
                if self.answers:
                    self._answer()
                if len(self.output) > 2 * self.KEEP:
                    cut = len(self.output) - self.KEEP
                    del self.output[:cut]
                    self.base += cut
                self._cond.notify_all()

    def _answer(self):
        longest = max(len(q) for q, _ in self.answers)
        start = max(self._scanned - longest + 1, self.base)
        window = bytes(self.output[start - self.base:])
        found = []
        for query, reply in self.answers:
            i = window.find(query)
            while i >= 0:
                if start + i + len(query) > self._scanned:  # not answered before
                    found.append((start + i, query, reply))
                i = window.find(query, i + 1)
        for _, query, reply in sorted(found):
            self.answered.append(query)
            try:
                os.write(self.fd, reply)
            except OSError:
                pass
        self._scanned = self.base + len(self.output)

    def wait_byte(self, value, since, timeout):
        """The time the first `value` byte at or after absolute offset `since` was read, or None
        when none comes within `timeout` seconds."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                i = self.output.find(bytes([value]), max(0, since - self.base))
                if i >= 0:
                    where = self.base + i
                    j = bisect.bisect_right(self.ends, where)
                    return self.times[j] if j < len(self.times) else None
                left = deadline - time.monotonic()
                if left <= 0 or not self._reader.is_alive():
                    return None
                self._cond.wait(min(left, 0.05))

    def first_match_time(self, pattern):
        """The time of the chunk with which the output (escape sequences removed) first matched
        `pattern`, or None; for start-up, while all of the output is still kept."""
        regex = re.compile(pattern.encode() if isinstance(pattern, str) else pattern)
        with self._cond:
            if self.base:
                return None
            for end, t in zip(self.ends, self.times):
                if regex.search(_ESCAPES.sub(b"", bytes(self.output[:end]))):
                    return t
        return None

    def mark(self):
        with self._cond:
            return self.base + len(self.output)

    def wait_text(self, pattern, timeout, since=0):
        """Waits until the output since `since`, escape sequences removed, matches `pattern`."""
        regex = re.compile(pattern.encode() if isinstance(pattern, str) else pattern)
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                start = max(0, since - self.base)
                if regex.search(_ESCAPES.sub(b"", bytes(self.output[start:]))):
                    return True
                left = deadline - time.monotonic()
                if left <= 0 or not self._reader.is_alive():
                    return False
                self._cond.wait(min(left, 0.05))

    def tail_text(self, n=400):
        with self._cond:
            text = _ESCAPES.sub(b"", bytes(self.output[-4 * n:]))
        return text.decode("utf-8", "replace")[-n:].strip()

    def write(self, data):
        os.write(self.fd, data)

    def alive(self):
        if self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = status
        return self.status is None

    def wait_exit(self, timeout):
        deadline = time.monotonic() + timeout
        while self.alive() and time.monotonic() < deadline:
            time.sleep(0.02)
        return not self.alive()

    def kill(self):
        """Ends the program if it still runs (SIGTERM, then SIGKILL) and closes its terminal."""
        for sig, wait in ((signal.SIGTERM, 3.0), (signal.SIGKILL, 3.0)):
            if not self.alive():
                break
            os.kill(self.pid, sig)
            self.wait_exit(wait)
        try:
            os.close(self.fd)
        except OSError:
            pass
        self._reader.join(timeout=2)


def _process_tree(root):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(ppid, []).append(int(entry))
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo += children.get(pid, [])
    return tree


def cpu_seconds(root):
    """CPU time (user + system) of a process, its threads and its children, living and reaped."""
    total = 0.0
    for pid in _process_tree(root):
        try:
            tasks = os.listdir(f"/proc/{pid}/task")
            for tid in tasks:
                with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                    total += int(f.read().split()[0]) / 1e9
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += (int(fields[13]) + int(fields[14])) / CLK_TCK  # cutime, cstime
        except (OSError, IndexError, ValueError):
            continue
    return total


def peak_rss_kib(pid):
    """VmHWM, the peak resident set of the process, in KiB."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


@contextlib.contextmanager
def tavterm_session(tavterm, tavsim, sim_args, env=None):
    """tavsim on a link in a temporary directory and tavterm against it as COM1, past the port
    question and the start-up probe; yields the Terminal. RuntimeError when a step does not come;
    both programs are ended and the directory removed afterwards."""
    work = tempfile.mkdtemp(prefix="tav-bench-")
    link = os.path.join(work, "board")
    sim = subprocess.Popen([tavsim, "--link", link, *sim_args], stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL)
    term = None
    try:
        for _ in range(100):
            if os.path.exists(link):
                break
            time.sleep(0.05)
        else:
            raise RuntimeError(f"tavsim made no link at {link}")
        full_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": work,
                    "TERM": "xterm-256color", "LANG": "C.UTF-8", "TAVTERM_COM1": link}
        full_env.update(env or {})
        term = Terminal([os.path.abspath(tavterm)], full_env, cwd=work)
        if not term.wait_text(r"COM-Port", 10):
            raise RuntimeError("no port question: " + term.tail_text())
        since = term.mark()
        term.write(b"\r")
        if not term.wait_text(r"not\s*ready|Responded", 10, since=since):
            raise RuntimeError("no probe result: " + term.tail_text())
        yield term
    finally:
        if term:
            term.kill()
        sim.terminate()
        sim.wait()
        shutil.rmtree(work, ignore_errors=True)
