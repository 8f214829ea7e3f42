// FindFirstFileW / FindNextFileW / FindClose over a snapshot of one folder.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "../core/watch.h"
#include "internal.h"
#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/root.h"
#include "kvplat/text.h"
#include "kvplat/time.h"

namespace {

using namespace kvp::fs;

// Lists one folder in full at the first call and then hands out the results from memory.
// FindFirstFileW splits the pattern into folder and mask, reads the folder, keeps the entries that
// Match accepts, has Fill turn each into a record and sorts them. The records live in a FindObject
// behind the returned handle, and FindNextFileW only advances its index, so later changes on disk
// don't show in a running search.
struct FindObject {
  std::vector<WIN32_FIND_DATAW> entries;
  size_t next = 0;
};
void CloseFind(void* p) { delete static_cast<FindObject*>(p); }

// Wildcard match without case: '*' any run, '?' one character.
bool Match(std::u16string_view pat, std::u16string_view name) {
  size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pat.size() && (pat[p] == u'?' || kvp::WFoldUpper(pat[p]) == kvp::WFoldUpper(name[n]))) {
      ++p;
      ++n;
    } else if (p < pat.size() && pat[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::u16string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == u'*') ++p;
  // "*.*" and "name." also match names without an extension, as the platform's matcher does.
  if (p + 1 == pat.size() && pat[p] == u'.') ++p;
  if (p + 2 == pat.size() && pat[p] == u'.' && pat[p + 1] == u'*') p += 2;
  return p == pat.size();
}

void Fill(WIN32_FIND_DATAW* d, const std::string& host, const std::u16string& name, const struct stat& st,
          ULONGLONG birth) {
  std::memset(d, 0, sizeof *d);
  auto ns = [](const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
  ULONGLONG creation = 0;
  // Passing `birth` even when it is 0 spares a second statx per entry; 0 makes the write time
  // stand in.
  d->dwFileAttributes = AttributesAndCreationOf(host, st, &creation, &birth);
  d->ftCreationTime = kvp::MakeFileTime(creation);
  d->ftLastAccessTime = kvp::MakeFileTime(kvp::FileTimeFromUnixNs(ns(st.st_atim)));
  d->ftLastWriteTime = kvp::MakeFileTime(kvp::FileTimeFromUnixNs(kvp::fs::WriteTimeNs(st)));
  ULONGLONG size = S_ISDIR(st.st_mode) ? 0 : ULONGLONG(st.st_size);
  // A size of 5 GiB (5368709120) gives high 1 and low 1073741824.
  d->nFileSizeHigh = DWORD(size >> 32);
  d->nFileSizeLow = DWORD(size);
  kvp::WCopy(d->cFileName, MAX_PATH, name.c_str());
}

}  // namespace

KVAPI HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  if (!pattern || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::u16string_view p = kvp::WView(pattern);
  size_t slash = p.find_last_of(u"\\/");
  // The separator stays with the folder, so "C:\*.txt" looks in "C:\" and not in "C:".
  std::u16string folder(slash == std::u16string_view::npos ? std::u16string_view() : p.substr(0, slash + 1));
  std::u16string mask(slash == std::u16string_view::npos ? p : p.substr(slash + 1));
  if (folder.empty()) folder = u".\\";
  std::string dirHost;
  struct stat dst;
  const kvp::NameCall c =
      CallByFileName(folder.c_str(), dirHost, [&](const std::string& h) { return stat(h.c_str(), &dst) == 0; });
  DWORD err = c.mapError;
  // The mapping sees only the folder, so the length of the whole pattern is checked here; the
  // "\\?\" prefix lifts the limit.
  if (err == ERROR_SUCCESS && p.size() >= MAX_PATH && !(p.size() > 4 && p.substr(0, 4) == u"\\\\?\\"))
    err = ERROR_FILENAME_EXCED_RANGE;
  if (err) {
    SetLastError(err);
    return INVALID_HANDLE_VALUE;
  }
  if (c.error || !S_ISDIR(dst.st_mode)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (mask.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::string root = kvp::MachineRoot();
  bool driveRoot = ParentOf(dirHost) == root;
  auto obj = new FindObject();
  kvp::rec::NoteListing(dirHost, true);
  if (DIR* d = opendir(dirHost.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (IsInternalName(n) || (driveRoot && (n == "." || n == ".."))) continue;
      std::u16string wn = kvp::FromUtf8(n);
      // cFileName holds MAX_PATH units with its terminator, so a longer name is left out rather
      // than cut.
      if (wn.size() >= MAX_PATH || !Match(mask, wn)) continue;
      // ".." is described by the listed folder itself, not by its parent.
      std::string host = n == "." || n == ".." ? dirHost : dirHost + "/" + n;
      // One query gives the entry's times with its birth, which an entry without a stored creation takes.
      struct stat st;
      ULONGLONG birth = 0;
      // The query follows links, so a dangling link is left out, as is an entry deleted since
      // readdir.
      if (!StatWithBirth(host, &st, &birth)) continue;
      WIN32_FIND_DATAW fd;
      Fill(&fd, host, wn, st, birth);
      struct stat own;
      // `st` describes a link's target, so the link itself shows only in d_type, or in lstat where
      // the file system gives no type.
      if (e->d_type == DT_LNK || (e->d_type == DT_UNKNOWN && lstat(host.c_str(), &own) == 0 && S_ISLNK(own.st_mode)))
        fd.dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
      // Assigned, not or-ed: stored bits such as hidden don't show on the dot entries.
      if (n == "." || n == "..") fd.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
      obj->entries.push_back(fd);
    }
    closedir(d);
  }
  // readdir promises no order, so sorting must precede taking entries[0].
  std::sort(obj->entries.begin(), obj->entries.end(), [](const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) {
    return kvp::WCompareI(kvp::WView(a.cFileName), kvp::WView(b.cFileName)) < 0;
  });
  if (obj->entries.empty()) {
    delete obj;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  *data = obj->entries[0];
  // Entry 0 has just been returned, so FindNextFileW starts at 1.
  obj->next = 1;
  HANDLE h = kvp::HandleCreate(kvp::kHandleKindFind, obj, &CloseFind);
  return h ? h : INVALID_HANDLE_VALUE;
}

KVAPI BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) {
  auto f = kvp::HandleRef<FindObject>(find, kvp::kHandleKindFind);
  if (!f) return FALSE;
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // `next` stays at the end, so further calls fail the same way.
  if (f->next >= f->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *data = f->entries[f->next++];
  return TRUE;
}

KVAPI BOOL FindClose(HANDLE find) { return kvp::HandleClose(find, kvp::kHandleKindFind); }
