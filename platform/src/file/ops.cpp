// Operations on files and folders by name: delete, copy, move, attributes, folders.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "internal.h"
#include "../profile/store_file.h"
#include "kvplat/changes.h"
#include "kvplat/error.h"
#include "kvplat/error_words.h"
#include "kvplat/file.h"
#include "kvplat/heap.h"
#include "kvplat/root.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "kvplat/time.h"

namespace {

using namespace kvp::fs;

BOOL Fail(DWORD err) {
  SetLastError(err);
  return FALSE;
}

// Maps a name (the platform's own bookkeeping names are refused by the mapping).
DWORD Map(LPCWSTR name, std::string& host, size_t maxLen = MAX_PATH) { return kvp::MapFilePath(name, host, maxLen); }

// Looks an entry up by name: one look-up when an entry of that spelling exists, as it mostly does
// (CallByFileName). `birth`, when given, receives the host's birth time from the same query (see
// StatWithBirth).
DWORD StatByName(LPCWSTR name, std::string& host, struct stat* st, ULONGLONG* birth = nullptr) {
  const kvp::NameCall c = CallByFileName(name, host, [&](const std::string& h) {
    return birth ? StatWithBirth(h, st, birth) : stat(h.c_str(), st) == 0;
  });
  if (c.mapError) return c.mapError;
  if (c.missing) return ERROR_FILE_NOT_FOUND;
  return c.error ? ErrorFromErrno(c.error, host) : DWORD(ERROR_SUCCESS);
}

// A temporary name beside the file, named after it and this process, as the whole-file replacements name
// theirs: what a killed copy left there goes with the next copy onto the file.
std::string TempBeside(const std::string& host) {
  kvp::store::RemoveStaleTemps(ParentOf(host));
  return kvp::store::TempPathFor(ParentOf(host), BaseOf(host));
}

// Whether a folder holds anything but the platform's bookkeeping.
bool FolderEmpty(const std::string& host) {
  DIR* d = opendir(host.c_str());
  if (!d) return true;
  bool empty = true;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == ".." || IsInternalName(n)) continue;
    empty = false;
    break;
  }
  closedir(d);
  return empty;
}

// A drive's or share's own folder: never removed or renamed.
bool IsTopLevel(const std::string& host) {
  std::string root = kvp::MachineRoot();
  std::string parent = ParentOf(host);
  return parent == root || parent == root + "/unc" || host == root + "/unc";
}

void RemoveBookkeeping(const std::string& host) {
  std::string meta = host + "/" + kMetaDir;
  if (DIR* d = opendir(meta.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      kvp::ChangesNote(meta + "/" + n);
      unlink((meta + "/" + n).c_str());
      kvp::ChangesWritten(meta + "/" + n);
    }
    closedir(d);
    kvp::ChangesNote(meta);
    rmdir(meta.c_str());
    kvp::ChangesWritten(meta);
  }
}

}  // namespace

KVAPI BOOL DeleteFileW(LPCWSTR name) {
  std::string host;
  DWORD err = Map(name, host);
  if (err) return Fail(err);
  struct stat st;
  if (lstat(host.c_str(), &st) != 0) return Fail(ErrorFromErrno(errno, host));
  if (S_ISDIR(st.st_mode)) return Fail(kvp::FolderInTheWayOf(host));
  if (IsReadOnly(host)) return Fail(kvp::AccessDenied());
  if (!ShareAllowsDelete({st.st_dev, st.st_ino})) return Fail(ERROR_SHARING_VIOLATION);
  if (const DWORD cause = kvp::test::ShouldFailNameChange()) return Fail(cause);
  kvp::ChangesNote(host);
  NoteFileChangeOf(host);
  if (unlink(host.c_str()) != 0) return Fail(ErrorFromErrno(errno, host));
  kvp::ChangesWritten(host);
  DropMeta(host);
  return TRUE;
}

