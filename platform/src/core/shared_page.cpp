// Shared mappings of files on the machine root (see shared_page.h).
#include "shared_page.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <cerrno>

namespace kvp {

void* MapSharedBytes(int fd, size_t bytes, int* error) {
  // Allocates whatever of the range is not backed yet and leaves the bytes there as they are, so two
  // processes that race here both find the range whole; a file that is longer keeps its length.
  int rc;
  do rc = posix_fallocate(fd, 0, off_t(bytes));
  while (rc == EINTR);
  if (rc != 0) {
    *error = rc;
    return nullptr;
  }
  void* m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (m == MAP_FAILED) {
    *error = errno;
    return nullptr;
  }
  return m;
}

}  // namespace kvp
