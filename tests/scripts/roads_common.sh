# The helpers the road scripts share, sourced after they set kvhost, tmp and r: k runs kvhost on the
# script's root, script writes an input script of the given lines, expect and refuse check an output.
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
