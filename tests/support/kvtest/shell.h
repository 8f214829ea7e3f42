// Running a command line the way a user's shell does, for the tests of the host programs.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "kvtest/printed_pages.h"

namespace kvtest {

struct Outcome {
  int code;         // the exit status; -1 when the command did not exit normally
  std::string out;  // standard output and standard error
};

// Runs a shell command line, collecting what it prints.
inline Outcome Shell(const std::string& command) {
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  Outcome r{-1, {}};
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  CheckPrintedPages(command, r.out);  // a printed job's pages as its stream holds them
  return r;
}

// A text quoted for the shell (it holds no quote of its own).
inline std::string Quote(const std::string& s) { return "'" + s + "'"; }

// A file's bytes whole; empty when it cannot be read.
inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kvtest
