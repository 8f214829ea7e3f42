// A machine root put back as it was between the runs of a test that changes it: the regular files of
// the root with their bytes (files of more than 4 MB, the libraries, only by name: tests do not write
// them), and its folders. Its sync folder is left alone: the locks and the change counters that the
// processes on the root share while they run are no stored state, and the counters only go forward.
//
// And the picture of a whole root by which a test judges what a command did to it: every folder and
// every file's bytes, as the root's next reader finds them.
#pragma once
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kvplat/testhooks.h"

namespace kvtest {

// Restore() makes the root as it was when the image was taken.
class RootImage {
 public:
  explicit RootImage(std::string root) : root_(std::move(root)) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(root_)) {
      const std::string p = e.path().string();
      if (Shared(p)) continue;
      if (e.is_directory()) {
        dirs_.insert(p);
      } else if (e.is_regular_file()) {
        File& f = files_[p];
        f.big = e.file_size() > (4u << 20);
        if (!f.big) f.bytes = Read(p);
        f.stamp = Stamp(p);
      }
    }
  }
  void Restore() {
    std::vector<std::string> extra;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root_)) {
      const std::string p = e.path().string();
      if (!Shared(p) && (e.is_directory() ? !dirs_.count(p) : !files_.count(p))) extra.push_back(p);
    }
    std::error_code ec;
    for (const std::string& p : extra) std::filesystem::remove_all(p, ec);
    // A folder removed since comes back first, so that its files can.
    for (const std::string& d : dirs_) std::filesystem::create_directories(d, ec);
    for (auto& [p, f] : files_) {
      if (f.big || Stamp(p) == f.stamp) continue;
      std::ofstream(p, std::ios::binary | std::ios::trunc) << f.bytes;
      f.stamp = Stamp(p);
    }
    // What is put back is another program's change to every process, this one too: the change watch sees
    // it, and nothing kept of the files put back stands.
  }
  // The entries that differ from the image, by their host paths in order: files whose bytes changed (a
  // file of more than 4 MB by its identity, size and write time), entries made and entries gone.
  std::vector<std::string> Changed() const {
    std::set<std::string> changed, seen;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root_)) {
      const std::string p = e.path().string();
      if (Shared(p)) continue;
      seen.insert(p);
      auto f = files_.find(p);
      if (e.is_directory() ? !dirs_.count(p) : f == files_.end()) changed.insert(p);
      else if (!e.is_directory() && (f->second.big ? Stamp(p) != f->second.stamp : Read(p) != f->second.bytes))
        changed.insert(p);
    }
    for (const std::string& d : dirs_)
      if (!seen.count(d)) changed.insert(d);
    for (const auto& [p, f] : files_)
      if (!seen.count(p)) changed.insert(p);
    return {changed.begin(), changed.end()};
  }

 private:
  struct File {
    bool big = false;
    std::string bytes, stamp;
  };
  bool Shared(const std::string& p) const {
    const std::string sync = root_ + "/sync";
    return p == sync || p.rfind(sync + "/", 0) == 0;
  }
  // The file's bytes in one read (a root holds many files; a read a character at a time costs seconds).
  static std::string Read(const std::string& p) {
    std::ifstream in(p, std::ios::binary | std::ios::ate);
    if (!in) return "";
    std::string bytes(size_t(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    bytes.resize(size_t(in.gcount()));
    return bytes;
  }
  static std::string Stamp(const std::string& p) {
    struct stat st;
    if (stat(p.c_str(), &st) != 0) return "";
    return std::to_string(st.st_ino) + "/" + std::to_string(st.st_size) + "/" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
  }
  std::string root_;
  std::map<std::string, File> files_;
  std::set<std::string> dirs_;
};

// ---- the whole root's picture ------------------------------------------------------------------------

// The machine root as its next reader finds it, by its path in the root: every folder ("folder"), every
// link ("link to ..."), every file's bytes (a file of more than 4 MB, a library no command writes in
// place, by its size and identity). Left out is what no reader takes for stored state: the sync folder
// (locks and change counters), the lock files elsewhere, the stand-ins' folder (their call logs and the
// scripts a test gives them, made by whichever stand-in logs first), and the compiled images of the data
// files (".BCS"), a cache whose next load makes it again from its data file. A printer's spooler record
// is pictured as its reader takes it, with the values of its data log applied and without the token that
// ties the two (drawn anew at every rewrite of the record): two records that give a reader the same
// printer picture alike however their values were written.
using RootPicture = std::map<std::string, std::string>;

namespace detail {

// A file's bytes in one read (a root is pictured after every run of a road: a character at a time would
// cost the sanitized build seconds).
inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::string();
  std::string bytes(size_t(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), std::streamsize(bytes.size()));
  bytes.resize(size_t(in.gcount()));
  return bytes;
}

inline std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The key of a printer-data value in a record's "Data=key|name|type|hex" or a log line's "key|name|..."
// (upper-cased, as the spooler matches them).
inline std::string DataValueKey(const std::string& body) {
  size_t second = body.find('|');
  second = second == std::string::npos ? second : body.find('|', second + 1);
  std::string key = body.substr(0, second);
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return key;
}

// A printer record with the whole, current lines of its data log applied, as the spooler reads it.
inline std::string PrinterRecordAsRead(const std::string& record, const std::string& log) {
  std::vector<std::string> lines = TextLines(record);
  std::string token;
  for (std::string& line : lines)
    if (line.rfind("DataLog=", 0) == 0) {
      token = line.substr(8);
      line = "DataLog=(token)";
    } else if (line.rfind("Identity=", 0) == 0) {
      line = "Identity=(token)";  // new with every add of the printer, as a run of the same command does
    }
  // The log's lines: "token|key|name|type|hex|sum", the sum over all before it.
  size_t end = std::find(lines.begin(), lines.end(), "End") - lines.begin();
  for (const std::string& line : TextLines(token.empty() ? std::string() : log.substr(0, std::min(log.find('\0'), log.size())))) {
    const size_t bar = line.rfind('|');
    if (bar == std::string::npos || line.size() - bar != 17 || line.rfind(token + "|", 0) != 0) continue;
    unsigned long long sum = 1469598103934665603ull;
    for (size_t i = 0; i < bar; ++i) sum = (sum ^ (unsigned char)line[i]) * 1099511628211ull;
    char text[24];
    std::snprintf(text, sizeof text, "%016llX", sum);
    if (line.substr(bar + 1) != text) continue;
    const std::string body = line.substr(token.size() + 1, bar - token.size() - 1);
    auto same = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.rfind("Data=", 0) == 0 && DataValueKey(l.substr(5)) == DataValueKey(body);
    });
    if (same != lines.end()) {
      *same = "Data=" + body;
    } else {
      lines.insert(lines.begin() + std::ptrdiff_t(end), "Data=" + body);
      ++end;
    }
  }
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

}  // namespace detail