KVAPI BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
  std::string src, dst;
  DWORD err = Map(from, src);
  if (!err) err = Map(to, dst);
  if (err) return Fail(err);
  struct stat sst, dstst;
  if (stat(src.c_str(), &sst) != 0) return Fail(ErrorFromErrno(errno, src));
  if (S_ISDIR(sst.st_mode)) return Fail(kvp::FolderInTheWayOf(src));
  // The copy replaces the file the name leads to: a link to a file stays a link, and one to nothing is
  // refused. The name keeps the attributes.
  const std::string named = dst;
  if (const DWORD refused = kvp::WriteTargetOf(named, &dst)) return Fail(refused);
  bool dstExists = stat(dst.c_str(), &dstst) == 0;
  if (dstExists) {
    if (failIfExists) return Fail(ERROR_FILE_EXISTS);
    if (S_ISDIR(dstst.st_mode)) return Fail(kvp::FolderInTheWayOf(dst));
    if (IsReadOnly(named)) return Fail(kvp::AccessDenied());
    if (dstst.st_dev == sst.st_dev && dstst.st_ino == sst.st_ino) return Fail(ERROR_SHARING_VIOLATION);
    if (!ShareAllowsDelete({dstst.st_dev, dstst.st_ino})) return Fail(ERROR_SHARING_VIOLATION);
  }
  int in = open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail(ErrorFromErrno(errno, src));
  std::string tmp = TempBeside(dst);
  kvp::ChangesNote(dst);
  int out = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) {
    int e = errno;
    close(in);
    return Fail(ErrorFromErrno(e, dst));
  }
  // The bytes go in whole blocks of the change set's digest, which is made of them on the way: the copy
  // is not read back to tell what this process wrote there.
  static_assert(kvp::ChangesDigest::kBlock == 65536);
  char buf[kvp::ChangesDigest::kBlock];
  kvp::ChangesDigest digest;
  err = ERROR_SUCCESS;
  for (bool end = false; !end && !err;) {
    size_t n = 0;
    while (n < sizeof buf) {
      const ssize_t got = read(in, buf + n, sizeof buf - n);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) err = ERROR_READ_FAULT;
      if (got <= 0) {
        end = true;
        break;
      }
      n += size_t(got);
    }
    if (err || n == 0) break;
    if (const DWORD cause = kvp::test::ShouldFailWrite()) {
      err = cause;
      break;
    }
    for (size_t off = 0; off < n;) {
      ssize_t w = write(out, buf + off, n - off);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        err = errno == ENOSPC || errno == EDQUOT ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
        break;
      }
      off += size_t(w);
    }
    if (!err) digest.Add(std::string_view(buf, n));
  }
  if (!err) {
    timespec ts[2] = {sst.st_atim, sst.st_mtim};
    futimens(out, ts);
  }
  close(in);
  if (close(out) != 0 && !err) err = ERROR_WRITE_FAULT;
  if (!err) err = kvp::test::ShouldFailNameChange();  // the copy put in place
  if (!err) NoteFileChangeOf(dst);
  if (!err && rename(tmp.c_str(), dst.c_str()) != 0) err = ErrorFromErrno(errno, dst);
  if (err) {
    unlink(tmp.c_str());
    return Fail(err);
  }
  kvp::ChangesWritten(dst, digest);
  CopyMeta(src, named);
  return TRUE;
}

