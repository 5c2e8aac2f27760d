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
import os, sys, time
build, here = sys.argv[1], sys.argv[2]
sys.path.insert(0, here)
from bench_pty import cpu_seconds, tavterm_session

SECONDS, LIMIT = 10.0, 0.05
try:
    with tavterm_session(os.path.join(build, "tavterm"), os.path.join(build, "tavsim"),
                         ["--silent"]) as term:
        time.sleep(1.0)  # into the terminal loop
        cpu0, t0 = cpu_seconds(term.pid), time.monotonic()
        time.sleep(SECONDS)
        used, wall = cpu_seconds(term.pid) - cpu0, time.monotonic() - t0
        term.write(b"\x1b")
        term.wait_exit(6)
except RuntimeError as e:
    sys.exit(f"idle_cpu: FAIL ({e})")
verdict = "PASS" if used < LIMIT else "FAIL"
print(f"idle_cpu: tavterm used {used:.4f} s of CPU in {wall:.1f} s with a silent board "
      f"(limit {LIMIT} s): {verdict}")
sys.exit(0 if verdict == "PASS" else 1)
PY
