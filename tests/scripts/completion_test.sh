#!/bin/sh
# The bash completion of tavterm: the options, and the values of --local-echo and --mouse whether
# or not bash splits the word at its '='; the command words for scripts, their options, query's
# words and block's formats.
set -eu
script=$1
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
check "--no-reset" tavterm --no
# A device called like a command is no command after the first word.
check "" tavterm --local-echo=off rec
exit $fail
