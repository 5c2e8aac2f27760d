#!/bin/sh
# The bash completion of tavterm: the options, and the values of --local-echo, --mouse, --keys,
# --enter and the others whether or not bash splits the word at its '='; the profiles of the
# configuration file; file names for FILE and paths for DEVICE; the command words for scripts,
# their options, query's words and block's formats.
set -eu
script=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
# Files of the test's own to complete, and a configuration file with two profiles.
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/dumps" "$dir/conf" "$dir/conf/tavterm"
: > "$dir/data.bin"
: > "$dir/dumps/a b.bin"
: > "$dir/ttyFAKE0"
printf 'keys = terminal\n[bench]\nport = /dev/ttyUSB0\n  [ lab two ]\n' > "$dir/conf/tavterm/config"
cd "$dir"
export XDG_CONFIG_HOME="$dir/conf"
reply() {
  bash -c '. "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _tavterm; echo "${COMPREPLY[*]}"' \
    sh "$script" "$@"
}
fail=0
check() {
  expected=$1
  shift
  got=$(reply "$@")
  if [ "$got" != "$expected" ]; then
    echo "completion of '$*': '$got', expected '$expected'" >&2
    fail=1
  fi
}
check "--local-echo=on --local-echo=off" tavterm --loc
check "--list-ports" tavterm --li
check "--port" tavterm --po
check "on off" tavterm --local-echo=
check "off" tavterm --local-echo=of
check "on off" tavterm --local-echo =
check "off" tavterm --local-echo = of
check "--mouse=on --mouse=off" tavterm --mo
check "on off" tavterm --mouse=
check "off" tavterm --mouse=of
check "on off" tavterm --mouse =
check "off" tavterm --mouse = of
check "receive" tavterm rec
check "query" tavterm qu
check "block" tavterm bl
check "capture" tavterm cap
check "send" tavterm sen
check "--json" tavterm query --js
check "--format" tavterm block /dev/x 0 --fo
check "csv" tavterm block /dev/x 0 --format c
check "table csv json png" tavterm block --format ""
check "extended-version" tavterm query /dev/x ext
check "version" tavterm query --json /dev/x vers
check "variables version" tavterm query /dev/x v
check "" tavterm query /dev/x words ""
check "--send --seconds --settle" tavterm capture --se
check "--timeout" tavterm receive --ti
check "" tavterm receive /dev/x 0 ""
check "reset" tavterm res
check "run" tavterm ru
check "--keep-going" tavterm run --ke
check "--until --until-regex" tavterm capture --unt
check "--fail-on" tavterm capture --fa
check "dtr dtr:" tavterm reset /dev/x d
check "break break:" tavterm capture --reset b
check "--keys=pc --keys=terminal" tavterm --ke
check "cr lf crlf none" tavterm --enter=
check "crlf" tavterm --enter = crl
check "bs" tavterm --backspace=b
check "text keys" tavterm --paste =
check "--profile" tavterm --prof
check "bench" tavterm --profile be
check "lab two" tavterm --profile la
check "--no-config --no-reset" tavterm --no
# File names for FILE, paths for DEVICE.
check "data.bin" tavterm send /dev/x 0 da
check "dumps" tavterm receive /dev/x 0 16 dum
check "dumps/a b.bin" tavterm block /dev/x 0 -o dumps/
check "./ttyFAKE0" tavterm ./tty
check "./ttyFAKE0" tavterm -p ./tt
check "./ttyFAKE0" tavterm send ./tt
# A device called like a command is no command after the first word.
check "" tavterm --local-echo=off rec
exit $fail
