#!/bin/sh
# Idle check: tavterm connected to a silent tavsim for 10 seconds must use under 0.05 s of CPU time.
# Usage: bench/idle_cpu.sh [BUILD_DIR]   (default ./build; needs BUILD_DIR/tavterm and BUILD_DIR/tavsim)
set -eu
build=${1:-./build}
here=$(cd "$(dirname "$0")" && pwd)
for bin in tavterm tavsim; do
  if [ ! -x "$build/$bin" ]; then
    echo "idle_cpu: SKIP ($build/$bin not found; build the programs first)"
    exit 0
  fi
done
exec python3 - "$build" "$here" <<'PY'
import os, subprocess, sys, tempfile, time
build, here = sys.argv[1], sys.argv[2]
sys.path.insert(0, here)
from bench_pty import Terminal, cpu_seconds

SECONDS, LIMIT = 10.0, 0.05
work = tempfile.mkdtemp(prefix="tav-idle-")
link = os.path.join(work, "board")
sim = subprocess.Popen([os.path.join(build, "tavsim"), "--link", link, "--silent"],
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
term = None
try:
    for _ in range(100):
        if os.path.exists(link):
            break
        time.sleep(0.05)
    else:
        sys.exit("idle_cpu: FAIL (tavsim made no link at %s)" % link)
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": work,
           "TERM": "xterm-256color", "LANG": "C.UTF-8", "TAVTERM_COM1": link}
    term = Terminal([os.path.abspath(os.path.join(build, "tavterm"))], env, cwd=work)
    if not term.wait_text(r"COM-Port", 10):
        sys.exit("idle_cpu: FAIL (no port question): " + term.tail_text())
    since = term.mark()
    term.write(b"\r")
    if not term.wait_text(r"not\s*ready|Responded", 10, since=since):
        sys.exit("idle_cpu: FAIL (no probe result): " + term.tail_text())
    time.sleep(1.0)  # into the terminal loop
    cpu0, t0 = cpu_seconds(term.pid), time.monotonic()
    time.sleep(SECONDS)
    used, wall = cpu_seconds(term.pid) - cpu0, time.monotonic() - t0
    verdict = "PASS" if used < LIMIT else "FAIL"
    print(f"idle_cpu: tavterm used {used:.4f} s of CPU in {wall:.1f} s with a silent board "
          f"(limit {LIMIT} s): {verdict}")
    term.write(b"\x1b")
    term.wait_exit(6)
    sys.exit(0 if verdict == "PASS" else 1)
finally:
    if term:
        term.kill()
    sim.terminate()
    sim.wait()
PY