namespace {
// What the file a move replaces must still hold for the move to go on (MoveFileOverUnchanged).
struct Unchanged {
  bool present;
  kvp::Digest128 digest;
  bool* changed;
};
// ERROR_SUCCESS when the host file `dst` holds what `expected` says, ERROR_SHARING_VIOLATION when it holds
// something else, or the error of a file that could not be read (its cause, not another program's change).
DWORD StandsAsExpected(const std::string& dst, const Unchanged& expected) {
  std::string bytes, why;
  const DWORD read = kvp::ReadHostFile(dst, size_t(1) << 31, &bytes, &why);
  if (read == ERROR_FILE_NOT_FOUND) return expected.present ? DWORD(ERROR_SHARING_VIOLATION) : DWORD(ERROR_SUCCESS);
  if (read != ERROR_SUCCESS) return read;
  return expected.present && kvp::Hash128(bytes.data(), bytes.size()) == expected.digest ? DWORD(ERROR_SUCCESS)
                                                                                          : DWORD(ERROR_SHARING_VIOLATION);
}
BOOL MoveFileChecked(LPCWSTR from, LPCWSTR to, DWORD flags, const Unchanged* expected);
}  // namespace

KVAPI BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) { return MoveFileChecked(from, to, flags, nullptr); }

namespace kvp {
BOOL MoveFileOverUnchanged(LPCWSTR from, LPCWSTR to, bool present, const Digest128& digest, bool* changed) {
  if (changed) *changed = false;
  const Unchanged expected{present, digest, changed};
  return MoveFileChecked(from, to, MOVEFILE_REPLACE_EXISTING, &expected);
}
}  // namespace kvp

namespace {
BOOL MoveFileChecked(LPCWSTR from, LPCWSTR to, DWORD flags, const Unchanged* expected) {
  if (!to || (flags & MOVEFILE_DELAY_UNTIL_REBOOT)) return Fail(ERROR_INVALID_PARAMETER);
  std::string src, dst;
  DWORD err = Map(from, src);
  if (!err) err = Map(to, dst);
  if (err) return Fail(err);
  struct stat sst, dstst;
  if (lstat(src.c_str(), &sst) != 0) return Fail(ErrorFromErrno(errno, src));
  if (IsTopLevel(src) || IsTopLevel(dst)) return Fail(kvp::AccessDenied());
  if (!ShareAllowsDelete({sst.st_dev, sst.st_ino})) return Fail(ERROR_SHARING_VIOLATION);
  bool dstExists = lstat(dst.c_str(), &dstst) == 0;
  // A file put in place of a symbolic link goes where every writer's bytes go (WriteTargetOf): into the
  // link's file, the link kept; never through a link to nothing, which is refused and named. A rename over
  // the link would put a plain file in its place unasked.
  bool followed = false;
  if (dstExists && S_ISLNK(dstst.st_mode) && (flags & MOVEFILE_REPLACE_EXISTING) && !S_ISDIR(sst.st_mode)) {
    std::string target;
    if (const DWORD refused = kvp::WriteTargetOf(dst, &target)) return Fail(refused);
    followed = target != dst;
    dst = std::move(target);
    dstExists = lstat(dst.c_str(), &dstst) == 0;
  }
  if (dstExists && dstst.st_dev == sst.st_dev && dstst.st_ino == sst.st_ino) {
    // The same entry: only the spelling of the name changes, to the last component as given.
    std::u16string_view w = kvp::WView(to);
    size_t s = w.find_last_of(u"\\/");
    std::string spelled = kvp::ToUtf8(s == std::u16string_view::npos ? w : w.substr(s + 1));
    std::string target = ParentOf(dst) + "/" + spelled;
    if (target != src) {
      kvp::ChangesNote(src);
      kvp::ChangesNote(target);
    }
    NoteFileChangeOf(src);
    NoteFileChangeOf(target);
    if (target != src && rename(src.c_str(), target.c_str()) == 0) {
      kvp::ChangesWritten(src);
      kvp::ChangesWritten(target);
      MoveMeta(src, target);
    }
    return TRUE;
  }
  if (dstExists) {
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
    if (S_ISDIR(dstst.st_mode) != S_ISDIR(sst.st_mode) || S_ISDIR(dstst.st_mode))
      return Fail(kvp::FolderInTheWayOf(S_ISDIR(dstst.st_mode) ? dst : src));
    if (IsReadOnly(dst)) return Fail(kvp::AccessDenied());
    if (!ShareAllowsDelete({dstst.st_dev, dstst.st_ino})) return Fail(ERROR_SHARING_VIOLATION);
  }
  if (S_ISDIR(sst.st_mode) && (dst + "/").compare(0, src.size() + 1, src + "/") == 0)
    return Fail(kvp::AccessDenied());  // a folder cannot move into itself
  if (const DWORD cause = kvp::test::ShouldFailNameChange()) return Fail(cause);
  kvp::ChangesNote(src);
  kvp::ChangesNote(dst);
  NoteFileChangeOf(src);
  NoteFileChangeOf(dst);
  // The last step before the rename: another program's change to the file since the caller read it is
  // never written over. The change set's note of it stays: a file this process never replaced is left as
  // the other program made it.
  if (expected) {
    kvp::test::ReachPoint("replace a file");
    if (const DWORD stands = StandsAsExpected(dst, *expected); stands != ERROR_SUCCESS) {
      if (stands == ERROR_SHARING_VIOLATION && expected->changed) *expected->changed = true;
      return Fail(stands);
    }
  }
  if (rename(src.c_str(), dst.c_str()) != 0) {
    // A link's file on another file system takes a copy, as the link's name asked for the file's place.
    if (errno == EXDEV && ((flags & MOVEFILE_COPY_ALLOWED) || followed) && !S_ISDIR(sst.st_mode)) {
      if (!CopyFileW(from, to, FALSE)) return FALSE;
      return DeleteFileW(from);
    }
    return Fail(ErrorFromErrno(errno, dst));
  }
  kvp::ChangesMoved(src, dst);
  MoveMeta(src, dst);
  return TRUE;
}
}  // namespace