inline RootPicture PictureOfRoot(const std::string& root) {
  namespace fs = std::filesystem;
  RootPicture files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = it->path().lexically_relative(root).string();
    if (rel == "sync" || rel == "companions") {
      it.disable_recursion_pending();
      continue;
    }
    const std::string leaf = it->path().filename().string();
    auto endsWith = [&](const char* end) {
      const std::string e = end;
      return leaf.size() >= e.size() && leaf.compare(leaf.size() - e.size(), e.size(), e) == 0;
    };
    if (endsWith(".lock") || endsWith(".BCS")) continue;
    struct stat st;
    if (lstat(it->path().c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) files[rel] = "folder";
    else if (S_ISLNK(st.st_mode)) files[rel] = "link to " + fs::read_symlink(it->path()).string();
    else if (S_ISREG(st.st_mode) && st.st_size > (4 << 20))
      files[rel] = std::to_string(st.st_size) + " bytes, file " + std::to_string(st.st_ino);
    else if (S_ISREG(st.st_mode)) files[rel] = detail::ReadWhole(it->path());
    else files[rel] = "other";
  }
  // The spooler's printer records as read, their data logs in them.
  const std::string records = "spool/printers/", logs = "spool/printerdata/";
  for (auto& [rel, bytes] : files) {
    if (rel.rfind(records, 0) != 0 || rel.size() < 4 || rel.substr(rel.size() - 4) != ".prn") continue;
    const std::string log = logs + rel.substr(records.size(), rel.size() - records.size() - 4) + ".log";
    auto kept = files.find(log);
    bytes = detail::PrinterRecordAsRead(bytes, kept == files.end() ? std::string() : kept->second);
  }
  for (auto it = files.begin(); it != files.end();)
    it = it->first.rfind(logs, 0) == 0 && it->first.size() > 4 && it->first.substr(it->first.size() - 4) == ".log"
             ? files.erase(it)
             : std::next(it);
  return files;
}

// `picture` (of a copy of a root) with the changes that took the root from `before` to `after`: the
// copy as the same run leaves it, whose files of its own (a large library by its identity) stay its own.
inline RootPicture AsChangedBy(RootPicture picture, const RootPicture& before, const RootPicture& after) {
  for (const auto& [path, bytes] : after)
    if (!before.count(path) || before.at(path) != bytes) picture[path] = bytes;
  for (const auto& [path, bytes] : before)
    if (!after.count(path)) picture.erase(path);
  return picture;
}

namespace detail {
// What a text file's change is, in a few of its lines: those the new bytes have ("+") and the old lack,
// and the other way round ("-"); nothing for bytes that are no text.
inline std::string ChangedLines(const std::string& was, const std::string& is) {
  if (was.find('\0') != std::string::npos || is.find('\0') != std::string::npos) return "";
  const std::vector<std::string> a = TextLines(was), b = TextLines(is);
  std::string out;
  int shown = 0;
  auto cut = [](const std::string& l) { return l.size() > 120 ? l.substr(0, 120) + "..." : l; };
  for (const std::string& l : b)
    if (std::find(a.begin(), a.end(), l) == a.end() && shown++ < 4) out += "      + " + cut(l) + "\n";
  for (const std::string& l : a)
    if (std::find(b.begin(), b.end(), l) == b.end() && shown++ < 8) out += "      - " + cut(l) + "\n";
  if (out.empty()) {
    // The same lines otherwise: where they first part.
    size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
    out = "      the same lines, " + std::to_string(b.size()) + " against " + std::to_string(a.size()) +
          ", parting at line " + std::to_string(n + 1) + ": " + cut(n < b.size() ? b[n] : "(end)") + " against " +
          cut(n < a.size() ? a[n] : "(end)") + "\n";
  }
  return out;
}
}  // namespace detail

// The paths whose pictures differ between two pictures of a root, a line each ("changed", with a few of
// a text's lines when `lines`, "gone", "new"); empty when they are alike.
inline std::string PictureDifferences(const RootPicture& before, const RootPicture& after, bool lines = true) {
  std::string out;
  for (const auto& [path, was] : before) {
    auto now = after.find(path);
    if (now == after.end()) out += "  gone: " + path + "\n";
    else if (now->second != was)
      out += "  changed: " + path + "\n" + (lines ? detail::ChangedLines(was, now->second) : std::string());
  }
  for (const auto& [path, is] : after)
    if (!before.count(path)) out += "  new: " + path + "\n";
  return out;
}

}  // namespace kvtest
