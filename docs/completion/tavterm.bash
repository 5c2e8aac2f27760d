# bash completion for tavterm: its options and their values, the profiles of the configuration
# file; for DEVICE the serial devices under /dev/serial/by-id and /dev/tty{USB,ACM,S}* and any
# path typed; for FILE arguments file names; the command words for scripts (receive, send,
# query, block, capture, reset, run) with their options, query's words, block's formats and
# reset's steps. The command words, their options and query's words follow the table of the
# commands (src/script/script_commands.cpp); tests/script/script_completion_test.cpp holds this
# file to it.

_tavterm_devices() {
  local d
  for d in /dev/serial/by-id/* /dev/ttyUSB* /dev/ttyACM* /dev/ttyS*; do
    [[ -e $d ]] && printf '%s\n' "$d"
  done
}

# File names (folders with their '/', names with blanks kept whole) for the word `cur`.
_tavterm_files() {
  compopt -o filenames 2>/dev/null
  local IFS=$'\n'
  COMPREPLY=($(compgen -f -- "$1"))
}

# DEVICE: the serial devices, and once a path is begun, the paths that go on from it.
_tavterm_device() {
  local cur=$1 IFS=$'\n'
  COMPREPLY=($(compgen -W "$(_tavterm_devices)" -- "$cur"))
  if [[ $cur == */* || $cur == .* || $cur == \~* ]]; then
    compopt -o filenames 2>/dev/null
    COMPREPLY+=($(compgen -f -- "$cur"))
  fi
}

# The values of the options that take one of a few words.
_tavterm_values() {
  case $1 in
    --local-echo | --mouse) echo "on off" ;;
    --keys) echo "pc terminal" ;;
    --backspace) echo "del bs" ;;
    --enter) echo "cr lf crlf none" ;;
    --paste) echo "text keys" ;;
  esac
}

# The profiles: the [NAME] sections of the configuration file.
_tavterm_profiles() {
  local file=${XDG_CONFIG_HOME:-$HOME/.config}/tavterm/config
  [[ ${XDG_CONFIG_HOME:-} == /* ]] || file=$HOME/.config/tavterm/config
  [[ -r $file ]] && sed -n 's/^[[:space:]]*\[[[:space:]]*\([^]]*[^][:space:]]\)[[:space:]]*\][[:space:]]*$/\1/p' "$file"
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
      _tavterm_files "$cur"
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
    _tavterm_device "$cur"
  elif [[ $command == query ]]; then
    ((operands == 1)) &&
      COMPREPLY=($(compgen -W "procedures variables version extended-version words" -- "$cur"))
  elif [[ $command == reset ]]; then
    COMPREPLY=($(compgen -W "dtr dtr: rts rts: break break:" -- "$cur"))
  elif [[ $command == receive && $operands == 3 || $command == send && $operands == 2 ||
    $command == run && $operands == 1 ]]; then
    _tavterm_files "$cur"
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
  local values
  if [[ $cur == = ]] && values=$(_tavterm_values "$prev") && [[ -n $values ]]; then
    COMPREPLY=($values)
    return
  fi
  if [[ $prev == = ]] && values=$(_tavterm_values "${COMP_WORDS[COMP_CWORD - 2]}") &&
    [[ -n $values ]]; then
    COMPREPLY=($(compgen -W "$values" -- "$cur"))
    return
  fi
  case $prev in
    -p | --port)
      _tavterm_device "$cur"
      return
      ;;
    --profile)
      local IFS=$'\n'  # a profile's name may hold blanks
      COMPREPLY=($(compgen -W "$(_tavterm_profiles)" -- "$cur"))
      return
      ;;
    --reset)
      COMPREPLY=($(compgen -W "dtr dtr: rts rts: break break:" -- "$cur"))
      return
      ;;
  esac
  case $cur in
    --*=*)
      COMPREPLY=($(compgen -W "$(_tavterm_values "${cur%%=*}")" -- "${cur#*=}"))
      return
      ;;
    -*)
      COMPREPLY=($(compgen -W "-p --port -l --list-ports --local-echo=on --local-echo=off
        --mouse=on --mouse=off --keys=pc --keys=terminal --backspace=del --backspace=bs
        --enter=cr --enter=lf --enter=crlf --enter=none --paste=text --paste=keys --profile
        --no-config --reset --no-reset -h --help --version" -- "$cur"))
      return
      ;;
  esac
  if ((COMP_CWORD == 1)); then
    local commands=($(compgen -W "$_tavterm_commands" -- "$cur"))
    _tavterm_device "$cur"
    COMPREPLY=("${commands[@]}" "${COMPREPLY[@]}")
    return
  fi
  _tavterm_device "$cur"
}

complete -F _tavterm tavterm
