#!/usr/bin/env bash
# Each lock of the limitation dialog against every road that would change its setting, on a fresh
# machine root: the administrator locks the setting as the printer holds it, which changes no document;
# then the administrator and a user who may not write the printer each try the page's control (greyed),
# a caller's DEVMODE made before the lock, given to the document properties and to the driver API (the
# locked value comes back), and the driver API's status item (refused). The lock is lifted again before the next row.
set -uo pipefail

# shellcheck source=roads_common.sh
source "$(dirname "$0")/roads_common.sh"

k ui device "$P" --script "$(script first 'answer ok' 'ok')" >/dev/null

# The job type and the colour mode have one choice on this printer (no hard disk, monochrome): no road
# can change them.
# name | Limits box | page | the user's change on the page | the setting's name | the API's set of it
rows=(
  "paper source|3467|1002|select 2007 Roll 2|dmDefaultSource|set 2 value=288"
  "paper type|3469|1002|select 2064 2|rdmMediaType|set 3 value=1"
  "pages per sheet|3471|1003|click 3342|rdmFuncSelectNup|set 14 type=33 on=1"
)
limits() { k ui device "$P" --script "$(script limits 'page 4019' 'click 3298' "click $1" 'ok' 'answer ok' 'apply' 'ok')"; }
for row in "${rows[@]}"; do
  IFS='|' read -r name box page change setting apiset <<<"$row"
  # A caller's DEVMODE with the change, made before the lock.
  out=$(k ui document "$P" --out "$tmp/changed.bin" --script "$(script before "page $page" "$change" 'ok')")
  expect "$out" 'sheet: OK' "$name: the change is made before the lock"
  expect "$(k docprops "$P" --in "$tmp/changed.bin")" "^  $setting " "$name: the DEVMODE made before the lock carries the change"
  expect "$(limits "$box")" 'sheet: OK' "$name: the lock is stored"
  expect "$(k docprops "$P")" 'changed settings: none' "$name: locking changes the document settings"
  for admin in 1 0; do
    k machine set Administrator=$admin >/dev/null
    who="$name (administrator $admin)"
    expect "$(k ui document "$P" --script "$(script sheet "page $page" "$change" 'ok')")" "is disabled" \
      "$who: the page's control of the locked setting is not greyed"
    refuse "$(k docprops "$P" --in "$tmp/changed.bin")" "^  $setting " "$who: a caller's DEVMODE changes the locked setting"
    expect "$(k api "$P" init 16 $apiset)" '-1 \(last error 7 refused\)' "$who: the API changes the locked setting"
    rm -f "$tmp/merged.bin"
    k api "$P" init 16 merge "$tmp/changed.bin" --out "$tmp/merged.bin" >/dev/null
    refuse "$(k docprops "$P" --in "$tmp/merged.bin")" "^  $setting " "$who: the API takes a caller's DEVMODE over the lock"
    expect "$(k docprops "$P")" 'changed settings: none' "$who: the locked setting moved"
  done
  k machine set Administrator=1 >/dev/null
  expect "$(limits "$box")" 'sheet: OK' "$name: the lock is lifted"
done
echo "lock roads: every lock kept"
