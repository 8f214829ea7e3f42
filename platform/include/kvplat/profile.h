// Profile (INI) files: the private-profile functions over real files under the machine root.
//
// Rules shared by every call:
// - A null file name means "win.ini"; a name without a drive or share is taken in the Windows folder
//   (C:\Windows\<name>).
// - Section and key names compare without regard to letter case; blanks (space, tab) around names and
//   values are ignored; one pair of matching quotes ('...' or "...") around a value is removed on reading.
// - Lines end with CR LF (a bare LF or CR is accepted on reading); a line whose first non-blank character
//   is ';' is a comment. Lines before the first section belong to no section and are kept as they are.
//   A zero character in a file is no text: it neither ends nor makes a line, is not returned and is not
//   written back by a rewrite.
// - A file is UTF-16LE when it begins with the byte-order mark FF FE, otherwise text in the ANSI code
//   page; a rewrite keeps the form the file was found in. A new file is written in the ANSI code page,
//   or as UTF-16LE with a byte-order mark when its text has characters the code page cannot hold.
// - Every write replaces the file atomically (written beside it, then renamed) under a lock shared by
//   all processes on the machine root, so concurrent writers of different keys lose nothing and a
//   reader never sees half a file. There is no cache: a write is visible to the next read at once
//   (within a read scope, below, a change another process makes is seen by the next scope).
// - A write shares reading and writing with the file's open handles: a handle opened without
//   FILE_SHARE_READ or FILE_SHARE_WRITE makes it fail with ERROR_SHARING_VIOLATION. While a handle of
//   this process holds the file without FILE_SHARE_DELETE the file cannot be replaced, and is rewritten
//   in place instead (that handle then reads the new text, and what it writes stays in the file).
#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kvplat/types.h"

// Reads a value, or lists names when section or key is null.
// - section and key given: copies the value (or the default, trailing blanks removed; "" for a null
//   default) into buf and returns the characters copied without the terminator. A value that does not
//   fit is cut to size-1 characters and size-1 is returned (last error ERROR_MORE_DATA).
// - section null: the section names; key null: the key names of the section (lines holding '=' only). Each name ends with a
//   zero and the list with a second zero; the result counts all but the last zero. A list that does not
//   fit is cut and ends with two zeros at size-2 and size-1, and size-2 is returned.
// - buf null or size 0: returns 0. Last error ERROR_FILE_NOT_FOUND when the file, section or key is
//   missing (the default was used), ERROR_FILE_TOO_LARGE for a file over 32 MiB.
KVAPI DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR deflt, LPWSTR buf, DWORD size,
                                     LPCWSTR file);

// The value read as a decimal integer: optional blanks and sign, then digits up to the first non-digit
// ("12ab" gives 12, "ab" gives 0). The number wraps at 32 bits, so a value written with "%u" (such as
// 3000000000 or 4294967295) or "%d" (negative numbers, as their two's complement) reads back as the same
// 32 bits. A missing key or an empty value gives `deflt`.
KVAPI UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT deflt, LPCWSTR file);

// Every "key=value" line of the section (values as stored, blanks trimmed, quotes kept; comment and
// blank lines left out) as a double-zero list. Truncation as for the lists above: size-2 is returned.
KVAPI DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buf, DWORD size, LPCWSTR file);

// The section names as a double-zero list (same as GetPrivateProfileStringW with a null section).
KVAPI DWORD GetPrivateProfileSectionNamesW(LPWSTR buf, DWORD size, LPCWSTR file);

// Sets `key` to `value` in `section`, creating the section and the file when missing.
// A null value deletes the key; a null key deletes the whole section; all three null flushes the
// profile cache of `file` (there is none: the call just succeeds). Returns TRUE on success; FALSE with
// ERROR_INVALID_PARAMETER for a null section with a key, a section name holding ']' or a line end, a key
// holding '=' or a line end or beginning with '[' or ';', a value holding a line end;
// ERROR_NO_UNICODE_TRANSLATION when an existing ANSI file cannot hold the text; ERROR_PATH_NOT_FOUND
// when the folder is missing; ERROR_WRITE_FAULT when the write failed (the file is then unchanged).
KVAPI [[nodiscard]] BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file);

// Replaces the whole content of `section` by the lines of `lines` (a double-zero list of "key=value"
// strings); a null list deletes the section. Lines must not hold line ends or begin with '['.
KVAPI [[nodiscard]] BOOL WritePrivateProfileSectionW(LPCWSTR section, LPCWSTR lines, LPCWSTR file);

