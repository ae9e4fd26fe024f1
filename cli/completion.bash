# bash completion for trelvane: every long option, file names for the
# options that take files and for INPUT and OUTPUT.

_trelvane() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=
  [ "$COMP_CWORD" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD-1]}
  local opts="--output --bob --plugin --stats --report --start --frames --rate --fps --tff --bff
    --tel --noise --t_max --max_last_set --t1_def --t2_def --t1_max --t2_max
    --floor --floor_adj --sml_peak --sml_tail_diff --lrg_peak --lrg_tail_diff
    --log_level --log_file --console --debug_print --progress --quiet --help --version
    --demo --demo-input --demo-format --demo-size --demo-seconds --passthrough
    --stream --soft-telecine --chroma"

  case $prev in
    -o|--output|--bob|--plugin|--stats|--report|--log_file|--log-file)
      COMPREPLY=($(compgen -f -- "$cur"))
      return ;;
    --demo-format|--demo_format)
      COMPREPLY=($(compgen -W "420 422" -- "$cur"))
      return ;;
    --chroma)
      COMPREPLY=($(compgen -W "weave average" -- "$cur"))
      return ;;
    --soft-telecine|--soft_telecine)
      COMPREPLY=($(compgen -W "fields pictures auto" -- "$cur"))
      return ;;
    --console|--debug_print|--debug-print)
      if [[ $cur != -* ]]; then
        COMPREPLY=($(compgen -W "true false" -- "$cur") $(compgen -f -- "$cur"))
        return
      fi ;;
    --noise)
      COMPREPLY=($(compgen -W "auto" -- "$cur"))
      return ;;
    --rate|--fps|--tel|--t_max|--max_last_set|--t1_def|--t2_def|--t1_max|--t2_max|\
    --floor|--floor_adj|--sml_peak|--sml_tail_diff|--lrg_peak|--lrg_tail_diff|\
    --log_level|--demo-size|--demo-seconds|--start|--frames|--stream)
      # A number or a size: nothing to offer.
      COMPREPLY=()
      return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$opts" -- "$cur"))
  else
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}
complete -o filenames -F _trelvane trelvane
