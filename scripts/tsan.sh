#!/usr/bin/env bash
# Builds the libraries with ThreadSanitizer (KV_TSAN; the address and undefined-behaviour sanitizers
# stay off, they exclude each other) and runs the tests that call them from several threads at once:
# the interface library's document settings and capabilities, the driver API's connections, and the
# settings contexts; then kvhost on a fresh machine root through the roads that load and unload the
# libraries with their locks: set-up twice (the second one upgrading), a DEVMODE conversion and a print,
# and four kvhost processes at once, each changing another of the driver's stored lists (a stamp added,
# a preset stored, a quality entry stored, a custom size renamed), every change kept; last the judge of kept answers, whose long
# process makes its calls from 1 to 4 threads at once, and two threads converting one printer after another
# program's change, 200 pairs.
# Not part of the default test run: the thread build is a build of its own.
#   scripts/tsan.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
kv_deps_ensure
build=${KV_BUILD_DIR:-build-tsan}
# Three jobs at most: the machine is shared.
jobs=${KV_JOBS:-3}
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
echo "== configuring $build (ThreadSanitizer)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=OFF -DKV_TSAN=ON -DKV_BENCH=OFF \
  "${launcher[@]}" >/dev/null
echo "== building the thread tests"
cmake --build "$build" -j "$jobs" --target ui_module_tests api_module_tests common_settings_tests common_config_tests kvdrvui kvdrvexc \
  kv_model_data KV8350us KV8350jp KAVJC64 kv_run cross_tests kept_call
echo "== running them"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
export KV_MODULE_DIR=$PWD/$build/modules
"$build/ui/ui_module_tests" --gtest_filter='*SeveralThreads*'
"$build/api/api_module_tests" --gtest_filter='*SeveralThreads*'
"$build/common/common_settings_tests" --gtest_filter='*ManyThreads*'
"$build/common/common_config_tests" --gtest_filter='ResourceStrings.Threads*'
echo "== kvhost: setup twice, convert, print"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
printer="KAVRO Lumeta QT M8350 ZARN"
"$build/bin/kvhost" setup --root "$root/machine" >/dev/null
"$build/bin/kvhost" setup --root "$root/machine" >/dev/null
"$build/bin/kvhost" --root "$root/machine" printer convert "$printer" --mode convert --out "$root/converted.dm" >/dev/null
"$build/bin/kvhost" --root "$root/machine" print "$printer" --pages 2 \
  --script hosts/kvhost/samples/plotter.page --out "$root/job.zarn" >/dev/null
echo "== kvhost: four writers changing four lists at once"
scripts=$root/scripts
mkdir -p "$scripts"
printf 'page 1003\nclick 2091\ntype 2310 Race stamp\ntype 2312 RACE\nok\nok\n' >"$scripts/stamp.txt"
printf 'click 2003\npage 1002\nselect 2007 Roll 1\nclick 11111\ntype 2452 Race preset\nok\nok\n' >"$scripts/preset.txt"
printf 'page 1006\nclick 2133\nselect 2134 0\nclick 2136\nselect 2457 0\ntype 2455 Race quality\nok\nanswer ok\nok\n' \
  >"$scripts/quality.txt"
{
  printf 'select 2364 3\nkey 2365 END\n'
  for _ in $(seq 40); do printf 'key 2365 BACK\n'; done
  printf 'type 2365 Race size\nok\n'
} >"$scripts/size.txt"
kv=("$build/bin/kvhost" --root "$root/machine")
pids=()
for list in stamp preset quality; do
  "${kv[@]}" docprops "$printer" --prompt --script "$scripts/$list.txt" >"$root/$list.log" 2>&1 &
  pids+=($!)
done
"${kv[@]}" ui dialog "$printer" 1017 --script "$scripts/size.txt" >"$root/size.log" 2>&1 &
pids+=($!)
failed=0
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || failed=1
done
if [ "$failed" != 0 ]; then
  cat "$root"/stamp.log "$root"/preset.log "$root"/quality.log "$root"/size.log
  echo "a writer failed" >&2
  exit 1
fi
# Each change is looked for in its own list, so four writers of one list would not pass.
lists=$("${kv[@]}" printer lists "$printer")
for kept in "stamps:/Race stamp" "presets:/Race preset" "quality entries:/Race quality" "custom sizes:/Race size"; do
  list=${kept%%/*} entry=${kept#*/}
  if ! awk -v list="$list" -v entry="\"$entry\"" '/^[a-z]/ { in_list = index($0, list) == 1 }
       in_list && index($0, entry) { found = 1 } END { exit !found }' <<<"$lists"; then
    echo "$lists"
    echo "lost: $entry in the $list list" >&2
    exit 1
  fi
done
echo "== the judge of kept answers with threads"
cases=${KV_PROPERTY_CASES:-12}
started=$(date +%s)
KV_PROPERTY_CASES=$cases "$build/tests/cross_tests" \
  --gtest_filter='KeptJudge.EveryCallAnswersAndLeavesTheRootAsAFreshProcess:KeptJudge.TwoThreadsConvertingOnePrinterAfterAChange'
echo "== the judge: $cases cases of 1 to 4 threads at once and 200 pairs of two threads, no race, $(($(date +%s) - started)) s"
echo "== no race reported"