namespace kvp {

// The most bytes a profile file may hold: a larger one is refused, never loaded into memory.
inline constexpr size_t kMaxProfileFileBytes = size_t(32) << 20;

// The section as GetPrivateProfileSectionW lists it from a file that holds `bytes` (read whole by the
// caller): each item followed by its zero, without the list's closing zero; empty for a section the bytes
// do not hold, or for more bytes than a profile file may hold (which the profile reads as no file).
std::u16string ProfileSectionOfBytes(std::string_view bytes, LPCWSTR section);
// Several keys of one section of `file`, each found as GetPrivateProfileStringW finds it (names trimmed and
// compared without case, where a line without '=' is a key of its whole text; one pair of quotes around a
// value removed), all of one reading of the file: a change another program makes meanwhile is seen whole by
// the next call, never as some keys of one state beside others of another. For a caller that needs a few
// keys of a long section, which a listing would copy whole. (*values)[i] is the value of keys[i], none for a
// key the section does not hold (or a file that cannot be read, as the profile reads such a file). False,
// every value none, when memory ran out.
bool ProfileValuesOfOneReading(LPCWSTR file, LPCWSTR section, std::span<const LPCWSTR> keys,
                               std::vector<std::optional<std::u16string>>* values);
// A value's integer as GetPrivateProfileIntW reads it: optional blanks and a sign, then decimal digits,
// wrapping at 32 bits (a value written with "%u" or "%d" reads back as the same 32 bits).
UINT ProfileIntOfValue(std::u16string_view value);
// The names of the sections of a file that holds `bytes`, as GetPrivateProfileSectionNamesW lists them (each
// once, in their order); none for more bytes than a profile file may hold.
std::vector<std::u16string> ProfileSectionNamesOfBytes(std::string_view bytes);

// Inside a read scope of this thread (StoreReadScope, ProfileReadScope, below): the whole of the profile
// file `file` as the scope's profile functions read it, its bytes as stored (ANSI or UTF-16, nothing
// decoded), and true. It is the scope's one reading of the file, counted as one read of it: every read
// function of the scope answers from the same bytes, and a change another program makes meanwhile is seen
// by the next scope. A write this thread makes to the file within the scope is read at once, as by the
// read functions. `*rc` is ERROR_SUCCESS, or why the file could not be read: ERROR_FILE_NOT_FOUND or
// ERROR_PATH_NOT_FOUND for one that is not there, ERROR_FILE_TOO_LARGE for one over
// kMaxProfileFileBytes (bytes then empty). Outside any read scope: false, and nothing is read.
bool ProfileFileOfScope(LPCWSTR file, std::string& bytes, DWORD* rc);

// One write of WriteProfileStrings: the arguments of a WritePrivateProfileStringW call.
struct ProfileWrite {
  LPCWSTR section;
  LPCWSTR key;    // null deletes the section
  LPCWSTR value;  // null deletes the key
};

// The writes, in their order, as WritePrivateProfileStringW would make them one after the other, but
// from one reading of the file and in one replacement of it (one file written aside, flushed and renamed),
// or none when they change nothing. Every write is checked first: one that WritePrivateProfileStringW
// would refuse with ERROR_INVALID_PARAMETER refuses them all and leaves the file as it was. Other
// failures as for WritePrivateProfileStringW, for all the writes together.
[[nodiscard]] BOOL WriteProfileStrings(LPCWSTR file, const ProfileWrite* writes, size_t count);

// Holds, while it lives, the lock that every profile write of `file` takes (shared by all processes on
// the machine root), so a caller can read a profile file whole and replace it without losing a key
// that another thread or process writes meanwhile. Profile functions called on the holding thread go
// on without waiting. ok() is false, with the last error set, for a file name that cannot be resolved
// or a lock that cannot be made.
class ProfileFileLock {
 public:
  explicit ProfileFileLock(LPCWSTR file);
  ~ProfileFileLock();
  ProfileFileLock(const ProfileFileLock&) = delete;
  ProfileFileLock& operator=(const ProfileFileLock&) = delete;
  bool ok() const { return held_ != nullptr; }

 private:
  void* held_ = nullptr;
};

// One call into a library. While one lives on a thread, the change watch's queue (kvplat/kept.h) is taken
// once: every kept answer found standing in the scope (the platform's copies of the spooler's records,
// the registry's hives, the system profile, the profile files read, and the driver's own kept answers)
// stands for the rest of the scope, unless this thread changes something meanwhile. A change another
// program makes while the scope lives is therefore seen by the next scope, whatever the file's times say;
// a record made within the scope still sees it. Scopes nest; the outermost one ends them.
class StoreReadScope {
 public:
  StoreReadScope();
  ~StoreReadScope();
  StoreReadScope(const StoreReadScope&) = delete;
  StoreReadScope& operator=(const StoreReadScope&) = delete;
};

// The same as a StoreReadScope, for a call that reads the same profile files many times.
class ProfileReadScope {
 public:
  ProfileReadScope();
  ~ProfileReadScope();
  ProfileReadScope(const ProfileReadScope&) = delete;
  ProfileReadScope& operator=(const ProfileReadScope&) = delete;
};

}  // namespace kvp
