// Whole-file reads, atomic replacement and cross-process locks for the platform's file-backed stores
// (profile files, registry hives). Internal to the platform library.
#pragma once

#include <sys/stat.h>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kvplat/profile.h"
#include "kvplat/types.h"

struct stat;

namespace kvp::store {

// Largest store file the platform reads; anything bigger is refused rather than loaded into memory.
constexpr size_t kMaxStoreFile = kvp::kMaxProfileFileBytes;

// Reads the whole host file into `out`. ERROR_SUCCESS, ERROR_FILE_NOT_FOUND (missing),
// ERROR_PATH_NOT_FOUND (folder missing), ERROR_ACCESS_DENIED (a folder or unreadable),
// ERROR_FILE_TOO_LARGE (over maxBytes) or ERROR_READ_FAULT. `opened`, when given, receives the attributes
// of the file the bytes were read from, as its open descriptor gives them (its identity among other names).
DWORD ReadWholeFile(const std::string& host, std::string& out, size_t maxBytes = kMaxStoreFile,
                    struct stat* opened = nullptr);
// ReadWholeFile in two steps, for a caller that opens the file before it knows the file is the one to
// read: OpenWholeFile opens it (the descriptor, or -1 with errno set), WholeFileOpenError tells a failed
// open's errno as ReadWholeFile does, and ReadWholeFileOpened reads and closes `fd`, or, when it is -1,
// answers `openError`.
int OpenWholeFile(const std::string& host);
DWORD WholeFileOpenError(int e, const std::string& host);
DWORD ReadWholeFileOpened(const std::string& host, int fd, DWORD openError, std::string& out,
                          size_t maxBytes = kMaxStoreFile, struct stat* opened = nullptr);

// The temporary file a writer of <dir>/<base> writes before renaming it over the file:
// "<dir>/<internal prefix><base>-<pid>-<n>", the prefix keeping it out of folder listings and the process
// id tying it to its writer.
std::string TempPathFor(const std::string& dir, const std::string& base);
// Removes the temporary files of every file of <dir> (TempPathFor) whose writer no longer runs (killed
// between creating and renaming), so they never pile up in the folder: the next write in the folder
// takes away what a killed writer of any of its files left.
void RemoveStaleTemps(const std::string& dir);

// Replaces the host file with `bytes`: written beside it in the same folder, flushed, then renamed over
// it, so a reader sees the old or the new content, never a mix. Temporary files that killed writers left
// beside the file are removed. Consults the write switches twice: for the content written aside and
// for its rename into place.
// A symbolic link is followed (a regular target is replaced in the target's own folder, the link stays),
// one that ends at nothing refused (kvp::WriteTargetOf);
// an existing file that is not a regular one (a pipe, a device) is written through in place, as it
// cannot be replaced; a folder is refused.
// ERROR_SUCCESS, ERROR_WRITE_FAULT (injected or short write), ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
// ERROR_DISK_FULL. On failure the old file is untouched and no temporary file is left.
// With `seen` (the file as the caller read it for the bytes it writes, kept by SeenFile): the file is
// replaced only while it still stands as it was read. Another program that takes no lock of ours may have
// appended to it or put another file in its place meanwhile; the write then leaves the file as it stands
// and answers ERROR_SHARING_VIOLATION with seen->changed set, for the caller to write again from the file
// as it now is. The check falls just before the rename, after everything else the replacement does.
struct FileSeen {
  bool present = false;
  struct stat st {};
  bool changed = false;
};
// The file as it stands now (`opened`: its attributes from the descriptor its bytes were read through, or
// nullptr for a file that was not there).
FileSeen SeenFile(const struct stat* opened);
DWORD WriteFileAtomic(const std::string& host, std::string_view bytes, FileSeen* seen = nullptr);

// Rewrites the existing host file in place (same file, new content, cut to size): for a file that open
// handles must keep seeing. Not atomic for readers, but safe against failures: room is taken first (a
// full disk leaves the old text) and the new text journaled beside the file, so a rewrite cut by a kill
// is finished by FinishInPlaceWrite. Consults the write switches twice: for the journal and for the
// file itself.
DWORD WriteFileInPlace(const std::string& host, std::string_view bytes);

// Finishes an in-place rewrite of the host file that a killed writer left cut (or drops a journal that
// was itself cut, the file then holding the old text). Call it holding the file's lock, before reading.
DWORD FinishInPlaceWrite(const std::string& host);
// Whether an in-place rewrite of the host file is under way or was cut (a reader then takes the file's
// lock and calls FinishInPlaceWrite).
bool InPlaceWriteCut(const std::string& host);

// The calling thread's outermost read scope (kvp::StoreReadScope, kvp::ProfileReadScope): 0 outside any,
// else a number that no other scope of any thread has had. Within one scope the change watch's queue is
// taken once (kvplat/kept.h): an answer found standing then stands for the rest of the scope, unless the
// thread changes something meanwhile.
[[nodiscard]] uint64_t CurrentReadScope();
// A scope begins and ends (they nest: the outermost one counts).
void BeginReadScope();
void EndReadScope();

// An exclusive lock shared by every process on the same machine root, named by an area and a key
// (for example "profile" and the host path of an INI file). Threads of one process exclude each other
// too; a thread that holds the lock already takes it again at once. The lock is released by the
// destructor of its first taking.
class FileLock {
 public:
  FileLock(std::string_view area, std::string_view key);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  // ERROR_SUCCESS when held; otherwise the reason the lock file could not be made.
  DWORD status() const { return status_; }

 private:
  std::string path_;
  int fd_ = -1;
  DWORD status_ = 0;
};

}  // namespace kvp::store
