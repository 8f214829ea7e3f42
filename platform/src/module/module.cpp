// The module loader: machine names to host shared objects, reference counts, built-in modules.
//
// Loading the same module again must cost next to nothing while it is loaded: a module loaded by its
// full path is found again from the path without asking the host about files. A module whose last
// reference goes is unloaded at once, its destructors running in FreeLibrary, so the next load reads the
// file as it is then, however it was changed in between.
#include "kvplat/module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "kvplat/codepage.h"
#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/root.h"
#include "kvplat/text.h"
#include "../core/watch.h"
#include "../file/internal.h"

namespace {

constexpr const char16_t* kBuiltins[] = {
    u"kernel32.dll", u"kernelbase.dll", u"ntdll.dll",   u"user32.dll",   u"gdi32.dll",   u"advapi32.dll",
    u"userenv.dll",  u"shell32.dll",    u"ole32.dll",   u"oleaut32.dll", u"shlwapi.dll", u"version.dll",
    u"winspool.drv", u"comctl32.dll",   u"comdlg32.dll", u"uxtheme.dll", u"mscms.dll",
};
const std::u16string kSystemDir = u"C:\\Windows\\System32";

struct Module {
  uintptr_t handle = 0;
  std::string key;           // real host path, "builtin:<name>" or "process"
  std::string hostPath;
  std::u16string machinePath;
  std::u16string baseName;   // the name it is known by ("X.dll")
  void* dl = nullptr;
  bool data = false;
  bool builtin = false;
  bool pinned = false;
  unsigned refs = 0;
};

// What a full path resolved to, for finding a loaded module again.
struct Resolved {
  std::string host;
  std::u16string machine;
  std::string key;
};

struct Loader {
  std::recursive_mutex mu;  // constructors and destructors of modules load and free others
  std::map<uintptr_t, std::unique_ptr<Module>> byHandle;
  std::vector<std::u16string> searchDirs;
  std::u16string processPath;
  std::vector<std::string> unloading;  // modules whose destructors are running
  std::map<std::u16string, Resolved> resolved;  // by lower-case full path and "|d" for data-file loads
  // The real path of each host folder a module was loaded from, with the folder's identity when it was
  // resolved: a module's key is its folder's real path and its name, so a load from a folder met before
  // asks the host two questions instead of one per component of the path.
  struct RealDir {
    dev_t dev = 0;
    ino_t ino = 0;
    std::string real;
  };
  std::map<std::string, RealDir> realDirs;
  uintptr_t next = 0x10000000;
};
Loader& L() {
  static auto* l = new Loader();
  return *l;
}

std::u16string Lower(std::u16string s) {
  for (auto& c : s) c = kvp::LowerChar(c);
  return s;
}
std::u16string BaseOfMachine(std::u16string_view p) {
  size_t s = p.find_last_of(u"\\/");
  return std::u16string(s == std::u16string_view::npos ? p : p.substr(s + 1));
}
std::u16string DirOfMachine(std::u16string_view p) {
  size_t s = p.find_last_of(u"\\/");
  return s == std::u16string_view::npos ? std::u16string() : std::u16string(p.substr(0, s));
}

bool IsBuiltinName(const std::u16string& base) {
  std::u16string l = Lower(base);
  for (auto* b : kBuiltins)
    if (l == b) return true;
  return false;
}

// What the system loader reads of a shared object's image as its program headers map it, checked against
// the file before the loader maps it: the loader trusts every address the headers and the dynamic section
// name, and reaches an address that no segment maps, or bytes past the end of a file cut short (a copy
// that stopped on a full disk, a damaged one), with a fault that ends the process.
class ElfImage {
 public:
  // The file's first bytes (its first header and, where a linker places them, the program headers after
  // it) are read once.
  ElfImage(int fd, uint64_t size) : fd_(fd), size_(size) {
    const ssize_t got = pread(fd_, head_, sizeof head_, 0);
    headBytes_ = got > 0 ? size_t(got) : 0;
  }

