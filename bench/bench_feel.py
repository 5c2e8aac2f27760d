"""The rows of the end-to-end benchmark about how a program feels at the bench: a key and its
echo on the screen, a board byte on the screen, a board printing a line every few milliseconds,
and the first screen after the start, with and without a terminal that answers the identity
question (DA1)."""

import bisect
import os
import random
import statistics
import threading
import time

from bench_pty import (_ESCAPES, BoardLine, Terminal, cpu_seconds, key_to_wire,
                       samples_without_gc, summary)

KEY = b"x"
# What the terminal the benchmark plays answers when asked: a VT220-like DA1 without sixel, and a
# cell of 8 x 16 pixels for CSI 16 t.
ANSWERS = ((b"\x1b[16t", b"\x1b[6;16;8t"), (b"\x1b[c", b"\x1b[?62;22c"),
           (b"\x1b[0c", b"\x1b[?62;22c"))
# The first complete screen of each program: the last text its first frame draws.
FIRST_SCREEN = {"tavterm": r"Initializing", "picocom": r"Terminal ready"}


def wait_quiet(term, quiet=0.003, limit=1.0):
    """Waits until the program has written nothing to its terminal for `quiet` seconds."""
    deadline = time.monotonic() + limit
    last = term.mark()
    since = time.monotonic()
    while time.monotonic() < deadline:
        time.sleep(quiet / 3)
        now = term.mark()
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return


def _echo_samples(term, board, samples, typed):
    """`typed`: the key is typed into the program and the board echoes it at once; otherwise the
    board sends it unprompted. The time until the program writes it to its terminal."""
    times, lost = [], 0
    for i in range(samples):
        if i and i % 60 == 0:  # a new line now and then, so that the row never fills
            os.write(board.master, b"\r\n")
            wait_quiet(term, 0.02)
        board.drain(0.001)
        wait_quiet(term)
        since = term.mark()
        t0 = time.perf_counter()
        if typed:
            term.write(KEY)
            if board.wait_for_byte(KEY[0], timeout=1.0) is None:
                lost += 1
                continue
        os.write(board.master, KEY)
        shown = term.wait_byte(KEY[0], since, timeout=1.0)
        if shown is None:
            lost += 1
            if lost > 5 and not times:
                break
            continue
        times.append(shown - t0)
        time.sleep(0.003 + (i % 5) * 0.001)  # let the program settle into its wait again
    return times, lost


def _spin_until(t):
    """Sleeps, then spins, until perf_counter time `t`: a board's bytes on time within a few
    microseconds."""
    left = t - time.perf_counter()
    if left > 0.0003:
        time.sleep(left - 0.0002)
    while time.perf_counter() < t:
        pass


def _soon_samples(term, board, samples, typed, gap, seed):
    """Samples taken one after another, each `gap` (a (low, high) range in seconds, drawn at
    random) after the program wrote the previous one to its terminal: a key typed while the last
    echo is still fresh, or a board byte soon after the last frame. Each sample is a letter of
    its own (a to z in turn), so that a late echo of the one before is never taken for it."""
    rng = random.Random(seed)
    times, lost, last = [], 0, None
    wait_quiet(term, 0.02)
    for i in range(samples):
        key = bytes([ord("a") + i % 26])
        if i and i % 60 == 0:  # a new line now and then, so that the row never fills
            os.write(board.master, b"\r\n")
            wait_quiet(term, 0.02)
            last = None
        board.drain(0)
        since = term.mark()
        if last is not None:
            _spin_until(last + rng.uniform(*gap))
        t0 = time.perf_counter()
        if typed:
            term.write(key)
            if board.wait_for_byte(key[0], timeout=1.0) is None:
                lost += 1
                last = None
                continue
        os.write(board.master, key)
        shown = term.wait_byte(key[0], since, timeout=1.0)
        if shown is None:
            lost += 1
            last = None
            if lost > 5 and not times:
                break
            continue
        times.append(shown - t0)
        last = shown
    return times, lost


