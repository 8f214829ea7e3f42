#!/usr/bin/env bash
# Each lock of the limitation dialog against every road that would change its setting, on a fresh
# machine root, on the model's printer and on a printer of the offers data file: the administrator locks
# the setting as the printer holds it, which changes no document; then the administrator and a user who
# may not write the printer each try the page's control (greyed), a caller's DEVMODE made before the lock,
# given to the document properties, to the conversion and to the driver API (the locked value comes back),
# and the driver API's status item (refused). The lock is lifted again before the next row.
set -uo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)

# shellcheck source=roads_common.sh
source "$(dirname "$0")/roads_common.sh"

k ui device "$P" --script "$(script first 'answer ok' 'ok')" >/dev/null
# The printer whose data file offers what the model lacks: its duplex unit among them.
O="$P offers"
mkdir -p "$r/c/Data"
cp "$src/api/tests/data/kvdrvdat_offers" "$r/c/Data/kvoffers.dat"
k printer add "$O" --driver "$O" --install --data 'C:\Data\kvoffers.dat' >/dev/null || fail "the offers printer is added"
k ui device "$O" --script "$(script first 'answer ok' 'ok')" >/dev/null

# The job type and the colour mode have one choice on both printers (no hard disk, monochrome): no road
# can change them. The document defaults lock keeps the defaults documents start from, not a setting of
# the document: the roads below leave it alone.
# printer | name | Limits boxes | page | the user's change on the page | the setting's name | where the DEVMODE
# holds it (offset and bytes) | the API's set of it (the offers printer sets its resolution only with the
# user's quality settings chosen)
rows=(
  "$P|paper source|3467|1002|select 2007 Roll 2|dmDefaultSource|88 2|set 2 value=288"
  "$P|paper type|3469|1002|select 2064 2|rdmMediaType|432 4|set 3 value=1"
  "$P|pages per sheet|3471|1003|click 3342|rdmFuncSelectNup|436 4|set 14 type=33 on=1"
  "$P|pages per sheet, every kind|3471 3151|1003|click 3342|rdmFuncSelectNup|436 4|set 14 type=33 on=1"
  "$P|resolution|3147|1006|click 2137;select 3382 300 dpi|rdmDstResolutionW|372 2|set 34 value=1"
  "$O|paper source|3467|1002|select 2007 Roll 2|dmDefaultSource|88 2|set 2 value=288"
  "$O|paper type|3469|1002|select 2064 2|rdmMediaType|432 4|set 3 value=1"
  "$O|pages per sheet|3471|1003|click 3342|rdmFuncSelectNup|436 4|set 14 type=33 on=1"
  "$O|resolution|3147|1006|click 2137;select 3382 300 dpi|rdmDstResolutionW|372 2|set 262 printmacro=0 balancemacro=17 usermacro=160 use=1 set 34 value=1"
  "$O|duplex|3472|1003|click 3346|rdmFuncSelectDuplex|436 4|set 15 type=1 on=1"
)
# The bytes of a setting in a DEVMODE file.
held() { od -An -tx1 -j "$2" -N "$3" "$1"; }
# The administrator's limitation dialog with the given boxes clicked, stored with the printer.
limits() {  # PRINTER BOXES
  local lines=('page 4019' 'click 3298') box
  for box in $2; do lines+=("click $box"); done
  lines+=('ok' 'answer ok' 'apply' 'ok')
  k ui device "$1" --script "$(script limits "${lines[@]}")"
}
for row in "${rows[@]}"; do
  IFS='|' read -r printer name boxes page change setting at apiset <<<"$row"
  IFS=';' read -r -a steps <<<"$change"
  where="$name on ${printer#"$P"}"
  [ "$printer" = "$P" ] && where="$name on the model"
  # A caller's DEVMODE with the change, made before the lock; the page's changes end with the page's OK
  # (a dialog the page opened first ends with its own).
  ends=('ok')
  [ ${#steps[@]} -gt 1 ] && ends=('ok' 'ok')
  out=$(k ui document "$printer" --out "$tmp/changed.bin" --script "$(script before "page $page" "${steps[@]}" "${ends[@]}")")
  expect "$out" 'sheet: OK' "$where: the change is made before the lock"
  expect "$(k docprops "$printer" --in "$tmp/changed.bin")" "^  $setting " "$where: the DEVMODE made before the lock carries the change"
  expect "$(limits "$printer" "$boxes")" 'sheet: OK' "$where: the lock is stored"
  expect "$(k docprops "$printer" --out "$tmp/locked.bin")" 'changed settings: none' "$where: locking changes the document settings"
  for admin in 1 0; do
    k machine set Administrator=$admin >/dev/null
    who="$where (administrator $admin)"
    expect "$(k ui document "$printer" --script "$(script sheet "page $page" "${steps[@]}" "${ends[@]}")")" "is disabled" \
      "$who: the page's control of the locked setting is not greyed"
    refuse "$(k docprops "$printer" --in "$tmp/changed.bin")" "^  $setting " "$who: a caller's DEVMODE changes the locked setting"
    # The conversion brings the printer's own settings in line as well: a user who may not write the
    # printer is refused it (nothing handed out); the administrator gets the DEVMODE as the lock keeps it.
    rm -f "$tmp/converted.bin"
    out=$(k printer convert "$printer" --mode convert --in "$tmp/changed.bin" --out "$tmp/converted.bin")
    if [ $admin = 1 ]; then
      expect "$out" 'TRUE' "$who: the conversion answers"
      # shellcheck disable=SC2086
      [ "$(held "$tmp/converted.bin" $at)" = "$(held "$tmp/locked.bin" $at)" ] ||
        fail "$who: the conversion hands the locked setting out changed"
    else
      expect "$out" 'FALSE.*last error 5' "$who: a user's conversion is refused"
    fi
    # shellcheck disable=SC2086
    expect "$(k api "$printer" init 16 $apiset)" '-1 \(last error 7 refused\)' "$who: the API changes the locked setting"
    rm -f "$tmp/merged.bin"
    k api "$printer" init 16 merge "$tmp/changed.bin" --out "$tmp/merged.bin" >/dev/null
    refuse "$(k docprops "$printer" --in "$tmp/merged.bin")" "^  $setting " "$who: the API takes a caller's DEVMODE over the lock"
    expect "$(k docprops "$printer")" 'changed settings: none' "$who: the locked setting moved"
  done
  k machine set Administrator=1 >/dev/null
  expect "$(limits "$printer" "$boxes")" 'sheet: OK' "$where: the lock is lifted"
done
echo "lock roads: every lock kept"
