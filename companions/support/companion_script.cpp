#include "companion_script.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "kvplat/changes.h"
#include "kvplat/kept.h"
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

// ---- What was read of the companions folder, kept while it stands.
//
// A stand-in is asked at every call of the driver, mostly in a root without a companions folder, or with a
// folder whose script stays as it is for many calls. Rather than opening the script at every call, what a
// reading read is kept on the platform's record of it (kvplat/kept.h): the process's one change watch tells
// at the next call whether anyone changed the script, its folder or the way to them since. Where the
// platform has no watch, the record compares what was read instead.
struct Script {
  std::string root, module;
  kvp::ReadRecord read;  // of the reading below
  bool exists = false;   // the script was there
  std::string answers;   // "key\0value\0" pairs of its [Answers] section, keys lower-cased
};
constexpr size_t kScripts = 8;
// Plain pointers: a call made while the process exits never meets a table already destroyed; the rows are
// freed when the stand-in is unloaded.
Script* g_scripts[kScripts] = {};
size_t g_scriptCount = 0;
size_t g_nextScript = 0;  // the row a new module takes when all are used
bool g_unloading = false;  // the stand-in's unload has freed its rows: a call made after keeps nothing
std::mutex g_guard;  // trivially destroyed on this platform's library

// Reads the module's script into `answers` ("key\0value\0" pairs, keys lower-cased); false when there
// is none. Read with the C library's plain calls: a stream's set-up would cost more than the few lines of
// a script.
bool ReadScript(const char* module, std::string& answers) {
  answers.clear();
  const std::string script = kvp::MachineRoot() + "/companions/" + module + ".ini";
  std::FILE* f = std::fopen(script.c_str(), "re");
  if (!f) return false;
  char* raw = nullptr;
  size_t capacity = 0;
  bool inAnswers = false;
  for (ssize_t n; (n = getline(&raw, &capacity, f)) >= 0;) {
    const std::string line = Trim(std::string(raw, size_t(n)));
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      inAnswers = EqualNoCase(line, "[Answers]");
      continue;
    }
    size_t eq = line.find('=');
    if (!inAnswers || eq == std::string::npos) continue;
    std::string key = Trim(line.substr(0, eq));
    for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
    answers += key;
    answers += '\0';
    answers += Trim(line.substr(eq + 1));
    answers += '\0';
  }
  std::free(raw);
  std::fclose(f);
  return true;
}

// The first value of `key` in the pairs; false when absent.
bool Find(const std::string& answers, const char* key, std::string& out) {
  std::string want(key);
  for (char& c : want) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (size_t at = 0; at < answers.size();) {
    const size_t keyEnd = answers.find('\0', at);
    const size_t valueEnd = answers.find('\0', keyEnd + 1);
    if (answers.compare(at, keyEnd - at, want) == 0) {
      out = answers.substr(keyEnd + 1, valueEnd - keyEnd - 1);
      return true;
    }
    at = valueEnd + 1;
  }
  return false;
}