  // Whether the image is a shared object of this machine's kind whose headers, segments and dynamic
  // section lie within the file, each table the dynamic section names within a segment.
  bool Sound() {
    ElfW(Ehdr) e;
    if (!Read(&e, sizeof e, 0) || std::memcmp(e.e_ident, ELFMAG, SELFMAG) != 0 ||
        e.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) || e.e_type != ET_DYN ||
        e.e_phentsize != sizeof(ElfW(Phdr)) || e.e_phnum == 0 || e.e_phnum >= 256)
      return false;
    const uint64_t headers = uint64_t(e.e_phnum) * sizeof(ElfW(Phdr));
    if (e.e_phoff > size_ || size_ - e.e_phoff < headers) return false;
    ph_.resize(e.e_phnum);
    if (!Read(ph_.data(), size_t(headers), e.e_phoff)) return false;
    // The loaded segments: readable, within the file, in the order of their addresses and of their bytes in
    // the file without overlapping (the loader maps them all in one reservation from the first to the
    // last), the first one mapping the headers the loader reads from memory, and the code all of the file
    // (the loader runs what a segment's memory holds beyond its file bytes: zeros).
    constexpr uint64_t kMostSpan = uint64_t(1) << 30;
    const ElfW(Phdr)* last = nullptr;
    for (const ElfW(Phdr)& p : ph_) {
      if (p.p_type != PT_LOAD) continue;
      if (!(p.p_flags & PF_R) || p.p_offset > size_ || p.p_filesz > size_ - p.p_offset || p.p_filesz > p.p_memsz ||
          p.p_memsz > kMostSpan || (p.p_align & (p.p_align - 1)) != 0 ||
          (p.p_align > 1 && p.p_vaddr % p.p_align != p.p_offset % p.p_align) ||
          ((p.p_flags & PF_X) && p.p_filesz != p.p_memsz))
        return false;
      if (!last && (p.p_offset != 0 || p.p_filesz < e.e_phoff + headers)) return false;
      if (last && (p.p_vaddr < last->p_vaddr + last->p_memsz || p.p_offset < last->p_offset + last->p_filesz ||
                   p.p_vaddr + p.p_memsz - loads_.front()->p_vaddr > kMostSpan))
        return false;
      if (!last && p.p_vaddr > kMostSpan) return false;
      last = &p;
      loads_.push_back(&p);
    }
    if (loads_.empty()) return false;
    // The segments the loader or the unwinder reads from memory lie in a loaded one, each byte of the file
    // where the loaded segment maps it.
    const ElfW(Phdr)* dynamic = nullptr;
    for (const ElfW(Phdr)& p : ph_) {
      switch (p.p_type) {
        case PT_DYNAMIC:
          if (dynamic) return false;
          dynamic = &p;
          [[fallthrough]];
        case PT_PHDR:
        case PT_INTERP:
        case PT_NOTE:
        case PT_GNU_EH_FRAME:
        case PT_GNU_PROPERTY:
          if (!FileBacked(p.p_vaddr, p.p_filesz, p.p_offset) || p.p_memsz != p.p_filesz) return false;
          break;
        case PT_TLS:
          if (!FileBacked(p.p_vaddr, p.p_filesz, p.p_offset)) return false;
          break;
        case PT_GNU_RELRO: {
          // Protected whole pages of one loaded segment once relocated (the last page as far as it goes).
          const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
          const ElfW(Phdr)* in = Holding(p.p_vaddr, 0);
          if (!in || p.p_memsz > (in->p_vaddr + in->p_memsz + page - 1) / page * page - p.p_vaddr) return false;
          break;
        }
        default:
          break;
      }
    }
    return dynamic && DynamicSound(*dynamic);
  }

 private:
  bool Read(void* to, size_t n, uint64_t at) const {
    if (at > size_ || size_ - at < n) return false;
    if (at <= headBytes_ && headBytes_ - at >= n) {
      std::memcpy(to, head_ + at, n);
      return true;
    }
    return pread(fd_, to, n, off_t(at)) == ssize_t(n);
  }
  // The loaded segment whose memory holds [vaddr, vaddr + n), or none.
  const ElfW(Phdr)* Holding(uint64_t vaddr, uint64_t n) const {
    for (const ElfW(Phdr)* p : loads_)
      if (vaddr >= p->p_vaddr && vaddr - p->p_vaddr <= p->p_memsz && n <= p->p_memsz - (vaddr - p->p_vaddr)) return p;
    return nullptr;
  }
  bool Mapped(uint64_t vaddr, uint64_t n) const { return Holding(vaddr, n) != nullptr; }
  // Where the file's bytes of [vaddr, vaddr + n) lie as the loaded segments map them (UINT64_MAX: not all
  // of them come from the file).
  uint64_t FileOffset(uint64_t vaddr, uint64_t n) const {
    const ElfW(Phdr)* p = Holding(vaddr, n);
    if (!p || vaddr - p->p_vaddr > p->p_filesz || n > p->p_filesz - (vaddr - p->p_vaddr)) return UINT64_MAX;
    return p->p_offset + (vaddr - p->p_vaddr);
  }
  // Whether `vaddr` is an address of code the file holds.
  bool Code(uint64_t vaddr) const {
    const ElfW(Phdr)* p = Holding(vaddr, 1);
    return p && (p->p_flags & PF_X) && vaddr - p->p_vaddr < p->p_filesz;
  }
  // Whether [vaddr, vaddr + n) is mapped from the file at `offset`.
  bool FileBacked(uint64_t vaddr, uint64_t n, uint64_t offset) const { return FileOffset(vaddr, n) == offset; }

