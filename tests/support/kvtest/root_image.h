// A machine root put back as it was between the runs of a test that changes it: the regular files of
// the root with their bytes (files of more than 4 MB, the libraries, only by name: tests do not write
// them), and its folders. Its sync folder is left alone: the locks and the change counters that the
// processes on the root share while they run are no stored state, and the counters only go forward.
#pragma once
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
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
    for (auto& [p, f] : files_) {
      if (f.big || Stamp(p) == f.stamp) continue;
      std::ofstream(p, std::ios::binary | std::ios::trunc) << f.bytes;
      f.stamp = Stamp(p);
    }
    // Put back, the counters would come round again to values under which a process kept its copies of
    // files written since the image (a forked child starts with its parent's), and it would take such a
    // copy for the file put back. Moved on, they make every kept copy stale.
    kvp::test::NoteOutsideChange();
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

}  // namespace kvtest
