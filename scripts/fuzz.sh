#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer), which
# compiles the whole tree with clang and every warning an error; installs clang from the system's
# packages first when it is missing (see scripts/deps.sh). Then, when asked, runs targets:
#   scripts/fuzz.sh                         build every target
#   scripts/fuzz.sh TARGET [SECONDS]        build, then fuzz TARGET (e.g. ini_text) from its seed corpus
#   scripts/fuzz.sh --all [SECONDS] [AT_ONCE]
#                                           build, then fuzz every target for SECONDS each (default 600),
#                                           AT_ONCE of them side by side (default 1), and report each
#                                           target's executions, coverage at start and end, and finds
# The fuzzer's finds land in $KV_BUILD_DIR/fuzz-finds/TARGET (new inputs beside crash-*, leak-*,
# timeout-* and oom-* files); its log in $KV_BUILD_DIR/fuzz-logs/TARGET.log. The seed corpus is not
# written to: an input worth keeping is copied into tests/fuzz/corpus/TARGET with its mend.
# KV_JOBS bounds the build's parallel jobs (default: the processor count).
set -euo pipefail
cd "$(dirname "$0")/.."
export KV_DEPS_CLANG=1
source scripts/deps.sh
kv_deps_ensure
build=${KV_BUILD_DIR:-build-fuzz}
jobs=${KV_JOBS:-$(nproc 2>/dev/null || echo 2)}
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
echo "== configuring $build (clang, sanitized, libFuzzer targets)"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_FUZZ=ON \
  -DKV_WERROR=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" >/dev/null
# The fuzz targets, their replay programs and what those need; not the rest of the tree.
mapfile -t fuzz_targets < <(ninja -C "$build" -t targets all | grep -oE '^[A-Za-z0-9_]+_(fuzz|replay):' | tr -d :)
echo "== building ${#fuzz_targets[@]} fuzz and replay targets"
cmake --build "$build" -j "$jobs" --target "${fuzz_targets[@]}"
# The modules the harnesses load at run time (the driver set, the status service, the model's resources).
mapfile -t modules < <(ninja -C "$build" -t targets all | grep -oE '^modules/[A-Za-z0-9_]+\.so' | sort -u)
ninja -C "$build" -j "$jobs" "${modules[@]}" >/dev/null
[ $# -eq 0 ] && exit 0

# Fuzzes one target for $2 seconds; its log goes to fuzz-logs.
fuzz_one() {
  local target=$1 seconds=$2
  local bin corpus=tests/fuzz/corpus/$1 finds=$build/fuzz-finds/$1
  bin=$(find "$build" -name "${target}_fuzz" -type f -perm -u+x | head -n 1)
  [ -n "$bin" ] || { echo "error: no fuzz target $target" >&2; return 2; }
  mkdir -p "$finds" "$build/fuzz-logs"
  [ -d "$corpus" ] || corpus=
  KV_MODULE_DIR=$PWD/$build/modules LSAN_OPTIONS=suppressions=$PWD/tests/fuzz/lsan.supp "$bin" -max_total_time="$seconds" -artifact_prefix="$finds/" \
    -print_final_stats=1 "$finds" $corpus >"$build/fuzz-logs/$target.log" 2>&1
}

# One line of the closing note: target, run time, executions, coverage start -> end, finds.
report_one() {
  local target=$1 log=$build/fuzz-logs/$1.log finds=$build/fuzz-finds/$1
  local start end runs secs found
  start=$(grep -a -m1 -oE 'INITED cov: [0-9]+' "$log" | grep -oE '[0-9]+$' || true)
  end=$(grep -a -oE '#[0-9]+[[:space:]]+(DONE|NEW|REDUCE|pulse|INITED)[[:space:]]+cov: [0-9]+' "$log" | tail -n1 |
    grep -oE '[0-9]+$' || true)
  runs=$(grep -a -oE 'stat::number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+$' || true)
  secs=$(grep -a -oE 'Done [0-9]+ runs in [0-9]+ second' "$log" | grep -oE 'in [0-9]+' | grep -oE '[0-9]+' || true)
  found=$(find "$finds" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  if [ -z "$runs" ] && grep -aqE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error|SUMMARY' "$log"; then
    found=$((found > 0 ? found : 1))
  fi
  printf '%-22s %6ss %10s runs  cov %6s -> %-6s  finds %s\n' "$target" "${secs:-?}" "${runs:-?}" "${start:-?}" \
    "${end:-?}" "$found"
}

if [ "$1" != "--all" ]; then
  target=$1
  seconds=${2:-60}
  echo "== fuzzing $target for $seconds s (finds in $build/fuzz-finds/$target)"
  status=0
  fuzz_one "$target" "$seconds" || status=$?
  report_one "$target"
  exit "$status"
fi

seconds=${2:-600}
at_once=${3:-1}
mapfile -t targets < <(find "$build" -name '*_fuzz' -type f -perm -u+x -printf '%f\n' | sed 's/_fuzz$//' | sort -u)
echo "== fuzzing ${#targets[@]} targets for $seconds s each, $at_once at once"
running=0
for target in "${targets[@]}"; do
  fuzz_one "$target" "$seconds" &
  running=$((running + 1))
  if [ "$running" -ge "$at_once" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true
echo "== closing note: target, run time, executions, coverage start -> end, finds"
failed=0
for target in "${targets[@]}"; do
  line=$(report_one "$target")
  echo "$line"
  case "$line" in *"finds 0") ;; *) failed=1 ;; esac
done
exit "$failed"
