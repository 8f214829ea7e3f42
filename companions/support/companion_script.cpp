#include "companion_script.h"

#include <pthread.h>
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

// ---- What the stand-in keeps of the companions folder.
//
// A stand-in is asked at every call of the driver, mostly in a root without a companions folder, or with a
// folder whose script and log stay as they are for many calls. Rather than opening the script at every
// call, what it read of the folder is kept with the record of that read (kvplat/kept.h): the platform's one
// change watch tells whether it still stands, which costs no look at the disk within a call of the driver,
// and where no watch can be had the record reads the script again and compares.
struct Script {
  char module[64];
  kvp::ReadRecord* read;  // of `answers` as last read; it falls at any change of the script or its folder
  bool exists;            // the script was there
  std::string* answers;   // "key\0value\0" pairs of its [Answers] section, keys lower-cased
};
constexpr size_t kScripts = 8;
constexpr size_t kRootChars = 512;

struct Kept {
  char root[kRootChars] = {};  // the machine root the slots below were read in
  Script scripts[kScripts] = {};
  size_t scriptCount = 0;
  kvp::ReadRecord* folderRead = nullptr;  // of whether the companions folder is there
  bool folderExists = false;
  bool closed = false;  // the stand-in is being unloaded: a call made from another's unloading keeps nothing
};
Kept g_kept;  // plain data: a call made while the process exits never meets a table already destroyed
std::mutex g_guard;  // trivially destroyed on this platform's library

void ForgetScripts() {
  for (size_t i = 0; i < g_kept.scriptCount; ++i)
    if (g_kept.scripts[i].read) *g_kept.scripts[i].read = kvp::ReadRecord();
  if (g_kept.folderRead) *g_kept.folderRead = kvp::ReadRecord();
}

}  // namespace

namespace {
void ForgetLogs();

// Starts anew in another root than the slots were read in: false when the root's path is too long to keep,
// and then nothing is kept.
bool InRoot(const std::string& root) {
  if (g_kept.closed || root.size() >= kRootChars) return false;
  if (root != g_kept.root) {
    ForgetScripts();
    ForgetLogs();
    std::memcpy(g_kept.root, root.c_str(), root.size() + 1);
  }
  return true;
}

// Whether the root has a companions folder, as it stands now.
bool FolderExists(const std::string& root) {
  if (!g_kept.folderRead) g_kept.folderRead = new kvp::ReadRecord;  // freed when the stand-in is unloaded
  if (g_kept.folderRead->Stands()) return g_kept.folderExists;
  const std::string folder = root + "/companions";
  kvp::Recording read{kvp::Recording::Detached{}};
  kvp::NoteHostRead(folder);
  struct stat st;
  g_kept.folderExists = stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  *g_kept.folderRead = read.Finish();
  return g_kept.folderExists;
}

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
// again only where the record of its last read no longer stands.
bool Lookup(const char* module, const char* key, std::string& out) {
  // The answer is read from the script, whether it is read now or was kept: a kept answer of the driver's
  // made of it stands on the script's bytes.
  if (kvp::IsRecording()) kvp::NoteHostRead(kvp::MachineRoot() + "/companions/" + module + ".ini");
  std::lock_guard<std::mutex> g(g_guard);
  if (!InRoot(kvp::MachineRoot()) || std::strlen(module) >= sizeof(Script::module)) {
    std::string answers;
    return ReadScript(module, answers) && Find(answers, key, out);
  }
  Script* s = nullptr;
  for (size_t i = 0; i < g_kept.scriptCount && !s; ++i)
    if (std::strcmp(g_kept.scripts[i].module, module) == 0) s = &g_kept.scripts[i];
  if (!s && g_kept.scriptCount < kScripts) {
    s = &g_kept.scripts[g_kept.scriptCount++];
    std::strcpy(s->module, module);
    s->read = new kvp::ReadRecord;     // both freed when the stand-in is unloaded
    s->answers = new std::string;
  }
  if (!s) {
    std::string answers;
    return ReadScript(module, answers) && Find(answers, key, out);
  }
  if (!s->read->Stands()) {
    kvp::Recording read{kvp::Recording::Detached{}};
    kvp::NoteHostRead(kvp::MachineRoot() + "/companions/" + module + ".ini");
    s->exists = ReadScript(module, *s->answers);
    *s->read = read.Finish();
  }
  return s->exists && Find(*s->answers, key, out);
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
// the one it holds (none removed, set aside or made it anew), which the stand-in's own appends would make
// any record of the log fall at every call anyway. Plain data, so that a call made while the process exits never meets a table already destroyed; the files are
// closed when the stand-in is unloaded.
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

__attribute__((destructor)) void CloseLogs() {
  std::lock_guard<std::mutex> g(g_guard);
  ForgetLogs();
  g_logCount = 0;
  g_kept.closed = true;
  for (size_t i = 0; i < g_kept.scriptCount; ++i) {
    delete g_kept.scripts[i].read;
    delete g_kept.scripts[i].answers;
  }
  g_kept.scriptCount = 0;
  delete g_kept.folderRead;
  g_kept.folderRead = nullptr;
}

}  // namespace

void LogCall(const char* module, const std::string& line) {
  // A busy root would grow the log without end: past the bound it becomes "<Module>.log.old" (the one
  // before that is dropped) and a new log starts, so at most twice the bound is kept. Where the root
  // keeps no logs (no companions folder) the record of that costs no look at the disk.
  const std::string root = kvp::MachineRoot();
  const std::string path = root + "/companions/" + module + ".log";
  std::lock_guard<std::mutex> g(g_guard);
  if (InRoot(root) && !FolderExists(root)) return;  // no folder: nowhere to log
  // The log is the stand-in's own account of its calls, kept for the tests, not a change of the machine the
  // caller's answers are made of: it is no write of what the caller records (a driver that keeps the answer
  // of a stand-in then calls it no more, as it would call the library it stands in for).
  std::optional<kvp::Recording> aside;
  if (kvp::IsRecording()) aside.emplace(kvp::Recording::Detached{});
  kvp::ChangesNote(path, true);
  OpenLog* log = g_kept.closed ? nullptr : SlotOf(path);
  if (!log) {
    // No slot for it: the line is appended by an open of its own.
    if (std::FILE* f = std::fopen(path.c_str(), "ae")) {
      std::fprintf(f, "%s\n", line.c_str());
      std::fclose(f);
      kvp::ChangesWritten(path);
    }
    return;
  }
  // The file held is still the log only while no one set it aside or made it anew: one look at the path.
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