KVAPI BOOL MoveFileW(LPCWSTR from, LPCWSTR to) { return MoveFileExW(from, to, MOVEFILE_COPY_ALLOWED); }

KVAPI DWORD GetFileAttributesW(LPCWSTR name) {
  std::string host;
  struct stat st;
  // A link answers for what it leads to, and says it is one: a caller that would remove what a folder holds
  // removes the link alone. The entry's own look tells both for anything but a link, which alone is
  // followed by a second.
  bool link = false;
  const kvp::NameCall c = CallByFileName(name, host, [&](const std::string& h) {
    if (lstat(h.c_str(), &st) != 0) return false;
    link = S_ISLNK(st.st_mode);
    return !link || stat(h.c_str(), &st) == 0;
  });
  const DWORD err = c.mapError ? c.mapError
                    : c.missing ? DWORD(ERROR_FILE_NOT_FOUND)
                    : c.error   ? ErrorFromErrno(c.error, host)
                                : DWORD(ERROR_SUCCESS);
  if (err) {
    SetLastError(err);
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesOf(host, st) | (link ? FILE_ATTRIBUTE_REPARSE_POINT : 0);
}

KVAPI BOOL SetFileAttributesW(LPCWSTR name, DWORD attributes) {
  std::string host;
  struct stat st;
  if (DWORD err = StatByName(name, host, &st)) return Fail(err);
  if (attributes == FILE_ATTRIBUTE_NORMAL) attributes = 0;
  NoteFileChangeOf(host);
  SetStoredAttributes(host, attributes);
  return TRUE;
}

KVAPI BOOL GetFileAttributesExW(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
  if (level != GetFileExInfoStandard || !info) return Fail(ERROR_INVALID_PARAMETER);
  std::string host;
  struct stat st;
  ULONGLONG birth = 0;
  if (DWORD err = StatByName(name, host, &st, &birth)) return Fail(err);
  auto* d = static_cast<LPWIN32_FILE_ATTRIBUTE_DATA>(info);
  auto ns = [](const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
  ULONGLONG creation = 0;
  d->dwFileAttributes = AttributesAndCreationOf(host, st, &creation, &birth);
  d->ftCreationTime = kvp::MakeFileTime(creation);
  d->ftLastAccessTime = kvp::MakeFileTime(kvp::FileTimeFromUnixNs(ns(st.st_atim)));
  d->ftLastWriteTime = kvp::MakeFileTime(kvp::FileTimeFromUnixNs(kvp::fs::WriteTimeNs(st)));
  ULONGLONG size = S_ISDIR(st.st_mode) ? 0 : ULONGLONG(st.st_size);
  d->nFileSizeHigh = DWORD(size >> 32);
  d->nFileSizeLow = DWORD(size);
  return TRUE;
}

namespace kvp {
BOOL GetFileWriteTime(LPCWSTR name, FILETIME* lastWrite) {
  if (!lastWrite) return Fail(ERROR_INVALID_PARAMETER);
  std::string host;
  struct stat st;
  if (DWORD err = StatByName(name, host, &st)) return Fail(err);
  if (S_ISDIR(st.st_mode)) return Fail(kvp::FolderInTheWayOf(host));
  *lastWrite = MakeFileTime(FileTimeFromUnixNs(fs::WriteTimeNs(st)));
  return TRUE;
}

DWORD ReadHostFile(const std::string& host, size_t maxBytes, std::string* bytes, std::string* why) {
  bytes->clear();
  why->clear();
  const int fd = OpenToRead(host);
  if (fd < 0) {
    const int e = errno;
    // A link whose target is not there is named as the link it is: the name is there, and is no file.
    struct stat link;
    std::error_code ec;
    if ((e == ENOENT || e == ELOOP) && lstat(host.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      const std::string target = std::filesystem::read_symlink(host, ec).string();
      *why = e == ELOOP ? "it is a link that leads round to itself, and a file is needed"
                        : "it is a link to " + target + ", which is not there, and a file is needed";
      return ERROR_FILE_NOT_FOUND;
    }
    *why = kvp::ErrnoCauseWords(e);
    return kvp::ErrorOfErrnoAt(e, host, ERROR_READ_FAULT);
  }
  struct stat st;
  DWORD err = fstat(fd, &st) == 0 ? ReadableKind(host, st.st_mode) : DWORD(ERROR_READ_FAULT);
  if (err == ERROR_ACCESS_DENIED) *why = kvp::NotAFileWords(st.st_mode);
  if (!err && uint64_t(st.st_size) > maxBytes) err = ERROR_FILE_TOO_LARGE;
  // Read to one byte past the bound at most: a file that grows while it is read is not followed further.
  std::string& b = *bytes;
  if (!err) b.resize(size_t(st.st_size) + 1);
  for (size_t got = 0; !err;) {
    if (got == b.size()) {
      if (got > maxBytes) {
        err = ERROR_FILE_TOO_LARGE;
        break;
      }
      b.resize(got < maxBytes + 1 - got ? 2 * got : maxBytes + 1);
    }
    const ssize_t n = read(fd, b.data() + got, b.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = ERROR_READ_FAULT;
    } else if (n == 0) {
      b.resize(got);
      break;
    } else {
      got += size_t(n);
    }
  }
  close(fd);
  if (err == ERROR_FILE_TOO_LARGE)
    *why = "it holds more than " + std::to_string(maxBytes) + " bytes, the most a file of its kind may hold";
  if (err == ERROR_READ_FAULT) *why = kvp::ErrorCauseWords(ERROR_READ_FAULT);
  if (err) std::string().swap(*bytes);
  return err;
}

DWORD WriteTargetOf(const std::string& host, std::string* target) {
  *target = host;
  struct stat st;
  if (lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return ERROR_SUCCESS;  // the common case: no link
  if (const std::string nothing = LinkToNothingTarget(host); !nothing.empty()) return NotAFileOf(host, st.st_mode);
  // Nor is one that leads into a loop of links: no file is there to write, and the link is named.
  if (struct stat there; stat(host.c_str(), &there) != 0 && errno == ELOOP) return kvp::ErrorOfErrnoAt(ELOOP, host);
  // Followed hop by hop, so that a target's own folder is where a replacement writes beside it.
  namespace sfs = std::filesystem;
  sfs::path path(host);
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!sfs::is_symlink(sfs::symlink_status(path, ec)) || ec) break;
    const sfs::path to = sfs::read_symlink(path, ec);
    if (ec) break;
    // The kernel's link to an open pipe or socket (/proc/self/fd/N) reads as "pipe:[N]", no path: the
    // link itself is what reaches it, and is written through as a named pipe is.
    const sfs::path next = to.is_absolute() ? to : path.parent_path() / to;
    if (struct stat hop; lstat(next.c_str(), &hop) != 0) break;
    path = next;
  }
  *target = path.string();
  return ERROR_SUCCESS;
}

DWORD EntryAt(LPCWSTR name) {
  std::string host;
  struct stat st;
  const kvp::NameCall c = CallByFileName(name, host, [&](const std::string& h) { return lstat(h.c_str(), &st) == 0; });
  if (c.mapError) return c.mapError;
  if (c.missing) return ERROR_FILE_NOT_FOUND;
  return c.error ? ErrorFromErrno(c.error, host) : DWORD(ERROR_SUCCESS);
}

int OpenLockFile(const std::string& host, DWORD* error, bool orReading) {
  *error = ERROR_SUCCESS;
  std::string target;
  if (const DWORD refused = WriteTargetOf(host, &target)) {
    *error = refused;
    return -1;
  }
  // Without waiting: a pipe in the file's place is named, never opened to wait for its other end.
  int fd = open(target.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
  // A lock file this user may not write (a read-only root) is locked as well through a reading handle;
  // one that is not there and cannot be made is no lock anyone could hold, as nobody may write here.
  if (fd < 0 && orReading && (errno == EROFS || errno == EACCES)) {
    const int denied = errno;
    fd = open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) return -1;
    if (fd < 0) errno = denied;
  }
  if (fd < 0) {
    *error = kvp::ErrorOfErrnoAt(errno, target, ERROR_ACCESS_DENIED);
    return -1;
  }
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const unsigned mode = st.st_mode;
    close(fd);
    *error = S_ISDIR(mode) ? kvp::FolderInTheWayOf(target) : NotAFileOf(target, mode);
    return -1;
  }
  return fd;
}

BOOL ReadWholeFileByName(LPCWSTR name, DWORD maxBytes, BYTE** block, DWORD* size, FILETIME* lastWrite) {
  if (!block || !size || !lastWrite) return Fail(ERROR_INVALID_PARAMETER);
  *block = nullptr;
  *size = 0;
  // The name as spelled opens the file in the common case (CallByFileName).
  std::string host;
  int fd = -1;
  const kvp::NameCall c =
      CallByFileName(name, host, [&](const std::string& h) { return (fd = OpenToRead(h)) >= 0; });
  if (c.mapError) return Fail(c.mapError);
  if (c.missing) return Fail(ERROR_FILE_NOT_FOUND);
  // A missing file is not found, and one below a file in its folder's place names that file, as CreateFileW
  // answers them.
  if (c.error) return Fail(ErrorFromErrno(c.error, host));
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return Fail(ERROR_READ_FAULT);
  }
  if (const DWORD kind = ReadableKind(host, st.st_mode)) {
    close(fd);
    return Fail(kind);
  }
  const ShareKey key{st.st_dev, st.st_ino};
  if (!ShareAcquire(key, true, false, false, FILE_SHARE_READ)) {
    close(fd);
    return Fail(ERROR_SHARING_VIOLATION);
  }
  DWORD err = ERROR_SUCCESS;
  BYTE* bytes = nullptr;
  const size_t total = size_t(st.st_size);
  if (uint64_t(st.st_size) > maxBytes) err = ERROR_FILE_TOO_LARGE;
  else if (!(bytes = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, total ? total : 1)))) err = ERROR_NOT_ENOUGH_MEMORY;
  for (size_t got = 0; err == ERROR_SUCCESS && got < total;) {
    const ssize_t n = read(fd, bytes + got, total - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) err = ERROR_READ_FAULT;  // a file that shrank under the read is not read whole
    else got += size_t(n);
  }
  ShareRelease(key, true, false, false, FILE_SHARE_READ);
  close(fd);
  if (err != ERROR_SUCCESS) {
    if (bytes) GlobalFree(bytes);
    return Fail(err);
  }
  *block = bytes;
  *size = DWORD(total);
  *lastWrite = MakeFileTime(FileTimeFromUnixNs(fs::WriteTimeNs(st)));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
}  // namespace kvp