  // The dynamic section as the file holds it: each table the loader reads through it in a loaded segment
  // (with its size, where the section gives one), the GNU hash table's header as the loader takes it, and
  // every name within the string table.
  bool DynamicSound(const ElfW(Phdr)& p) {
    const size_t count = size_t(p.p_filesz / sizeof(ElfW(Dyn)));
    if (count == 0 || count > 4096) return false;
    std::vector<ElfW(Dyn)> dyn(count);
    if (!Read(dyn.data(), count * sizeof(ElfW(Dyn)), p.p_offset)) return false;
    uint64_t value[DT_NUM] = {};
    bool has[DT_NUM] = {};
    bool hasGnuHash = false;
    uint64_t gnuHash = 0, versym = 0, verdef = 0, verneed = 0;
    std::vector<uint64_t> names;
    bool ended = false;
    for (const ElfW(Dyn)& d : dyn) {
      if (d.d_tag == DT_NULL) {
        ended = true;
        break;
      }
      const uint64_t v = uint64_t(d.d_un.d_val);
      if (d.d_tag >= 0 && d.d_tag < DT_NUM) {
        value[d.d_tag] = v;
        has[d.d_tag] = true;
      }
      switch (d.d_tag) {
        case DT_NEEDED:
        case DT_SONAME:
        case DT_RPATH:
        case DT_RUNPATH:
          names.push_back(v);
          break;
        case DT_GNU_HASH:
          hasGnuHash = true;
          gnuHash = v;
          if (!Mapped(v, 16)) return false;
          break;
        case DT_VERSYM:
          versym = v;
          break;
        case DT_VERDEF:
          verdef = v;
          break;
        case DT_VERNEED:
          verneed = v;
          break;
        default:
          break;
      }
    }
    if (!ended || !has[DT_STRTAB] || !has[DT_SYMTAB] || (!has[DT_HASH] && !hasGnuHash)) return false;
    for (uint64_t a : {versym, verdef, verneed})
      if (a && !Mapped(a, 1)) return false;
    // The tables and their sizes.
    const std::pair<int, int> sized[] = {{DT_STRTAB, DT_STRSZ},       {DT_RELA, DT_RELASZ},
                                         {DT_REL, DT_RELSZ},          {DT_JMPREL, DT_PLTRELSZ},
                                         {DT_INIT_ARRAY, DT_INIT_ARRAYSZ}, {DT_FINI_ARRAY, DT_FINI_ARRAYSZ},
                                         {DT_PREINIT_ARRAY, DT_PREINIT_ARRAYSZ}, {DT_RELR, DT_RELRSZ}};
    for (const auto& [table, bytes] : sized)
      if (has[table] && !Mapped(value[table], has[bytes] ? value[bytes] : 1)) return false;
    for (int single : {DT_SYMTAB, DT_HASH, DT_PLTGOT})
      if (has[single] && !Mapped(value[single], 1)) return false;
    // The code the loader runs at the load and the unload: its entries, and each address an array of them
    // holds in the file (one the relocations fill in holds none there), in code of the file.
    for (int entry : {DT_INIT, DT_FINI})
      if (has[entry] && !Code(value[entry])) return false;
    for (const auto& [array, bytes] : {std::pair{DT_INIT_ARRAY, DT_INIT_ARRAYSZ}, std::pair{DT_FINI_ARRAY, DT_FINI_ARRAYSZ},
                                       std::pair{DT_PREINIT_ARRAY, DT_PREINIT_ARRAYSZ}}) {
      if (!has[array]) continue;
      const uint64_t n = has[bytes] ? value[bytes] / sizeof(ElfW(Addr)) : 0;
      const uint64_t at = FileOffset(value[array], n * sizeof(ElfW(Addr)));
      if (n > 4096 || (n && at == UINT64_MAX)) return false;
      std::vector<ElfW(Addr)> code(n);
      if (n && !Read(code.data(), n * sizeof(ElfW(Addr)), at)) return false;
      for (ElfW(Addr) a : code)
        if (a && !Code(a)) return false;
    }
    for (uint64_t name : names)
      if (!has[DT_STRSZ] || name >= value[DT_STRSZ]) return false;
    if (hasGnuHash) {
      // The header: buckets, the first symbol hashed, the words of the Bloom filter (a power of two, as the
      // loader asserts it is) and its shift; then the filter and the buckets in the segment.
      uint32_t h[4];
      const uint64_t at = FileOffset(gnuHash, sizeof h);
      if (at == UINT64_MAX || !Read(h, sizeof h, at)) return false;
      if (h[0] == 0 || h[2] == 0 || (h[2] & (h[2] - 1)) != 0 ||
          !Mapped(gnuHash, sizeof h + uint64_t(h[2]) * sizeof(ElfW(Addr)) + uint64_t(h[0]) * 4))
        return false;
    }
    return true;
  }

