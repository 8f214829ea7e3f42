#!/usr/bin/env bash
# The figures of the kept answers' speed goals, each counted per iteration of its benchmark row, in a release
# build of only what they need, every program pinned to one core, a number of rounds:
#   - system calls, by strace: every call the row's loop makes between the two marks kvtest/counted_loop.h
#     leaves (the last run of the row, the one Google Benchmark reports; the benchmark's own timer left out),
#     by name; reads of the change watch's queue told apart from reads and looks at files;
#   - instructions, by callgrind: what kv_bench_counted runs, over every iteration of the row;
#   - CPU time, by Google Benchmark, all rows of a program in one run (a ratio of two rows is of one round).
# Counts move with no load; times do, so the machine's load is printed before each round (4 or more: noisy).
# Then the goals, each with its figure (the median of the rounds, every round in brackets) and its verdict.
#   scripts/counts.sh [ROUNDS]        three rounds by default
# KV_BUILD_DIR chooses the build folder (build-bench), KV_JOBS the build's parallel jobs, KV_BENCH_CPU the
# core the programs are pinned to (the last one by default), KV_COUNTS_SKIP_FRESH=1 leaves out the fresh
# processes' rows (fresh_bench, the slowest), KV_COUNTS_SKIP_ADDS=1 the making of roots of 50 and of 500 printers
# by `kvhost printer add` in turn (minutes: made once, not every round). KV_COUNTS_USER runs the programs as that user (for root, e.g.
# nobody): the kernel's change watches are counted per user (fs.inotify.max_user_instances), and where other
# programs of the same user hold them all, the driver can have none and judges every kept answer by reading
# again what it read, which the figures would measure instead. The script says so where it happened.
# Each round then counts the same on purpose without a watch (KV_COUNTS_SKIP_NO_WATCH=1 leaves it out): a holder
# takes every change watch the user may have (nobody's, where the script runs as the superuser), and the spared
# public-only conversion and a fresh process's first conversion are counted and timed as that user again.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
kv_deps_ensure
rounds=${1:-3}
build=${KV_BUILD_DIR:-build-bench}
jobs=${KV_JOBS:-$(nproc 2>/dev/null || echo 2)}
cpu=${KV_BENCH_CPU:-$(($(nproc 2>/dev/null || echo 1) - 1))}
for tool in strace valgrind taskset; do
  command -v "$tool" >/dev/null 2>&1 || { echo "counts.sh needs $tool"; exit 1; }
done
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_SANITIZE=OFF "${launcher[@]}" >/dev/null
targets=(settings_bench ui_bench img_bench)
[ "${KV_COUNTS_SKIP_FRESH:-0}" = 1 ] || targets+=(fresh_bench)
[ "${KV_COUNTS_SKIP_ADDS:-0}" = 1 ] || targets+=(kv_run)
cmake --build "$build" -j "$jobs" --target "${targets[@]}" >/dev/null

