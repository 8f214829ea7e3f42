// Shared pieces of the file area: the attribute side store, error translation and the in-process
// sharing table.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "../core/by_name.h"
#include "kvplat/file.h"

namespace kvp::fs {

// Names the platform keeps for itself inside folders; never listed, never opened by name.
constexpr const char* kMetaDir = ".kvattr";
constexpr const char* kTempPrefix = ".kvtmp-";
bool IsInternalName(std::string_view name);

// The last write time of a host entry in nanoseconds since 1970, as the platform reports it: cut to the
// whole second while kvp::test::CoarseFileTimes is on, as a volume that keeps no finer times would.
int64_t WriteTimeNs(const struct stat& st);

// The attributes the platform reports for an existing host entry (stat result given).
DWORD AttributesOf(const std::string& host, const struct stat& st);
// Creation time (file time) of an entry: stored by SetFileTime, else the host's birth time, else mtime.
ULONGLONG CreationOf(const std::string& host, const struct stat& st);
// Both of the above from one reading of the side record; `birth`, when given, is the host's birth time
// already asked for (0: the file system keeps none).
DWORD AttributesAndCreationOf(const std::string& host, const struct stat& st, ULONGLONG* creation,
                              const ULONGLONG* birth = nullptr);
// stat and the birth time (file time, 0 where the file system keeps none) in one query; false as stat.
bool StatWithBirth(const std::string& host, struct stat* st, ULONGLONG* birth);
bool IsReadOnly(const std::string& host);
// Stores the settable attribute bits (0 drops them) and, when non-zero, a creation time.
void SetStoredAttributes(const std::string& host, DWORD attrs);
void SetStoredCreation(const std::string& host, ULONGLONG creation);
void DropMeta(const std::string& host);
void MoveMeta(const std::string& from, const std::string& to);
void CopyMeta(const std::string& from, const std::string& to);

// MapFilePath without the look-up on disk: the host path as spelled, which is MapFilePath's answer
// whenever an entry of that spelling exists.
DWORD MapFilePathAsSpelled(LPCWSTR name, std::string& host, size_t maxLen = MAX_PATH);
// MapFilePath for a name whose spelling a call has just found missing (see MapPathAfterMiss).
DWORD MapFilePathAfterMiss(LPCWSTR name, std::string& host, bool* missing, size_t maxLen = MAX_PATH);

// CallByName (core/by_name.h) on a file name as MapFilePath maps it.
template <class Call>
NameCall CallByFileName(LPCWSTR name, std::string& host, Call call, size_t maxLen = MAX_PATH) {
  return CallByName([&](std::string& h) { return MapFilePathAsSpelled(name, h, maxLen); },
                    [&](std::string& h, bool* missing) { return MapFilePathAfterMiss(name, h, missing, maxLen); },
                    [&](std::string& h) { return MapFilePath(name, h, maxLen); }, host, call);
}

// errno -> platform error; `hostPath` tells ENOENT apart: a missing parent folder is ERROR_PATH_NOT_FOUND,
// and a file on the way where a folder should be (ENOTDIR, or ENOENT below it) is ERROR_DIRECTORY with
// that file noted (kvp::FileInTheWay).
DWORD ErrorFromErrno(int e, const std::string& hostPath);
std::string ParentOf(const std::string& host);

// Opens the host entry `host` to read, as every reader of the platform opens one: the open never waits (that
// of a pipe would wait for its writer) and makes no terminal the process's own. What was opened is not yet
// known to be a file: the caller asks its kind (ReadableKind) before it reads. -1 with errno as open(2).
int OpenToRead(const std::string& host);
// ERROR_SUCCESS for an entry a reader may read, of the kind `mode`: a regular file, or a folder where
// `folder` allows one. Anything else is never read, as it may never end: a folder or a pipe, device or socket
// is ERROR_ACCESS_DENIED, with the entry noted (kvp::NotAFileOf) for the words of the failure.
DWORD ReadableKind(const std::string& host, unsigned mode, bool folder = false);
std::string BaseOf(const std::string& host);

// A change this process made to a file or folder through the platform (a write, truncation, creation,
// copy, move, deletion, times or attributes set, a whole file replaced), told to the record of reads
// (kvplat/kept.h): what a computation of this thread read there is read again. NoteFileChangeOf names the
// host path changed; a change noted without one counts as a change of any path.
void NoteFileChange();
void NoteFileChangeOf(const std::string& host);

// In-process sharing: records an open of (dev, ino) with its access and sharing; false (and nothing
// recorded) on a conflict with an open handle.
struct ShareKey {
  dev_t dev;
  ino_t ino;
};
bool ShareAcquire(ShareKey key, bool read, bool write, bool del, DWORD share);
void ShareRelease(ShareKey key, bool read, bool write, bool del, DWORD share);
// Whether (dev, ino) may be deleted or renamed now (every open handle shares deletion).
bool ShareAllowsDelete(ShareKey key);

}  // namespace kvp::fs