  int fd_;
  uint64_t size_;
  unsigned char head_[1024];
  size_t headBytes_ = 0;
  std::vector<ElfW(Phdr)> ph_;
  std::vector<const ElfW(Phdr)*> loads_;
};

bool IsElfSharedObject(const std::string& host) {
  // A pipe in a module's place gives no bytes to the open that does not wait, and is no module.
  int fd = kvp::fs::OpenToRead(host);
  if (fd < 0) return false;
  // The loader maps each loaded segment of the file as its headers place it, and reaches past the end of
  // a file cut short (a copy that stopped on a full disk, a damaged one) with a fault that ends the process.
  struct stat st;
  const bool ok = fstat(fd, &st) == 0 && ElfImage(fd, uint64_t(st.st_size)).Sound();
  close(fd);
  return ok;
}

// Finds the regular file a machine path names: one look-up of its spelling in the common case, and none
// more for a name that no entry of the folder has in any case. ERROR_SUCCESS with `host`,
// ERROR_FILENAME_EXCED_RANGE, or another error when there is no regular file.
// A regular file at the machine path (through a link too); *link tells whether the name itself is a link,
// from the same look: the entry's own look answers for anything but a link, which alone is followed by a
// second.
DWORD FindFile(const std::u16string& machine, std::string& host, bool* link) {
  struct stat st;
  const kvp::NameCall c = kvp::fs::CallByFileName(machine.c_str(), host, [&](const std::string& h) {
    if (lstat(h.c_str(), &st) != 0) return false;
    *link = S_ISLNK(st.st_mode);
    return !*link || stat(h.c_str(), &st) == 0;
  });
  if (c.mapError) return c.mapError;
  return c.error == 0 && S_ISREG(st.st_mode) ? DWORD(ERROR_SUCCESS) : DWORD(ERROR_FILE_NOT_FOUND);
}

// Resolves a machine path of a module file in one folder: the exact name if it is a shared object (or
// any file for a data-file load), else the ".so" sibling. Returns ERROR_SUCCESS, ERROR_MOD_NOT_FOUND or
// ERROR_BAD_EXE_FORMAT; *machine is the path the module reports, *link whether its name is a link.
DWORD ResolveIn(const std::u16string& dir, const std::u16string& base, bool data, std::string* host, bool* link) {
  const kvp::rec::ModuleReads library;
  std::string h;
  DWORD err = FindFile(dir + u"\\" + base, h, link);
  if (err == ERROR_FILENAME_EXCED_RANGE) return err;
  bool sawFile = false;
  if (err == ERROR_SUCCESS) {
    sawFile = true;
    if (data || IsElfSharedObject(h)) {
      *host = h;
      return ERROR_SUCCESS;
    }
  }
  size_t dot = base.rfind(u'.');
  std::u16string so = (dot == std::u16string::npos ? base : base.substr(0, dot)) + u".so";
  if (FindFile(dir + u"\\" + so, h, link) == ERROR_SUCCESS && IsElfSharedObject(h)) {
    *host = h;
    return ERROR_SUCCESS;
  }
  return sawFile ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND;
}

std::string RealPath(const std::string& host) {
  char buf[PATH_MAX];
  return realpath(host.c_str(), buf) ? std::string(buf) : host;
}

// The real path of a folder and its identity from one open of it: the kernel names the folder an open
// descriptor holds with every link on the way followed, where realpath would read each name on the way.
// Where the kernel's names cannot be read (no /proc), realpath answers.
bool FolderRealPath(const std::string& dir, struct stat* ds, std::string* real) {
  const int fd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fstat(fd, ds) == 0;
  if (ok) {
    char self[40], buf[PATH_MAX];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(self, buf, sizeof buf);
    static constexpr std::string_view kGone = " (deleted)";
    if (n > 0 && n < ssize_t(sizeof buf) && buf[0] == '/' && !std::string_view(buf, size_t(n)).ends_with(kGone)) {
      real->assign(buf, size_t(n));
    } else if (realpath(dir.c_str(), buf)) {
      real->assign(buf);
    } else {
      ok = false;
    }
  }
  close(fd);
  return ok;
}

