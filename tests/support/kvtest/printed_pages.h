// A printed job's pages as three witnesses tell them: the words of `kvhost print`, the job's record in the
// queue, and the print stream itself as `zarndump --summary` counts it. Every test that prints a job
// through a shell command line has them checked (kvtest::Shell, and the runners that read a command's
// output the same way): a job said or recorded with pages its stream does not hold fails the test.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <regex>
#include <string>

namespace kvtest {

namespace printed_pages {

// What a command line prints, standard error with it; the exit status is not looked at.
inline std::string Output(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

}  // namespace printed_pages

// Checks the pages of the job that `command` (a kvhost command line, with its root and environment) printed,
// as `output` says: "printed job N (P pages)" against the queue's record of job N ("printer show") and,
// where the stream was placed with --out, against the pages zarndump counts in it. Nothing for a command
// line that printed no job.
inline void CheckPrintedPages(const std::string& command, const std::string& output) {
  static const std::regex kCommand(R"(^(.*/kvhost(?:\s+--root\s+(?:'[^']*'|\S+))?)\s+print\s+('[^']*'|[^'\s]\S*)(.*)$)");
  static const std::regex kOut(R"(\s--out\s+('[^']*'|\S+))");
  static const std::regex kPrinted(R"(printed job (\d+) \((\d+) pages?\))");
  std::smatch c, printed;
  if (!std::regex_match(command, c, kCommand) || !std::regex_search(output, printed, kPrinted)) return;
  const std::string before = c[1], printer = c[2], rest = c[3], job = printed[1], pages = printed[2];
  // zarndump lies beside kvhost.
  const size_t binary = before.find("/kvhost"), from = before.find_last_of(" '", binary) + 1;
  const std::string zarndump = before.substr(from, binary + 1 - from) + "zarndump";
  SCOPED_TRACE("the pages of job " + job + " printed by: " + command);
  // The record: `job N "DOCUMENT", P page(s): ...`.
  const std::string show = printed_pages::Output(before + " printer show " + printer);
  const std::regex recorded("job " + job + " \"[^\n]*\", (\\d+) pages?:");
  std::smatch r;
  if (std::regex_search(show, r, recorded)) {
    EXPECT_EQ(r[1].str(), pages) << "the queue's record against the words\n" << show;
  }
  std::smatch out;
  if (!std::regex_search(rest, out, kOut)) return;
  const std::string stream = out[1];
  // Only a stream placed in a regular file can be read again: a pipe or a device took it as it went. The name
  // itself must be the file: /dev/stdout leads to whatever the test's own output is.
  std::string plain = stream;
  if (plain.size() >= 2 && plain.front() == '\'' && plain.back() == '\'') plain = plain.substr(1, plain.size() - 2);
  struct stat st;
  if (::lstat(plain.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const std::string summary = printed_pages::Output(zarndump + " --summary " + stream);
  static const std::regex kTotal(R"(total: (\d+) pages?,)");
  std::smatch t;
  ASSERT_TRUE(std::regex_search(summary, t, kTotal)) << "zarndump counts no pages in " << stream << "\n" << summary;
  EXPECT_EQ(t[1].str(), pages) << "the stream's pages against the words\n" << summary;
}

}  // namespace kvtest
