#!/usr/bin/env bash
# A user's and an administrator's roads through the dialogs on a fresh machine root, each judged by what
# the printer keeps or the DEVMODE carries afterwards: a custom size turned to landscape, widths typed
# beyond the model's limits, copies 0 and a zoom of 99999, a source chosen for a paper it cannot take,
# the chapter sample, deleting a stamp of the user's own, and the administrator's paper-source lock
# against the sheet and against a caller's DEVMODE; a read-only preset left alone by a focus change, and
# a settings file whose name holds a blank opened whole; an emptied width, a chapter row deleted right
# after Add, a typed preset name and an empty one, a quality entry saved from its page, and the limits
# as a user who may not write the printer meets them.
set -uo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
samples=$src/hosts/kvhost/samples/ui

# shellcheck source=roads_common.sh
source "$(dirname "$0")/roads_common.sh"

k ui device "$P" --script "$samples/first-open.txt" >/dev/null
docs=$r/c/Users/user/Documents
# The name field of a file dialog starts with "*.rst": five DELETEs after the typed name remove it.
dels=('key 1152 DELETE' 'key 1152 DELETE' 'key 1152 DELETE' 'key 1152 DELETE' 'key 1152 DELETE')

# A read-only preset: saved, marked read-only by hand under its own name, loaded into the list; its name
# field losing the focus leaves its file as it is, mark and all.
k ui dialog "$P" 4002 --script "$(script rosave 'type 1152 ro.rst' "${dels[@]}" 'click 5001')" >/dev/null
[ -f "$docs/ro.rst" ] || fail "the preset file is saved"
sed -i -e 's/^\[KAVRO Lumeta QT M8350 ZARN\]\r$/&\nReadonly=1\r/' -e 's/^wdmPresetName=.*\r$/wdmPresetName=Read only\r/' \
  "$docs/ro.rst"
grep -q '^Readonly=1' "$docs/ro.rst" || fail "the preset file is marked read-only"
k ui dialog "$P" 1007 --script "$(script roload 'click 2142' 'type 1152 ro.rst' "${dels[@]}" 'ok' 'click IDCLOSE')" >/dev/null
row=$(k printer lists "$P" | sed -n 's/^  \([0-9]*\): "Read only" .*/\1/p')
[ -n "$row" ] || fail "the read-only preset is loaded into the list"
before=$(cksum <"$docs/ro.rst")
k ui dialog "$P" 1007 --script "$(script rofocus "select 2139 $row" 'click 2145' 'key 2145 TAB' 'click IDCLOSE')" >/dev/null
grep -q '^Readonly=1' "$docs/ro.rst" || fail "a read-only preset loses its mark when its name field loses the focus"
[ "$(cksum <"$docs/ro.rst")" = "$before" ] || fail "a read-only preset is rewritten when its name field loses the focus"
expect "$(k printer lists "$P")" "  $row: \"Read only\" .*read-only$" "the preset is listed read-only"

# A settings file whose name holds a blank: saved, then opened as it is typed, as one file.
k ui dialog "$P" 4002 --script "$(script plansave 'type 1152 my plan.rst' "${dels[@]}" 'click 5001')" >/dev/null
out=$(k ui dialog "$P" 4001 --script "$(script planopen 'type 1152 my plan.rst' "${dels[@]}" 'ok')")
expect "$out" 'dialog 4001: result 1, accepted' "a settings file whose name holds a blank opens"
expect "$out" 'file dialog kept: C:\\Users\\user\\Documents\\my plan\.rst ' "the file is opened whole"

# The custom sizes: landscape through its radio button, then widths beyond the limits on both sides.
out=$(k ui dialog "$P" 1017 --script "$(script land 'select 2364 2' 'click 2680' 'ok')")
refuse "$out" '4294967295' "a setting of -1 is printed unsigned"
expect "$(k printer lists "$P")" '  2: "[^"]*" [0-9.]+ x [0-9.]+ mm, tray [0-9]+, orientation 2' \
  "a custom size turned to landscape keeps its orientation"
