// Programs started through machine paths: the working folder, the wait, the exit code, the errors and
// the start log.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kvplat/error.h"
#include "kvplat/process.h"
#include "kvplat/root.h"
#include "kvplat/sync.h"
#include "kvplat/text.h"
#include "kvplat/time.h"
#include "kvtest/temp_root.h"

namespace {

namespace fs = std::filesystem;

// The path need not exist yet: the tests map names first and then create the folders and files
// there. A mapping error is recorded without stopping the test, and whatever is in `out` is still
// returned.
std::string Host(std::u16string_view machine) {
  std::string out;
  EXPECT_EQ(kvp::MapPath(machine, out), 0u);
  return out;
}

// A file that can't be opened reads as an empty string, so a missing output file shows up as a
// failed comparison in the caller.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(Process, RunsTheMappedProgramInTheMappedFolderAndReportsItsEnd) {
  kvtest::TempRoot root;
  // Taking the starts also empties the log, so entries left by earlier tests can't upset the count
  // of one checked below.
  kvp::TakeProcessStarts();
  fs::create_directories(Host(u"C:\\Tools"));
  fs::create_directories(Host(u"C:\\Work"));
  fs::copy_file(KV_MODULE_DIR "/kv_marker", Host(u"C:\\Tools\\marker.exe"));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = 0;
  PROCESS_INFORMATION pi{};
  // CreateProcessW takes a writable command line, hence an array and not a literal. With no
  // application name given, the program is the line's first word, here in another case than the
  // marker.exe on disk.
  WCHAR line[] = u"c:\\tools\\MARKER.EXE one two";
  ASSERT_TRUE(CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, u"c:\\work", &si, &pi));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
  // Preset to a value other than the expected 0, so the check passes only if the call really
  // stores the exit code.
  DWORD code = 7;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 0u);
  // Finding the file under C:\Work shows the child ran in the folder passed to CreateProcessW; its
  // text holds the arguments without the program name.
  EXPECT_EQ(ReadText(Host(u"C:\\Work\\marker.txt")), "one two");
  EXPECT_TRUE(CloseHandle(pi.hThread));
  EXPECT_TRUE(CloseHandle(pi.hProcess));
  // `pi.hProcess` still holds the old value, but once closed it no longer names anything to wait
  // on.
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_FAILED);

  auto starts = kvp::TakeProcessStarts();
  ASSERT_EQ(starts.size(), 1u);
  // The log keeps the caller's spelling, neither the host path nor the case used on disk.
  EXPECT_EQ(starts[0].application, u"c:\\tools\\MARKER.EXE");
  EXPECT_EQ(starts[0].directory, u"c:\\work");
  EXPECT_EQ(starts[0].flags, DWORD(STARTF_USESHOWWINDOW));
  EXPECT_EQ(starts[0].showWindow, 0);
  EXPECT_EQ(starts[0].error, 0u);
  EXPECT_TRUE(kvp::TakeProcessStarts().empty());
}

TEST(Process, RefusesWhatIsNoProgramAndRecordsTheRefusal) {
  kvtest::TempRoot root;
  kvp::TakeProcessStarts();
  fs::create_directories(Host(u"C:\\Tools"));
  std::ofstream(Host(u"C:\\Tools\\readme.txt")) << "text";
  fs::copy_file(KV_MODULE_DIR "/kv_marker", Host(u"C:\\Tools\\marker.exe"));
  // The marker.exe row names a program that can run, so its error can come only from the folder. A
  // folder given as the program counts as a bad image, not as a missing file.
  struct Case {
    const char16_t* program;
    const char16_t* folder;
    DWORD error;
  } cases[] = {
      {u"C:\\Tools\\readme.txt", nullptr, ERROR_BAD_EXE_FORMAT},
      {u"C:\\Tools\\missing.exe", nullptr, ERROR_FILE_NOT_FOUND},
      {u"C:\\Tools", nullptr, ERROR_BAD_EXE_FORMAT},
      {u"C:\\Tools\\marker.exe", u"C:\\NoSuchFolder", ERROR_DIRECTORY},
      {u"", nullptr, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    PROCESS_INFORMATION pi{};
    SetLastError(0);
    EXPECT_FALSE(CreateProcessW(c.program, nullptr, nullptr, nullptr, FALSE, 0, nullptr, c.folder, nullptr, &pi));
    EXPECT_EQ(GetLastError(), c.error) << kvp::ToUtf8(c.program);
    EXPECT_EQ(pi.hProcess, nullptr);
  }
  // Every refusal leaves an entry, even the one for an empty name: five cases, five starts.
  EXPECT_EQ(kvp::TakeProcessStarts().size(), std::size(cases));
}

TEST(Process, AWaitWithATimeOutEndsAndTheExitCodeShowsARunningProgram) {
  kvtest::TempRoot root;
  fs::create_directories(Host(u"C:\\Tools"));
  std::string script = Host(u"C:\\Tools\\slow.exe");
  // The temporary stream is flushed and closed at the end of this statement, so the script is
  // complete before it is started.
  std::ofstream(script) << "#!/bin/sh\nsleep 1\nexit 3\n";
  // A newly written file has no execute permission, which the script needs to be started.
  fs::permissions(script, fs::perms::owner_all);
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(u"C:\\Tools\\slow.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
  // 10 ms against a script that sleeps for one second, so the wait runs out while the program is
  // still running.
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10), WAIT_TIMEOUT);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, DWORD(STILL_ACTIVE));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 3u);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // Empties the log so this test's start isn't left for a later one.
  kvp::TakeProcessStarts();
}

// A process opened by its id answers STILL_ACTIVE while it runs and no longer once it has ended; an id no
// process has, and id 0, are refused.
TEST(Process, AProcessOpenedByItsIdTellsWhetherItStillRuns) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child sleeps until the signal below; `_exit` would keep it from running the test
    // program's own exit handlers.
    pause();
    _exit(0);
  }
  HANDLE running = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(child));
  ASSERT_NE(running, nullptr);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(running, &code));
  EXPECT_EQ(code, DWORD(STILL_ACTIVE));
  kill(child, SIGKILL);
  int status = 0;
  // Reaping the child releases its id. Until then it would remain as a zombie and the id would
  // still exist, while the loop below needs an id that no process has.
  waitpid(child, &status, 0);
  // The handle opened while the child ran still answers after the id is gone.
  EXPECT_TRUE(GetExitCodeProcess(running, &code));
  EXPECT_NE(code, DWORD(STILL_ACTIVE));
  EXPECT_EQ(WaitForSingleObject(running, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(running));
  for (const DWORD id : {DWORD(child), DWORD(0)}) {
    SCOPED_TRACE(id);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  }
  HANDLE self = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(getpid()));
  ASSERT_NE(self, nullptr);
  EXPECT_TRUE(GetExitCodeProcess(self, &code));
  EXPECT_EQ(code, DWORD(STILL_ACTIVE));
  CloseHandle(self);
}
