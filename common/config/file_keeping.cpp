// Files kept and put back, and the temporary names the driver's writers leave.
#include "config/file_keeping.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/ini_text.h"
#include "config/left_bundles.h"
#include "config/paths.h"
#include "config/settings_file.h"
#include "kvplat/answer.h"
#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/process.h"
#include "kvplat/text.h"

namespace {

// The bytes of a file; false when it cannot be read (*there false, with ERROR_SUCCESS, for none).
bool ReadBytes(const WCHAR* path, bool* there, std::string* bytes) {
  *there = false;
  bytes->clear();
  // Sharing read, write and delete lets the read succeed beside a program that has the file open
  // for writing or is about to rename over it.
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    if (e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND) return false;
    // A missing file or folder is an answer, not a failure: the caller gets true with *there
    // false, and no stale error.
    SetLastError(ERROR_SUCCESS);
    return true;
  }
  LARGE_INTEGER size{};
  // The size stays below 1 GiB (0x40000000), so the casts to DWORD below cannot cut it.
  bool ok = GetFileSizeEx(f, &size) && size.QuadPart >= 0 && size.QuadPart < 0x40000000;
  if (ok) {
    bytes->resize(size_t(size.QuadPart));
    DWORD done = 0;
    // An empty file needs no read. A read that ends short of the size counts as a failure, so half
    // a file is never kept as the whole.
    ok = bytes->empty() || (ReadFile(f, bytes->data(), DWORD(bytes->size()), &done, nullptr) && done == bytes->size());
  }
  // A short read or a refused size may set no error of its own; callers that get false rely on a
  // nonzero one.
  if (!ok && GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_READ_FAULT);
  CloseHandle(f);
  *there = ok;
  return ok;
}

