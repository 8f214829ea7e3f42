#!/usr/bin/env bash
# Runs the benchmarks that carry the speed goals in a release build of only what they need, each program
# pinned to one core, a number of rounds, and prints each row's figures of every round and their median:
#   - the first DEVMODE conversion of a fresh process, one process per sample (older format and public part
#     alone, the library's load shown apart), beside the peer's whole first open of a printer description of
#     the same size in a fresh process, and the instructions of a steady conversion (callgrind, where
#     valgrind is installed): fresh_bench;
#   - the steady conversions and the driver's default with the library held: ui_bench;
#   - compiling the data file beside the peer opening a description of the same size: driverdata_bench;
#   - every status set of the programming interface: api_status_bench (the slowest is printed).
# The machine's load is printed before each round: figures taken under a load of 4 or more are noisy.
# scripts/counts.sh takes the kept answers' figures that no load moves (system calls, instructions).
#   scripts/bench.sh [ROUNDS]        three rounds by default
# KV_BUILD_DIR chooses the build folder (build-bench), KV_JOBS the build's parallel jobs, KV_BENCH_CPU the
# core the programs are pinned to (the last one by default).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
kv_deps_ensure
rounds=${1:-3}
build=${KV_BUILD_DIR:-build-bench}
jobs=${KV_JOBS:-$(nproc 2>/dev/null || echo 2)}
cpu=${KV_BENCH_CPU:-$(($(nproc 2>/dev/null || echo 1) - 1))}
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_SANITIZE=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$jobs" --target fresh_bench ui_bench driverdata_bench api_status_bench >/dev/null

# name|program|filter
runs=(
  "fresh|$build/ui/fresh_bench|."
  "held|$build/ui/ui_bench|BM_Convert.*Held|BM_StatusSetPaperHeld"
  "compile|$build/common/driverdata_bench|BM_CompileScaled|BM_PeerOpenPpdScaled"
  "status|$build/api/api_status_bench|BM_SetItem"
)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for ((r = 1; r <= rounds; ++r)); do
  echo "round $r: load $(cut -d' ' -f1-3 /proc/loadavg), core $cpu"
  for run in "${runs[@]}"; do
    IFS='|' read -r name program filter <<<"$run"
    taskset -c "$cpu" "$program" --benchmark_filter="$filter" --benchmark_format=json \
      >"$out/$name.$r.json" 2>/dev/null || echo "$name: the program failed (round $r)"
  done
done

# Each row's CPU time (manual time for the fresh processes) and counters, per round and their median.
python3 - "$out" "$rounds" <<'EOF'
import glob, json, os, statistics, sys
out, rounds = sys.argv[1], int(sys.argv[2])
rows, order = {}, []
skip = {"name", "run_name", "run_type", "repetitions", "repetition_index", "threads", "iterations", "real_time",
        "cpu_time", "time_unit", "family_index", "per_family_instance_index", "aggregate_name", "error_occurred",
        "error_message", "label"}
for r in range(1, rounds + 1):
    for path in sorted(glob.glob(os.path.join(out, f"*.{r}.json"))):
        try:
            runs = json.load(open(path)).get("benchmarks", [])
        except ValueError:
            continue
        for b in runs:
            name = b["name"]
            if b.get("error_occurred"):
                print(f"{name}: {b.get('error_message')}")
                continue
            # A fresh process's row is timed by hand (its processes' CPU time); any other by its CPU time.
            time = b["real_time"] if name.endswith("/manual_time") else b["cpu_time"]
            figures = {"time_" + b["time_unit"]: time}
            figures.update({k: v for k, v in b.items() if k not in skip and isinstance(v, (int, float))})
            if name not in rows:
                rows[name] = []
                order.append(name)
            rows[name].append(figures)
status = []
for name in order:
    if name.startswith("BM_SetItem/"):
        status.append((statistics.median(next(iter(f.values())) for f in rows[name]), name))
        continue
    parts = []
    for k in rows[name][0]:
        values = [f[k] for f in rows[name] if k in f]
        parts.append(f"{k} {statistics.median(values):.6g} ({', '.join(f'{v:.4g}' for v in values)})")
    print(f"{name}: " + "; ".join(parts))
if status:
    worst = max(status)
    print(f"status sets: {len(status)} items, the slowest {worst[1]}: median {worst[0]:.4g} us")
EOF