def _keys_while_printing(term, board, samples, block, every, seed):
    """The board prints about `block` bytes of its lines (whole lines, each block new ones) every
    `every` seconds, more than a frame shows (a program that paces its frames holds one
    meanwhile); keys are typed a random 2-6 ms apart, each timed from its write into the
    program's terminal until it arrives at the board end."""
    rng = random.Random(seed)
    per_block = max(1, block // 62)  # whole lines, each block the lines after the last one's
    stop = threading.Event()

    def board_prints():
        next_at = time.perf_counter()
        n = 0
        while not stop.is_set():
            text = b"".join(line(n + i) for i in range(per_block))
            try:
                os.write(board.master, text)
                n += per_block
            except (BlockingIOError, OSError):
                pass  # the program has not taken the last block yet
            next_at += every
            left = next_at - time.perf_counter()
            if left > 0:
                time.sleep(left)

    printer = threading.Thread(target=board_prints, daemon=True)
    printer.start()
    times, lost = [], 0
    try:
        time.sleep(0.05)  # the printing under way
        for _ in range(samples):
            time.sleep(rng.uniform(0.002, 0.006))
            took = key_to_wire(term, board, KEY)
            if took is None:
                lost += 1
                if lost > 5 and not times:
                    break
                continue
            times.append(took)
    finally:
        stop.set()
        printer.join()
    wait_quiet(term, 0.05, limit=3.0)
    return times, lost


def _spread(times, lost=0):
    """Median, p90 and worst in microseconds."""
    if not times:
        return None
    times = sorted(times)
    at = lambda q: times[min(len(times) - 1, int(round(q * (len(times) - 1))))] * 1e6
    return {"median_us": statistics.median(times) * 1e6, "p90_us": at(0.90),
            "worst_us": times[-1] * 1e6, "samples": len(times), "lost": lost}


def measure_baud_text(term, board, pid, count, every):
    """The board prints `count` bytes of its 60-character lines one at a time, byte n at
    n x `every` seconds (9600 baud: 1.04 ms), as a board at its line rate does. The frames the
    program wrote meanwhile (the reads of its terminal), the time between them, each byte's delay
    from the board until the program wrote its glyph (the n-th glyph on the terminal, escape
    sequences and control bytes left out, is the n-th printable byte of the board's), the
    terminal's bytes per board byte, and CPU time."""
    text = b"".join(line(n) for n in range(count // 62 + 2))[:count]
    wait_quiet(term, 0.05)
    mark0 = term.mark()
    cpu0 = cpu_seconds(pid)
    sent_at = []
    start = time.perf_counter() + 0.002
    for n in range(count):
        _spin_until(start + n * every)
        sent_at.append(time.perf_counter())
        os.write(board.master, text[n:n + 1])
    wait_quiet(term, 0.1, limit=3.0)
    cpu1, mark1 = cpu_seconds(pid), term.mark()
    with term._cond:
        out = bytes(term.output[mark0 - term.base:mark1 - term.base])
        first = bisect.bisect_right(term.ends, mark0)
        ends, times = term.ends[first:], term.times[first:]
    # Where each glyph the program wrote is: escape sequences masked, control bytes skipped.
    masked = bytearray(out)
    for m in _ESCAPES.finditer(out):
        masked[m.start():m.end()] = b"\0" * (m.end() - m.start())
    glyph_times = []
    for i, b in enumerate(masked):
        if b >= 0x21 and b != 0x7f:
            j = bisect.bisect_right(ends, mark0 + i)
            glyph_times.append(times[min(j, len(times) - 1)])
    printable = [t for t, b in zip(sent_at, text) if b >= 0x21]
    # A program that writes a glyph more than once (a row drawn again) has no n-th glyph to
    # match: its delays are not told.
    delays = ([g - s for g, s in zip(glyph_times, printable)]
              if len(glyph_times) == len(printable) else [])
    frames = len(ends)
    span = (times[-1] - times[0]) if frames > 1 else 0
    return {"bytes": count, "frames": frames,
            "ms_between_frames": span / (frames - 1) * 1e3 if frames > 1 else None,
            "delay": _spread(delays), "glyphs_written": len(glyph_times),
            "board_glyphs": len(printable),
            "terminal_per_board_byte": (mark1 - mark0) / count,
            "cpu_s": cpu1 - cpu0}


def line(n):
    """The n-th line the board prints: 60 printable characters and CR LF."""
    return bytes(33 + (n + i) % 94 for i in range(60)) + b"\r\n"


def measure_lines(term, board, pid, seconds, interval):
    """The board prints a line every `interval` seconds (or a (low, high) range, each pause drawn
    at random) for `seconds`; the bytes the program writes to its terminal per board byte, and its
    CPU time per MiB of board data."""
    rng = random.Random(1)
    wait_quiet(term, 0.05)
    cpu0, mark0 = cpu_seconds(pid), term.mark()
    sent = 0
    start = next_at = time.perf_counter()
    n = 0
    while next_at - start < seconds:
        left = next_at - time.perf_counter()
        if left > 0:
            time.sleep(left)
        data = line(n)
        os.write(board.master, data)
        sent += len(data)
        n += 1
        next_at += rng.uniform(*interval) if isinstance(interval, tuple) else interval
    wait_quiet(term, 0.1, limit=3.0)  # the last frame
    cpu1, mark1 = cpu_seconds(pid), term.mark()
    mib = sent / 2**20
    return {"lines": n, "board_bytes": sent, "terminal_bytes": mark1 - mark0,
            "terminal_per_board_byte": (mark1 - mark0) / sent,
            "cpu_s_per_mib": (cpu1 - cpu0) / mib}


def measure_first_screen(prog, workdir, answer, samples):
    """Process start until the program's first complete screen is on its terminal (milliseconds,
    median of `samples` starts), the terminal answering DA1 and CSI 16 t or never answering."""
    kind = "tavterm" if prog.name.startswith("tavterm") else prog.name
    pattern = FIRST_SCREEN[kind]
    times, asked = [], set()
    for i in range(samples):
        board = BoardLine()
        os.makedirs(workdir, exist_ok=True)
        log_path = os.path.join(workdir, f"first-{i}.log")
        term = None
        try:
            term = Terminal(prog.argv(board.slave_path, log_path, workdir),
                            prog.env(workdir, board.slave_path), cwd=workdir,
                            answers=ANSWERS if answer else ())
            if not term.wait_text(pattern, 5):
                raise RuntimeError(f"{prog.name}: no '{pattern}' at start: {term.tail_text()}")
            at = term.first_match_time(pattern)
            if at is not None:
                times.append(at - term.started)
            # what the program asked, answered or not
            with term._cond:
                out = bytes(term.output)
            asked.update(q.decode("ascii", "replace").replace("\x1b", "ESC ")
                         for q, _ in ANSWERS if q in out)
        finally:
            if term:
                term.kill()
            board.close()
    return {"median_ms": statistics.median(times) * 1e3 if times else None,
            "min_ms": min(times) * 1e3 if times else None, "samples": len(times),
            "asked": sorted(asked)}


class _Session:
    """One program started on fresh pseudo-terminals, ready for the echo and line rows."""

    def __init__(self, prog, args, workdir):
        os.makedirs(workdir, exist_ok=True)
        self.prog, self.board, self.term = prog, BoardLine(), None
        log_path = os.path.join(workdir, prog.log_name)
        try:
            self.term = Terminal(prog.argv(self.board.slave_path, log_path, workdir),
                                 prog.env(workdir, self.board.slave_path), cwd=workdir,
                                 answers=ANSWERS)
            self.board.start_draining()
            prog.start(self.term, self.board, log_path)
            self.board.stop_draining()
            if not self.term.alive():
                raise RuntimeError("program ended during start-up: " + self.term.tail_text())
        except Exception:
            self.close()
            raise

    def quit(self):
        self.board.start_draining()
        self.prog.quit(self.term)
        self.board.stop_draining()

    def close(self):
        if self.term:
            self.term.kill()
        self.board.close()


# Keys while the board prints: a block of its lines this large this often (2 KiB every 8 ms,
# about 250 KiB/s: more than a frame shows, so that a program that paces its frames holds one).
PRINT_BLOCK, PRINT_EVERY = 2048, 0.008

# The echo rows are taken in this many turns: the programs take turns, so that a change in the
# machine's load during the run falls on each of them alike.
ECHO_TURNS = 5


def _in_turns(sessions, args, take, extra):
    """Each session's (times, lost) from `take(term, board, samples, *extra(turn))`, the
    programs taking turns ECHO_TURNS times, `--feel-samples` in all."""
    times = {name: ([], 0) for name in sessions}
    per_turn = max(1, args.feel_samples // ECHO_TURNS)
    for turn in range(ECHO_TURNS):
        for name, sess in sessions.items():
            got, lost = samples_without_gc(take, sess.term, sess.board, per_turn, *extra(turn))
            times[name] = (times[name][0] + got, times[name][1] + lost)
    return times


def run_feel(progs, args, workdir, failed):
    """Every feel row of each of `progs`, side by side: the first screens one program after the
    other, then all of them started at once, taking turns at the echo rows, and each in turn
    running the line rows. A program that fails is left out, with the reason in `failed`."""
    results = {}
    for prog in progs:
        try:
            results[prog.name] = {"first_screen": {}}
            for answer in (True, False):
                key = "answers DA1" if answer else "never answers"
                results[prog.name]["first_screen"][key] = measure_first_screen(
                    prog, os.path.join(workdir, prog.name, "first"), answer,
                    args.first_screen_samples)
        except Exception as e:  # one program's failure must not lose the others' numbers
            failed[prog.name] = str(e)
    sessions = {}
    try:
        for prog in progs:
            if prog.name in failed:
                continue
            try:
                sessions[prog.name] = _Session(prog, args, os.path.join(workdir, prog.name))
            except Exception as e:
                failed[prog.name] = str(e)
        time.sleep(args.settle)
        for row, typed in (("key_screen", True), ("board_screen", False)):
            times = _in_turns(sessions, args, _echo_samples, lambda turn, typed=typed: (typed,))
            for name, (got, lost) in times.items():
                results[name][row] = summary(got, lost)
        # Soon after the last frame or echo: the programs take turns as above.
        for row, typed, gap in (("board_screen_soon", False, (0.001, 0.004)),
                                ("key_screen_soon", True, (0.001, 0.003))):
            times = _in_turns(sessions, args, _soon_samples,
                              lambda turn, typed=typed, gap=gap: (typed, gap, turn))
            for name, (got, lost) in times.items():
                results[name][row] = _spread(got, lost)
        # Keys typed while the board prints more than a frame shows: the programs take turns.
        times = _in_turns(sessions, args, _keys_while_printing,
                          lambda turn: (PRINT_BLOCK, PRINT_EVERY, turn))
        for name, (got, lost) in times.items():
            results[name]["keys_while_printing"] = _spread(got, lost)
        # Text at 9600 baud, byte by byte: each program in turn, round after round; the round
        # with the median delay is kept.
        rounds = {name: [] for name in sessions}
        for _ in range(args.baud_rounds):
            for name, sess in sessions.items():
                rounds[name].append(samples_without_gc(measure_baud_text, sess.term, sess.board,
                                                       sess.term.pid, args.baud_bytes,
                                                       10 / 9600))
        for name, got in rounds.items():
            got.sort(key=lambda r: r["delay"]["median_us"] if r["delay"] else float("inf"))
            if got:
                results[name]["baud_9600"] = dict(got[len(got) // 2], rounds=len(got))
        for name, sess in sessions.items():
            results[name]["lines_1_10ms"] = measure_lines(sess.term, sess.board, sess.term.pid,
                                                          args.line_seconds, (0.001, 0.010))
            results[name]["lines_2ms"] = measure_lines(sess.term, sess.board, sess.term.pid,
                                                       args.line_seconds, 0.002)
        for sess in sessions.values():
            sess.quit()
    finally:
        for sess in sessions.values():
            sess.close()
    return {name: r for name, r in results.items() if name not in failed}
