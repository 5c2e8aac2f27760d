#!/usr/bin/env python3
"""readme_test.py SOURCE_DIR BUILD_DIR: runs every command README.md shows, in the README's order,
as a user who follows it would, so that the README cannot go stale.

The commands are the lines of the code blocks marked `sh` (a block that starts with `#!` is one
script, run whole); a line's `  # comment` is not part of its command. Every block says its kind
(`sh`, `text`, `yaml`, ...), so that none holds commands unseen. Commands that name the
tree (`scripts/...`, `build/...`, `cmake`) run in SOURCE_DIR, the others in a folder of their own;
HOME is a temporary folder, with ~/.local/bin first on PATH. The boards the README names are
played by tavsim: a serial device under /dev (`/dev/ttyUSB0`, `/dev/serial/by-id/...`) is one
tavsim's link, and the lab host `rack7.lab:4001` is a ser2net on 127.0.0.1, configured from the
README's own `yaml` block, with a second tavsim behind it: a board that prints its prompt `> `
1.5 s after the connection, as a board does after the reset a job starts with (a pseudo-terminal
has no modem lines, so a DTR reset is sent as a BREAK, which tavsim cannot see there either); a
file `firmware-block.bin` of 4096 bytes is there to send. Each command must end with status 0; an
interactive session (tavterm without a command for scripts, scripts/run-demo) runs on a
pseudo-terminal, gets Enter at the port question, must show "TAV ready" and ends with Ctrl-Q.

A few commands cannot run inside the suite (they need root or are the suite itself): ELSEWHERE
names the test that runs each; any other command the README shows and this check cannot run fails
the check."""

import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

from pty_session import run_session

# command as README shows it -> (file of the project that runs it, the words it runs it with,
# why not here)
ELSEWHERE = {
    "scripts/test": (".ci/run", ["scripts/test"], "it is the whole suite; CI runs it"),
    "scripts/package": ("tests/install/package_test.sh", ["scripts/package"],
                        "the package check builds it"),
    "sudo dpkg -i tavterm_*.deb; sudo apt-get -f install":
        ("tests/install/package_test.sh", ["dpkg_lock_wait -i", "apt-get -f install"],
         "it installs into the machine, as root; the package check does"),
    "scripts/fuzz": ("scripts/test", ["scripts/fuzz"], "the fuzz targets run from the test command"),
}
SCRIPT_WORDS = {"receive", "send", "query", "block", "capture", "--list-ports", "-l", "--version",
                "--help", "-h"}
LAB_HOST = "rack7.lab:4001"


def code_blocks(text):
    """(info string, lines, line number) of every fenced block."""
    blocks, info, lines, start = [], None, [], 0
    for number, line in enumerate(text.splitlines(), 1):
        if line.startswith("```"):
            if info is None:
                info, lines, start = line[3:].strip(), [], number
            else:
                blocks.append((info, lines, start))
                info = None
        elif info is not None:
            lines.append(line)
    return blocks