# program|row (exact name)|counted (s: system calls, i: instructions, I: instructions with the row's set-up
# left uninstrumented, for a row that makes a large machine first)
counted=(
  "settings|BM_FullContextCached|si"
  "settings|BM_FullContextNewDocument|si"
  "ui|BM_ConvertDriverDefaultHeld|si"
  "ui|BM_ConvertPublicOnlyInTurnBesideLargeFiles/0|si"
  "ui|BM_ConvertPublicOnlyInTurnBesideLargeFiles/1|si"
  "ui|BM_PapersHeld|s"
  "ui|BM_BinsHeld|s"
  "ui|BM_ResolutionsHeld|s"
  "img|BM_AcquireFromProcessCache|si"
  "img|BM_CompileModelDataFile|i"
  "ui|BM_ConvertSetUpAmongPrinters/1/iterations:20|I"
  "ui|BM_ConvertSetUpAmongPrinters/100/iterations:20|I"
)
# A fresh process's first public-only conversion and the peer's first open, each in its own processes: the
# system calls between the marks fresh_convert and fresh_peer_open leave (the last process's).
[ "${KV_COUNTS_SKIP_FRESH:-0}" = 1 ] || counted+=(
  "fresh|BM_FreshConvertPublicOnly/iterations:40/manual_time|s"
  "fresh|BM_FreshPeerFirstOpen/iterations:40/manual_time|s"
)
# program|filter of its timed rows
timed=(
  "settings|^BM_FullContextCached$|^BM_FullContextNewDocument$"
  "ui|^BM_ConvertDriverDefaultHeld$|^BM_ConvertPublicOnlyInTurnBesideLargeFiles/|^BM_ConvertSetUpAmongPrinters/"
  "img|^BM_AcquireFromProcessCache$|^BM_CompileModelDataFile$"
)
[ "${KV_COUNTS_SKIP_FRESH:-0}" = 1 ] || timed+=("fresh|^BM_FreshConvert|^BM_FreshPeerFirstOpen|^BM_FirstConvertPublicOnlyInstructions")
program() {
  case "$1" in
    settings) echo "$build/common/settings_bench" ;;
    ui) echo "$build/ui/ui_bench" ;;
    img) echo "$build/common/img_bench" ;;
    fresh) echo "$build/ui/fresh_bench" ;;
  esac
}
# The libraries whose relocations are counted: the interface library a fresh process loads, the platform
# it is linked with, and the peer's library where it is installed.
relocs=("$build/modules/kvdrvui.so" "$build/modules/libkvplatform.so")
peer_lib=$(ldconfig -p 2>/dev/null | awk '/libcups\.so\.2 .*x86-64/{print $NF; exit}')
[ -z "$peer_lib" ] || relocs+=("$peer_lib")
# Not in the temporary folder: the machine roots lie there, and the change watch would see every line written.
mkdir -p "$build/counts"
out=$(mktemp -d "$(cd "$build/counts" && pwd)/run-XXXXXX")
trap 'rm -rf "$out"' EXIT
as=()
if [ -n "${KV_COUNTS_USER:-}" ]; then
  as=(setpriv --reuid="$KV_COUNTS_USER" --regid="$(id -g "$KV_COUNTS_USER")" --clear-groups)
  chmod 1777 "$out"