# The width field emptied, a width typed and the field left, then OK. This printer shows inches: its
# width field is the inch one (the millimetre field is not shown). Each of these widths is told in words
# when the field is left: one beyond the limits is held to the nearest, an emptied field keeps its width.
width() {
  local lines=("select 2364 1")
  for _ in 1 2 3 4 5 6 7; do lines+=("key 2394 DELETE"); done
  [ -n "$2" ] && lines+=("type 2394 $2")
  lines+=("key 2394 TAB" "answer ok" "ok")
  k ui dialog "$P" 1017 --script "$(script "$1" "${lines[@]}")" >/dev/null
}
width wide 2000
expect "$(k printer lists "$P")" '  1: "[^"]*" 914\.4 x ' "a width beyond the model's is kept at its maximum"
width emptied ''
expect "$(k printer lists "$P")" '  1: "[^"]*" 914\.4 x ' "an emptied width keeps the value it had"
width narrow 5
expect "$(k printer lists "$P")" '  1: "[^"]*" 210\.0 x ' "a width below the model's is kept at its minimum"
# The same on page 1002's road: the dialog opened by the page's custom sizes button, the old text picked
# with a double click, the field left for the name field, then both OKs.
k ui document "$P" --script "$(script pagewidth 'page 1002' 'click 3530' 'select 2364 1' \
  'mouse 2394 WM_LBUTTONDBLCLK 5 5' 'type 2394 2000' 'type 2365 Q' 'answer ok' 'ok' 'ok')" >/dev/null
expect "$(k printer lists "$P")" '  1: "Q[^"]*" 914\.4 x ' "a width beyond the model's typed on page 1002 is kept at its maximum"

# Copies 0 and a zoom of 99999 on the document sheet: both committed inside their ranges.
out=$(k ui document "$P" --out "$tmp/copies.bin" --script "$(script copies 'page 1002' 'mouse 3333 WM_LBUTTONDBLCLK 5 5' 'type 3333 0' 'key 3333 TAB' 'ok')")
refuse "$out" 'dmCopies: [0-9]+ -> 0' "copies 0 reach the DEVMODE"
k ui document "$P" --out "$tmp/zoom.bin" --script "$(script zoom 'page 1002' 'click 3329' 'select 3330 0' 'mouse 2470 WM_LBUTTONDBLCLK 5 5' 'type 2470 99999' 'key 2470 TAB' 'ok')" >/dev/null
expect "$(k docprops "$P" --in "$tmp/zoom.bin")" 'rdmScaleH +[0-9]+ -> 400' "a zoom beyond the range is committed at 400"

# A0, then the manual feed that cannot take it: the warning, and the source goes back to automatic.
out=$(k ui document "$P" --out "$tmp/a0.bin" --script "$(script a0 'page 1002' 'select 2017 A0 (841 x 1189 mm)' 'select 2007 Manual feed' 'answer ok' 'ok')")
expect "$out" 'message box: [^\n]*cannot supply this paper size' "the manual feed after A0 warns"
refuse "$out" 'dmDefaultSource: [0-9]+ -> 4' "the manual feed is taken for A0"

# The model has no chapters: the chapter roads run on a root of their own whose driver takes the model's
# data with the features it lacks offered, its INI allowing 30 chapters (as the chapter sample's run).
r_model=$r
r=$tmp/r-chapters
"$kvhost" setup --root "$r" >/dev/null || fail "set-up of the chapter root"
mkdir -p "$r/c/data" && cp "$src/api/tests/data/kvdrvdat_offers" "$r/c/data/kvoffers.dat" || fail "offers data"
k printer add Offers --driver "$P" --data 'C:\data\kvoffers.dat' >/dev/null || fail "the offers printer"
sed -i -e 's/^ChapterMax=.*/ChapterMax=30/' -e 's/^ChapterTrayMax=.*/ChapterTrayMax=3/' "$r/c/_zarn/kvdrvset.ini" ||
  fail "chapter limits"

# The chapter sample runs on a fresh printer: page 0 refused with its message, pages 3-1,7 added as
# chapter starts, four rows on OK.
out=$(k ui dialog "$P" 1044 --script "$samples/chapters.txt")
expect "$out" 'message box: [^|]*\| The pages are not valid' "the chapter sample's page 0 is refused in words"
expect "$out" 'dialog 1044: result 1, accepted' "the chapter sample ends accepted on a fresh printer"
expect "$out" 'wdmChapterNum: 0 -> 4' "the chapter sample keeps four rows"

# Four chapter rows added, the second of them deleted: three are kept.
out=$(k ui dialog "$P" 1044 --script "$(script unchapter 'type 2776 3-1,7' 'click 2792' 'click 2800 30 16' 'click 2802' 'answer ok' 'ok')")
refuse "$out" 'is disabled' "the delete button of a chapter row stays greyed"
expect "$out" 'wdmChapterNum: [0-9]+ -> 3' "a chapter row is deleted and the others kept"

# A row just added is highlighted and can be deleted at once.
out=$(k ui dialog "$P" 1044 --script "$(script addthendelete 'type 2776 9' 'click 2792' 'click 2802' 'answer ok' 'ok')")
refuse "$out" 'is disabled' "the delete button stays greyed after Add"
expect "$out" 'message box: ' "the deletion is asked first"
r=$r_model

