// The timed loop of a benchmark row whose system calls and instructions per iteration scripts/counts.sh
// counts, figures no other load on the machine moves. The loop runs inside kv_bench_counted, the one
// function callgrind collects in (--toggle-collect), and is framed by two writes to no file, which fail at
// once and change nothing, but which strace shows: "kv-count-begin" before the first iteration and
// "kv-count-end N" after the N-th. The iterations of every run of the row are also written to the standard
// error as "kv-counted N", so that a count over the whole process can be divided by them.
#pragma once
#include <benchmark/benchmark.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#endif

namespace kvbench {

inline void CountMark(const char* text) { (void)!::syscall(SYS_write, -1, text, std::strlen(text)); }

// For a row whose set-up is long (a machine of many printers): a callgrind run that leaves it
// uninstrumented (--instr-atstart=no) instruments from here. Called before kv_bench_counted is entered, so
// that callgrind sees the entry it collects from.
inline void StartInstrumentation() {
#ifdef CALLGRIND_START_INSTRUMENTATION
  CALLGRIND_START_INSTRUMENTATION;
#endif
}

template <class Body>
__attribute__((noinline)) void kv_bench_counted(benchmark::State& state, Body&& body) {
  CountMark("kv-count-begin");
  for (auto _ : state) body();
  char end[64];
  std::snprintf(end, sizeof end, "kv-count-end %lld", static_cast<long long>(state.iterations()));
  CountMark(end);
  std::fprintf(stderr, "kv-counted %lld\n", static_cast<long long>(state.iterations()));
}

}  // namespace kvbench
