#!/bin/sh
# keys_in_terminals.sh CASE: tavterm against tavsim (--record) in a real terminal under Xvfb,
# keys typed with xdotool: the bytes the board receives for the keys only a terminal that tells
# them apart can give (Ctrl-Backspace 127, Ctrl-Enter 10, Ctrl-Left 0 115, Shift-F1 0 84,
# Ctrl-PgUp 0 132, Alt-Up 0 152, Alt-A 0 30) and for plain ones; then, once tavterm has quit,
# the terminal's keys are its own again (Ctrl-A and Ctrl-Enter reach a `cat -v` as ^A and a line
# end). Skips (exit 77) when the terminal, Xvfb or xdotool are missing. The cases:
#
#   xterm   xterm, told apart by modifyOtherKeys
#   kitty   kitty, told apart by the kitty keyboard protocol (its ESC quits)
#
#   TAVTERM_BIN, TAVSIM_BIN  the programs (default build/tavterm, build/tavsim)
set -eu

case=${1:-xterm}
skip() { echo "SKIP: $*"; exit 77; }
for tool in "$case" Xvfb xdotool od; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool not found"
done
TAVTERM_BIN=${TAVTERM_BIN:-build/tavterm}
TAVSIM_BIN=${TAVSIM_BIN:-build/tavsim}
here=$(cd "$(dirname "$0")" && pwd)
[ -x "$TAVTERM_BIN" ] || skip "tavterm not built ($TAVTERM_BIN)"
[ -x "$TAVSIM_BIN" ] || skip "tavsim not built ($TAVSIM_BIN)"

. "$here/xvfb_display.sh"

"$TAVSIM_BIN" --link "$work/com" --record "$work/record" >"$work/sim.out" 2>&1 &
pids="$pids $!"
for _ in $(seq 100); do
  [ -e "$work/com" ] && break
  sleep 0.1
done

# After tavterm, a cat -v shows what the terminal's keys are then.
inner="$TAVTERM_BIN --no-config $work/com; stty -icanon; cat -v > $work/after"
if [ "$case" = xterm ]; then
  xterm -geometry 80x25 -e sh -c "$inner" >"$work/terminal.log" 2>&1 &
else
  mkdir -p "$work/home"
  HOME="$work/home" XDG_CONFIG_HOME="$work/home" LIBGL_ALWAYS_SOFTWARE=1 \
    kitty --config NONE -o initial_window_width=80c -o initial_window_height=25c \
    -o remember_window_size=no sh -c "$inner" >"$work/terminal.log" 2>&1 &
fi
terminal=$!
pids="$pids $terminal"

# The session is up once the start-up's probe has reached the board.
for _ in $(seq 150); do
  grep -q U8192 "$work/record" 2>/dev/null && break
  sleep 0.1
done
sleep 1
window=$(xdotool search --pid "$terminal" 2>/dev/null | tail -n 1)
[ -n "$window" ] || { echo "FAIL: no window"; cat "$work/terminal.log"; exit 1; }
xdotool windowfocus --sync "$window"
key() {
  for k in "$@"; do
    xdotool key "$k"
    sleep 0.3
  done
}
key a ctrl+BackSpace ctrl+Return ctrl+Left shift+F1 ctrl+Prior alt+Up alt+a ctrl+b F3 z
sleep 1
got=$(od -An -c "$work/record" | tr -s ' \n' ' ')
want=$(printf 'a\177\n\000s\000T\000\204\000\230\000\036\002\000=z' | od -An -c | tr -s ' \n' ' ')
case $got in
  *"$want") ;;
  *) echo "FAIL: the board received [$got], expected it to end in [$want]"; exit 1 ;;
esac
key ctrl+q
for _ in $(seq 60); do
  [ -e "$work/after" ] && break
  sleep 0.1
done
sleep 0.5
key ctrl+a ctrl+Return x
sleep 0.5
after=$(od -An -c "$work/after" | tr -s ' \n' ' ')
want=$(printf '^A\nx' | od -An -c | tr -s ' \n' ' ')
[ "$after" = "$want" ] || { echo "FAIL: after tavterm the terminal's keys gave [$after]"; exit 1; }
echo "PASS: $case"