// The real path of a module file, its key: the real path of its folder (kept while the folder the name
// leads to stays the same one) and its own name, unless the name is a symbolic link, which is followed.
// `link` is what the look that found the file told of its name, where one did (else it is looked at).
std::string ModuleKey(const std::string& host, const bool* link = nullptr) {
  const size_t slash = host.rfind('/');
  if (slash == std::string::npos || slash == 0) return RealPath(host);
  if (link) {
    if (*link) return RealPath(host);
  } else if (struct stat st; lstat(host.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) {
    return RealPath(host);
  }
  const std::string dir = host.substr(0, slash);
  Loader& l = L();
  auto it = l.realDirs.find(dir);
  struct stat ds;
  if (it != l.realDirs.end()) {
    if (stat(dir.c_str(), &ds) != 0) return RealPath(host);
    if (it->second.dev != ds.st_dev || it->second.ino != ds.st_ino) it = l.realDirs.end();
  }
  if (it == l.realDirs.end()) {
    std::string real;
    if (!FolderRealPath(dir, &ds, &real)) return RealPath(host);
    if (l.realDirs.size() >= 64) l.realDirs.clear();
    it = l.realDirs.insert_or_assign(dir, Loader::RealDir{ds.st_dev, ds.st_ino, std::move(real)}).first;
  }
  const std::string& real = it->second.real;
  return (real.size() > 1 ? real : std::string()) + host.substr(slash);
}

Module* Find(uintptr_t h) {
  auto it = L().byHandle.find(h);
  return it == L().byHandle.end() ? nullptr : it->second.get();
}
Module* FindByKey(const std::string& key, bool data) {
  for (auto& [h, m] : L().byHandle)
    if (m->key == key && m->data == data) return m.get();
  return nullptr;
}
// The module the loader loaded from the host path `fname` (the name the host's loader reports for it).
Module* FindByHostPath(const char* fname) {
  for (auto& [h, m] : L().byHandle)
    if (!m->data && m->hostPath == fname) return m.get();
  return nullptr;
}
Module* FindByBaseName(const std::u16string& base) {
  std::u16string l = Lower(base);
  for (auto& [h, m] : L().byHandle)
    if (!m->data && Lower(m->baseName) == l) return m.get();
  return nullptr;
}

Module* Add(std::unique_ptr<Module> m) {
  Loader& l = L();
  m->handle = l.next;
  l.next += 0x10000;
  Module* raw = m.get();
  l.byHandle[raw->handle] = std::move(m);
  return raw;
}

HMODULE HandleOf(const Module* m) { return reinterpret_cast<HMODULE>(m->handle | (m->data ? 2 : 0)); }

void DropPaths() {
  Loader& l = L();
  std::lock_guard<std::recursive_mutex> g(l.mu);
  l.resolved.clear();
  l.realDirs.clear();
}

struct PathsRootHook {
  PathsRootHook() { kvp::OnRootChanged(&DropPaths); }
} g_pathsRootHook;

// At process exit the modules still loaded are unloaded, last loaded first, while the platform's state
// is whole: their unload work (the load entry's detach) may read profiles and printers. Registered after
// the first module is loaded, so it runs before the platform's own teardown; the state a module can
// reach is created once and never destroyed, so what is made later is still there too.
void UnloadAllAtExit() {
  Loader& l = L();
  std::lock_guard<std::recursive_mutex> g(l.mu);
  while (true) {
    auto it = std::find_if(l.byHandle.rbegin(), l.byHandle.rend(), [](const auto& e) {
      const Module& m = *e.second;
      return m.dl && !m.builtin && !m.pinned && m.key != "process";
    });
    if (it == l.byHandle.rend()) break;
    void* dl = it->second->dl;
    std::string key = it->second->key;
    l.byHandle.erase(std::next(it).base());
    l.unloading.push_back(key);
    dlclose(dl);
    l.unloading.pop_back();
  }
}

void UnloadAtExitOnce() {
  static bool registered = std::atexit(&UnloadAllAtExit) == 0;
  (void)registered;
}

void* PlatformDl() {
  static void* dl = [] {
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&LoadLibraryW), &info);
    return info.dli_fname ? dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD) : nullptr;
  }();
  return dl;
}

Module* Builtin(const std::u16string& base) {
  std::string key = "builtin:" + kvp::ToUtf8(Lower(base));
  if (Module* m = FindByKey(key, false)) return m;
  auto m = std::make_unique<Module>();
  m->key = key;
  m->machinePath = kSystemDir + u"\\" + Lower(base);
  m->baseName = base;
  m->dl = PlatformDl();
  m->builtin = true;
  m->pinned = true;
  return Add(std::move(m));
}

std::u16string DefaultProcessPath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string exe = n > 0 ? std::string(buf, size_t(n)) : "program";
  size_t s = exe.rfind('/');
  if (s != std::string::npos) exe = exe.substr(s + 1);
  return kSystemDir + u"\\" + kvp::FromUtf8(exe) + u".exe";
}

