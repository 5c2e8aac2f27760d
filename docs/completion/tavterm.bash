# bash completion for tavterm: its options, and for DEVICE the serial devices under
# /dev/serial/by-id and /dev/tty{USB,ACM,S}*.

_tavterm_devices() {
  local d
  for d in /dev/serial/by-id/* /dev/ttyUSB* /dev/ttyACM* /dev/ttyS*; do
    [[ -e $d ]] && printf '%s\n' "$d"
  done
}

_tavterm() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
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
  COMPREPLY=($(compgen -W "$(_tavterm_devices)" -- "$cur"))
}

complete -F _tavterm tavterm
