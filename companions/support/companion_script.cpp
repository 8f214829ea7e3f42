#include "companion_script.h"

#include <pthread.h>
#include <sys/inotify.h>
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

// ---- What the kernel says changed in the companions folder.
//
// A stand-in is asked at every call of the driver, mostly in a root without a companions folder, or with a
// folder whose script and log stay as they are for many calls. Rather than opening the script and the log
// at every call, the root and its companions folder are watched: the kernel queues an event for every
// entry made, written, renamed or removed there, so one read of the queue at a call tells whether what was
// read before still stands. Times are never compared. Where no watch can be had (no such root yet, no
// watches left) every call reads as before.
struct Script {
  char module[64];
  bool read;    // `answers` holds the script as read after the last change seen
  bool exists;  // the script was there
  std::string* answers;  // "key\0value\0" pairs of its [Answers] section, keys lower-cased
};
constexpr size_t kScripts = 8;
constexpr size_t kRootChars = 512;

struct Watch {
  int fd = -1;
  bool forked = false;  // this is a child of the process that made the watch: the queue is not to be shared
  char root[kRootChars] = {};
  int rootWatch = -1, folderWatch = -1;
  Script scripts[kScripts] = {};
  size_t scriptCount = 0;
};
Watch g_watch;  // plain data: a call made while the process exits never meets a table already destroyed
std::mutex g_guard;  // trivially destroyed on this platform's library

void ForgetScripts() {
  for (size_t i = 0; i < g_watch.scriptCount; ++i) g_watch.scripts[i].read = false;
}

}  // namespace