Module* Process() {
  if (Module* m = FindByKey("process", false)) return m;
  auto m = std::make_unique<Module>();
  m->key = "process";
  Loader& l = L();
  m->machinePath = l.processPath.empty() ? DefaultProcessPath() : l.processPath;
  m->baseName = BaseOfMachine(m->machinePath);
  m->dl = dlopen(nullptr, RTLD_NOW);
  m->pinned = true;
  return Add(std::move(m));
}

HMODULE Fail(DWORD err) {
  SetLastError(err);
  return nullptr;
}

bool DebugLoader() {
  static bool on = std::getenv("KV_LOADER_DEBUG") != nullptr;
  return on;
}

HMODULE Load(LPCWSTR name, DWORD flags) {
  if (!name || !*name) return Fail(ERROR_INVALID_PARAMETER);
  bool data = (flags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE)) != 0;
  std::u16string given(kvp::WView(name));
  for (auto& c : given)
    if (c == u'/') c = u'\\';
  std::u16string base = BaseOfMachine(given);
  if (base.empty()) return Fail(ERROR_MOD_NOT_FOUND);
  if (base.find(u'.') == std::u16string::npos) base += u".dll";
  else if (base.back() == u'.') base.pop_back();  // "X." asks for a name without extension
  bool bare = given.find(u'\\') == std::u16string::npos;

  Loader& l = L();
  std::lock_guard<std::recursive_mutex> g(l.mu);
  if (IsBuiltinName(base)) return reinterpret_cast<HMODULE>(Builtin(base)->handle);
  if (bare && !data) {
    if (Module* m = FindByBaseName(base)) {
      if (!m->builtin) ++m->refs;
      return reinterpret_cast<HMODULE>(m->handle);
    }
  }

  std::string host;
  std::u16string machine;
  std::u16string pathKey;
  DWORD err = ERROR_MOD_NOT_FOUND;
  if (!bare) {
    WCHAR full[MAX_PATH];
    if (given.size() >= MAX_PATH) return Fail(ERROR_FILENAME_EXCED_RANGE);
    DWORD n = GetFullPathNameW(given.c_str(), MAX_PATH, full, nullptr);
    if (n == 0 || n >= MAX_PATH) return Fail(ERROR_FILENAME_EXCED_RANGE);
    pathKey = Lower(std::u16string(full, n)) + (data ? u"|d" : u"");
    // The same path again: a loaded module is found without asking the host.
    auto hit = l.resolved.find(pathKey);
    if (hit != l.resolved.end()) {
      kvp::rec::NoteModule(hit->second.host);  // read as a load from the disk reads it
      if (Module* m = FindByKey(hit->second.key, false)) {
        if (!m->builtin) ++m->refs;
        return HandleOf(m);
      }
      if (data)
        if (Module* m = FindByKey(hit->second.key, true)) {
          ++m->refs;
          return HandleOf(m);
        }
    }
  }
  bool link = false;
  if (bare) {
    std::vector<std::u16string> dirs = l.searchDirs;
    dirs.push_back(kSystemDir);
    for (const auto& d : dirs) {
      DWORD e = ResolveIn(d, base, data, &host, &link);
      if (e == ERROR_SUCCESS) {
        machine = d + u"\\" + base;
        err = e;
        break;
      }
      if (e != ERROR_MOD_NOT_FOUND) err = e;
    }
  } else {
    WCHAR full[MAX_PATH];
    DWORD n = GetFullPathNameW(given.c_str(), MAX_PATH, full, nullptr);
    std::u16string dir = DirOfMachine(std::u16string_view(full, n));
    // A module not found is looked for again at every load: another program may have put it in place
    // since, by any means.
    err = ResolveIn(dir, base, data, &host, &link);
    machine = dir + u"\\" + base;
  }
  if (err != ERROR_SUCCESS) return Fail(err);

  std::string key = ModuleKey(host, &link);
  if (!pathKey.empty()) {
    if (l.resolved.size() >= 256) l.resolved.clear();
    l.resolved[pathKey] = Resolved{host, machine, key};
  }
  if (Module* m = FindByKey(key, false)) {
    if (!m->builtin) ++m->refs;
    return reinterpret_cast<HMODULE>(m->handle);
  }
  if (data) {
    if (Module* m = FindByKey(key, true)) {
      ++m->refs;
      return reinterpret_cast<HMODULE>(m->handle);
    }
    auto m = std::make_unique<Module>();
    m->key = key;
    m->hostPath = host;
    m->machinePath = machine;
    m->baseName = base;
    m->data = true;
    m->refs = 1;
    Module* raw = Add(std::move(m));
    return reinterpret_cast<HMODULE>(raw->handle | 2);  // data-file handles are marked, as the platform does
  }
  // The record exists before the load entry runs, so the module can find itself from its constructors.
  auto m = std::make_unique<Module>();
  m->key = key;
  m->hostPath = host;
  m->machinePath = machine;
  m->baseName = base;
  m->refs = 1;
  Module* raw = Add(std::move(m));
  void* dl = dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    if (DebugLoader()) std::fprintf(stderr, "kvplatform: cannot load %s: %s\n", host.c_str(), dlerror());
    l.byHandle.erase(raw->handle);
    return Fail(ERROR_MOD_NOT_FOUND);
  }
  raw->dl = dl;
  UnloadAtExitOnce();
  return reinterpret_cast<HMODULE>(raw->handle);
}

