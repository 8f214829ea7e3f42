// An edit of a stored file made behind the platform's back, as a hand edit on a volume that keeps write
// times in whole seconds would leave it: the same size, rewritten in place, its times put back, while
// kvp::test::CoarseFileTimes is on. Whatever kept a copy of the file by its times would keep it.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <string>

#include "kvplat/testhooks.h"

namespace kvtest {

// Rewrites `host` in place through `edit`, which keeps its size; false when the file cannot be read or
// written, or the edit changed the size.
inline bool EditKeepingTimes(const std::string& host, const std::function<void(std::string&)>& edit) {
  struct stat before {};
  if (stat(host.c_str(), &before) != 0) return false;
  std::string text;
  if (FILE* f = std::fopen(host.c_str(), "rb")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
  } else {
    return false;
  }
  const size_t size = text.size();
  edit(text);
  if (text.size() != size) return false;
  FILE* f = std::fopen(host.c_str(), "r+b");
  if (!f) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) != 0 || !written) return false;
  const timespec times[2] = {before.st_atim, before.st_mtim};
  return utimensat(AT_FDCWD, host.c_str(), times, 0) == 0;
}

// Replaces the first `from` in `host` by `to`, of the same length, keeping the file's times.
inline bool ReplaceKeepingTimes(const std::string& host, const std::string& from, const std::string& to) {
  bool found = false;
  const bool done = from.size() == to.size() && EditKeepingTimes(host, [&](std::string& text) {
    const size_t at = text.find(from);
    if (at == std::string::npos) return;
    found = true;
    text.replace(at, from.size(), to);
  });
  return done && found;
}

// While it lives, the platform's file times are whole seconds.
struct CoarseTimes {
  CoarseTimes() { kvp::test::CoarseFileTimes(true); }
  ~CoarseTimes() { kvp::test::CoarseFileTimes(false); }
  CoarseTimes(const CoarseTimes&) = delete;
  CoarseTimes& operator=(const CoarseTimes&) = delete;
};

}  // namespace kvtest
