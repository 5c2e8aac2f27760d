"""How the end-to-end benchmark starts, logs with and quits each program: tavterm, picocom, tio,
minicom, and plain cat as the machine's limit."""

import os
import shutil
import time


def base_env(workdir):
    home = os.path.join(workdir, "home")
    os.makedirs(home, exist_ok=True)
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
           "TERM": "xterm-256color", "LANG": "C.UTF-8"}
    return env


class Program:
    name = ""
    binary = ""
    log_name = "bench.log"
    ready = None  # a pattern on the program's screen once it is connected
    quit_keys = b""

    def missing(self):
        return None if shutil.which(self.binary) else f"{self.binary} not found"

    def argv(self, device, log_path, workdir):
        raise NotImplementedError

    def env(self, workdir, device):
        return base_env(workdir)

    def start(self, term, board, log_path):
        if self.ready and not term.wait_text(self.ready, 10):
            raise RuntimeError(f"{self.name} did not get ready: {term.tail_text()}")

    def quit(self, term):
        if self.quit_keys:
            term.write(self.quit_keys)
        term.wait_exit(5)


class Picocom(Program):
    name = binary = "picocom"
    ready = r"Terminal ready"
    quit_keys = b"\x01\x18"  # C-a C-x

    def argv(self, device, log_path, workdir):
        return ["picocom", "--baud", "9600", "--flow", "n", "--parity", "n", "--databits", "8",
                "--stopbits", "1", "--logfile", log_path, device]


class PicocomEcho(Picocom):
    """picocom echoing typed keys on its own screen, as tavterm does: the same work on the key's
    way, for a fair look at the latency."""
    name = "picocom-echo"

    def argv(self, device, log_path, workdir):
        return super().argv(device, log_path, workdir)[:-1] + ["--echo", device]


class Tio(Program):
    name = binary = "tio"
    ready = r"Connected"
    quit_keys = b"\x14q"  # C-t q

    def argv(self, device, log_path, workdir):
        return ["tio", "--baudrate", "9600", "--databits", "8", "--flow", "none", "--stopbits",
                "1", "--parity", "none", "--log", "--log-file", log_path, device]


class Minicom(Program):
    name = binary = "minicom"
    ready = r"CTRL-A\s*Z"

    def argv(self, device, log_path, workdir):
        # -o: no modem init; -8: eight-bit characters shown as they are; -c off: no colours.
        return ["minicom", "-o", "-8", "-c", "off", "-D", device, "-b", "9600", "-C", log_path]

    def env(self, workdir, device):
        env = base_env(workdir)
        with open(os.path.join(env["HOME"], ".minirc.dfl"), "w") as f:
            f.write("pu baudrate 9600\npu bits 8\npu parity N\npu stopbits 1\n"
                    "pu rtscts No\npu xonxoff No\npu minit\npu mreset\npu mhangup\n")
        return env

    def quit(self, term):
        term.write(b"\x01q")  # C-a q: leave without reset, then confirm
        time.sleep(0.5)
        term.write(b"\r")
        term.wait_exit(5)


class Tavterm(Program):
    name = "tavterm"
    log_name = "BENCH.LOG"  # the program upper-cases the name typed at its prompt

    def __init__(self, path):
        self.binary = os.path.abspath(path)

    def missing(self):
        if os.access(self.binary, os.X_OK):
            return None
        return f"{self.binary} not found (build it, or give --tavterm PATH)"

    def argv(self, device, log_path, workdir):
        return [self.binary]

    def env(self, workdir, device):
        env = base_env(workdir)
        env["TAVTERM_COM1"] = device
        return env

    def start(self, term, board, log_path):
        steps = (
            (r"COM-Port", b"\r", 10),                     # port question: Enter chooses COM1
            (r"not\s*ready|Responded", None, 5),          # the probe "H" stays unanswered
            (None, b"\x0c", 0),                           # Ctrl-L: session log
            (r"Log-File", b"BENCH.LOG\r", 5),
            (r"Log\s*open", None, 5),
        )
        since = 0  # each prompt is looked for in what came after the previous answer
        for pattern, keys, timeout in steps:
            if pattern and not term.wait_text(pattern, timeout, since=since):
                raise RuntimeError(f"tavterm: no '{pattern}' on its screen: {term.tail_text()}")
            if keys:
                since = term.mark()
                term.write(keys)
        time.sleep(1.3)  # "Log open" stays for one second, then the terminal area is cleared

    def quit(self, term):
        term.write(b"\x1b")  # ESC quits; the termination screen stays for two seconds
        if not term.wait_exit(6):
            term.kill()


class TavtermNoEcho(Tavterm):
    """tavterm with --local-echo=off: typed keys go to the line and are not drawn, as picocom
    does by default; the like-for-like latency against the peers."""
    name = "tavterm-noecho"

    def argv(self, device, log_path, workdir):
        return [self.binary, "--local-echo=off"]


class Cat(Program):
    """Not a terminal program: cat reading the pty slave into a file is the machine's limit."""
    name = binary = "cat"


def make(name, args):
    return {"tavterm": lambda: Tavterm(args.tavterm),
            "tavterm-noecho": lambda: TavtermNoEcho(args.tavterm), "picocom": Picocom,
            "picocom-echo": PicocomEcho, "tio": Tio,
            "minicom": Minicom, "cat": Cat}[name]()