Module* FromHandle(HMODULE h) {
  uintptr_t v = uintptr_t(h);
  Module* m = Find(v & ~uintptr_t(3));
  if (!m || m->data != ((v & 2) != 0)) return nullptr;
  return m;
}

// The module whose code or data holds `addr`; an object the loader did not load (linked into the program
// or loaded by the host directly) gets a pinned record of its own.
Module* FromAddress(const void* addr) {
  Dl_info info{};
  if (!dladdr(addr, &info) || !info.dli_fname) return nullptr;
  void* self = PlatformDl();
  Dl_info pinfo{};
  dladdr(reinterpret_cast<void*>(&LoadLibraryW), &pinfo);
  if (pinfo.dli_fbase == info.dli_fbase && self) return Builtin(u"kernel32.dll");
  // A module this loader loaded (or recorded) is known by the name the host's loader reports for it: no
  // question to the host about its real path.
  if (Module* m = *info.dli_fname ? FindByHostPath(info.dli_fname) : nullptr) return m;
  std::string fname = info.dli_fname;
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (fname.empty() || (n > 0 && RealPath(fname) == std::string(exe, size_t(n)))) return Process();
  std::string key = RealPath(fname);
  if (Module* m = FindByKey(key, false)) return m;
  for (const auto& k : L().unloading)
    if (k == key) return nullptr;  // a module being unloaded is no longer found
  auto m = std::make_unique<Module>();
  m->key = key;
  m->hostPath = fname;
  std::string b = fname.substr(fname.rfind('/') + 1);
  if (b.size() > 3 && b.compare(b.size() - 3, 3, ".so") == 0) b = b.substr(0, b.size() - 3) + ".dll";
  m->baseName = kvp::FromUtf8(b);
  m->machinePath = kSystemDir + u"\\" + m->baseName;
  m->dl = dlopen(fname.c_str(), RTLD_NOW | RTLD_NOLOAD);
  m->pinned = true;
  return Add(std::move(m));
}

}  // namespace

KVAPI HMODULE LoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags) {
  if (file) return Fail(ERROR_INVALID_PARAMETER);
  return Load(name, flags);
}
KVAPI HMODULE LoadLibraryW(LPCWSTR name) { return Load(name, 0); }
KVAPI HMODULE LoadLibraryA(LPCSTR name) {
  if (!name) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string w;
  if (!kvp::AnsiToWide(name, &w)) return Fail(ERROR_INVALID_PARAMETER);
  return Load(w.c_str(), 0);
}

KVAPI FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  std::lock_guard<std::recursive_mutex> g(L().mu);
  Module* m = module ? FromHandle(module) : Process();
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!name || IS_INTRESOURCE(name) || m->data || !m->dl) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  dlerror();
  void* sym = dlsym(m->dl, name);
  if (!sym) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  // dlsym also searches the module's dependencies; only the module's own exports count.
  // The host's loader tells which object holds the symbol: that object is the module's own when it is
  // the module's link map, with no question to the host about either's path.
  link_map* lm = nullptr;
  link_map* holder = nullptr;
  Dl_info info{};
  if (dlinfo(m->dl, RTLD_DI_LINKMAP, &lm) == 0 && lm && lm->l_name && *lm->l_name &&
      dladdr1(sym, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP) && holder && holder != lm) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(sym);
}

KVAPI BOOL FreeLibrary(HMODULE module) {
  Loader& l = L();
  std::lock_guard<std::recursive_mutex> g(l.mu);
  Module* m = FromHandle(module);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (m->builtin || m->pinned || m->key == "process") return TRUE;
  if (m->refs > 1) {
    --m->refs;
    return TRUE;
  }
  void* dl = m->dl;
  std::string key = m->key;
  l.byHandle.erase(m->handle);  // gone before its destructors run, as for the platform
  if (dl) {
    l.unloading.push_back(key);
    dlclose(dl);
    l.unloading.pop_back();
  }
  return TRUE;
}

