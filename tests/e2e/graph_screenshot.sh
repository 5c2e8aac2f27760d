#!/bin/sh
# graph_screenshot.sh: runs tavterm against tavsim in xterm -ti vt340 (sixel) under Xvfb, opens
# the graph view with Ctrl-G and takes a screenshot; passes when the picture shows the yellow
# data lines as real pixels, pixel exact in the standard colours. Skips (exit 77) when xterm,
# Xvfb, ImageMagick or the programs are missing.
#
#   TAVTERM_BIN, TAVSIM_BIN  the programs (default build/tavterm, build/tavsim)
#   TAVSIM_PTY               the simulator's device when tavsim is started elsewhere; otherwise
#                            tavsim is started here and must print its device on its first line
#   KEYS                     the keys typed into tavterm before the graph, printf-style
#                            (default: port 1, then Ctrl-G and the start address 4096)
#   OUT                      where the screenshot goes (default graph-screenshot.png)
set -eu

skip() { echo "SKIP: $*"; exit 77; }
for tool in xterm Xvfb import convert python3; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool not found"
done
TAVTERM_BIN=${TAVTERM_BIN:-build/tavterm}
TAVSIM_BIN=${TAVSIM_BIN:-build/tavsim}
OUT=${OUT:-graph-screenshot.png}
KEYS=${KEYS:-'1\r\007 4096\r'}
[ -x "$TAVTERM_BIN" ] || skip "tavterm not built ($TAVTERM_BIN)"

work=$(mktemp -d)
pids=""
cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# A free display number.
disp=99
while [ -e "/tmp/.X11-unix/X$disp" ] || [ -e "/tmp/.X$disp-lock" ]; do disp=$((disp + 1)); done
Xvfb ":$disp" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids="$pids $!"
sleep 1

if [ -z "${TAVSIM_PTY:-}" ]; then
  [ -x "$TAVSIM_BIN" ] || skip "tavsim not built ($TAVSIM_BIN)"
  "$TAVSIM_BIN" >"$work/sim.out" 2>"$work/sim.err" &
  pids="$pids $!"
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    [ -s "$work/sim.out" ] && break
    sleep 0.2
  done
  TAVSIM_PTY=$(head -n 1 "$work/sim.out")
fi
[ -n "$TAVSIM_PTY" ] || { echo "FAIL: tavsim gave no device"; exit 1; }

# tavterm runs on a pseudo-terminal of its own inside xterm, so that the keys can be typed for it
# (there is no way to type into xterm from outside without more tools); everything else, the DA1
# answer included, passes through unchanged.
cat >"$work/feed.py" <<'PY'
import fcntl, os, pty, select, struct, sys, termios, time, tty
keys = sys.argv[1].encode().decode("unicode_escape").encode("latin-1")
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[2], [sys.argv[2]])
size = fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8)
fcntl.ioctl(fd, termios.TIOCSWINSZ, size)
tty.setraw(0)
start = time.time()
typed = 0
while True:
    # one key every 0.3 s after a second for start-up; a blank is a longer pause
    if typed < len(keys) and time.time() - start > 1.0 + 0.3 * typed:
        if keys[typed:typed + 1] != b" ":
            os.write(fd, keys[typed:typed + 1])
        typed += 1
    r, _, _ = select.select([0, fd], [], [], 0.05)
    try:
        if fd in r:
            os.write(1, os.read(fd, 65536))
        if 0 in r:
            os.write(fd, os.read(0, 1024))
    except OSError:
        break
PY

TAVTERM_COM1="$TAVSIM_PTY" DISPLAY=":$disp" xterm -ti vt340 -geometry 100x40 -fa Monospace -fs 10 \
  -xrm 'XTerm*decTerminalID: vt340' -xrm 'XTerm*numColorRegisters: 256' \
  -e python3 "$work/feed.py" "$KEYS" "$TAVTERM_BIN" >"$work/xterm.log" 2>&1 &
pids="$pids $!"

# Screenshots once a second from the fifth on until the data lines are there (a loaded machine
# is slower), then one more a moment later, so that the picture checked is the finished one.
yellow_in() {
  convert "$1" -fuzz 20% -fill black +opaque '#FFFF00' -fill white -opaque '#FFFF00' \
    -format '%[fx:int(mean*w*h)]' info:
}
sleep 5
waited=5
while :; do
  DISPLAY=":$disp" import -window root "$OUT"
  yellow=$(yellow_in "$OUT")
  [ "$yellow" -gt 500 ] || [ "$waited" -ge "${WAIT:-30}" ] && break
  sleep 1
  waited=$((waited + 1))
done
sleep 0.5
DISPLAY=":$disp" import -window root "$OUT"
yellow=$(yellow_in "$OUT")
# The picture has black, grey frames and grid, yellow data and the white title, plus xterm's own
# border: anything more is blended pixels, where one-pixel lines fade or vanish.
colours=$(convert "$OUT" -format %k info:)
echo "screenshot: $OUT ($yellow yellow pixels, $colours colours)"
if [ "$yellow" -le 500 ]; then
  echo "FAIL: no graph lines in the screenshot"
  exit 1
fi
if [ "$colours" -gt 5 ]; then
  echo "FAIL: $colours colours: the picture was resampled"
  exit 1
fi

# Pixels of the 640 x 480 screen, found in the screenshot by the left frame's bottom edge (the grey
# run of 257 pixels from (44, 328); the sine's crest touches the top edge): frame corners and grid lines in light grey, the ramp of the
# right half (tavsim's 4352) in yellow from one pixel inside the frame, drawn over the grid.
convert "$OUT" "$work/shot.ppm"
python3 - "$work/shot.ppm" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
fields, pos = [], 0
while len(fields) < 4:
    while data[pos:pos + 1].isspace():
        pos += 1
    end = pos
    while not data[end:end + 1].isspace():
        end += 1
    fields.append(data[pos:end])
    pos = end
width, height = int(fields[1]), int(fields[2])
pixels = data[pos + 1:]

def at(x, y):
    i = (y * width + x) * 3
    return tuple(pixels[i:i + 3])

def near(c, want):
    return all(abs(a - b) <= 8 for a, b in zip(c, want))

GREY, YELLOW = (170, 170, 170), (255, 255, 85)
origin = None
for y in range(height):
    run = 0
    for x in range(width):
        run = run + 1 if near(at(x, y), GREY) else 0
        if run == 257 and (x + 1 >= width or not near(at(x + 1, y), GREY)):
            origin = (x - 256 - 44, y - 328)
            break
    if origin:
        break
if not origin:
    print("FAIL: the graph's frame is not in the screenshot")
    sys.exit(1)
ox, oy = origin
checks = [((44, 72), GREY), ((300, 328), GREY), ((340, 72), GREY), ((596, 328), GREY),
          ((108, 100), GREY), ((532, 100), GREY), ((60, 136), GREY), ((400, 264), GREY),
          ((341, 327), YELLOW), ((468, 200), YELLOW), ((596, 72), YELLOW), ((30, 200), (0, 0, 0))]
bad = [(p, want, at(ox + p[0], oy + p[1])) for p, want in checks
       if not near(at(ox + p[0], oy + p[1]), want)]
for p, want, got in bad:
    print("FAIL: pixel %s is %s, not %s" % (p, got, want))
sys.exit(1 if bad else 0)
PY
echo "PASS"
