#!/bin/sh
# The layer check on a small tree of its own: a clean tree passes, and each wrong include is
# named with its file and line.
set -eu
check=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/src/model" "$dir/src/session" "$dir/src/term" "$dir/src/tavterm" "$dir/src/disk" \
  "$dir/src/board" "$dir/src/script" "$dir/src/ports"
printf '#pragma once\n' >"$dir/src/ports/serial_port.h"
printf '#include "ports/serial_port.h"\n' >"$dir/src/board/exchange.h"
printf '#include "board/exchange.h"\n#include "disk/log.h"\n' >"$dir/src/script/receive.cpp"
printf '#pragma once\n' >"$dir/src/model/text_screen.h"
printf '#include "model/text_screen.h"\n' >"$dir/src/session/session.h"
printf '#include "session/session.h"\n#include "model/text_screen.h"\n' >"$dir/src/disk/log.cpp"
printf '#include "term/curses.h"\n#include "disk/log.h"\n' >"$dir/src/tavterm/main.cpp"
printf '#pragma once\n' >"$dir/src/term/curses.h"
"$check" --root "$dir" >/dev/null

fails() {  # fails FILE LINE-TEXT EXPECTED-MESSAGE: the check names that include
  printf '%s\n' "$2" >>"$dir/src/$1"
  if out=$("$check" --root "$dir" 2>&1); then
    echo "not caught: $1 $2"; exit 1
  fi
  echo "$out" | grep -qF "$3" || { echo "unexpected message: $out"; exit 1; }
  sed -i '$d' "$dir/src/$1"
}
fails session/session.h '#include "tavterm/startup.h"' 'src/session/session.h:2: includes "tavterm/startup.h"'
fails model/text_screen.h '#include "session/session.h"' 'src/model/text_screen.h:2: includes "session/session.h"'
fails term/curses.h '#include "session/session.h"' 'term/ may include only'
fails disk/log.cpp '#include "monitor/exchange.h"' 'src/disk/log.cpp:3'
fails session/session.h '#include "base/shared_library.h"' 'session/ may include only'
fails board/exchange.h '#include "session/session.h"' 'board/ may include only'
fails board/exchange.h '#include "term/curses.h"' 'src/board/exchange.h:2'
fails script/receive.cpp '#include "term/curses.h"' 'script/ may include only'
printf '#include "term/curses.h"\n' >"$dir/src/tavterm/startup.cpp"
fails tavterm/startup.cpp '' 'only tavterm/main.cpp names the implementations'
rm "$dir/src/tavterm/startup.cpp"
"$check" --root "$dir" >/dev/null
echo "check-layers test: passed"
