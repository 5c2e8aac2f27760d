#!/bin/sh
# installed_test.sh VERSION PREFIX: checks tavterm and tavsim as installed under PREFIX (/usr for
# the package): found on PATH, `tavterm --version` says VERSION, `tavterm --list-ports` runs,
# `tavterm receive` reads the installed tavsim's memory exactly, `man tavterm` and `man tavsim`
# are found by man, bash-completion finds the completion by itself and completes with it, and
# Debian's python3 imports the Python client where one is installed.
# installed_test.sh VERSION --cmake-install BUILD_DIR: `cmake --install` of BUILD_DIR into a
# temporary prefix first, then the same checks there.
set -eu
version=$1
work=$(mktemp -d)
sim=
cleanup() {
  [ -z "$sim" ] || kill "$sim" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if [ "$2" = --cmake-install ]; then
  prefix="$work/prefix"
  cmake --install "$3" --prefix "$prefix" >"$work/install.log" || {
    cat "$work/install.log"
    fail "cmake --install $3 --prefix $prefix"
  }
else
  prefix=$2
fi
# Only PREFIX is searched, as on a machine where nothing else put a tavterm.
PATH="$prefix/bin:/usr/bin:/bin"
HOME="$work/home"
mkdir -p "$HOME"
unset XDG_DATA_HOME BASH_COMPLETION_USER_DIR MANPATH
if [ "$prefix" != /usr ]; then
  XDG_DATA_DIRS="$prefix/share"
  MANPATH="$prefix/share/man"
  export XDG_DATA_DIRS MANPATH
fi
export PATH HOME

for program in tavterm tavsim; do
  [ "$(command -v $program)" = "$prefix/bin/$program" ] ||
    fail "$program is not found as $prefix/bin/$program (found: $(command -v $program || echo nothing))"
done

got=$(tavterm --version) || fail "tavterm --version ended with status $?"
[ "$got" = "tavterm $version" ] || fail "tavterm --version said '$got', expected 'tavterm $version'"

tavterm --list-ports >"$work/ports" || fail "tavterm --list-ports ended with status $?"
grep -q '^COM1 = ' "$work/ports" || fail "tavterm --list-ports named no COM1: $(cat "$work/ports")"

# The ramp at 4352 is byte k = k.
tavsim --link "$work/com1" --no-pacing >/dev/null 2>"$work/sim.err" &
sim=$!
for _ in $(seq 100); do
  [ -e "$work/com1" ] && break
  sleep 0.05
done
[ -e "$work/com1" ] || fail "tavsim made no device: $(cat "$work/sim.err")"
tavterm receive "$work/com1" 4352 256 "$work/ramp.bin" </dev/null ||
  fail "tavterm receive from the installed tavsim ended with status $?"
python3 -c 'import sys; sys.stdout.buffer.write(bytes(range(256)))' >"$work/ramp.expected"
cmp "$work/ramp.bin" "$work/ramp.expected" || fail "tavterm receive did not bring the ramp at 4352"

for page in tavterm tavsim; do
  where=$(man -w "$page" 2>&1) || fail "man does not find $page: $where"
  case $where in
    "$prefix"/share/man/man1/"$page".1*) ;;
    *) fail "man finds $page as $where, not under $prefix/share/man" ;;
  esac
done
MANPAGER=cat MANWIDTH=80 man tavterm 2>/dev/null | grep -q "tavterm $version" ||
  fail "man tavterm does not show version $version"

# bash-completion loads a command's completion the first time it is asked for, from the
# completions folders it knows; nothing here names the file.
completion=/usr/share/bash-completion/bash_completion
[ -f "$completion" ] || fail "bash-completion is not installed ($completion)"
# The answer is the file the completion function came from, then the completion of --vers.
got=$(bash -c '. "$1"; __load_completion tavterm || exit 1
  function=$(complete -p tavterm | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
  shopt -s extdebug; declare -F "$function" | cut -d" " -f3-
  COMP_WORDS=(tavterm --vers); COMP_CWORD=1; COMP_LINE="tavterm --vers"; COMP_POINT=14
  "$function" tavterm --vers tavterm; echo "${COMPREPLY[*]}"' sh "$completion" 2>&1) ||
  fail "bash-completion finds no completion of tavterm: $got"
case $(echo "$got" | head -n 1) in
  "$prefix"/share/bash-completion/completions/tavterm) ;;
  *) fail "bash-completion takes tavterm's completion from $(echo "$got" | head -n 1)" ;;
esac
got=$(echo "$got" | tail -n +2)
[ "$got" = "--version" ] || fail "the completion of 'tavterm --vers' is '$got', expected '--version'"

# The Python client, where the project installs one: Debian's python3 imports it from there (under
# a prefix other than /usr, with that folder on PYTHONPATH).
client=$(find "$prefix/lib" -type d -name tavboard -path '*/dist-packages/*' 2>/dev/null | head -n 1)
if [ -n "$client" ]; then
  pythonpath=
  [ "$prefix" = /usr ] || pythonpath=$(dirname "$client")
  got=$(PYTHONPATH=$pythonpath /usr/bin/python3 -c 'import tavboard; print(tavboard.__file__)' 2>&1) ||
    fail "python3 does not import the installed tavboard: $got"
  case $got in
    "$client"/*) ;;
    *) fail "python3 imports tavboard from $got, not from $client" ;;
  esac
fi

echo "PASS: tavterm $version under $prefix"
