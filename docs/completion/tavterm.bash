# bash completion for tavterm: its options, and for DEVICE the serial devices under
# /dev/serial/by-id and /dev/tty{USB,ACM,S}*; the command words for scripts (receive, send,
# query, block, capture) with their options, query's words and block's formats.

_tavterm_devices() {
  local d
  for d in /dev/serial/by-id/* /dev/ttyUSB* /dev/ttyACM* /dev/ttyS*; do
    [[ -e $d ]] && printf '%s\n' "$d"
  done
}

_tavterm_commands="receive send query block capture"

# The words after a command word: its options, DEVICE, then its other operands.
_tavterm_command() {
  local command=$1 cur=$2 prev=$3 options i operands=0
  case $command in
    receive) options="-q --quiet --board-output --timeout --settle --wait-lock -h --help" ;;
    send) options="-q --quiet --board-output --settle --wait-lock -h --help" ;;
    query) options="--json --board-output --timeout --settle --wait-lock -h --help" ;;
    block) options="--format -o --output --board-output --timeout --settle --wait-lock -h --help" ;;
    capture) options="--send --until --seconds -o --output --settle --wait-lock -h --help" ;;
  esac
  case $prev in
    --format)
      COMPREPLY=($(compgen -W "table csv json png" -- "$cur"))
      return
      ;;
    -o | --output | --board-output)
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
    --timeout | --seconds | --send | --until | --settle | --wait-lock)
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
        --settle | --wait-lock) ((i++)) ;;
      -*) ;;
      *) ((operands++)) ;;
    esac
  done
  if ((operands == 0)); then
    COMPREPLY=($(compgen -W "$(_tavterm_devices)" -- "$cur"))
  elif [[ $command == query ]]; then
    ((operands == 1)) &&
      COMPREPLY=($(compgen -W "procedures variables version extended-version words" -- "$cur"))
  elif [[ $command == receive && $operands == 3 || $command == send && $operands == 2 ]]; then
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
  esac
  case $cur in
    --local-echo=* | --mouse=*)
      COMPREPLY=($(compgen -W "on off" -- "${cur#*=}"))
      return
      ;;
    -*)
      COMPREPLY=($(compgen -W "-p --port -l --list-ports --local-echo=on --local-echo=off
        --mouse=on --mouse=off -h --help --version" -- "$cur"))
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
