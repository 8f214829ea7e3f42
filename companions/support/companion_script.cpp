#include "companion_script.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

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

void LogCall(const char* module, const std::string& line) {
  // A busy root would grow the log without end: past the bound it becomes "<Module>.log.old" (the one
  // before that is dropped) and a new log starts, so at most twice the bound is kept. The log is opened
  // first: where the root keeps no logs (no companions folder) that one call is all a call of the
  // stand-in costs.
  const std::string path = kvp::MachineRoot() + "/companions/" + module + ".log";
  kvp::ChangesNote(path, true);
  std::FILE* f = std::fopen(path.c_str(), "ae");
  if (!f) return;
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && std::uintmax_t(st.st_size) >= kMaxLogBytes) {
    std::fclose(f);
    kvp::ChangesNote(path + ".old");
    std::rename(path.c_str(), (path + ".old").c_str());
    if (!(f = std::fopen(path.c_str(), "ae"))) return;
  }
  std::fwrite(line.data(), 1, line.size(), f);
  std::fputc('\n', f);
  std::fclose(f);
  kvp::ChangesWritten(path);
}

}  // namespace kvcomp
