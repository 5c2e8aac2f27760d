# bash completion for tavterm: its options, and for DEVICE the serial devices under
# /dev/serial/by-id and /dev/tty{USB,ACM,S}*; the command words for scripts (receive, send,
# query, block, capture, reset, run) with their options, query's words, block's formats and
# reset's steps.

_tavterm_devices() {
  local d
  for d in /dev/serial/by-id/* /dev/ttyUSB* /dev/ttyACM* /dev/ttyS*; do
    [[ -e $d ]] && printf '%s\n' "$d"
  done
}

_tavterm_commands="receive send query block capture reset run"
_tavterm_line="--reset --no-reset --settle --wait-lock"

# The words after a command word: its options, DEVICE, then its other operands.
_tavterm_command() {
  local command=$1 cur=$2 prev=$3 options i operands=0
  case $command in
    receive) options="-q --quiet --progress=json --board-output --timeout" ;;
    send) options="-q --quiet --progress=json --board-output --data" ;;
    query) options="--json --board-output --timeout" ;;
    block) options="--format -o --output --board-output --timeout" ;;
    capture) options="--send --until --until-regex --fail-on --seconds -o --output --json" ;;
    reset) options="--no-reset --json --wait-lock" ;;
    run) options="--keep-going --progress=json --board-output" ;;
  esac
  [[ $command == reset ]] || options+=" $_tavterm_line"
  options+=" -h --help"
  case $prev in
    --reset)
      COMPREPLY=($(compgen -W "dtr dtr: rts rts: break break:" -- "$cur"))
      return
      ;;
    --format)
      COMPREPLY=($(compgen -W "table csv json png" -- "$cur"))
      return
      ;;
    -o | --output | --board-output)
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
    --timeout | --seconds | --send | --until | --settle | --wait-lock | --until-regex | \
      --fail-on | --data)
      COMPREPLY=()
      return
      ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  # Operands before this word, options and their values left out.
  for ((i = 2; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --format | -o | --output | --board-output | --timeout | --seconds | --send | --until | \
        --settle | --wait-lock | --until-regex | --fail-on | --data | --reset) ((i++)) ;;
      -*) ;;
      *) ((operands++)) ;;
    esac
  done
  if ((operands == 0)); then
    COMPREPLY=($(compgen -W "$(_tavterm_devices)" -- "$cur"))
  elif [[ $command == query ]]; then
    ((operands == 1)) &&
      COMPREPLY=($(compgen -W "procedures variables version extended-version words" -- "$cur"))
  elif [[ $command == reset ]]; then
    COMPREPLY=($(compgen -W "dtr dtr: rts rts: break break:" -- "$cur"))
  elif [[ $command == receive && $operands == 3 || $command == send && $operands == 2 ||
    $command == run && $operands == 1 ]]; then
    COMPREPLY=($(compgen -f -- "$cur"))
  else
    COMPREPLY=()
  fi
}

_tavterm() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
  if ((COMP_CWORD > 1)) && [[ " $_tavterm_commands " == *" ${COMP_WORDS[1]} "* ]]; then
    _tavterm_command "${COMP_WORDS[1]}" "$cur" "$prev"
    return
  fi
  # bash splits "--local-echo=o" at the '=' (COMP_WORDBREAKS): the value is a word of its own.
  if [[ $cur == = && ($prev == --local-echo || $prev == --mouse) ]]; then
    COMPREPLY=(on off)
    return
  fi
  if [[ $prev == = && (${COMP_WORDS[COMP_CWORD - 2]} == --local-echo ||
    ${COMP_WORDS[COMP_CWORD - 2]} == --mouse) ]]; then
    COMPREPLY=($(compgen -W "on off" -- "$cur"))
    return
  fi
  case $prev in
    -p | --port)
      COMPREPLY=($(compgen -W "$(_tavterm_devices)" -- "$cur"))
      return
      ;;
    --reset)
      COMPREPLY=($(compgen -W "dtr dtr: rts rts: break break:" -- "$cur"))
      return
      ;;
  esac
  case $cur in
    --local-echo=* | --mouse=*)
      COMPREPLY=($(compgen -W "on off" -- "${cur#*=}"))
      return
      ;;
    -*)
      COMPREPLY=($(compgen -W "-p --port -l --list-ports --local-echo=on --local-echo=off
        --mouse=on --mouse=off --reset --no-reset -h --help --version" -- "$cur"))
      return
      ;;
  esac
  if ((COMP_CWORD == 1)); then
    COMPREPLY=($(compgen -W "$_tavterm_commands $(_tavterm_devices)" -- "$cur"))
    return
  fi
  COMPREPLY=($(compgen -W "$(_tavterm_devices)" -- "$cur"))
}

complete -F _tavterm tavterm
