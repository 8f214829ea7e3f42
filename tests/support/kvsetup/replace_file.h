// Replacing a host file as a whole: the new content goes to a temporary file in the same folder, is
// flushed, and is renamed over the old one. A reader (or a process that has the old file mapped, such as
// a loaded library) keeps the old file; a kill or a full disk leaves the old content, never a cut one.
// The temporary file is removed on failure, and those of writers killed earlier are removed by the next
// write of the same file.
//
// Header-only: kvhost, the installation path and the tests include it without linking another library.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "kvplat/error_words.h"
#include "kvplat/file.h"

namespace kvsetup {

namespace detail {

// The cause of a failed call in the platform's one table of words, as every other answer names it.
inline std::string ErrnoWords(int e) { return kvp::ErrnoCauseWords(e); }

// ".NAME.part-PID": hidden, and tied to the process that writes it.
inline std::string PartPrefix(const std::filesystem::path& target) { return "." + target.filename().string() + ".part-"; }

// Removes the temporary files of `target` whose writer no longer runs.
inline void RemoveStaleParts(const std::filesystem::path& target) {
  namespace fs = std::filesystem;
  const std::string prefix = PartPrefix(target);
  std::error_code ec;
  fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    char* end = nullptr;
    long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
    if (!end || *end || pid <= 0) continue;
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) {
      std::error_code gone;
      fs::remove(it->path(), gone);
    }
  }
}

// The words of a pipe that nothing reads from, after its path.
inline constexpr char kPipeWithoutReaderWords[] =
    "it is a pipe that nothing reads from; start its reader first, or name a file";

// Writes `bytes` through an existing file that cannot be replaced (a pipe, a device). The open does not
// wait: a pipe without a reader would hold it for ever, and is refused in words instead. Once open, the
// writes wait for the reader as a pipe's writer does.
inline bool WriteThrough(const std::filesystem::path& target, std::string_view bytes, std::string* error) {
  int fd;
  do fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno == ENXIO) {
    struct stat st;
    if (::stat(target.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
      *error = kPipeWithoutReaderWords;
      return false;
    }
  }
  int e = fd < 0 ? errno : 0;
  if (fd >= 0) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) e = errno;
  }
  for (size_t done = 0; !e && done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) e = n < 0 ? errno : EIO;
    else done += size_t(n);
  }
  if (fd >= 0 && ::close(fd) != 0 && !e) e = errno;
  if (e) *error = ErrnoWords(e);
  return !e;
}

}  // namespace detail

namespace detail {

// Writes `bytes` to `fd` whole: 0, or the system's error code.
inline int WriteAll(int fd, std::string_view bytes) {
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += size_t(n);
  }
  return 0;
}

// Copies the rest of `in` (of `size` bytes) to `out`: inside the kernel where the file system lets it
// (the driver set's libraries are large, and installing them is most of setting up a test's machine
// root), else through a buffer. 0, or the system's error code.
inline int CopyAll(int in, int out, off_t size) {
  off_t left = size;
  while (left > 0) {
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(left), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) break;
    if (n < 0) return errno;
    if (n == 0) return 0;  // the file shrank meanwhile: what is there is copied
    left -= n;
  }
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    if (int e = WriteAll(out, std::string_view(buffer, size_t(n)))) return e;
  }
}

// Replaces `named` as WriteFileReplacing says, the new content written by `fill` (0 or an error code)
// into the open temporary file. `through` writes an existing file that is not a regular one in place.
template <class Fill, class Through>
bool ReplaceWith(const std::filesystem::path& named, std::string* error, std::filesystem::perms mode, Fill fill,
                 Through through) {
  // The platform's one answer to where a write of the name goes: a link's file, never through a link to
  // nothing.
  std::string followed;
  if (const DWORD refused = kvp::WriteTargetOf(named.string(), &followed)) {
    *error = kvp::ErrorCauseText(refused);
    return false;
  }
  const std::filesystem::path target = followed;
  struct stat st;
  if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (!S_ISDIR(st.st_mode)) return through(target);
    *error = "it is a folder, and a file is needed";
    return false;
  }
  RemoveStaleParts(target);
  const std::string tmp = (target.parent_path() / (PartPrefix(target) + std::to_string(::getpid()))).string();
  auto fail = [&](int e) {
    *error = ErrnoWords(e);
    ::unlink(tmp.c_str());
    return false;
  };
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) {
    *error = ErrnoWords(errno == ENOENT ? ENOTDIR : errno);  // the new file's folder is not there
    return false;
  }
  if (int e = fill(fd)) {
    ::close(fd);
    return fail(e);
  }
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0 || ::fsync(fd) != 0) {
    int e = errno;
    ::close(fd);
    return fail(e);
  }
  if (::close(fd) != 0) return fail(errno);
  if (::rename(tmp.c_str(), target.c_str()) != 0) return fail(errno);
  return true;
}

}  // namespace detail

// Writes `bytes` to `named`. A regular file (or none yet) is replaced whole as described above; a
// symbolic link is followed, its target replaced in the target's own folder and the link kept (one that
// ends at nothing is refused, named in *error); an
// existing file that is not a regular one (a pipe, a device) is written through in place, since
// replacing it would cut off its reader or turn a device into a plain file. False with the reason in
// *error (the platform's words, such as "the disk is full"); a replaced file is then untouched.
inline bool WriteFileReplacing(const std::filesystem::path& named, std::string_view bytes, std::string* error,
                               std::filesystem::perms mode = std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_write |
                                                             std::filesystem::perms::group_read |
                                                             std::filesystem::perms::others_read) {
  return detail::ReplaceWith(
      named, error, mode, [&](int fd) { return detail::WriteAll(fd, bytes); },
      [&](const std::filesystem::path& target) { return detail::WriteThrough(target, bytes, error); });
}

// Replaces `target` with a copy of the host file `from`, keeping its permissions.
inline bool CopyFileReplacing(const std::filesystem::path& from, const std::filesystem::path& target, std::string* error) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (in < 0 || ::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
    if (in >= 0) ::close(in);
    *error = "cannot read " + from.string();
    return false;
  }
  const auto mode = std::filesystem::perms(st.st_mode) & std::filesystem::perms::all;
  bool done = detail::ReplaceWith(
      target, error, mode, [&](int fd) { return detail::CopyAll(in, fd, S_ISREG(st.st_mode) ? st.st_size : 0); },
      [&](const std::filesystem::path& through) {
        std::string bytes;
        char buffer[1 << 16];
        for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) != 0;) {
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) {
            *error = "cannot read " + from.string();
            return false;
          }
          bytes.append(buffer, size_t(n));
        }
        return detail::WriteThrough(through, bytes, error);
      });
  ::close(in);
  return done;
}

}  // namespace kvsetup
