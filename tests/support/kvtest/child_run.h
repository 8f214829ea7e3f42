// Runs a piece of a test in a forked child of the test process, so that a write made to fail or a crash
// switch's end there leaves the test process as it was: the text the piece answers comes back through a
// pipe, with how the child ended.
#pragma once
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace kvtest {

// The text `body` answered in the child (empty when the child ended before it answered); *exitCode is the
// child's exit code, or -1 when it was killed.
inline std::string RunInChild(const std::function<std::string()>& body, int* exitCode) {
  int fds[2];
  if (pipe(fds) != 0) {
    *exitCode = -1;
    return {};
  }
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    const std::string said = body();
    for (size_t at = 0; at < said.size();) {
      const ssize_t w = write(fds[1], said.data() + at, said.size() - at);
      if (w <= 0) break;
      at += size_t(w);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string said;
  char buf[4096];
  for (ssize_t r; (r = read(fds[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(r));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return said;
}

}  // namespace kvtest
