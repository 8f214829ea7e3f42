#!/bin/bash
# Every command `kvhost --help` lists answers `kvhost COMMAND --help` and `kvhost help COMMAND` with exit 0
# and the same text, and that text names every option the command's source reads ("--name" literals of
# its files); kvhost --help names the options main.cpp reads, and zarndump --help its own: help_names_options.sh SOURCE KVHOST ZARNDUMP
set -u
source=$1 kvhost=$2 zarndump=$3
host=$source/hosts/kvhost
# The files whose options belong to a command besides its own cmd_COMMAND.cpp.
files_of() {
  case $1 in
    ui) echo "$host/cmd_ui.cpp $host/cmd_sheets.cpp $host/cmd_dialog.cpp" ;;
    printer) echo "$host/cmd_printer.cpp $host/cmd_lists.cpp" ;;
    print|docprops) echo "$host/cmd_$1.cpp $host/doc_settings.cpp" ;;
    *) echo "$host/cmd_$1.cpp" ;;
  esac
}
failed=0
check() {  # NAME HELPTEXT FILES...
  local name=$1 text=$2
  shift 2
  for opt in $(grep -ho '"--[a-z][a-z-]*"' "$@" | tr -d '"' | sort -u); do
    if ! grep -q -- "$opt" <<<"$text"; then echo "$name --help does not name $opt"; failed=1; fi
  done
}
commands=$("$kvhost" --help | sed -n 's/^  kvhost \([a-z]*\).*/\1/p' | sort -u)
[ -n "$commands" ] || { echo "kvhost --help lists no command"; exit 1; }
# Every usage line of the list stands in the same column.
if "$kvhost" --help | grep -E '^( ?| {3,})kvhost [a-z]+( |$)' >/dev/null; then
  echo "kvhost --help lists a command out of its column"
  failed=1
fi
for c in $commands; do
  text=$("$kvhost" "$c" --help) || { echo "kvhost $c --help failed"; failed=1; continue; }
  [ "$text" = "$("$kvhost" help "$c")" ] || { echo "kvhost help $c differs from kvhost $c --help"; failed=1; }
  grep -q "Exit codes" <<<"$text" || { echo "kvhost $c --help names no exit codes"; failed=1; }
  check "kvhost $c" "$text" $(files_of "$c")
  echo "kvhost $c: help checked"
done
# The options before a command are named in the overview.
check kvhost "$("$kvhost" --help)" "$host/main.cpp"
text=$("$zarndump" --help) || { echo "zarndump --help failed"; exit 1; }
check zarndump "$text" "$source/hosts/zarndump/main.cpp"
[ $failed = 0 ] && echo "every command's help names its options"
exit $failed
