#!/usr/bin/env bash
# Draws every page and dialog of the driver in every configuration a user meets it in, English and
# Japanese, so that they can be looked at side by side:
#   shipped   the model's printer as set up
#   options   the same with each of its installable options installed on the device options page
#   offers    a printer whose driver data file is api/tests/data/kvdrvdat_offers, which offers what the
#             model hides
# Each configuration and language gets a folder OUT_DIR/CONFIG-LANG with ID.png for each page and dialog
# drawn, and OUT_DIR/table.txt says, per dialog, for each configuration and language: "drawn", "not
# offered" (the printer does not offer it there) or "failed" (with the reason in OUT_DIR/failures.txt).
#   scripts/dialog-pictures.sh [OUT_DIR]        (default build-run/dialog-pictures)
# kvhost is found by scripts/find-kvhost.sh: KV_KVHOST names a built kvhost (its modules beside it,
# in ../modules), or the release build in KV_BUILD_DIR (default build-run) is made.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
out=${1:-build-run/dialog-pictures}
printer="KAVRO Lumeta QT M8350 ZARN"
source scripts/find-kvhost.sh
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
: >"$out/failures.txt"
cancel=$src/hosts/kvhost/samples/ui/cancel.txt
first=$src/hosts/kvhost/samples/ui/first-open.txt

# The device options page with every installable option of its check list switched on, then OK.
options=$work/options.txt
{
  echo "answer ok"
  echo "page 1011"
  for i in 0 1; do
    echo "select 2164 $i"
    echo "mouse 2164 WM_LBUTTONUP 5 5"
  done
  echo "ok"
} >"$options"

# A dialog that a page's choice opens, and that is not offered on its own, is drawn through that choice:
# the scale dialog through the basic page's zoom switched on and its third zoom type, which zooms the length
# and the width apart (a printer without that type refuses the choice, and the dialog stays not offered).
printf '%s\n' "page 1002" "click 3329" "select 3330 2" "picture 1018.png" "cancel" "cancel" >"$work/road-1018.txt"
# A dialog that a driver dialog's button opens is drawn through that dialog (road-ID.from names it): the
# profile change dialog through the profile list of a printer that prints colour, once a profile is added
# (its file "proof.kcm" browsed in the documents folder) and so chosen; the profile is deleted again, so
# the dialogs drawn after it meet the printer as it was.
{
  printf '%s\n' "click 3307" "type 2823 Proof" "click 2826" "type 1152 proof.kcm"
  for i in 1 2 3 4 5; do echo "key 1152 DELETE"; done  # the "*.kcm" the name field starts with
  printf '%s\n' "ok" "ok" "click 3308" "picture 4012.png" "cancel" "click 3309" "cancel"
} >"$work/road-4012.txt"
echo 4010 >"$work/road-4012.from"

# A machine root of the configuration, with its English printer and a Japanese one of its own driver name.
make_root() {  # CONFIG ROOT
  local config=$1 root=$2 data=()
  "$bin" setup --root "$root" >/dev/null
  if [ "$config" = offers ]; then
    mkdir -p "$root/c/Data"
    cp "$src/api/tests/data/kvdrvdat_offers" "$root/c/Data/kvoffers.dat"
    mkdir -p "$root/c/Users/user/Documents"
    cp "$src/hosts/kvhost/samples/ui/proof.kcm" "$root/c/Users/user/Documents/"
    data=(--data 'C:\Data\kvoffers.dat')
    "$bin" --root "$root" printer add "$printer offers" --driver "$printer offers" --install "${data[@]}" >/dev/null
  fi
  "$bin" --root "$root" printer add "$printer jp" --driver "$printer jp" --install --help-file KV8350jp.hlp \
    "${data[@]}" >/dev/null
  if [ "$config" = options ]; then
    for p in "$printer" "$printer jp"; do
      "$bin" --root "$root" ui device "$p" --script "$options" >/dev/null
    done
  fi
}

# Every page of both sheets and every dialog of printer PRINTER into DIR; one line a dialog into LIST:
# id and what became of it.
draw_all() {  # ROOT PRINTER DIR LIST
  local root=$1 p=$2 dir=$3 list=$4 said id
  mkdir -p "$dir"
  : >"$list"
  "$bin" --root "$root" ui document "$p" --script "$cancel" --png-dir "$dir" >/dev/null 2>&1 || true
  "$bin" --root "$root" ui device "$p" --script "$first" --png-dir "$dir" >/dev/null 2>&1 ||
    "$bin" --root "$root" ui device "$p" --script "$cancel" --png-dir "$dir" >/dev/null 2>&1 || true
  while read -r id _; do
    if [ ! -f "$dir/$id.png" ] && [ -f "$work/road-$id.txt" ]; then
      if [ -f "$work/road-$id.from" ]; then
        "$bin" --root "$root" ui dialog "$p" "$(cat "$work/road-$id.from")" --script "$work/road-$id.txt" \
          --png-dir "$dir" >/dev/null 2>&1 || true
      else
        "$bin" --root "$root" ui document "$p" --script "$work/road-$id.txt" --png-dir "$dir" >/dev/null 2>&1 || true
      fi
    fi
    if [ -f "$dir/$id.png" ]; then
      echo "$id drawn" >>"$list"
      continue
    fi
    # A dialog of the device sheet's settings is offered there only.
    for mode in "" --device; do
      said=$("$bin" --root "$root" ui dialog "$p" "$id" $mode --script "$cancel" --png "$dir/$id.png" 2>&1) || true
      [ -f "$dir/$id.png" ] && break
    done
    if [ -f "$dir/$id.png" ]; then
      echo "$id drawn" >>"$list"
    elif grep -q "not offered" <<<"$said"; then
      echo "$id not offered" >>"$list"
    else
      echo "$id failed" >>"$list"
      printf '%s %s: %s\n' "$(basename "$dir")" "$id" "$(tr '\n' ' ' <<<"$said")" >>"$out/failures.txt"
    fi
  done < <("$bin" ui names)
}

columns=()
for config in shipped options offers; do
  root=$work/root-$config
  echo "== $config: a machine root"
  make_root "$config" "$root"
  english=$printer
  [ "$config" = offers ] && english="$printer offers"
  for language in us jp; do
    p=$english
    [ "$language" = jp ] && p="$printer jp"
    echo "== $config, $language: every page and dialog of \"$p\""
    draw_all "$root" "$p" "$out/$config-$language" "$work/$config-$language.txt"
    columns+=("$config-$language")
  done
done

# The table: one row a dialog, one column a configuration and language.
{
  printf '%-6s' dialog
  for c in "${columns[@]}"; do printf ' %-12s' "$c"; done
  echo
  while read -r id _; do
    printf '%-6s' "$id"
    for c in "${columns[@]}"; do
      printf ' %-12s' "$(awk -v id="$id" '$1 == id { $1 = ""; sub(/^ /, ""); print }' "$work/$c.txt")"
    done
    echo
  done < <("$bin" ui names)
} >"$out/table.txt"
echo "== $out/table.txt"
awk 'NR > 1 { for (i = 2; i <= NF; ++i) if ($i == "drawn") d++; else if ($i == "not") n++; else if ($i == "failed") f++ }
     END { printf "drawn %d, not offered %d, failed %d\n", d, n, f }' "$out/table.txt"