fi
# The change watches held by the user the programs run as.
watches() {
  local user=${KV_COUNTS_USER:-$(id -un)} n=0 f
  for f in $(find /proc/[0-9]*/fd -lname 'anon_inode:inotify' 2>/dev/null); do
    [ "$(stat -c %U "${f%/fd/*}" 2>/dev/null)" = "$user" ] && n=$((n + 1))
  done
  echo "$n"
}
# Without a change watch: a holder, run as the user the programs then run as, takes all of that user's
# instances and keeps them until its input closes.
nw_user=${KV_COUNTS_USER:-}
[ -n "$nw_user" ] || { [ "$(id -u)" = 0 ] && nw_user=nobody || nw_user=$(id -un); }
nw_as=()
[ "$nw_user" = "$(id -un)" ] || { nw_as=(setpriv --reuid="$nw_user" --regid="$(id -g "$nw_user")" --clear-groups); chmod 1777 "$out"; }
holder='
import ctypes, sys
libc = ctypes.CDLL(None, use_errno=True)
held = 0
while libc.inotify_init1(0o2000000) >= 0:
    held += 1
print(held, flush=True)
sys.stdin.read()
'
without_watch() {
  local r=$1 py held
  py=$(command -v /usr/bin/python3 || command -v python3)
  coproc HOLDER { "${nw_as[@]}" "$py" -c "$holder"; }
  read -r held <&"${HOLDER[0]}"
  echo "  without a watch: $held change watches taken from $nw_user by a holder; left to the programs: none"
  "${nw_as[@]}" taskset -c "$cpu" strace -f -y -qq -o "$out/nowatch-BM_ConvertPublicOnlyInTurnBesideLargeFiles_0.strace.$r" \
    "$(program ui)" --benchmark_filter='^BM_ConvertPublicOnlyInTurnBesideLargeFiles/0$' --benchmark_min_time=0.05 \
    >/dev/null 2>&1 || echo "without a watch: the program failed under strace (round $r)"
  "${nw_as[@]}" taskset -c "$cpu" "$(program ui)" --benchmark_filter='^BM_ConvertPublicOnlyInTurnBesideLargeFiles/' \
    --benchmark_format=json >"$out/ui-nowatch.$r.json" 2>/dev/null || echo "without a watch: ui failed (round $r)"
  if [ "${KV_COUNTS_SKIP_FRESH:-0}" != 1 ]; then
    "${nw_as[@]}" taskset -c "$cpu" "$(program fresh)" --benchmark_filter='^BM_FreshConvertPublicOnly|^BM_FirstConvertPublicOnlyInstructions' \
      --benchmark_format=json >"$out/fresh-nowatch.$r.json" 2>/dev/null || echo "without a watch: fresh failed (round $r)"
  fi
  exec {HOLDER[1]}>&-
  wait "$HOLDER_PID" 2>/dev/null || true
}
for ((r = 1; r <= rounds; ++r)); do
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  echo "round $r: load $load, core $cpu, change watches held by the programs' user $(watches) (each user's limit $(cat /proc/sys/fs/inotify/max_user_instances))"
  echo "$load" >"$out/load.$r"
  for row in "${counted[@]}"; do
    IFS='|' read -r prog name what <<<"$row"
    bin=$(program "$prog")
    filter="^${name}\$"
    key=$(echo "$name" | tr '/' '_')
    if [[ $what == *s* ]]; then
      "${as[@]}" taskset -c "$cpu" strace -f -y -qq -o "$out/$key.strace.$r" "$bin" --benchmark_filter="$filter" \
        --benchmark_min_time=0.05 >/dev/null 2>&1 || echo "$name: the program failed under strace (round $r)"
    fi
    if [[ $what == *[iI]* ]]; then
      instr=()
      [[ $what == *I* ]] && instr=(--instr-atstart=no)
      "${as[@]}" taskset -c "$cpu" valgrind --tool=callgrind --quiet "${instr[@]}" --collect-atstart=no '--toggle-collect=*kv_bench_counted*' \
        --callgrind-out-file="$out/$key.callgrind.$r" "$bin" --benchmark_filter="$filter" --benchmark_min_time=0.02 \
        >/dev/null 2>"$out/$key.iterations.$r" || echo "$name: the program failed under callgrind (round $r)"
    fi
  done
  for run in "${timed[@]}"; do
    IFS='|' read -r prog filter <<<"$run"
    echo "  $prog: change watches held by the programs' user $(watches)"
    "${as[@]}" taskset -c "$cpu" "$(program "$prog")" --benchmark_filter="$filter" --benchmark_format=json \
      >"$out/$prog.$r.json" 2>/dev/null || echo "$prog: the program failed (round $r)"
  done
  [ "${KV_COUNTS_SKIP_NO_WATCH:-0}" = 1 ] || without_watch "$r"
done
# Roots of many printers: a fresh root by `kvhost setup` (its one printer), then printers added one after the
# other by `kvhost printer add`, each a process of its own pinned to the core, until the root holds N; the
# wall-clock seconds of the adds alone. Made once (500 printers take minutes), after the rounds.
make_root() {
  local n=$1 root="$out/adds-$1" kvhost="$build/bin/kvhost" i start
  "${as[@]}" taskset -c "$cpu" "$kvhost" --root "$root" setup >/dev/null || { echo "adds: setup failed ($n)"; return; }
  local driver first
  first=$("${as[@]}" "$kvhost" --root "$root" printer list | head -n 1)
  driver=$("${as[@]}" "$kvhost" --root "$root" printer show "$first" | sed -n 's/^  Driver: *//p')
  start=$EPOCHREALTIME
  for ((i = 2; i <= n; ++i)); do
    "${as[@]}" taskset -c "$cpu" "$kvhost" --root "$root" printer add "Printer $i" --driver "$driver" >/dev/null ||
      { echo "adds: printer add $i of $n failed"; return; }
  done
  echo "$EPOCHREALTIME $start" | awk '{printf "%.3f\n", $1 - $2}' >"$out/adds.$n"
  echo "$(cut -d' ' -f1-3 /proc/loadavg)" >"$out/adds-load.$n"
  rm -rf "$root"
}
if [ "${KV_COUNTS_SKIP_ADDS:-0}" != 1 ]; then
  echo "roots of 50 and 500 printers by printer add in turn: load $(cut -d' ' -f1-3 /proc/loadavg), core $cpu"
  make_root 50
  make_root 500
fi

python3 - "$out" "$rounds" "${relocs[@]}" <<'EOF'
import collections, glob, json, os, re, statistics, subprocess, sys
out, rounds, reloc_libs = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
R = range(1, rounds + 1)

# A file read: a file opened, its bytes read, its attributes or a folder's listing looked at.
OPENS = {"open", "openat", "openat2", "creat"}
LOOKS = {"stat", "lstat", "fstat", "newfstatat", "statx", "access", "faccessat", "faccessat2", "readlink",
         "readlinkat", "getdents", "getdents64", "statfs", "fstatfs"}
READS = {"read", "pread64", "readv", "preadv", "preadv2"}
line_re = re.compile(r'^(\d+)\s+(?:<\.\.\. (\w+) resumed>|(\w+)\((.*))')

def strace_counts(path):
    """Per iteration of the row's last run: all calls, by name, queue reads, file reads (opens, reads of
    files, looks at files)."""
    try:
        lines = open(path, errors="replace").read().splitlines()
    except OSError:
        return None
    windows, cur = [], None
    # A window a child process frames (a fresh process started by the row) holds that process's calls
    # alone, not those of the program waiting for it.
    main = lines[0].split(None, 1)[0] if lines else None
    owner = None
    for ln in lines:
        pid = ln.split(None, 1)[0] if ln else None
        if '"kv-count-begin"' in ln:
            cur, owner = [], (pid if pid != main else None)
            continue
        if owner is not None and pid != owner:
            continue
        m = re.search(r'"kv-count-end (\d+)"', ln)
        if m and cur is not None:
            windows.append((int(m.group(1)), cur))
            cur = None
            continue
        if cur is not None:
            cur.append(ln)
    if not windows:
        return None
    if any("inotify_init1(" in ln and "EMFILE" in ln for ln in lines):
        print(f"  {os.path.basename(path)}: NO CHANGE WATCH could be had (the user's instances were used up): "
              "the figures measure the reading again of everything, not the watch")
    iters, body = windows[-1]
    names, queue, files = collections.Counter(), 0, 0
    for ln in body:
        m = line_re.match(ln)
        if not m or m.group(2):  # a resumed call was counted where it began
            continue
        name, args = m.group(3), m.group(4)
        if name == "clock_gettime":  # the benchmark's own timer, read as the loop starts and ends
            continue
        names[name] += 1
        if name in READS:
            if "inotify" in args.split(",")[0]:
                queue += 1
            elif re.match(r'\d+</', args):
                files += 1
        elif name in OPENS or name in LOOKS:
            files += 1
    per = lambda v: v / iters
    return {"calls": per(sum(names.values())), "queue reads": per(queue), "file reads": per(files),
            "by name": {k: per(v) for k, v in names.most_common()}}

def callgrind_count(path, iterations):
    try:
        text = open(path).read()
        iters = sum(int(m) for m in re.findall(r'kv-counted (\d+)', open(iterations).read()))
    except OSError:
        return None
    m = re.search(r'^(?:totals|summary): (\d+)', text, re.M)
    return int(m.group(1)) / iters if m and iters else None

def times(prog):
    rows = collections.defaultdict(dict)
    for r in R:
        try:
            runs = json.load(open(os.path.join(out, f"{prog}.{r}.json"))).get("benchmarks", [])
        except (OSError, ValueError):
            continue
        for b in runs:
            if b.get("error_occurred"):
                print(f"{b['name']}: {b.get('error_message')}")
                continue
            t = b["real_time"] if b["name"].endswith("/manual_time") else b["cpu_time"]
            scale = {"ns": 1e-3, "us": 1, "ms": 1e3, "s": 1e6}[b["time_unit"]]
            rows[b["name"]][r] = dict({k: v for k, v in b.items() if isinstance(v, (int, float))}, us=t * scale)
    return rows

def fig(values, fmt="{:.4g}"):
    vs = [v for v in values if v is not None]
    if not vs:
        return None, "no figure"
    med = statistics.median(vs)
    return med, fmt.format(med) + " (" + ", ".join(fmt.format(v) for v in vs) + ")"

loads = [open(os.path.join(out, f"load.{r}")).read().strip() for r in R]
print("\nloads per round (1, 5, 15 min): " + "; ".join(loads))
S = {}
I = {}
for path in glob.glob(os.path.join(out, "*.strace.*")):
    key, r = os.path.basename(path).split(".strace.")
    S.setdefault(key, {})[int(r)] = strace_counts(path)
for path in glob.glob(os.path.join(out, "*.callgrind.*")):
    key, r = os.path.basename(path).split(".callgrind.")
    I.setdefault(key, {})[int(r)] = callgrind_count(path, os.path.join(out, f"{key}.iterations.{r}"))
T = {}
for prog in ("settings", "ui", "img", "fresh"):
    T.update(times(prog))

print("\nper iteration of each counted row:")
for key in sorted(set(S) | set(I)):
    parts = []
    if key in S:
        for what in ("calls", "queue reads", "file reads"):
            parts.append(f"{what} {fig([S[key].get(r) and S[key][r][what] for r in R], '{:.3g}')[1]}")
        last = next((S[key][r] for r in reversed(R) if S[key].get(r)), None)
        if last:
            parts.append("by name " + ", ".join(f"{k} {v:.3g}" for k, v in last["by name"].items()))
    if key in I:
        parts.append(f"instructions {fig([I[key].get(r) for r in R], '{:.4g}')[1]}")
    print(f"  {key}: " + "; ".join(parts))
print("\ntimes (CPU, or the processes' CPU for the fresh rows), microseconds:")
for name in sorted(T):
    print(f"  {name}: {fig([T[name].get(r, {}).get('us') for r in R])[1]}")

def strace_of(key, what):
    return fig([S.get(key, {}).get(r) and S[key][r][what] for r in R], "{:.3g}")
def ratio(a, b):
    return fig([(T[a][r]["us"] / T[b][r]["us"]) if a in T and b in T and r in T[a] and r in T[b] else None for r in R], "{:.3g}")
def verdict(ok):
    return "met" if ok else "missed"

print("\ngoals:")
rows = []
c = "BM_FullContextCached"
calls, files, share = strace_of(c, "calls"), strace_of(c, "file reads"), ratio(c, "BM_ConvertDriverDefaultHeld")
ok = calls[0] is not None and calls[0] <= 2 and files[0] == 0 and share[0] is not None and share[0] <= 0.05
rows.append(("1 cached context", f"calls {calls[1]}; file reads {files[1]}; CPU / BM_ConvertDriverDefaultHeld {share[1]}", ok))
# A context taken from the cache for a new document (a print job's device, a silent document properties
# call): the settings the making left are given back, not derived again.
c = "BM_FullContextNewDocument"
calls, files, share = strace_of(c, "calls"), strace_of(c, "file reads"), ratio(c, "BM_ConvertDriverDefaultHeld")
ins = fig([I.get(c, {}).get(r) for r in R], "{:.4g}")
ok = calls[0] is not None and calls[0] <= 2 and files[0] == 0 and share[0] is not None and share[0] <= 0.05
rows.append(("1 cached context for a new document",
             f"calls {calls[1]}; file reads {files[1]}; instructions {ins[1]}; CPU / BM_ConvertDriverDefaultHeld {share[1]}", ok))
# A printer's set-up (its first conversion) on a machine of 100 printers beside the same on a machine of 1.
one, many = "BM_ConvertSetUpAmongPrinters_1_iterations:20", "BM_ConvertSetUpAmongPrinters_100_iterations:20"
grow = fig([I[many][r] / I[one][r] if I.get(one, {}).get(r) and I.get(many, {}).get(r) else None for r in R], "{:.3g}")
cpu = ratio("BM_ConvertSetUpAmongPrinters/100/iterations:20", "BM_ConvertSetUpAmongPrinters/1/iterations:20")
rows.append(("2 a printer's set-up among 100 printers beside among 1",
             f"instructions {fig([I.get(many, {}).get(r) for r in R], '{:.4g}')[1]} / "
             f"{fig([I.get(one, {}).get(r) for r in R], '{:.4g}')[1]} = {grow[1]} times; CPU {cpu[1]} times",
             grow[0] is not None and grow[0] <= 1.2))
# A root of 500 printers made by `printer add` in turn, beside one of 50: each add costs what the printer
# needs, not more with every printer there already.
def seconds(n):
    try:
        return float(open(os.path.join(out, f"adds.{n}")).read()), open(os.path.join(out, f"adds-load.{n}")).read().strip()
    except (OSError, ValueError):
        return None, None
(few, few_load), (many_s, many_load) = seconds(50), seconds(500)
if few is not None or many_s is not None or os.path.exists(os.path.join(out, "adds-load.50")):
    if few and many_s:
        rows.append(("2 500 printers made by printer add in turn beside 50 (at most 10 times)",
                     f"{many_s:.1f} s / {few:.1f} s = {many_s / few:.3g} times (loads {many_load}; {few_load})",
                     many_s / few <= 10))
    else:
        rows.append(("2 500 printers made by printer add in turn beside 50 (at most 10 times)", "no figure", False))
k = "BM_ConvertPublicOnlyInTurnBesideLargeFiles_0"
ins = fig([I.get(k, {}).get(r) for r in R], "{:.4g}")
calls, queue = strace_of(k, "calls"), strace_of(k, "queue reads")
half = ratio("BM_ConvertPublicOnlyInTurnBesideLargeFiles/0", "BM_ConvertPublicOnlyInTurnBesideLargeFiles/1")
ok = ins[0] is not None and ins[0] <= 3.57e6 and calls[0] <= 20 and half[0] is not None and half[0] <= 0.5
rows.append(("2 spared public-only conversion",
             f"instructions {ins[1]}; calls {calls[1]} (queue reads {queue[1]}); CPU / sparing off {half[1]}", ok))
files = [strace_of(k, "file reads") for k in ("BM_PapersHeld", "BM_BinsHeld", "BM_ResolutionsHeld")]
ok = all(f[0] == 0 for f in files)
rows.append(("3 kept capability answer", "file reads (papers, bins, resolutions) " + "; ".join(f[1] for f in files), ok))
files, share = strace_of("BM_AcquireFromProcessCache", "file reads"), ratio("BM_AcquireFromProcessCache", "BM_CompileModelDataFile")
ok = files[0] == 0 and share[0] is not None and share[0] <= 1 / 40
rows.append(("4 image cache hit", f"file reads {files[1]}; CPU / compile {share[1]} (1:{1 / share[0]:.0f})" if share[0] else "no figure", ok))
for row in ("BM_FreshConvertOlder", "BM_FreshConvertPublicOnly"):
    name = next((n for n in T if n.startswith(row + "/")), None)
    if name:
        first = fig([T[name].get(r, {}).get("first") for r in R])
        second = fig([T[name].get(r, {}).get("second") for r in R])
        rows.append((f"5 second conversion, {name.split('/')[0]}", f"first {first[1]} us; second {second[1]} us",
                     first[0] is not None and second[0] is not None and second[0] <= first[0]))
        rows.append((f"6 fresh process, {name.split('/')[0]}",
                     f"load + first {fig([T[name].get(r, {}).get('us') for r in R])[1]} us", None))
peer = next((n for n in T if n.startswith("BM_FreshPeerFirstOpen/")), None)
if peer:
    peer_us = fig([T[peer].get(r, {}).get("us") for r in R])
    rows.append(("6 peer's first open", peer_us[1] + " us", None))
    # The goal: a fresh process's load and first conversion no slower than the peer's first open.
    for row in ("BM_FreshConvertOlder", "BM_FreshConvertPublicOnly"):
        name = next((n for n in T if n.startswith(row + "/")), None)
        if name:
            ratio = fig([T[name].get(r, {}).get("us") / T[peer].get(r, {}).get("us")
                         if T[name].get(r, {}).get("us") and T[peer].get(r, {}).get("us") else None for r in R])
            rows.append((f"6 fresh process beside the peer, {row}", f"{ratio[1]} times the peer's",
                         ratio[0] is not None and ratio[0] <= 1))
elif any(n.startswith("BM_FreshConvert") for n in T):
    rows.append(("6 peer's first open", "not built: the peer's development files are not installed", None))
# The fresh process's first public-only conversion beside the peer's first open: system calls and page
# faults of the marked part (the library's load included on both sides), and the relocations of the
# libraries loaded, as the loader applies them.
def relocations(path):
    try:
        text = subprocess.run(["readelf", "-rW", path], capture_output=True, text=True).stdout
    except OSError:
        return None
    got = {m.group(1): int(m.group(2)) for m in re.finditer(r"Relocation section '(\S+)' at offset \S+ contains (\d+) entr", text)}
    packed = re.search(r"^\s*(\d+) offsets", text, re.M)
    relative = len(re.findall(r"R_X86_64_RELATIVE", text))
    return {"relative": relative + (int(packed.group(1)) if packed else 0), "packed": bool(packed),
            "records": sum(got.values()), "sections": got}
fresh = next((n for n in T if n.startswith("BM_FreshConvertPublicOnly/")), None)
peer = next((n for n in T if n.startswith("BM_FreshPeerFirstOpen/")), None)
if fresh:
    k = fresh.replace("/", "_")
    calls, faults = strace_of(k, "calls"), fig([T[fresh].get(r, {}).get("faults") for r in R], "{:.4g}")
    figure = f"calls {calls[1]}; page faults {faults[1]}"
    if peer:
        pk = peer.replace("/", "_")
        figure += (f"; the peer's calls {strace_of(pk, 'calls')[1]}, page faults "
                   f"{fig([T[peer].get(r, {}).get('faults') for r in R], '{:.4g}')[1]}")
    rows.append(("9 fresh process's first public-only conversion, system calls (at most 100)", figure,
                 calls[0] is not None and calls[0] <= 100))
for lib in reloc_libs:
    r = relocations(lib)
    if r:
        rows.append((f"9 relocations of {os.path.basename(lib)}",
                     f"{r['relative']} relative ({'packed' if r['packed'] else 'one record each'}); records "
                     + ", ".join(f"{k} {v}" for k, v in r["sections"].items()), None))
for goal, figure, ok in rows:
    print(f"  {goal}: {figure} -> {'report' if ok is None else verdict(ok)}")

# Without a change watch the kept answers are judged by looking again at what they read: that must cost less
# than the computation it spares, and a fresh process's first call no more than half again what it costs
# with a watch.
N = {}
for prog in ("ui", "fresh"):
    N.update(times(prog + "-nowatch"))
if N:
    print("\nwithout a change watch:")
    k = "nowatch-BM_ConvertPublicOnlyInTurnBesideLargeFiles_0"
    calls = strace_of(k, "calls")
    a, b = "BM_ConvertPublicOnlyInTurnBesideLargeFiles/0", "BM_ConvertPublicOnlyInTurnBesideLargeFiles/1"
    half = fig([N[a][r]["us"] / N[b][r]["us"] if a in N and b in N and r in N[a] and r in N[b] else None for r in R], "{:.3g}")
    nw = [("7 spared public-only conversion without a watch", f"calls {calls[1]}; CPU / sparing off {half[1]}",
           calls[0] is not None and calls[0] <= 200 and half[0] is not None and half[0] <= 0.5)]
    name = next((n for n in N if n.startswith("BM_FreshConvertPublicOnly/")), None)
    if name and name in T:
        first = fig([N[name][r]["us"] / T[name][r]["us"] if r in N[name] and r in T[name] else None for r in R], "{:.3g}")
        # Its instructions too, counted by callgrind: a figure no other load on the machine moves.
        ins = next((n for n in N if n.startswith("BM_FirstConvertPublicOnlyInstructions")), None)
        ratio = fig([N[ins][r]["instructions"] / T[ins][r]["instructions"]
                     if ins and ins in T and r in N[ins] and r in T[ins] else None for r in R], "{:.3g}")
        nw.append(("8 fresh process's first public-only conversion without a watch",
                   f"{fig([N[name].get(r, {}).get('us') for r in R])[1]} us; {first[1]} times the same with a watch; "
                   f"instructions {ratio[1]} times",
                   first[0] is not None and first[0] <= 1.5 and (ratio[0] is None or ratio[0] <= 1.5)))
    for goal, figure, ok in nw:
        print(f"  {goal}: {figure} -> {verdict(ok)}")
EOF
