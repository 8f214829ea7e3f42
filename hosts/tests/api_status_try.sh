#!/bin/sh
# The driver API's status items tried from kvhost as a new user would, on a new machine: CASE is
# "model" (a printer of the model), "offers", "watermark" or "chapters" (a printer added with the test
# data file that offers the features the model lacks). Prints kvhost's answers and fails on the first
# answer that is not the expected one.
# Usage: api_status_try.sh CASE KVHOST SOURCE_DIR
case_=$1 kvhost=$2 src=$3
d=$(mktemp -d) || exit 1
trap 'rm -rf "$d"' EXIT
r="$d/root"
model='KAVRO Lumeta QT M8350 ZARN'
"$kvhost" machine init "$r" >/dev/null || exit 1
"$kvhost" --root "$r" machine set FixedFonts=1 >/dev/null || exit 1
run() { "$kvhost" --root "$r" api "$@" >"$d/out" 2>&1; cat "$d/out"; }
expect() {
  grep -Eq -- "$1" "$d/out" && return 0
  echo "missing: $1"
  exit 1
}
if [ "$case_" = model ]; then
  "$kvhost" --root "$r" printer add "$model" --driver "$model" --install >/dev/null || exit 1
  run "$model" init 16 set 9 value=3 set 7 code=256 width=2362 length=3543 get 7 devmode set 22 value=1
  expect '^set 9: 0$'
  expect '^set 7: 0$'
  expect '^  width +2362$'
  expect '^  length +3543$'
  expect 'paper +256 custom \(600\.0 x 900\.0 mm\)'
  expect '^  copies +3$'
  expect '^set 22: -1 \(last error 7 refused\)$'
  exit 0
fi
mkdir -p "$r/c/fixture" && cp "$src/api/tests/data/kvdrvdat_offers" "$r/c/fixture/kvdrvdat" || exit 1
"$kvhost" --root "$r" printer add Fixture --driver "$model" --data 'C:\fixture\kvdrvdat' >/dev/null || exit 1
case "$case_" in
offers)
  run Fixture init 16 set 22 value=1 get 22 set 20 type=2 on=1 get 20
  expect '^set 22: 0$'
  expect '^  value +1$'
  expect '^set 20: 0$'
  expect '^  type +2$'
  # A poster N-up, a type of API version 15 (refused at 14), and the fold unit switched on and off.
  run Fixture init 14 set 14 type=161 on=1
  expect '^set 14: -1 \(last error 7 refused\)$'
  run Fixture init 15 set 14 type=32770 on=1 get 14 set 51 type=2 on=1 set 51 type=9 on=0 get 51
  expect '^  type +32770$'
  expect '^set 51: 0$'
  expect '^  type +2$'
  expect '^  on +0$'
  # A version-3 text watermark printed in two planes is taken with colour 0.
  run Fixture init 16 set 16 kind=1 text=DRAFT font="DejaVu Sans" size=72 colour=3 --version 3 get 16
  expect '^  colour +0$'
  ;;
watermark)
  # Before any definition the item reads the copy of stamp 0 that opening the connection made.
  run Fixture init 16 get 16
  expect '^  text +CONFIDENTIAL$'
  # A first set derives what a connection starts without, so that the DEVMODEs compare what the
  # definition did.
  run Fixture init 16 set 9 value=1 devmode --out "$d/before.dm" set 16 kind=1 text=DRAFT font="DejaVu Sans" \
    size=72 angle=0 position=0 devmode --out "$d/after.dm" set 17 number=256 on=1 get 16 get 17
  expect '^set 16: 0$'
  expect '^set 17: 0$'
  expect '^  text +DRAFT$'
  expect '^  font +DejaVu Sans$'
  expect '^  size +72$'
  expect '^  number +256$'
  expect '^  on +1$'
  # The definition lives in the driver INI and leaves the connection's settings as they were.
  [ -s "$d/before.dm" ] && cmp -s "$d/before.dm" "$d/after.dm" || { echo "the DEVMODE changed"; exit 1; }
  ;;
chapters)
  # An administrator allows ten chapter rows on this printer, five of them with a tray of their own; the
  # first row comes from the cut-sheet tray the data names (2).
  sed -i -e 's/^ChapterMax=0/ChapterMax=10/' -e 's/^ChapterTrayMax=0/ChapterTrayMax=5/' "$r/c/_zarn/kvdrvset.ini" ||
    exit 1
  run Fixture init 16 set 67 on=1 operation=1 first=5 kind=0 tray=2 set 67 on=1 operation=1 first=9 kind=1 \
    get 67
  expect '^  count +2$'
  run Fixture init 16 get 67 set 67 on=1 operation=2 row=1 get 67
  expect '^  count +1$'
  run Fixture init 16 set 67 on=1 operation=3 get 67
  expect '^set 67: 0$'
  expect '^  count +0$'
  expect '^  on +0$'
  ;;
*) echo "unknown case $case_"; exit 1 ;;
esac
exit 0
