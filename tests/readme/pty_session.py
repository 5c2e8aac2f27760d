"""An interactive tavterm session on a pseudo-terminal of 80 x 24, as a user at a terminal runs it:
Enter at the port question (COM1), Ctrl-Q once the board has answered ("TAV ready")."""

import fcntl
import os
import pty
import re
import select
import signal
import struct
import termios
import time

ESCAPES = re.compile(rb"\x1b\[[0-9;?]*[ -/]*[@-~]|\x1b[()][0-9A-Za-z]|\x1b.")


def run_session(command, cwd, env, seconds=600):
    """Runs command with bash in cwd; (exit status, the text it showed, escapes removed). A
    session that never shows "TAV ready" within seconds (scripts/run-demo may build first) is
    ended and counts as failed."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        os.execve("/bin/bash", ["bash", "-c", command], env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    output, answered, quit_at = b"", False, None
    deadline = time.time() + seconds
    while time.time() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                data = os.read(fd, 65536)
            except OSError:  # the session ended
                break
            if not data:
                break
            output += data
        text = ESCAPES.sub(b"", output)
        if not answered and b"Input COM-Port" in text:
            os.write(fd, b"\r")
            answered = True
        if quit_at is None and b"TAV ready" in text:
            quit_at = time.time() + 0.5
        if quit_at is not None and time.time() > quit_at:
            os.write(fd, b"\x11")
            quit_at = float("inf")
    else:
        os.killpg(pid, signal.SIGTERM)
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    text = ESCAPES.sub(b"", output).decode("utf-8", "replace")
    if "TAV ready" not in text:
        return 1, 'no "TAV ready" on the screen:\n' + text[-2000:]
    return os.waitstatus_to_exitcode(status), text