// Writes `bytes` whole under a hidden name beside `path` and renames it into place.
bool WriteBytesInPlace(const WCHAR* path, const std::string& bytes) {
  const std::u16string aside = CfgFileAside(path, u".back-");
  if (aside.empty()) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  HANDLE f = CreateFileW(aside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  // The bytes are flushed before the rename, so that the real name does not come to stand for data
  // that has not reached the disk.
  bool ok = (bytes.empty() || (WriteFile(f, bytes.data(), DWORD(bytes.size()), &done, nullptr) && done == bytes.size())) &&
            FlushFileBuffers(f);
  // The error is taken here because CloseHandle, and the DeleteFileW further down, may replace it.
  DWORD error = ok ? DWORD(ERROR_SUCCESS) : GetLastError();
  CloseHandle(f);
  // The rename has to follow CloseHandle: the handle was opened with no sharing and would block
  // it.
  if (ok && !MoveFileExW(aside.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
    error = GetLastError();
  }
  if (!ok) {
    KvGoOnAfterFailure(DeleteFileW(aside.c_str()),
                       "the copy aside goes with the failure; one that could not go is a temporary of this process, "
                       "which the next write in the folder after the process ends removes");
    SetLastError(error ? error : DWORD(ERROR_WRITE_FAULT));
  }
  return ok;
}

// Whether the process `id` still runs (a process that cannot be asked counts as running).
bool ProcessRuns(DWORD id) {
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  // OpenProcess answers ERROR_INVALID_PARAMETER for an id that no process has. Another error, such
  // as access denied, means the process may exist, so its temporaries are left alone.
  if (!h) return GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  // A process object can outlive its process while someone holds a handle, hence the look at the
  // exit code. A failed query, or a process that ended with the code STILL_ACTIVE (259), counts as
  // running, which only delays a removal.
  const bool runs = !GetExitCodeProcess(h, &code) || code == DWORD(STILL_ACTIVE);
  CloseHandle(h);
  return runs;
}

}  // namespace

bool CfgFilesKept::Keep(const WCHAR* path) {
  if (!path || !path[0]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Paths are compared without regard to case. A second Keep must not read again: by then the file
  // may hold the road's own write.
  for (const Kept& k : files_)
    if (kvp::WEqualI(k.path, kvp::WView(path))) return true;
  Kept k;
  k.path = path;
  // A file that could not be read is not added, so PutBack never writes or deletes it.
  if (!ReadBytes(path, &k.there, &k.bytes)) return false;
  files_.push_back(std::move(k));
  return true;
}

bool CfgFilesKept::PutBack() const {
  DWORD error = ERROR_SUCCESS;
  for (const Kept& k : files_) {
    bool there = false;
    std::string now;
    // A file that already stands as kept is not written. One that cannot be read now falls through
    // and is put back, since nothing shows that it is unchanged.
    if (ReadBytes(k.path.c_str(), &there, &now) && there == k.there && now == k.bytes) continue;
    const bool back = k.there ? WriteBytesInPlace(k.path.c_str(), k.bytes) : DeleteFileW(k.path.c_str()) != FALSE;
    // The first failure's cause is remembered and the loop goes on to the remaining files.
    if (!back && !error) error = KvStoreFailureCause();
  }
  SetLastError(error);
  return error == ERROR_SUCCESS;
}

bool CfgStateOfFile(const WCHAR* path, CfgFileState* state) {
  *state = {};
  DWORD size = 0;
  bool missing = false;
  char* bytes = CfgLoadIniTextAsItIs(path, &size, &missing);
  // Null means unreadable. The state then already reads as "not present", so a caller must check
  // the answer before using it.
  if (!bytes) return false;
  state->present = !missing;
  // A missing file keeps the zero digest, so two states of a missing file compare equal.
  if (!missing) state->digest = kvp::Hash128(bytes, size);
  CfgFreeIniText(bytes);
  return true;
}

std::u16string CfgTemporaryMark() {
  static std::atomic<uint32_t> calls{0};
  // Relaxed order is enough: the number only has to differ between calls and orders no other
  // memory. The first call in process 4321 gives "4321-1".
  const uint32_t n = calls.fetch_add(1, std::memory_order_relaxed) + 1;
  return kvp::FromUtf8(std::to_string(GetCurrentProcessId()) + "-" + std::to_string(n));
}

bool CfgIsTemporaryName(std::u16string_view name, DWORD* writer) {
  // A writer's kind has to stand in this list, or its left files are never recognised and removed.
  static constexpr std::u16string_view kKinds[] = {u".new-", u".save-", u".back-", u".bundle-", u".convert-", u".intent-"};
  if (name.size() < 2 || name[0] != u'.') return false;
  for (std::u16string_view kind : kKinds) {
    const size_t at = name.rfind(kind);
    // A position below 2 would leave no file name between the leading dot and the kind.
    if (at == std::u16string_view::npos || at < 2) continue;
    // The process id, and the call's number after a dash (none in an earlier version's names).
    std::u16string_view digits = name.substr(at + kind.size());
    // The tail must be numbers up to the name's end, which picks the last writer of a nested name.
    // In "..a.ini.save-12-3.new-45-6" the tail of ".new-" gives 45, while that of ".save-" has
    // "3.new-45-6" after its first dash and is refused.
    if (const size_t dash = digits.find(u'-'); dash != std::u16string_view::npos) {
      const std::u16string_view call = digits.substr(dash + 1);
      if (call.empty() || call.size() > 10 ||
          !std::all_of(call.begin(), call.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
        continue;
      digits = digits.substr(0, dash);
    }
    // Ten digits are enough for the largest DWORD, 4294967295, and cannot overflow the 64-bit id;
    // the range is checked after the loop.
    if (digits.empty() || digits.size() > 10) continue;
    unsigned long long id = 0;
    bool number = true;
    for (char16_t c : digits) {
      number = number && c >= u'0' && c <= u'9';
      id = id * 10 + unsigned(c - u'0');
    }
    if (!number || id == 0 || id > 0xFFFFFFFFull) continue;
    if (writer) *writer = DWORD(id);
    return true;
  }
  return false;
}

bool CfgRemoveTemporaryFolder(const std::u16string& folder) {
  // A link in the temporary's place goes alone: what it leads to is no temporary of anyone's.
  if (const DWORD a = GetFileAttributesW(folder.c_str()); a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT))
    return RemoveDirectoryW(folder.c_str()) != FALSE || DeleteFileW(folder.c_str()) != FALSE;
  WIN32_FIND_DATAW found{};
  HANDLE h = FindFirstFileW((folder + u"\\*").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::u16string name = found.cFileName;
      // Directories are passed over, "." and ".." among them. A real subfolder therefore stays and
      // makes the final removal fail.
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        KvGoOnAfterFailure(DeleteFileW((folder + u"\\" + name).c_str()),
                           "a file that stays keeps its folder, whose removal below answers for both");
    } while (FindNextFileW(h, &found));
    // The search handle keeps the folder in use, so it is closed before the folder is removed.
    FindClose(h);
  }
  return RemoveDirectoryW(folder.c_str()) != FALSE;
}

void CfgRemoveLeftTemporaries(const WCHAR* path) {
  if (!path) return;
  const std::u16string_view p = kvp::WView(path);
  const size_t slash = p.rfind(u'\\');
  if (slash == std::u16string_view::npos) return;
  // The trailing backslash is kept, so entry names can be appended directly: "C:\a\b.ini" gives
  // "C:\a\".
  const std::u16string folder(p.substr(0, slash + 1));
  // The caller's last error is put back at the end, so this cleanup does not disturb it.
  const DWORD error = GetLastError();
  WIN32_FIND_DATAW found{};
  // Every temporary's name begins with a dot: the listing takes no other entry (nor looks at one).
  HANDLE h = FindFirstFileW((folder + u".*").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::u16string name = found.cFileName;
      DWORD id = 0;
      // This test also drops "." and "..", which the pattern lets through.
      if (!CfgIsTemporaryName(name, &id) || ProcessRuns(id)) continue;
      // A bundle a stopped deletion moved out of the way of a file and list still there goes back.
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && CfgGiveBackLeftBundle(folder, name)) continue;
      // A save's note finishes or undoes the save it was stopped in.
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && CfgFinishLeftSave(folder, name)) continue;
      // Deleting comes last, for names that neither call above has dealt with; done earlier, it
      // would destroy what they restore from.
      const bool gone = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? CfgRemoveTemporaryFolder(folder + name)
                                                                             : DeleteFileW((folder + name).c_str()) != FALSE;
      KvGoOnAfterFailure(gone, "a left temporary that stays is tried again at a later write; no reader takes it "
                               "for a stored file");
    } while (FindNextFileW(h, &found));
    FindClose(h);
  }
  SetLastError(error);
}
