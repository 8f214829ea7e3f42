#!/usr/bin/env bash
# Custom sizes on every road that takes one: the custom size input opened from the basic page's paper
# size and from its output size, the driver API's custom paper size, and a caller's DEVMODE given to the
# document properties and to the conversion; each below the printer's shortest, at it, inside, at its
# longest, beyond it, as letters and empty. What the road hands out afterwards carries one sheet in its
# public fields and in the driver's own, within the printer's limits; or the road kept its dialog open and
# said why in words, or refused the size.
set -uo pipefail

# shellcheck source=roads_common.sh
source "$(dirname "$0")/roads_common.sh"

# The DEVMODE fields read from a file: the public paper code, length and width (0.1 mm), and the driver's
# own one-off size and print size (1200-dpi dots).
u16() { od -An -t d2 -j "$2" -N 2 "$1" | tr -d ' '; }
u32() { od -An -t u4 -j "$2" -N 4 "$1" | tr -d ' '; }
put16() { printf "$(printf '\\x%02x\\x%02x' $(($3 & 255)) $((($3 >> 8) & 255)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
put32() { printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($3 & 255)) $((($3 >> 8) & 255)) $((($3 >> 16) & 255)) $((($3 >> 24) & 255)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }

# The printer's limits in 0.1 mm as the public fields hold them: the width 210-914.4 mm, the length from
# 257 mm to the roll's 15 m, which a DEVMODE's 16-bit field holds as its largest value past 3276.7 mm.
wmin=2100 wmax=9144 lmin=2570 lmax=32767
fits() { [ "$1" -ge $wmin ] && [ "$1" -le $wmax ] && [ "$2" -ge $lmin ] && [ "$2" -le $lmax ]; }
# Dots of a length in 0.1 mm, to within the rounding of either; the field's largest value stands for any
# length from it on.
near() {
  local d=$(($1 * 1200 / 254 - $2))
  if [ "$1" = $lmax ]; then [ $d -le 6 ]; else [ $d -ge -6 ] && [ $d -le 6 ]; fi
}

# One sheet in a DEVMODE file: a public size the printer takes (fed one way or the other) and, for the
# one-off size, the driver's own size the same (the other way round where it is taken only across).
agrees() {  # FILE WHAT
  local f=$1 code len wid plen pwid
  code=$(u16 "$f" 78) len=$(u16 "$f" 80) wid=$(u16 "$f" 82) pwid=$(u32 "$f" 828) plen=$(u32 "$f" 832)
  [ "$len" -gt 0 ] && [ "$wid" -gt 0 ] || fail "$2: a paper of nothing ($wid x $len)"
  fits "$wid" "$len" || fits "$len" "$wid" || fail "$2: $wid x $len lies outside the printer's limits"
  [ "$code" = 256 ] || return 0
  { near "$len" "$plen" && near "$wid" "$pwid"; } || { near "$len" "$pwid" && near "$wid" "$plen"; } ||
    fail "$2: the public size $wid x $len is not the driver's own ($pwid x $plen dots)"
}

# The custom size input opened from the basic page's paper size (2017) or output size (2053): the length
# typed (or the field emptied), OK; where the input says why in words, it stays open and is answered, and
# its OK then ends it; letters are told as they are typed and the field keeps its size; the sheet's OK hands
# the DEVMODE out.
input() {  # ROAD TYPED TOLD
  local lines=('page 1002' "select $1 Custom size")
  if [ -n "$2" ]; then lines+=("type 2682 $2"); else lines+=('key 2682 END'); for _ in 1 2 3 4 5 6 7 8; do lines+=('key 2682 BACK'); done; fi
  [ "$3" = letters ] && lines+=('answer ok')
  lines+=('ok')
  [ "$3" = told ] && lines+=('answer ok' 'ok')
  lines+=('ok')
  rm -f "$tmp/in.bin"
  k ui document "$P" --out "$tmp/in.bin" --script "$(script input "${lines[@]}")"
}
# display unit 0.01 inch: the paper size and the print size reach the roll's 590.55 in; both start at
# 10.12 in.
for road in 2017 2053; do
  top=590.55 over=999.99
  # typed | told, kept or letters
  rows=("5|told" "10.12|kept" "20|kept" "$top|kept" "$over|told" "abc|letters" "|told")
  for row in "${rows[@]}"; do
    IFS='|' read -r typed told <<<"$row"
    what="road $road, '$typed'"
    out=$(input $road "$typed" "$told")
    expect "$out" 'sheet: OK' "$what: the sheet ends"
    if [ "$told" = told ]; then
      expect "$out" 'message box: .*(does not take|out of range|are numbers)' "$what: the input says why in words"
    elif [ "$told" = letters ]; then
      expect "$out" 'message box: .*is not a number' "$what: letters are told in words"
    else
      refuse "$out" 'message box:' "$what: a size the printer takes is taken without a word"
    fi
    agrees "$tmp/in.bin" "$what"
    if [ $road = 2053 ]; then
      pl=$(u32 "$tmp/in.bin" 844)
      [ "$pl" -ge 12140 ] && [ "$pl" -le 708660 ] || fail "$what: the print size's length $pl lies outside the roll's"
    fi
  done
done

# The driver API's custom paper size in the display unit (0.01 inch), the width 10 in: a length outside
# the limits is refused, and so are letters and an empty value (no length at all).
for row in "500|refused" "1012|taken" "2000|taken" "12897|taken" "20000|taken" "59055|taken" "60000|refused" \
  "abc|refused" "|refused"; do
  IFS='|' read -r length answer <<<"$row"
  what="driver API, length '$length'"
  rm -f "$tmp/api.bin"
  out=$(k api "$P" init 16 set 7 code=256 width=1000 "length=$length" devmode --out "$tmp/api.bin"; echo "exit $?")
  case $answer in
    refused) expect "$out" '-1 \(last error 7 refused\)|^exit 2$' "$what: the size is refused" ;;
    taken) refuse "$out" '-1 \(last error' "$what: the size is taken" ;;
  esac
  agrees "$tmp/api.bin" "$what"
done

# A caller's DEVMODE with a custom size, given to the document properties and to the conversion: each
# hands it back held to the printer's limits, the driver's own size with it. A DEVMODE carries no letters:
# "empty" is a size of nothing claimed.
k docprops "$P" --out "$tmp/base.bin" >/dev/null || fail "the printer's DEVMODE"
for row in "1000 1000|below" "2570 2100|the minimum" "5000 3000|inside" "32767 9144|the maximum" \
  "10000 10000|beyond either way" "0 0|empty"; do
  IFS='|' read -r sizes what <<<"$row"
  read -r len wid <<<"$sizes"
  cp "$tmp/base.bin" "$tmp/caller.bin"
  put32 "$tmp/caller.bin" 72 $(($(u32 "$tmp/caller.bin" 72) | 0x0E))
  put16 "$tmp/caller.bin" 78 256
  put16 "$tmp/caller.bin" 80 "$len"
  put16 "$tmp/caller.bin" 82 "$wid"
  rm -f "$tmp/dp.bin" "$tmp/cv.bin"
  expect "$(k docprops "$P" --in "$tmp/caller.bin" --out "$tmp/dp.bin")" 'IDOK' "document properties, $what: answered"
  agrees "$tmp/dp.bin" "document properties, $what"
  expect "$(k printer convert "$P" --mode convert --in "$tmp/caller.bin" --out "$tmp/cv.bin")" 'TRUE' \
    "conversion, $what: answered"
  agrees "$tmp/cv.bin" "conversion, $what"
done
echo "custom size roads: every road hands out one sheet or says why"