# Dialogs opened from a sheet's page are confirmed with their own OK button, clicked with the mouse: the
# custom sizes from page 1002, and the save dialog of a new preset.
out=$(k ui document "$P" --script "$(script sizeok 'page 1002' 'click 3530' 'select 2364 2' 'click IDOK' 'ok')")
refuse "$out" 'is hidden' "the custom-size dialog of a page hides its own OK button"
out=$(k docprops "$P" --prompt --script "$(script saveok 'click 2003' 'page 1002' 'select 2007 Roll 1' 'click 11111' 'type 2452 Clicked' 'click IDOK' 'ok')")
refuse "$out" 'is hidden' "the save dialog of a new preset hides its own OK button"
expect "$(k printer lists "$P")" '"Clicked"' "a preset confirmed with the save dialog's OK button is stored"

# Three stamps of the user's own, then the last of them deleted: only the model's stamps are fixed.
for n in 1 2 3; do
  k ui document "$P" --script "$(script stamp$n 'page 1003' 'click 2091' "type 2310 Mine$n" 'type 2312 TEXT' 'ok' 'ok')" >/dev/null
done
expect "$(k printer lists "$P")" 'stamps: 6' "three stamps are added"
out=$(k ui document "$P" --script "$(script unstamp 'page 1003' 'click 2088' 'select 2089 5' 'click 2406' 'answer ok' 'ok')")
refuse "$out" 'is disabled' "the delete button of a stamp of the user's own stays greyed"
expect "$(k printer lists "$P")" 'stamps: 5' "the stamp is deleted"

# A DEVMODE asking for the second roll, made before the administrator locks the source.
k ui document "$P" --out "$tmp/roll2.bin" --script "$(script roll2 'page 1002' 'select 2007 Roll 2' 'ok')" >/dev/null
k ui device "$P" --script "$samples/lock-tray.txt" >/dev/null
out=$(k ui document "$P" --out "$tmp/locked.bin" --script "$(script locked 'page 1002' 'select 2007 Roll 2' 'ok')")
refuse "$out" 'dmDefaultSource: [0-9]+ -> 288' "the locked source is changed in the sheet"
expect "$out" 'control 2007 .* is disabled' "the locked source's control is not greyed"
out=$(k docprops "$P" --in "$tmp/roll2.bin")
expect "$out" 'DocumentProperties +IDOK' "the caller's DEVMODE is taken"
refuse "$out" 'dmDefaultSource .*288' "a caller's DEVMODE overrides the locked source"
# The save dialog of a preset proposes a name, and typing into its field replaces it; a name cleared to
# nothing is refused in words, and no nameless entry is stored (the change before it is the orientation:
# the paper source is locked now, its control greyed).
out=$(k docprops "$P" --prompt --script "$(script typedname 'select 2001 1' 'click 2003' 'page 1002' 'click 2027' \
  'click 11111' 'type 2452 WA-2' 'click IDOK' 'ok')")
expect "$(k printer lists "$P")" '  [0-9]+: "WA-2" ' "a typed preset name replaces the proposed one"
backs=()
for _ in $(seq 40); do backs+=('key 2452 BACK'); done
out=$(k docprops "$P" --prompt --script "$(script noname 'select 2001 1' 'click 2003' 'page 1002' 'click 2027' \
  'click 11111' 'key 2452 END' "${backs[@]}" 'click IDOK' 'answer ok' 'click IDCANCEL' 'cancel' 'cancel')")
expect "$out" 'message box: [^\n]*Enter a name for the preset\.' "an empty preset name is refused in words"
refuse "$(k printer lists "$P")" '  [0-9]+: "" ' "a preset without a name is stored"

# "Save..." of the print-quality page opens the save dialog with the entries listed; OK stores the
# settings into the chosen entry under the typed name, once the user says the entry it holds may go.
out=$(k ui document "$P" --script "$(script qualitysave 'page 1006' 'click 2133' 'select 2134 0' 'click 2136' \
  'type 2455 Mine' 'ok' 'answer ok' 'ok')")
expect "$out" 'sheet: OK' "the quality entry is saved through the page"
expect "$(k printer lists "$P")" '  0: "Mine" file ' "the quality entry takes the typed name"

# A user who may not write the printer: the lock controls of the limitation dialog are greyed, and its OK
# asks no question whose answer would store nothing.
k machine set Administrator=0 >/dev/null
out=$(k ui device "$P" --script "$(script userlock 'page 4019' 'click 3298' 'click 3467')")
expect "$out" 'is disabled' "a user who may not write the printer can switch a lock"
out=$(k ui dialog "$P" 4031 --device --script "$(script userlockok 'ok')")
refuse "$out" 'will be stored' "a user who may not write the printer is told the locks will be stored"
k machine set Administrator=1 >/dev/null
echo "dialog roads: all kept"
