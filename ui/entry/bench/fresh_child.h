// What the processes fresh_bench starts share: the process's CPU time and page faults, the marks of the
// timed part, and a failure told on stderr.
#pragma once
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace kvbench {

// The CPU time the process has spent so far, in nanoseconds (every thread's, the kernel's work included).
inline long long CpuNow() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// The page faults the process has taken so far (minor and major).
inline long long FaultsNow() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (long long)u.ru_minflt + u.ru_majflt;
}

// Frames the timed part for scripts/counts.sh as kvtest/counted_loop.h frames a row's loop: a write to no
// file, which fails at once and changes nothing, but which strace shows ("kv-count-begin" before it,
// "kv-count-end 1" after it), so that the system calls of that part alone are counted.
inline void CountMark(const char* text) { (void)!::syscall(SYS_write, -1, text, std::strlen(text)); }

// Tells why `program` failed; the exit status to end with.
inline int Fail(const char* program, const char* what) {
  std::fprintf(stderr, "%s: %s\n", program, what);
  return 1;
}

}  // namespace kvbench