namespace {
void ForgetLogs();
void ForgetLogNamed(const char* name);

void StopWatch() {
  if (g_watch.fd >= 0) close(g_watch.fd);
  g_watch.fd = -1;
  g_watch.rootWatch = g_watch.folderWatch = -1;
  g_watch.root[0] = 0;
  ForgetScripts();
}

constexpr uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                   IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kRootEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                 IN_ONLYDIR;

// Watches the companions folder when there is one (the root's watch tells when one comes or goes).
void WatchFolder() {
  const std::string folder = std::string(g_watch.root) + "/companions";
  g_watch.folderWatch = inotify_add_watch(g_watch.fd, folder.c_str(), kFolderEvents);
  ForgetScripts();
  ForgetLogs();
}

// Brings the watch up to date for `root`: what changed since the last call is taken from the queue, and
// what it touched is forgotten. False when the root cannot be watched: then nothing is kept.
bool Refresh(const std::string& root) {
  if (g_watch.fd >= 0 && (g_watch.forked || root != g_watch.root)) {
    StopWatch();  // in a child, its copy of the parent's queue is let go: the parent's stays whole
    ForgetLogs();
  }
  if (g_watch.fd < 0) {
    if (root.size() >= kRootChars) return false;
    g_watch.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (g_watch.fd < 0) return false;
    g_watch.forked = false;
    static const bool told = pthread_atfork(nullptr, nullptr, [] { g_watch.forked = true; }) == 0;
    if (!told) {
      StopWatch();
      return false;
    }
    std::memcpy(g_watch.root, root.c_str(), root.size() + 1);
    g_watch.rootWatch = inotify_add_watch(g_watch.fd, root.c_str(), kRootEvents);
    if (g_watch.rootWatch < 0) {
      StopWatch();
      return false;
    }
    WatchFolder();
    return true;
  }
  alignas(inotify_event) char events[4096];
  for (;;) {
    const ssize_t n = read(g_watch.fd, events, sizeof events);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EAGAIN: nothing more happened
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(events + at);
      at += ssize_t(sizeof(inotify_event) + e->len);
      const char* name = e->len ? e->name : "";
      if (e->mask & IN_Q_OVERFLOW) {  // events were lost: nothing kept is trusted
        StopWatch();
        ForgetLogs();
        return Refresh(root);
      }
      if (e->wd == g_watch.rootWatch) {
        if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
          StopWatch();
          ForgetLogs();
          return false;
        }
        if (std::strcmp(name, "companions") == 0) {
          if (g_watch.folderWatch >= 0) inotify_rm_watch(g_watch.fd, g_watch.folderWatch);
          WatchFolder();
        }
      } else if (e->wd == g_watch.folderWatch) {
        if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
          g_watch.folderWatch = -1;
          ForgetScripts();
          ForgetLogs();
          continue;
        }
        for (size_t i = 0; i < g_watch.scriptCount; ++i) {
          const std::string file = std::string(g_watch.scripts[i].module) + ".ini";
          if (file == name) g_watch.scripts[i].read = false;
        }
        if (e->mask & (IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE)) ForgetLogNamed(name);
      }
    }
  }
  return g_watch.fd >= 0;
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
// again only after the watch saw a change of it (or when there is no watch).
bool Lookup(const char* module, const char* key, std::string& out) {
  // The answer is read from the script, whether it is read now or was kept: a kept answer of the driver's
  // made of it stands on the script's bytes.
  if (kvp::IsRecording()) kvp::NoteHostRead(kvp::MachineRoot() + "/companions/" + module + ".ini");
  std::lock_guard<std::mutex> g(g_guard);
  const bool watched = Refresh(kvp::MachineRoot());
  if (!watched || std::strlen(module) >= sizeof(Script::module)) {
    std::string answers;
    return ReadScript(module, answers) && Find(answers, key, out);
  }
  Script* s = nullptr;
  for (size_t i = 0; i < g_watch.scriptCount && !s; ++i)
    if (std::strcmp(g_watch.scripts[i].module, module) == 0) s = &g_watch.scripts[i];
  if (!s && g_watch.scriptCount < kScripts) {
    s = &g_watch.scripts[g_watch.scriptCount++];
    std::strcpy(s->module, module);
    s->read = false;
    s->answers = new std::string;  // freed when the stand-in is unloaded
  }
  if (!s) {
    std::string answers;
    return ReadScript(module, answers) && Find(answers, key, out);
  }
  if (!s->read) {
    // With no folder watched there is no script: the root's watch tells when a folder comes.
    s->exists = g_watch.folderWatch >= 0 && ReadScript(module, *s->answers);
    s->read = true;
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

// The call logs kept open between calls. Where the folder is watched, a log is let go when the watch
// names it (removed, set aside or made anew by another) and appended to without a look at the disk;
// without a watch each call checks by one look at the path that the file is still the one it holds. Plain
// data, so that a call made while the process exits never meets a table already destroyed; the files are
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

void ForgetLogNamed(const char* name) {
  const size_t n = std::strlen(name);
  for (size_t i = 0; i < g_logCount; ++i) {
    const size_t at = std::strlen(g_logs[i].path);
    if (at > n && g_logs[i].path[at - n - 1] == '/' && std::strcmp(g_logs[i].path + at - n, name) == 0)
      CloseLog(g_logs[i]);
  }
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
  StopWatch();
  for (size_t i = 0; i < g_watch.scriptCount; ++i) delete g_watch.scripts[i].answers;
  g_watch.scriptCount = 0;
}

}  // namespace

void LogCall(const char* module, const std::string& line) {
  // A busy root would grow the log without end: past the bound it becomes "<Module>.log.old" (the one
  // before that is dropped) and a new log starts, so at most twice the bound is kept. Where the root
  // keeps no logs (no companions folder) a watched root costs no look at the disk.
  const std::string root = kvp::MachineRoot();
  const std::string path = root + "/companions/" + module + ".log";
  std::lock_guard<std::mutex> g(g_guard);
  const bool watched = Refresh(root);
  if (watched && g_watch.folderWatch < 0) return;  // no folder: nowhere to log
  // The log is the stand-in's own account of its calls, kept for the tests, not a change of the machine the
  // caller's answers are made of: it is no write of what the caller records (a driver that keeps the answer
  // of a stand-in then calls it no more, as it would call the library it stands in for).
  std::optional<kvp::Recording> aside;
  if (kvp::IsRecording()) aside.emplace(kvp::Recording::Detached{});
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
  bool same = log->file != nullptr;
  if (same && !watched) {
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
