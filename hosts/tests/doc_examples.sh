#!/bin/bash
# Runs every command line of a document's example blocks (fenced ```sh), verbatim and in order, in a
# fresh folder laid out like the project's own (its folders linked, build-run the build under test), as a
# reader would after the run command: doc_examples.sh SOURCE BUILD WORK DOCUMENT [DOCUMENT...]
# Several documents run one after the other in the same folder and shell, as a reader follows one and
# then the next. Each line must exit 0, and afterwards the folder holds nothing new but machine roots
# (`machine*`, which git ignores): following the documents leaves no untracked file in a checkout. The
# two commands of the front page that build (scripts/test.sh, scripts/run.sh) are left to CI itself and
# to the test script_readme_run.
set -u
source=$1 build=$2 work=$3
shift 3
docs=("$@")
source "$(dirname "$0")/link_sources.sh"
rm -rf "$work" && mkdir -p "$work" && link_sources "$source" "$work" || exit 1
ln -s "$build" "$work/build-run"
cd "$work" || exit 1
unset KV_MACHINE_ROOT
total=0
for doc in "${docs[@]}"; do
  lines=()
  inblock=0
  while IFS= read -r line || [ -n "$line" ]; do
    if [ $inblock = 0 ] && [ "$line" = '```sh' ]; then inblock=1; continue; fi
    if [ $inblock = 1 ] && [ "${line#\`\`\`}" != "$line" ]; then inblock=0; continue; fi
    [ $inblock = 1 ] && lines+=("$line")
  done < "$source/$doc"
  [ ${#lines[@]} -gt 0 ] || { echo "$doc shows no example"; exit 1; }
  n=0
  for line in "${lines[@]}"; do
    case $line in ''|'#'*) continue ;; 'bash scripts/'*) echo "(left to CI: $line)"; continue ;; esac
    n=$((n + 1))
    echo "+ $line"
    eval "$line"
    rc=$?
    if [ $rc != 0 ]; then echo "FAILED (exit $rc): $line"; exit 1; fi
  done
  total=$((total + n))
  echo "$doc: $n lines run"
done
cd "$work" || exit 1
left=()
for entry in "$work"/* "$work"/.[!.]*; do
  [ -e "$entry" ] || [ -L "$entry" ] || continue
  name=$(basename "$entry")
  [ -L "$entry" ] && continue
  case $name in machine*) continue ;; esac
  left+=("$name")
done
if [ ${#left[@]} -gt 0 ]; then echo "FAILED: the examples left files outside the machine roots: ${left[*]}"; exit 1; fi
echo "${docs[*]}: $total example lines passed"