KVAPI BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES sa) {
  std::string host;
  DWORD err = Map(name, host, MAX_PATH - 12);
  if (err) return Fail(err);
  // A name that is there already changes nothing: no change is noted for it, so that what a read scope
  // took from the folder still stands. (One made meanwhile by another program fails the mkdir below.) A
  // file of that name is no folder there already: it is in the way of the one asked for, and named so.
  struct stat st;
  if (lstat(host.c_str(), &st) == 0) {
    // A link that leads nowhere is no folder there already, and none can be made in its place: it is
    // named (ErrorCauseText), never answered as a folder there, which a caller would then write into.
    if (S_ISLNK(st.st_mode) && !kvp::LinkToNothingTarget(host).empty()) return Fail(kvp::NotAFileOf(host, S_IFLNK));
    // Nor is one that leads into a loop of links.
    if (struct stat there; S_ISLNK(st.st_mode) && stat(host.c_str(), &there) != 0 && errno == ELOOP)
      return Fail(ErrorFromErrno(ELOOP, host));
    return Fail(kvp::FileInTheWayOr(host, ERROR_ALREADY_EXISTS));
  }
  kvp::ChangesNote(host);
  NoteFileChangeOf(host);
  if (mkdir(host.c_str(), 0777) != 0)
    return Fail(errno == EEXIST ? kvp::FileInTheWayOr(host, ERROR_ALREADY_EXISTS) : ErrorFromErrno(errno, host));
  kvp::ChangesWritten(host);
  DropMeta(host);
  return TRUE;
}

