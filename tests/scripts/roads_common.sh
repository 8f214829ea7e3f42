# What the road scripts share, sourced first with the script's own arguments ($1: the kvhost to run):
# a temporary folder removed at the end, a machine root r set up in it for the model's printer P, and
# the helpers: k runs kvhost on the script's root, script writes an input script of the given lines,
# expect and refuse check an output.
kvhost=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
r=$tmp/r
P="KAVRO Lumeta QT M8350 ZARN"
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
k() { (cd "$tmp" && "$kvhost" --root "$r" "$@" 2>&1); }
# A script file of the given lines.
script() {
  local f=$tmp/$1.txt
  shift
  printf '%s\n' "$@" >"$f"
  echo "$f"
}
expect() { grep -qE -- "$2" <<<"$1" || { echo "$1"; fail "$3"; }; }
refuse() { grep -qE -- "$2" <<<"$1" && { echo "$1"; fail "$3"; }; return 0; }

"$kvhost" setup --root "$r" >/dev/null || fail "set-up"
