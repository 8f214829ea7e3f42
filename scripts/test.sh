#!/usr/bin/env bash
# Configures, builds and runs every test (AddressSanitizer + UndefinedBehaviorSanitizer build, every
# warning an error: KV_WERROR, so a dropped answer of a store does not build either). Installs
# the system packages the build needs first when they are missing (see scripts/deps.sh). KV_JOBS bounds
# the parallel build jobs (default: the processor count); the tests run twice as many at once, as much of
# their time is spent waiting for the disk (the stores sync every file they replace), not on a processor.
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
ctest --test-dir "$build" --output-on-failure -j "$((jobs * 2))" --timeout 1200
