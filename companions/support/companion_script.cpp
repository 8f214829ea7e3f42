#include "companion_script.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <mutex>

#include "kvplat/changes.h"
#include "kvplat/root.h"

namespace kvcomp {
namespace {

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Reads the [Answers] value of `key` from the module's script; false when absent. Read with the C library's
// plain calls: the stand-ins are asked on every call of the driver, and a stream's set-up would cost more
// than the few lines of a script.
bool Lookup(const char* module, const char* key, std::string& out) {
  const std::string script = kvp::MachineRoot() + "/companions/" + module + ".ini";
  std::FILE* f = std::fopen(script.c_str(), "re");
  if (!f) return false;
  char* raw = nullptr;
  size_t capacity = 0;
  bool inAnswers = false, found = false;
  for (ssize_t n; !found && (n = getline(&raw, &capacity, f)) >= 0;) {
    const std::string line = Trim(std::string(raw, size_t(n)));
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      inAnswers = EqualNoCase(line, "[Answers]");
      continue;
    }
    size_t eq = line.find('=');
    if (!inAnswers || eq == std::string::npos) continue;
    if (EqualNoCase(Trim(line.substr(0, eq)), key)) {
      out = Trim(line.substr(eq + 1));
      found = true;
    }
  }
  std::free(raw);
  std::fclose(f);
  return found;
}

}  // namespace

long ScriptInt(const char* module, const char* key, long def) {
  std::string v;
  if (!Lookup(module, key, v) || v.empty()) return def;
  char* end = nullptr;
  long n = std::strtol(v.c_str(), &end, 0);
  return end && *end == 0 ? n : def;
}

std::string ScriptString(const char* module, const char* key, const std::string& def) {
  std::string v;
  return Lookup(module, key, v) ? v : def;
}

namespace {

// The call logs kept open between calls: a call checks by one look at the path that the file is still the
// one it holds (a test may have removed or set it aside since), and appends. Plain data, so that a call
// made while the process exits never meets a table already destroyed; the files are closed when the
// stand-in is unloaded.
struct OpenLog {
  char path[512];
  std::FILE* file;
  dev_t device;
  ino_t inode;
};
constexpr size_t kOpenLogs = 8;
OpenLog g_logs[kOpenLogs];
size_t g_logCount = 0;
std::mutex g_logGuard;  // trivially destroyed on this platform's library

void CloseLog(OpenLog& log) {
  if (log.file) std::fclose(log.file);
  log.file = nullptr;
}

bool OpenLogFile(OpenLog& log) {
  CloseLog(log);
  struct stat st;
  if (!(log.file = std::fopen(log.path, "ae"))) return false;
  if (fstat(fileno(log.file), &st) != 0) {
    CloseLog(log);
    return false;
  }
  log.device = st.st_dev;
  log.inode = st.st_ino;
  return true;
}

// The slot of the path's log; none when the table is full (the call then opens and closes the file).
OpenLog* SlotOf(const std::string& path) {
  if (path.size() >= sizeof(OpenLog::path)) return nullptr;
  for (size_t i = 0; i < g_logCount; ++i)
    if (path == g_logs[i].path) return &g_logs[i];
  if (g_logCount == kOpenLogs) return nullptr;
  OpenLog& log = g_logs[g_logCount++];
  std::memcpy(log.path, path.c_str(), path.size() + 1);
  log.file = nullptr;
  return &log;
}

__attribute__((destructor)) void CloseLogs() {
  std::lock_guard<std::mutex> g(g_logGuard);
  for (size_t i = 0; i < g_logCount; ++i) CloseLog(g_logs[i]);
  g_logCount = 0;
}

}  // namespace

void LogCall(const char* module, const std::string& line) {
  // A busy root would grow the log without end: past the bound it becomes "<Module>.log.old" (the one
  // before that is dropped) and a new log starts, so at most twice the bound is kept. Where the root
  // keeps no logs (no companions folder) a call costs the one open that finds none.
  const std::string path = kvp::MachineRoot() + "/companions/" + module + ".log";
  std::lock_guard<std::mutex> g(g_logGuard);
  kvp::ChangesNote(path, true);
  OpenLog* log = SlotOf(path);
  if (!log) {
    // No slot for it: the line is appended by an open of its own.
    if (std::FILE* f = std::fopen(path.c_str(), "ae")) {
      std::fprintf(f, "%s\n", line.c_str());
      std::fclose(f);
      kvp::ChangesWritten(path);
    }
    return;
  }
  struct stat st;
  const bool same = log->file && stat(path.c_str(), &st) == 0 && st.st_dev == log->device && st.st_ino == log->inode;
  if (!same && !OpenLogFile(*log)) return;
  if (same && std::uintmax_t(st.st_size) >= kMaxLogBytes) {
    CloseLog(*log);
    kvp::ChangesNote(path + ".old");
    std::rename(path.c_str(), (path + ".old").c_str());
    if (!OpenLogFile(*log)) return;
  }
  std::fwrite(line.data(), 1, line.size(), log->file);
  std::fputc('\n', log->file);
  if (std::fflush(log->file) != 0) CloseLog(*log);
  kvp::ChangesWritten(path);
}

}  // namespace kvcomp
