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

// A child started by StartInChild: its process and the pipe its answer comes through.
struct StartedChild {
  pid_t pid = -1;
  int answer = -1;
};

// Starts `body` in a forked child and returns at once, so that several children can run together; the
// child sends back the text `body` answers. FinishChild waits for it.
inline StartedChild StartInChild(const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return {};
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
  if (child < 0) {
    close(fds[0]);
    return {};
  }
  return {child, fds[0]};
}

// The text a started child answered (empty when it ended before it answered); *exitCode is its exit
// code, or -1 when it was killed or could not be started.
inline std::string FinishChild(const StartedChild& started, int* exitCode) {
  *exitCode = -1;
  if (started.pid < 0) return {};
  std::string said;
  char buf[4096];
  for (ssize_t r; (r = read(started.answer, buf, sizeof buf)) > 0;) said.append(buf, size_t(r));
  close(started.answer);
  int status = 0;
  waitpid(started.pid, &status, 0);
  *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return said;
}

// The text `body` answered in the child (empty when the child ended before it answered); *exitCode is the
// child's exit code, or -1 when it was killed.
inline std::string RunInChild(const std::function<std::string()>& body, int* exitCode) {
  return FinishChild(StartInChild(body), exitCode);
}

}  // namespace kvtest
