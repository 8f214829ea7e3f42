#!/usr/bin/env bash
# Configures, builds and runs every test (AddressSanitizer + UndefinedBehaviorSanitizer build, every
# warning an error: KV_WERROR, so a dropped answer of a store does not build either). Installs
# the system packages the build needs first when they are missing (see scripts/deps.sh). KV_JOBS bounds
# the parallel build jobs (default: the processor count); the tests run twice as many at once, as much of
# their time is spent waiting for the disk (the stores sync every file they replace), not on a processor.
# The tests' machine roots lie in a folder of their own in memory (/dev/shm, where it is a tmpfs with room):
# every store syncs what it replaces, and on a disk those syncs, not the processors, set the pace. A TMPDIR
# given by the caller is kept; KV_TEST_TMP=disk keeps the system's temporary folder.
# An entry is stopped after 20 minutes: the slowest suites take a few minutes on two cores beside three
# others, and a hung one must still leave the run well inside its hour and a half.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
kv_deps_ensure
build=${KV_BUILD_DIR:-build}
jobs=${KV_JOBS:-$(nproc 2>/dev/null || echo 2)}
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
echo "== configuring $build (sanitized debug build, warnings as errors)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_WERROR=ON "${launcher[@]}"
echo "== building"
cmake --build "$build" -j "$jobs"
echo "== running the tests"
if [ -z "${TMPDIR:-}" ] && [ "${KV_TEST_TMP:-}" != disk ] && [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ] &&
   [ "$(df -Pk /dev/shm | awk 'NR==2{print $4}')" -gt $((4 * 1024 * 1024)) ]; then
  TMPDIR=$(mktemp -d /dev/shm/kvtests.XXXXXX)
  chmod 1777 "$TMPDIR"  # as /tmp: the tests that run a command as another user make their roots in it
  export TMPDIR
  trap 'rm -rf "$TMPDIR"' EXIT
  echo "   (machine roots in $TMPDIR)"
fi
ctest --test-dir "$build" --output-on-failure -j "$((jobs * 2))" --timeout 1200
