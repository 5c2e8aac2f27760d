#!/bin/sh
# graph_screenshot.sh CASE: runs tavterm against tavsim in a real terminal under Xvfb, opens the
# graph view with Ctrl-G, takes screenshots and checks them with graph_screenshot_check.py (the
# picture fills the terminal and stands in its middle along the side with room to spare, lines
# in their colours, nothing blended, digits legible where the picture puts them). Skips (exit 77)
# when the terminal, Xvfb, ImageMagick or the programs are missing. The cases:
#
#   xterm-80x24   xterm -ti vt340 (sixel) at its default font, 80 x 24
#   xterm-80x25   the same at 80 x 25
#   xterm-14pt    xterm -ti vt340 with Monospace at 14 pt, 80 x 24
#   xterm-200     xterm at 80 x 24, then widened to 200 columns: drawn again, centred across
#   kitty-80x25   kitty (the kitty protocol through chafa) at 80 x 25, then the window resized:
#                 the picture is drawn again at the new size
#   xterm-screen  xterm with Monospace at 14 pt, 80 x 25, before any command key: the session's first screen, with the
#                 help box and the board's answer (checked with screen_screenshot_check.py)
#
#   TAVTERM_BIN, TAVSIM_BIN  the programs (default build/tavterm, build/tavsim)
#   OUT                      where the last screenshot goes (default graph-screenshot-CASE.png)
#   WAIT                     seconds to wait for each picture (default 40)
set -eu

case=${1:-xterm-80x24}
skip() { echo "SKIP: $*"; exit 77; }
case $case in
  xterm-*) terminal=xterm ;;
  kitty-*) terminal=kitty ;;
  *) echo "unknown case $case"; exit 2 ;;
esac
for tool in "$terminal" Xvfb import convert python3 xdotool; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool not found"
done
TAVTERM_BIN=${TAVTERM_BIN:-build/tavterm}
TAVSIM_BIN=${TAVSIM_BIN:-build/tavsim}
OUT=${OUT:-graph-screenshot-$case.png}
WAIT=${WAIT:-40}
here=$(cd "$(dirname "$0")" && pwd)
[ -x "$TAVTERM_BIN" ] || skip "tavterm not built ($TAVTERM_BIN)"
[ -x "$TAVSIM_BIN" ] || skip "tavsim not built ($TAVSIM_BIN)"

. "$here/xvfb_display.sh"

"$TAVSIM_BIN" >"$work/sim.out" 2>"$work/sim.err" &
pids="$pids $!"
for _ in $(seq 100); do
  [ -s "$work/sim.out" ] && break
  sleep 0.1
done
TAVSIM_PTY=$(head -n 1 "$work/sim.out")
[ -n "$TAVSIM_PTY" ] || { echo "FAIL: tavsim gave no device"; exit 1; }

# tavterm runs on a pseudo-terminal of its own inside the terminal, so that its keys can be
# typed (port 1, then Ctrl-G and the start address 4096); everything else passes through, the
# terminal's answers and size changes too. The terminal's size (rows, columns, pixels) and its
# window go into files for the checks.
cat >"$work/feed.py" <<'PY'
import fcntl, os, pty, select, signal, sys, termios, time, tty
work, program = sys.argv[1], sys.argv[2]
keys = os.environ["KEYS"].encode().decode("unicode_escape").encode("latin-1")
seen = b""
pid, fd = pty.fork()
if pid == 0:
    os.execv(program, [program])
def copy_size(*_):
    size = fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, size)
    rows, cols, xpixel, ypixel = __import__("struct").unpack("HHHH", size)
    with open(work + "/size.tmp", "w") as f:
        f.write("%d %d %d %d\n" % (cols, rows, xpixel, ypixel))
    os.replace(work + "/size.tmp", work + "/size")
copy_size()
signal.signal(signal.SIGWINCH, copy_size)
with open(work + "/window", "w") as f:
    f.write(os.environ.get("WINDOWID", ""))
tty.setraw(0)
start = time.time()
typed = 0
while True:
    # one key every 0.3 s after a second for start-up; a blank is a longer pause
    if typed < len(keys) and time.time() - start > 1.0 + 0.3 * typed:
        if keys[typed:typed + 1] != b" ":
            os.write(fd, keys[typed:typed + 1])
        typed += 1
    try:
        r, _, _ = select.select([0, fd], [], [], 0.05)
        if fd in r:
            data = os.read(fd, 65536)
            os.write(1, data)
            # the session has started once the board's answer is on the screen
            if seen is not None:
                seen = seen[-64:] + data
                if b"TAV ready" in seen:
                    open(work + "/ready", "w").close()
                    seen = None
        if 0 in r:
            os.write(fd, os.read(0, 1024))
    except InterruptedError:
        continue
    except OSError:
        break