KVAPI BOOL RemoveDirectoryW(LPCWSTR name) {
  std::string host;
  DWORD err = Map(name, host);
  if (err) return Fail(err);
  struct stat st;
  if (lstat(host.c_str(), &st) != 0) return Fail(ErrorFromErrno(errno, host));
  if (S_ISLNK(st.st_mode)) {
    // A link in a folder's place (to a folder, or to nothing) goes itself; what it leads to stays.
    struct stat target;
    if (stat(host.c_str(), &target) == 0 && !S_ISDIR(target.st_mode)) return Fail(ERROR_DIRECTORY);
    if (IsTopLevel(host) || IsReadOnly(host)) return Fail(kvp::AccessDenied());
    kvp::ChangesNote(host);
    NoteFileChangeOf(host);
    if (unlink(host.c_str()) != 0) return Fail(ErrorFromErrno(errno, host));
    kvp::ChangesWritten(host);
    return TRUE;
  }
  if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
  if (IsTopLevel(host) || IsReadOnly(host)) return Fail(kvp::AccessDenied());
  if (!FolderEmpty(host)) return Fail(ERROR_DIR_NOT_EMPTY);
  // The temporaries killed writers left in it are no content of the folder: they go with it. One of a
  // writer still running keeps the folder.
  kvp::store::RemoveStaleTemps(host);
  RemoveBookkeeping(host);
  kvp::ChangesNote(host);
  NoteFileChangeOf(host);
  if (rmdir(host.c_str()) != 0) return Fail(ErrorFromErrno(errno, host));
  kvp::ChangesWritten(host);
  DropMeta(host);
  return TRUE;
}
