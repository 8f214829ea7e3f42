#include "host_io.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kvplat/error_words.h"

namespace kvio {

int CloseStandardOutput(const char* program, int rc) {
  // A full disk, a file-size limit or a closed descriptor shows only when the buffered answer goes out,
  // or in the error mark a write left on the stream.
  // A command that wrote nothing may run with standard output closed: no answer was lost then.
  const bool pending = __fpending(stdout) != 0;
  // A write that failed while the answer was still being written leaves its mark on the stream, and its
  // reason in errno, unless a later call changed it: kept to be told when nothing later says more.
  const int earlier = errno;
  errno = 0;
  bool failed = std::fflush(stdout) != 0 || std::ferror(stdout);
  int cause = errno;
  if (failed && !cause && std::ferror(stdout)) {
    switch (earlier) {
      case ENOSPC: case EFBIG: case EDQUOT: case EIO: case EPIPE: cause = earlier; break;
      default: break;
    }
  }
  if (std::fclose(stdout) != 0 && !failed && (pending || errno != EBADF)) {
    failed = true;
    cause = errno;
  }
  if (!failed) return rc;
  if (cause) std::fprintf(stderr, "%s: write error: %s\n", program, kvp::ErrnoCauseWords(cause));
  else std::fprintf(stderr, "%s: write error\n", program);
  return rc ? rc : 1;
}

std::string SizeText(uint64_t bytes) {
  constexpr uint64_t kMB = uint64_t(1) << 20, kGB = uint64_t(1) << 30;
  if (bytes >= kGB && bytes % kGB == 0) return std::to_string(bytes / kGB) + " GB";
  if (bytes >= kMB && bytes % kMB == 0) return std::to_string(bytes / kMB) + " MB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KB";
  return std::to_string(bytes) + " bytes";
}

std::string PastBound(const Bound& bound) {
  return "more than " + SizeText(bound.limit) + ", the most " + bound.what + " may hold";
}

int OpenBounded(const std::string& file, const Bound& bound, uint64_t* size, std::string* why) {
  *size = 0;
  // The kind is known before the open: the open of a pipe would wait for its writer.
  struct stat st;
  if (::stat(file.c_str(), &st) == 0 && !(*why = kvp::NotAFileWords(st.st_mode)).empty()) return -1;
  int fd;
  do fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  while (fd < 0 && errno == EINTR);
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    *why = errno == ENOENT || errno == ENOTDIR ? "no such file" : kvp::ErrnoCauseWords(errno);
    if (fd >= 0) ::close(fd);
    return -1;
  }
  // Checked again on what was opened, which may have been put in the name's place meanwhile.
  if (!(*why = kvp::NotAFileWords(st.st_mode)).empty()) {
  } else if (uint64_t(st.st_size) > bound.limit) {
    *why = PastBound(bound);
  } else {
    *size = uint64_t(st.st_size);
    return fd;
  }
  ::close(fd);
  return -1;
}

bool ReadBounded(int fd, const Bound& bound, uint64_t size, std::string* bytes, std::string* why) {
  std::string& b = *bytes;
  b.clear();
  // A regular file is read into room for its size (and one byte more, which shows whether it grew past
  // the bound); one that grows while it is read grows the buffer as it brings bytes, never past one byte
  // beyond the bound.
  b.reserve(size_t(size < bound.limit ? size : bound.limit) + 1);
  constexpr size_t kPiece = size_t(1) << 16;
  for (;;) {
    size_t have = b.size();
    uint64_t room = b.capacity() - have < kPiece ? kPiece : b.capacity() - have;
    if (room > bound.limit + 1 - have) room = bound.limit + 1 - have;
    b.resize(have + size_t(room));
    ssize_t n = ::read(fd, b.data() + have, size_t(room));
    int cause = errno;
    b.resize(have + size_t(n > 0 ? n : 0));
    if (n < 0 && cause == EINTR) continue;
    if (n < 0 || b.size() > bound.limit) {
      *why = n < 0 ? std::string(kvp::ErrnoCauseWords(cause)) : PastBound(bound);
      std::string().swap(b);
      return false;
    }
    if (n == 0) return true;
  }
}

}  // namespace kvio