def commands(lines):
    """The commands of an `sh` block: one script if it starts with #!, else one a line."""
    if lines and lines[0].startswith("#!"):
        return ["\n".join(lines)]
    found = []
    for line in lines:
        line = re.sub(r"\s{2,}#.*$", "", line).strip()
        if line and not line.startswith("#"):
            found.append(line)
    return found


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Check:
    def __init__(self, source, build):
        self.source, self.build = source, build
        self.tmp = tempfile.mkdtemp(prefix="readme-")
        self.home = os.path.join(self.tmp, "home")
        self.work = os.path.join(self.tmp, "work")
        os.makedirs(self.home)
        os.makedirs(self.work)
        self.processes = []
        self.port = None
        self.failures = []
        self.readme = os.path.join(source, "README.md")
        self.env = dict(os.environ, HOME=self.home, TERM="xterm",
                        PATH=os.path.join(self.home, ".local/bin") + ":" + os.environ["PATH"])
        for name in ("TAVTERM_COM1", "TAVTERM_COM2", "TAVTERM_COM3", "TAVTERM_COM4", "MANPATH"):
            self.env.pop(name, None)

    def start_board(self, name, *options):
        link = os.path.join(self.tmp, name)
        sim = subprocess.Popen([os.path.join(self.build, "tavsim"), "--link", link, "--no-pacing"]
                               + list(options), stdout=subprocess.DEVNULL)
        self.processes.append(sim)
        for _ in range(100):
            if os.path.lexists(link):
                break
            time.sleep(0.05)
        return link

    def start_lab(self, yaml_lines):
        """ser2net with the README's config, on 127.0.0.1 and a free port, tavsim behind it."""
        self.port = free_port()
        board = self.start_board("board-net", "--banner", "> ", "--banner-delay-ms", "1500")
        config = "\n".join(yaml_lines) + "\n"
        config = re.sub(r"tcp,4001", "tcp,127.0.0.1,%d" % self.port, config)
        config = re.sub(r"serialdev,[^,]+,", "serialdev,%s," % board, config)
        path = os.path.join(self.tmp, "ser2net.yaml")
        with open(path, "w") as f:
            f.write(config)
        log = open(os.path.join(self.tmp, "ser2net.log"), "w")
        self.processes.append(subprocess.Popen(
            ["ser2net", "-n", "-u", "-P", os.path.join(self.tmp, "ser2net.pid"), "-c", path],
            stdout=log, stderr=log))
        listening = "0100007F:%04X" % self.port
        for _ in range(200):
            with open("/proc/net/tcp") as tcp:
                if any(listening in line and " 0A " in line for line in tcp):
                    return
            time.sleep(0.05)
        raise RuntimeError("ser2net does not listen on %d with the README's config:\n%s" %
                           (self.port, config))

    def substitute(self, command):
        command = re.sub(r"/dev/serial/by-id/\S+|/dev/ttyUSB\d+", self.local_board, command)
        if LAB_HOST in command:
            if self.port is None:
                raise RuntimeError("the README names %s before its ser2net config" % LAB_HOST)
            command = command.replace(LAB_HOST, "127.0.0.1:%d" % self.port)
            # tavsim's pseudo-terminal has no modem lines: ser2net passes it a BREAK
            command = re.sub(r"\breset dtr:", "reset break:", command)
        return command

    def interactive(self, command):
        words = command.split()
        while words and re.match(r"^[A-Z_0-9]+=", words[0]):
            words.pop(0)
        if not words:
            return False
        if words[0].endswith("scripts/run-demo"):
            return True
        return os.path.basename(words[0]) == "tavterm" and (len(words) == 1 or
                                                            words[1] not in SCRIPT_WORDS)

    def in_tree(self, command):
        first = [w for w in command.split() if not re.match(r"^[A-Z_0-9]+=", w)][:1]
        return bool(first) and (first[0].startswith(("scripts/", "build/")) or first[0] == "cmake")

    def run(self, command, line):
        if command in ELSEWHERE:
            path, words, why = ELSEWHERE[command]
            try:
                with open(os.path.join(self.source, path)) as f:
                    runner = f.read()
            except OSError:
                runner = ""
            if not all(w in runner for w in words):
                self.failures.append("line %d: %s: %s should run it with %s, and does not" %
                                     (line, command, path, words))
            else:
                print("-- line %d: %s: not here (%s): %s" % (line, command, why, path))
            return
        command = self.substitute(command)
        cwd = self.source if self.in_tree(command) else self.work
        print("-- line %d: %s" % (line, command.replace("\n", "\n   ")), flush=True)
        if self.interactive(command):
            status, output = run_session(command, cwd, self.env)
            if "CMake Error" in output:
                status = 1
        else:
            done = subprocess.run(["bash", "-e", "-c", command], cwd=cwd, env=self.env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, timeout=600)
            status, output = done.returncode, done.stdout.decode("utf-8", "replace")
        if status != 0:
            self.failures.append("line %d: %s\n   ended with status %d:\n%s" %
                                 (line, command, status, output[-3000:]))

    def check(self):
        with open(self.readme) as f:
            blocks = code_blocks(f.read())
        self.local_board = self.start_board("board")
        # What the CI example sends and reads back.
        with open(os.path.join(self.work, "firmware-block.bin"), "wb") as f:
            f.write(bytes((k * 7 + 3) % 256 for k in range(4096)))
        ran = 0
        for info, lines, start in blocks:
            if not info:  # a block of commands could hide there
                self.failures.append("line %d: a code block without its kind (sh, text, yaml, ...)"
                                     % start)
            if info == "yaml" and self.port is None:
                self.start_lab(lines)
            if info != "sh":
                continue
            for command in commands(lines):
                self.run(command, start)
                ran += 1
        if ran == 0:
            self.failures.append("README.md shows no command in an sh block")
        return ran

    def close(self):
        for p in self.processes:
            p.terminate()
        for p in self.processes:
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(self.tmp, ignore_errors=True)


def main():
    source, build = (os.path.abspath(a) for a in sys.argv[1:3])
    check = Check(source, build)
    if len(sys.argv) > 3:  # another README, to try one out
        check.readme = os.path.abspath(sys.argv[3])
    try:
        ran = check.check()
    finally:
        check.close()
    for failure in check.failures:
        print("FAIL: " + failure)
    print("%d README commands run, %d failures" % (ran, len(check.failures)))
    return 1 if check.failures else 0


if __name__ == "__main__":
    sys.exit(main())
