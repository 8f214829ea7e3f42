// What the processes fresh_bench starts share: the process's CPU time, and a failure told on stderr.
#pragma once
#include <time.h>

#include <cstdio>

namespace kvbench {

// The CPU time the process has spent so far, in nanoseconds (every thread's, the kernel's work included).
inline long long CpuNow() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// Tells why `program` failed; the exit status to end with.
inline int Fail(const char* program, const char* what) {
  std::fprintf(stderr, "%s: %s\n", program, what);
  return 1;
}

}  // namespace kvbench