KVAPI HMODULE GetModuleHandleW(LPCWSTR name) {
  Loader& l = L();
  std::lock_guard<std::recursive_mutex> g(l.mu);
  if (!name) return reinterpret_cast<HMODULE>(Process()->handle);
  std::u16string given(kvp::WView(name));
  std::u16string base = BaseOfMachine(given);
  if (base.find(u'.') == std::u16string::npos) base += u".dll";
  if (IsBuiltinName(base)) return reinterpret_cast<HMODULE>(Builtin(base)->handle);
  bool bare = given.find_first_of(u"\\/") == std::u16string::npos;
  if (bare) {
    if (Module* m = FindByBaseName(base)) return reinterpret_cast<HMODULE>(m->handle);
  } else {
    WCHAR full[MAX_PATH];
    DWORD n = GetFullPathNameW(given.c_str(), MAX_PATH, full, nullptr);
    std::u16string lfull = Lower(std::u16string(full, n < MAX_PATH ? n : 0));
    for (auto& [h, m] : l.byHandle)
      if (!m->data && Lower(m->machinePath) == lfull) return reinterpret_cast<HMODULE>(m->handle);
  }
  return Fail(ERROR_MOD_NOT_FOUND);
}

KVAPI BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module) {
  if (!module || (flags & ~DWORD(7)) ||
      ((flags & GET_MODULE_HANDLE_EX_FLAG_PIN) && (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    if (module) *module = nullptr;
    return FALSE;
  }
  std::lock_guard<std::recursive_mutex> g(L().mu);
  Module* m;
  if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
    m = FromAddress(name);
  } else {
    HMODULE h = GetModuleHandleW(name);
    m = h ? FromHandle(h) : nullptr;
  }
  if (!m) {
    *module = nullptr;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if (flags & GET_MODULE_HANDLE_EX_FLAG_PIN) m->pinned = true;
  else if (!(flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) && !m->builtin) ++m->refs;
  *module = reinterpret_cast<HMODULE>(m->handle);
  return TRUE;
}

KVAPI BOOL DisableThreadLibraryCalls(HMODULE module) {
  std::lock_guard<std::recursive_mutex> g(L().mu);
  if (!FromHandle(module)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;  // this platform makes no per-thread calls into modules
}

namespace {
bool MachinePathOf(HMODULE module, std::u16string* out) {
  std::lock_guard<std::recursive_mutex> g(L().mu);
  Module* m = module ? FromHandle(module) : Process();
  if (!m) return false;
  *out = m->machinePath;
  return true;
}
}  // namespace

KVAPI DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  std::u16string p;
  if (!MachinePathOf(module, &p)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (p.size() < size) {
    kvp::WCopy(buffer, size, p.c_str());
    return DWORD(p.size());
  }
  kvp::WCopy(buffer, size, p.c_str());
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

KVAPI DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  std::u16string p;
  std::string a;
  if (!MachinePathOf(module, &p) || !kvp::WideToAnsi(p, &a)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  size_t n = a.size() < size ? a.size() : size - 1;
  std::memcpy(buffer, a.data(), n);
  buffer[n] = 0;
  if (a.size() < size) return DWORD(n);
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

namespace kvp {

DWORD AddModuleSearchDir(std::u16string_view machineDir) {
  std::u16string d(machineDir);
  while (!d.empty() && (d.back() == u'\\' || d.back() == u'/')) d.pop_back();
  std::string host;
  DWORD err = MapFilePath(d.c_str(), host);
  if (err) return err;
  Loader& l = L();
  std::lock_guard<std::recursive_mutex> g(l.mu);
  for (const auto& e : l.searchDirs)
    if (WEqualI(e, d)) return ERROR_SUCCESS;
  l.searchDirs.push_back(d);
  return ERROR_SUCCESS;
}

void ClearModuleSearchDirs() {
  std::lock_guard<std::recursive_mutex> g(L().mu);
  L().searchDirs.clear();
}

void SetProcessImagePath(std::u16string_view machinePath) {
  std::lock_guard<std::recursive_mutex> g(L().mu);
  L().processPath = std::u16string(machinePath);
  if (Module* m = FindByKey("process", false)) {
    m->machinePath = L().processPath.empty() ? DefaultProcessPath() : L().processPath;
    m->baseName = BaseOfMachine(m->machinePath);
  }
}

bool GetModuleInfo(HMODULE module, ModuleInfo* info) {
  std::lock_guard<std::recursive_mutex> g(L().mu);
  Module* m = FromHandle(module);
  if (!m || !info) return false;
  info->hostPath = m->hostPath;
  info->machinePath = m->machinePath;
  info->dlHandle = m->dl;
  info->dataFile = m->data;
  info->builtin = m->builtin;
  info->refs = m->refs;
  return true;
}

}  // namespace kvp
