#!/usr/bin/env bash
# Makes the pictures of the product that the README shows, on a fresh machine root, so a newcomer sees
# what the driver set looks like before building it:
#   document-1001.png, document-1002.png, document-1003.png   the document sheet's main pages (English)
#   document-1002-jp.png                                      the same page of a printer set up in Japanese
#   status.png                                                a status monitor's view of a printer reply
#   scripts/pictures.sh [OUT_DIR]          (default docs/pictures)
# It builds kvhost and the driver set as scripts/run.sh does (build folder KV_BUILD_DIR, default
# build-run), unless KV_KVHOST names a built kvhost to use (its modules lie beside it, in ../modules).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/pictures}
printer="KAVRO Lumeta QT M8350 ZARN"
source scripts/find-kvhost.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
mkdir -p "$out"
kvhost() { "$bin" --root "$root" "$@"; }

echo "== a fresh machine root with the driver set and a printer"
"$bin" setup --root "$root" >/dev/null
echo "== the document sheet's pages"
kvhost ui document "$printer" --script hosts/kvhost/samples/ui/cancel.txt --png-dir "$work/doc" >/dev/null
for page in 1001 1002 1003; do cp "$work/doc/$page.png" "$out/document-$page.png"; done
echo "== the same page of a printer whose driver names the Japanese help file"
jp="KAVRO Lumeta QT M8350 ZARN jp"
kvhost printer add "$jp" --driver "$jp" --install --help-file KV8350jp.hlp >/dev/null
kvhost ui document "$jp" --script hosts/kvhost/samples/ui/cancel.txt --png-dir "$work/docjp" >/dev/null
cp "$work/docjp/1002.png" "$out/document-1002-jp.png"
echo "== a printer reply as the status monitor shows it"
kvhost status --reply statusdata/tests/fixtures/tray1_empty.txt --png "$out/status.png" >/dev/null
ls "$out"/document-1001.png "$out"/document-1002.png "$out"/document-1003.png "$out"/document-1002-jp.png "$out"/status.png
