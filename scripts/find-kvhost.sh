# Sourced by the picture scripts from the project root: sets `bin` to the kvhost to draw with. KV_KVHOST
# names a built kvhost (its modules beside it, in ../modules); otherwise the release build in KV_BUILD_DIR
# (default build-run) is configured and built as scripts/run.sh does.
if [ -n "${KV_KVHOST:-}" ]; then
  bin=$KV_KVHOST
else
  source scripts/deps.sh
  kv_deps_ensure
  build=${KV_BUILD_DIR:-build-run}
  launcher=()
  command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  echo "== configuring and building $build (release build)"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_SANITIZE=OFF -DKV_BENCH=OFF "${launcher[@]}" >/dev/null
  cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target kv_run
  bin=$build/bin/kvhost
fi
