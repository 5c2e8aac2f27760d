#!/bin/sh
# The bash completion of tavterm: the options, and the values of --local-echo and --mouse whether
# or not bash splits the word at its '='.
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
exit $fail
