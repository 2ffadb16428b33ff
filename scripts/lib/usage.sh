# Sourced by the scripts: their --help.
#   answer_help SCRIPT ARG...   when an ARG before any "--" is --help or -h,
#                               prints the script's usage and exits 0
# The usage is the script's opening comment, from its "usage:" line to the
# first line that is not a comment, so the text a reader of the script sees
# and the one --help prints are the same.

print_usage() {
  sed -n '2,/^[^#]/{/^#/!q;s/^# \{0,1\}//;p}' "$1" | sed -n '/^usage:/,$p'
}

answer_help() {
  local script="$1" argument
  shift
  for argument in "$@"; do
    case "$argument" in
      --) return 0 ;;
      --help | -h) print_usage "$script"; exit 0 ;;
    esac
  done
}