PY

# port 1, then Ctrl-G and the start address 4096 (a blank is a pause)
KEYS='1\r\x07 4096\r'
[ "$case" = xterm-screen ] && KEYS='1\r'
export KEYS
feed="python3 $work/feed.py $work $TAVTERM_BIN"
export TAVTERM_COM1="$TAVSIM_PTY"
case $case in
  xterm-80x24 | xterm-200) set -- -geometry 80x24 ;;
  xterm-80x25) set -- -geometry 80x25 ;;
  xterm-screen) set -- -geometry 80x25 -fa Monospace -fs 14 ;;
  xterm-14pt) set -- -geometry 80x24 -fa Monospace -fs 14 ;;
esac
if [ "$terminal" = xterm ]; then
  # xterm paints sixels as they come: exactly the four colours.
  exact=--exact
  xterm -ti vt340 -xrm 'XTerm*decTerminalID: vt340' -xrm 'XTerm*numColorRegisters: 256' \
    -bg blue -fg grey "$@" -e $feed >"$work/terminal.log" 2>&1 &
else
  # kitty on the software renderer, with nothing of the user's configuration. Its OpenGL drawing
  # dims a few image pixels by about 5% (every 128th column, even for a picture at 1:1), so its
  # colours are checked within a small distance of the four.
  exact=
  mkdir -p "$work/home"
  HOME="$work/home" XDG_CONFIG_HOME="$work/home" LIBGL_ALWAYS_SOFTWARE=1 \
    kitty --config NONE -o initial_window_width=80c -o initial_window_height=25c \
    -o remember_window_size=no -o background=#0000ff -o foreground=#aaaaaa \
    $feed >"$work/terminal.log" 2>&1 &
fi
pids="$pids $!"

# Screenshots of the terminal's window until the check passes (a loaded machine is slower, and
# a picture may be caught half drawn), at most WAIT seconds; the last check's verdict counts.
check_until_it_passes() {
  started=$(date +%s)
  while :; do
    if [ -s "$work/size" ] && [ -s "$work/window" ]; then
      window=$(cat "$work/window")
      if import -window "$window" "$work/shot.png" 2>/dev/null; then
        convert "$work/shot.png" "$work/shot.ppm"
        read -r cols rows xpixel ypixel <"$work/size"
        if python3 "$here/graph_screenshot_check.py" "$work/shot.ppm" "$cols" "$rows" $exact \
          >"$work/check.log" 2>&1; then
          cp "$work/shot.png" "$OUT"
          echo "$1: ${cols}x$rows cells, ${xpixel}x$ypixel pixels reported"
          cat "$work/check.log"
          return 0
        fi
      fi
    fi
    if [ $(($(date +%s) - started)) -ge "$WAIT" ]; then
      [ -s "$work/shot.png" ] && cp "$work/shot.png" "$OUT"
      echo "FAIL: $1: no passing picture within $WAIT s (screenshot in $OUT)"
      cat "$work/check.log" 2>/dev/null || true
      tail -5 "$work/terminal.log"
      return 1
    fi
    sleep 1
  done
}

if [ "$case" = xterm-screen ]; then
  started=$(date +%s)
  until [ -e "$work/ready" ] && [ -s "$work/window" ]; do
    [ $(($(date +%s) - started)) -lt "$WAIT" ] || { echo "FAIL: no \"TAV ready\" within $WAIT s"; exit 1; }
    sleep 0.2
  done
  sleep 1
  import -window "$(cat "$work/window")" "$OUT"
  convert "$OUT" "$work/shot.ppm"
  python3 "$here/screen_screenshot_check.py" "$work/shot.ppm" || exit 1
  echo "PASS"
  exit 0
fi
check_until_it_passes "$case"
hints= size=
case $case in
  kitty-*) size="1000 640" ;;                  # a larger window, in pixels
  xterm-200) hints=--usehints size="200 24" ;; # 200 columns, in cells
esac
if [ -n "$size" ]; then
  # tavterm hears of it and draws the picture again to fit, centred.
  before=$(cat "$work/size")
  # shellcheck disable=SC2086
  xdotool windowsize $hints "$(cat "$work/window")" $size
  started=$(date +%s)
  while [ "$(cat "$work/size")" = "$before" ] && [ $(($(date +%s) - started)) -lt "$WAIT" ]; do
    sleep 0.2
  done
  [ "$(cat "$work/size")" != "$before" ] || { echo "FAIL: the window did not resize"; exit 1; }
  check_until_it_passes "$case resized"
fi
echo "PASS"
