#!/usr/bin/env bash
# scripts/pictures.sh with the built kvhost into a temporary folder: it succeeds and writes every
# picture the README shows as a PNG file. The pictures' pixels are for people and are not compared.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
KV_KVHOST="$1" bash "$src/scripts/pictures.sh" "$tmp/pictures"
for f in document-1001 document-1002 document-1003 document-1002-jp status; do
  png="$tmp/pictures/$f.png"
  [ -s "$png" ] || { echo "missing: $f.png" >&2; exit 1; }
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || { echo "not a PNG file: $f.png" >&2; exit 1; }
done
echo "pictures written"
