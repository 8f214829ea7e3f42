// The first bytes of a file on the machine root mapped for reading and writing by every process that
// opens it (the change counters, the marks of the named mutexes). Internal to the platform library.
#pragma once
#include <cstddef>

namespace kvp {

// Maps the first `bytes` of the file open for reading and writing at `fd`, shared, after giving them
// blocks of the file system: a page of a file only grown (a hole) is backed on first touch, and on a
// full file system that touch would end the process with SIGBUS instead of failing a call. Answers the
// mapping, or null with the errno of the step that failed in *error (ENOSPC for a full file system).
// The caller closes `fd` as before; the mapping outlives it.
void* MapSharedBytes(int fd, size_t bytes, int* error);

}  // namespace kvp
