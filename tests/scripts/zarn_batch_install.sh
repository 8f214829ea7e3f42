#!/usr/bin/env bash
# An administrator's batch file: a section for a printer in the system folder's ZARN.ini is taken over
# when the printer is added and then holds only the markers; a printer added without one lists the
# model's default presets; the model database names the status-data library.
set -euo pipefail
kvhost_bin=$1
src=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
root="$tmp/machine"
"$kvhost_bin" setup --root "$root" >"$tmp/setup.txt" 2>&1 || { cat "$tmp/setup.txt"; exit 1; }
model="KAVRO Lumeta QT M8350 ZARN"
system="$root/c/Windows/System32"
fail() { echo "$1" >&2; exit 1; }

# The commented sample, its section named after the new printer.
sed "s/^\[$model\]/[Batch Plotter]/" "$src/hosts/kvhost/samples/ZARN.ini" >"$system/ZARN.ini"
"$kvhost_bin" --root "$root" printer add "Batch Plotter" --driver "$model" >/dev/null
"$kvhost_bin" --root "$root" printer show "Batch Plotter" >"$tmp/show.txt"
# Printer data shows the texts as bytes: "plotops", "Plotter room", "0042".
for want in 'rdmUserID = REG_BINARY 70 6C 6F 74 6F 70 73 00' 'rdmOwnerName = REG_BINARY 50 6C 6F 74 74 65 72 20 72 6F 6F 6D 00' \
    'rdmUserCode = REG_BINARY 30 30 34 32 00' 'BatchInstallDone = REG_BINARY 01 00 00 00'; do
  grep -qF "$want" "$tmp/show.txt" || { grep PrinterDriverData "$tmp/show.txt"; fail "printer show lacks $want"; }
done
# Every instruction is gone from the section; only markers may stay.
section=$(sed -n '/^\[Batch Plotter\]/,/^\[/p' "$system/ZARN.ini" | grep -v '^\[' | grep -v '^;' | grep -v '^\s*$' || true)
left=$(grep -vE '^(BatchInstallDone|DrvInstSet|DefaultRstName)=' <<<"$section" || true)
[ -z "$left" ] || fail "instruction keys left in the batch section: $left"

# Without a batch section the model's default bundle gives the printer its presets.
"$kvhost_bin" --root "$root" printer add "Plain Plotter" --driver "$model" >/dev/null
ini=$(grep -rl --include=kvdrvset.ini '^\[Plain Plotter\]' "$root" | head -1)
[ -n "$ini" ] || fail "no driver INI holds the new printer's section"
plain=$(sed -n '/^\[Plain Plotter\]/,/^\[/p' "$ini")
grep -q '^PresetList0Name=Standard' <<<"$plain" || { echo "$plain"; fail "the default presets are not listed"; }
grep -q '^PresetList1Name=Check prints 2-up' <<<"$plain" || { echo "$plain"; fail "the second default preset is not listed"; }
# The user copies that set-up made of the installed presets hold each preset's own layout settings:
# two pages per sheet with frame lines on plain or recycled paper for the check prints.
for want in \
    RTGGMC01.rsr:rdmFuncSelectNup=1 RTGGMC01.rsr:rdmNUPPOSTKind=1 RTGGMC01.rsr:rdmNUPLine=1 RTGGMC01.rsr:rdmMediaType=300; do
  copy="$root/c/_zarn/${want%%:*}"
  grep -q "^${want#*:}[[:space:]]*\$" "$copy" || fail "the installed preset ${want%%:*} lacks ${want#*:}"
done
grep -q '^QualityList0Name=Fine lines' <<<"$plain" || fail "the default quality entry is not listed"

# The model database of the system folder.
grep -qi '^ResDll=M8350d64.dll' "$system/kavdb.ini" || fail "the model database lacks the status-data library"
grep -qi '^LoadDll=M8350d64.dll' "$system/kavdb.ini" || fail "the model database lacks the installer's library"
echo "batch section taken over and emptied; default presets listed with their own settings; model database written"