// Reads the [Answers] value of `key` from the module's script; false when absent. The script is read
// again only when what its last reading read no longer stands.
bool Lookup(const char* module, const char* key, std::string& out) {
  const std::string root = kvp::MachineRoot();
  std::lock_guard<std::mutex> g(g_guard);
  Script* s = nullptr;
  for (size_t i = 0; i < g_scriptCount && !s; ++i)
    if (g_scripts[i]->module == module && g_scripts[i]->root == root) s = g_scripts[i];
  // The answer is read from the script, whether it is read now or was kept: a kept answer of the driver's
  // made of it stands on the script's bytes (Reuse makes the reading a read of the caller's records).
  if (s && s->read.Reuse()) return s->exists && Find(s->answers, key, out);
  if (g_unloading) {
    kvp::NoteHostRead(root + "/companions/" + module + ".ini");
    std::string answers;
    return ReadScript(module, answers) && Find(answers, key, out);
  }
  if (!s) {
    if (g_scriptCount < kScripts) {
      s = g_scripts[g_scriptCount++] = new Script;
    } else {
      s = g_scripts[g_nextScript];
      g_nextScript = (g_nextScript + 1) % kScripts;
    }
    s->root = root;
    s->module = module;
  }
  kvp::Recording reading;
  kvp::NoteHostRead(root + "/companions/" + module + ".ini");
  s->exists = ReadScript(module, s->answers);
  kvp::ReadRecord read = reading.Finish();
  s->read = read.Keepable() ? std::move(read) : kvp::ReadRecord();
  return s->exists && Find(s->answers, key, out);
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

// The call logs kept open between calls: each call checks by one look at the path that the file is still
// the one it holds (another program may have removed it, set it aside or made it anew). Plain data, so that
// a call made while the process exits never meets a table already destroyed; the files are closed when the
// stand-in is unloaded.
struct OpenLog {
  char path[512];
  std::FILE* file;
  dev_t device;
  ino_t inode;
  unsigned long long size;  // as this process knows it: at the open, and what it appended since
};
constexpr size_t kOpenLogs = 8;
OpenLog g_logs[kOpenLogs];
size_t g_logCount = 0;

void CloseLog(OpenLog& log) {
  if (log.file) std::fclose(log.file);
  log.file = nullptr;
}

void ForgetLogs() {
  for (size_t i = 0; i < g_logCount; ++i) CloseLog(g_logs[i]);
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
  log.size = (unsigned long long)st.st_size;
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

// The root last found without a companions folder, with the record of that look: while it stands, a call
// there logs nowhere without a look at the disk.
struct NoFolder {
  std::string root;
  kvp::ReadRecord read;
};
NoFolder* g_noFolder = nullptr;

// Whether `root` has no companions folder, looked at again only when the last look no longer stands.
bool FolderMissing(const std::string& root) {
  if (g_noFolder && g_noFolder->root == root && g_noFolder->read.Stands()) return true;
  const std::string folder = root + "/companions";
  kvp::Recording look(kvp::Recording::Detached{});
  kvp::NoteHostRead(folder);
  struct stat st;
  const bool missing = stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
  kvp::ReadRecord read = look.Finish();
  if (!missing || !read.Keepable() || g_unloading) return missing;
  if (!g_noFolder) g_noFolder = new NoFolder;
  g_noFolder->root = root;
  g_noFolder->read = std::move(read);
  return true;
}

__attribute__((destructor)) void CloseLogs() {
  std::lock_guard<std::mutex> g(g_guard);
  g_unloading = true;
  ForgetLogs();
  g_logCount = 0;
  delete g_noFolder;
  g_noFolder = nullptr;
  for (size_t i = 0; i < g_scriptCount; ++i) delete g_scripts[i];
  g_scriptCount = 0;
}

}  // namespace

void LogCall(const char* module, const std::string& line) {
  // A busy root would grow the log without end: past the bound it becomes "<Module>.log.old" (the one
  // before that is dropped) and a new log starts, so at most twice the bound is kept. Where the root
  // keeps no logs (no companions folder) a call costs no look at the disk while that look stands.
  const std::string root = kvp::MachineRoot();
  const std::string path = root + "/companions/" + module + ".log";
  std::lock_guard<std::mutex> g(g_guard);
  // The log is the stand-in's own account of its calls, kept for the tests, not a change of the machine the
  // caller's answers are made of: it is no write of what the caller records (a driver that keeps the answer
  // of a stand-in then calls it no more, as it would call the library it stands in for).
  std::optional<kvp::Recording> aside;
  if (kvp::IsRecording()) aside.emplace(kvp::Recording::Detached{});
  if (FolderMissing(root)) return;  // no folder: nowhere to log
  kvp::ChangesNote(path, true);
  OpenLog* log = g_unloading ? nullptr : SlotOf(path);  // after the unload, nothing stays open
  if (!log) {
    // No slot for it: the line is appended by an open of its own.
    if (std::FILE* f = std::fopen(path.c_str(), "ae")) {
      std::fprintf(f, "%s\n", line.c_str());
      std::fclose(f);
      kvp::ChangesWritten(path);
    }
    return;
  }
  bool same = log->file != nullptr;
  if (same) {
    struct stat st;
    same = stat(path.c_str(), &st) == 0 && st.st_dev == log->device && st.st_ino == log->inode;
    if (same) log->size = (unsigned long long)st.st_size;
  }
  if (!same && !OpenLogFile(*log)) return;
  if (log->size >= kMaxLogBytes) {
    // Past the bound by this process's count: the file itself says whether others' lines took it there.
    struct stat st;
    if (fstat(fileno(log->file), &st) == 0 && (unsigned long long)st.st_size >= kMaxLogBytes) {
      CloseLog(*log);
      kvp::ChangesNote(path + ".old");
      std::rename(path.c_str(), (path + ".old").c_str());
      kvp::ChangesWritten(path + ".old");
      if (!OpenLogFile(*log)) return;
    }
  }
  std::fwrite(line.data(), 1, line.size(), log->file);
  std::fputc('\n', log->file);
  log->size += line.size() + 1;
  if (std::fflush(log->file) != 0) CloseLog(*log);
  kvp::ChangesWritten(path);
}

}  // namespace kvcomp
