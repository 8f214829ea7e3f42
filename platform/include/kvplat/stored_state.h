// The bytes of what a machine stores, gathered so that a caller can tell by a digest whether any of it
// changed since it last looked: a step whose result depends only on those bytes need not run again while
// they stand, whoever may have written them meanwhile (another program, another process of the driver, a
// package unpacked with its file times kept).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kvplat/types.h"

namespace kvp {

// A machine folder to take in: its files and folders, and those of its subfolders when `deep`.
struct StoredFolder {
  std::u16string path;
  bool deep = false;
};

// The machine paths this thread's platform calls name while the watch stands: files opened, looked at or
// removed, folders listed (a listing names its folder), profiles read, modules loaded. What a step read, and so
// what a later reading of the stored state must take in to tell whether that step would read the same.
// Watches nest: an inner one's paths are the outer one's too.
class PathWatch {
 public:
  PathWatch();
  ~PathWatch();
  PathWatch(const PathWatch&) = delete;
  PathWatch& operator=(const PathWatch&) = delete;
  // The paths named so far, each once without case, in order.
  std::vector<std::u16string> Paths() const;
  // Whether the thread started another program while the watch stood: what that program reads, no watch
  // sees, so the paths are then not all that the step's result depends on.
  bool StartedProgram() const { return startedProgram_; }
  // Internal: each mapping of a machine path notes it.
  static void Note(std::u16string_view path);
  // Internal: each program started notes it.
  static void NoteProgramStart();

 private:
  std::vector<std::u16string> paths_;
  PathWatch* outer_;
  bool startedProgram_ = false;
};

// A number that moves whenever a process notes a change of the root's own stores through the platform
// (a registry hive, the spooler's records, the system profile written), or a test says another program
// changed them: a caller that keeps what it read of them takes it as stale once the number moved, as every
// other copy of them is taken.
uint64_t StoredChangeMark();

// A digest of a file's bytes, of the caller's choosing: the description holds it in place of the bytes.
struct StoredDigest {
  uint64_t low, high;
};
using StoredDigestFn = StoredDigest (*)(const void* bytes, size_t size);

// Appends to *out a description of the machine's stored state, in three parts:
//   - the root's own stores: the registry hives, the spooler's records, the system profile, the scripts of
//     the stand-ins for outside libraries;
//   - every entry of each of `folders` (of their subfolders too when deep), and the attributes the platform
//     keeps of each folder;
//   - each of `paths` that lies in none of the folders taken in deep: a file as below; a folder by its
//     listing alone (each entry's name, kind, size and permissions).
// Each entry by its place, its kind and its permissions, in name order, so that two readings of the same
// state describe it alike however a folder lists its entries:
//   - a file by its size and the digest of its bytes; a module (a name ending in ".so" or ".dll"), which a
//     load maps by the identity of its file, by that identity (device, file number, size, write and change
//     times) instead;
//   - a link by the text it holds and what it leads to (a file's bytes, or only that a folder or nothing is
//     there): a link inside a folder is never walked into;
//   - an entry that cannot be read by the cause.
// A path that cannot be mapped is described as such. ERROR_SUCCESS, or the cause when no description can
// be had: ERROR_INVALID_NAME for a folder that cannot be mapped, ERROR_FILE_TOO_LARGE when the files read
// hold more than `limit` bytes together or the entries looked at are more than some thousands (*out then
// undefined): a reading costs at most that much, whatever the folders hold.
DWORD ReadStoredState(const std::vector<StoredFolder>& folders, const std::vector<std::u16string>& paths,
                      StoredDigestFn digest, std::string* out,
                      size_t limit = size_t(16) << 20);

}  // namespace kvp
