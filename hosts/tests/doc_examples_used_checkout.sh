#!/bin/bash
# The documents' examples in a checkout where a reader has followed them already: the machine roots the
# documents name (machine/, machine-manual/, ...) exist beside the sources, each holding a file of the
# reader's. The examples still pass in a folder of their own and leave the reader's folders as they
# were: doc_examples_used_checkout.sh SOURCE BUILD WORK DOCUMENT [DOCUMENT...]
set -u
source=$1 build=$2 work=$3
shift 3
checkout=$work/checkout
source "$(dirname "$0")/link_sources.sh"
rm -rf "$work" && mkdir -p "$checkout" && link_sources "$source" "$checkout" || exit 1
for doc in "$@"; do grep -o 'machine[-a-z]*' "$source/$doc"; done | sort -u | while read -r root; do
  mkdir -p "$checkout/$root" && echo "the reader's own $root" >"$checkout/$root/notes.txt"
done
state() { (cd "$checkout" && find machine* -printf '%p %s %T@\n' | sort); }
before=$(state)
bash "$(dirname "$0")/doc_examples.sh" "$checkout" "$build" "$work/run" "$@"
rc=$?
after=$(state)
if [ "$before" != "$after" ]; then
  echo "FAILED: the examples wrote into the reader's folders:"
  diff <(echo "$before") <(echo "$after") | head -20
  exit 1
fi
exit $rc
