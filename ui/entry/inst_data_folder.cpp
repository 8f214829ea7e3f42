// The driver's data folder with its access rules, and the file helpers of the set-up.
#include "inst_data_folder.h"

#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "config/ini.h"
#include "config/ini_text.h"
#include "config/paths.h"
#include "config/printer_data.h"
#include "inst_remote.h"
#include "kvplat/answer.h"
#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/kept.h"
#include "kvplat/root.h"
#include "kvplat/security.h"
#include "kvplat/text.h"
#include "settings/context.h"
#include "settings/platform_queries.h"

namespace {

constexpr DWORD kPathChars = 260;
constexpr DWORD kFileAllAccess = 0x1F01FF;

bool IsDots(const WCHAR* name) { return name[0] == u'.' && (!name[1] || (name[1] == u'.' && !name[2])); }

// "folder\name" into out; false when it does not fit.
bool Join(WCHAR* out, DWORD capacity, const WCHAR* folder, const WCHAR* name) {
  size_t a = kvp::WLen(folder), b = kvp::WLen(name);
  if (a + 1 + b + 1 > capacity) return false;
  std::memcpy(out, folder, a * sizeof(WCHAR));
  out[a] = u'\\';
  std::memcpy(out + a + 1, name, (b + 1) * sizeof(WCHAR));
  return true;
}

// The entries of a folder except "." and "..", in the listing's order. False when it cannot be listed.
bool ListEntries(const WCHAR* folder, std::vector<WIN32_FIND_DATAW>& entries) {
  WCHAR pattern[kPathChars + 8];
  if (!Join(pattern, kPathChars + 8, folder, u"*.*")) return false;
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW(pattern, &fd);
  if (find == INVALID_HANDLE_VALUE) return false;
  do {
    if (!IsDots(fd.cFileName)) entries.push_back(fd);
  } while (FindNextFileW(find, &fd));
  FindClose(find);
  return true;
}

// Calls fn(full path, find data) for every entry of a folder except "." and "..". False when it cannot be listed.
template <class Fn>
bool ForEachEntry(const WCHAR* folder, Fn fn) {
  // The listing is taken whole first: the callers delete what they are given.
  std::vector<WIN32_FIND_DATAW> entries;
  if (!ListEntries(folder, entries)) return false;
  for (const WIN32_FIND_DATAW& e : entries) {
    WCHAR path[kPathChars + 8];
    if (Join(path, kPathChars + 8, folder, e.cFileName)) fn(path, e);
  }
  return true;
}

// A descriptor with what it owns; each free takes only what it built.
struct OWNED_DESCRIPTOR {
  PSECURITY_DESCRIPTOR sd = nullptr;
  PACL dacl = nullptr;
  PSID owner = nullptr;
  SECURITY_INFORMATION info = 0;
};

void InstFreeAccessDescriptor(OWNED_DESCRIPTOR& d) {
  StgFree(d.dacl);
  StgFree(d.sd);
  d = OWNED_DESCRIPTOR{};
}

void InstFreeAdminOwnerDescriptor(OWNED_DESCRIPTOR& d) {
  if (d.owner) FreeSid(d.owner);
  StgFree(d.sd);
  d = OWNED_DESCRIPTOR{};
}

// Rights of the access rules: everything; reading, listing and running; and reading plus changing the
// contents (no change of rights or owner).
constexpr DWORD kFileReadExecute = 0x1200A9;
constexpr DWORD kFileModify = 0x1301BF;

// One entry of an access rule: a well-known SID of the NT authority (one or two sub-authorities) and
// what it may do, inherited by files and folders below.
struct ACCESS_ROW {
  BYTE count;
  DWORD sub0, sub1;
  DWORD mask;
};
constexpr ACCESS_ROW kAdminsFull{2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, kFileAllAccess};
constexpr ACCESS_ROW kSystemFull{1, SECURITY_LOCAL_SYSTEM_RID, 0, kFileAllAccess};
constexpr ACCESS_ROW kUsersRead{2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS, kFileReadExecute};
constexpr ACCESS_ROW kUsersModify{2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS, kFileModify};

// Appends an inherited access-allowed entry for `sid` to the DACL.
bool AddInheritedAce(PACL dacl, PSID sid, DWORD mask) {
  DWORD sidLength = GetLengthSid(sid);
  DWORD aceSize = sidLength + 8;
  auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(StgAllocZero(aceSize));
  if (!ace) return false;
  ace->Header.AceType = ACCESS_ALLOWED_ACE_TYPE;
  ace->Header.AceFlags = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
  ace->Header.AceSize = (WORD)aceSize;
  ace->Mask = mask;
  bool ok = CopySid(sidLength, &ace->SidStart, sid) && AddAce(dacl, ACL_REVISION, 0xFFFFFFFF, ace, aceSize);
  StgFree(ace);
  return ok;
}

// The SID of the user the caller acts for (the thread's impersonation, else the process), in `buf`.
bool CurrentUserSid(std::vector<BYTE>& buf) {
  HANDLE token = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) &&
      !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
    return false;
  DWORD need = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &need);
  buf.assign(need, 0);
  bool ok = need && GetTokenInformation(token, TokenUser, buf.data(), need, &need);
  CloseHandle(token);
  return ok;
}

// A DACL of the given rows (and, with `ownUser`, the calling user with modify rights), each inherited by
// files and folders. Nobody else may write: set-up, which runs with the spooler's rights, later applies
// what lies in these places for every user of the printer.
bool BuildAccess(OWNED_DESCRIPTOR& d, const ACCESS_ROW* rows, size_t count, bool ownUser) {
  std::vector<BYTE> user;
  PSID userSid = nullptr;
  if (ownUser) {
    if (!CurrentUserSid(user)) return false;
    userSid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  }
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  std::vector<PSID> sids;
  bool ok = true;
  for (size_t i = 0; i < count && ok; ++i) {
    PSID sid = nullptr;
    ok = AllocateAndInitializeSid(&nt, rows[i].count, rows[i].sub0, rows[i].sub1, 0, 0, 0, 0, 0, 0, &sid) != FALSE;
    if (ok) sids.push_back(sid);
  }
  DWORD aclSize = 8;
  for (PSID sid : sids) aclSize += GetLengthSid(sid) + 8;
  if (userSid) aclSize += GetLengthSid(userSid) + 8;
  d.dacl = ok ? static_cast<PACL>(StgAllocZero(aclSize)) : nullptr;
  ok = d.dacl && InitializeAcl(d.dacl, aclSize, ACL_REVISION);
  for (size_t i = 0; i < sids.size() && ok; ++i) ok = AddInheritedAce(d.dacl, sids[i], rows[i].mask);
  if (ok && userSid) ok = AddInheritedAce(d.dacl, userSid, kFileModify);
  for (PSID sid : sids) FreeSid(sid);
  if (ok) d.sd = StgAllocZero(SECURITY_DESCRIPTOR_MIN_LENGTH);
  ok = ok && d.sd && InitializeSecurityDescriptor(d.sd, SECURITY_DESCRIPTOR_REVISION) &&
       SetSecurityDescriptorDacl(d.sd, TRUE, d.dacl, FALSE);
  if (!ok) {
    InstFreeAccessDescriptor(d);
    return false;
  }
  d.info = DACL_SECURITY_INFORMATION;
  return true;
}

// BUILTIN\Administrators as owner, no DACL.
bool BuildAdminOwner(OWNED_DESCRIPTOR& d) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &d.owner))
    return false;
  d.sd = StgAllocZero(SECURITY_DESCRIPTOR_MIN_LENGTH);
  if (!d.sd || !InitializeSecurityDescriptor(d.sd, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorOwner(d.sd, d.owner, FALSE)) {
    InstFreeAdminOwnerDescriptor(d);
    return false;
  }
  d.info = OWNER_SECURITY_INFORMATION;
  return true;
}

// The data folder's rule: administrators and the system everything, users read.
constexpr std::initializer_list<ACCESS_ROW> kDataFolderRows = {kAdminsFull, kSystemFull, kUsersRead};

bool BuildDataFolderAccess(OWNED_DESCRIPTOR& d) {
  return BuildAccess(d, kDataFolderRows.begin(), kDataFolderRows.size(), false);
}

// Several rules applied in one walk: each entry gets every rule in their order, as separate walks one
// rule after the other would leave it.
using DESCRIPTORS = std::initializer_list<const OWNED_DESCRIPTOR*>;

// true when every rule was set on the path (each is tried), or with `answering` when that rule was.
bool SetSecurity(const WCHAR* path, DESCRIPTORS rules, const OWNED_DESCRIPTOR* answering = nullptr) {
  bool all = true, answered = false;
  for (const OWNED_DESCRIPTOR* d : rules) {
    const bool set = SetFileSecurityW(path, d->info, d->sd) != FALSE;
    all = set && all;
    if (d == answering) answered = set;
  }
  return answering ? answered : all;
}

// Why a walk goes on past an entry whose rule could not be set.
constexpr const char kEntryKeepsItsRule[] =
    "a file or folder inside that refuses the rule keeps the security it had, and the rest still get the "
    "rule; the answer is that of the path the rule was asked for";

void InstApplyDescriptorToChildren(const WCHAR* folder, DESCRIPTORS rules, DWORD flags) {
  ForEachEntry(folder, [&](const WCHAR* path, const WIN32_FIND_DATAW& fd) {
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (flags & INST_ACL_SUBFOLDERS) KvGoOnAfterFailure(SetSecurity(path, rules), kEntryKeepsItsRule);
      if (flags & INST_ACL_DESCEND) InstApplyDescriptorToChildren(path, rules, flags);
    } else {
      KvGoOnAfterFailure(SetSecurity(path, rules), kEntryKeepsItsRule);
    }
  });
}

// true when the path itself took every rule, or with `answering` that rule.
bool Apply(const WCHAR* path, DESCRIPTORS rules, DWORD flags, const OWNED_DESCRIPTOR* answering = nullptr) {
  const bool own = SetSecurity(path, rules, answering);
  if (!(flags & INST_ACL_FOLDER_ONLY)) InstApplyDescriptorToChildren(path, rules, flags);
  return own;
}

}  // namespace

// ---- The data folder.

DWORD InstGetDefaultDataDir(WCHAR* buf, DWORD capacity) {
  WCHAR system[kPathChars] = {};
  DWORD n = CfgGetSystemDir(system, kPathChars, nullptr);
  if (!buf || n < 3 || capacity < 9) return 0;
  // The drive, its colon and the backslash, then "_zarn".
  system[3] = 0;
  kvp::WCopy(buf, capacity, system);
  kvp::WCopy(buf + 3, capacity - 3, u"_zarn");
  return (DWORD)kvp::WLen(buf);
}

DWORD InstGetCommonDataDirFor(WCHAR* buf, DWORD capacity, HANDLE printer, const PRINTER_INFO_2W* info) {
  if (!buf || !capacity) return 0;
  if (info && info->pServerName && *info->pServerName &&
      CfgGetPrinterDataDir(printer, u"_ZARNDirectoryClient", buf, capacity) == 1)
    return (DWORD)kvp::WLen(buf);
  std::memset(buf, 0, capacity * sizeof(WCHAR));
  if (CfgReadDriverRegValue(u"_ZARNDirectory", buf, (capacity - 1) * sizeof(WCHAR)) && buf[0]) {
    buf[capacity - 1] = 0;
    return (DWORD)kvp::WLen(buf);
  }
  return InstGetDefaultDataDir(buf, capacity);
}

DWORD InstGetDataDirForPrinter(WCHAR* buf, DWORD capacity, HANDLE printer, const PRINTER_INFO_2W* info) {
  if (StgIsNt5OrLater()) return InstGetCommonDataDirFor(buf, capacity, printer, info);
  return CfgGetSystemDir(buf, capacity, nullptr);
}

int InstCreateDataFolder(HANDLE printer) {
  WCHAR dir[kPathChars] = {};
  if (!CfgGetCommonDataDirForPrinter(dir, kPathChars, printer) || !InstCreateFolder(dir)) return 0;
  // A folder that is hidden already keeps its record as it is.
  DWORD attributes = GetFileAttributesW(dir);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & ~DWORD(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != FILE_ATTRIBUTE_HIDDEN)
    KvGoOnAfterFailure(SetFileAttributesW(dir, FILE_ATTRIBUTE_HIDDEN),
                       "a data folder that could not be hidden is shown in listings, and is used all the same");
  // A user who makes the folder may not give it the administrators' ownership: the set-up, which runs
  // with the spooler's rights, gives the folder its owner and rule again when it secures its files.
  const char kSecuredBySetUp[] =
      "the set-up secures the folder again with the spooler's rights, and answers when it cannot";
  KvGoOnAfterFailure(InstApplyAdminOwner(dir, INST_ACL_FOLDER_ONLY), kSecuredBySetUp);
  KvGoOnAfterFailure(InstApplyDataFolderAccess(dir, INST_ACL_FOLDER_ONLY), kSecuredBySetUp);
  attributes = GetFileAttributesW(dir);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

int InstCreateDataFolderOfContext(SETTING_CONTEXT* ctx) { return ctx ? InstCreateDataFolder(ctx->printer) : 0; }

namespace {

// The last data folder this process secured whole: every rule taken by the folder and by each file in it,
// with the record of what the walk read (the folder's listing, each entry it named, the switches the rules
// were judged by). While that record stands, a walk of the same folder on the same machine root with the
// same administrator answer (which decides whether the owner rule may be set) would meet the same entries
// and set the same rules again: it is left out. A folder with a new, replaced, changed or removed file, or
// a walk that left anything without its rule, is walked again.
struct SecuredFolder {
  std::mutex guard;
  std::u16string key;
  kvp::ReadRecord read;
};
SecuredFolder& LastSecured() {
  static SecuredFolder kept;
  return kept;
}

}  // namespace

int InstSecureDataFolderFiles(HANDLE printer) {
  WCHAR dir[kPathChars] = {};
  if (!CfgGetCommonDataDirForPrinter(dir, kPathChars, printer)) return 0;
  std::u16string key = kvp::FromUtf8(kvp::MachineRoot());
  key += StgIsAdministrator() ? u"\nadmin\n" : u"\nuser\n";
  key += kvp::WView(dir);
  kvp::ReadRecord last;
  {
    std::lock_guard<std::mutex> hold(LastSecured().guard);
    if (LastSecured().key == key) last = LastSecured().read;
  }
  if (last.Reuse()) return 1;
  kvp::Recording recording;
  // The listing is taken first, whole: one listing serves both rules.
  std::vector<WIN32_FIND_DATAW> entries;
  const bool listed = ListEntries(dir, entries);
  // The owner, then the access rule, on the folder and each of its files.
  OWNED_DESCRIPTOR owner, access;
  const bool haveOwner = BuildAdminOwner(owner);
  const bool haveAccess = BuildDataFolderAccess(access);
  std::vector<const OWNED_DESCRIPTOR*> rules;
  if (haveOwner) rules.push_back(&owner);
  if (haveAccess) rules.push_back(&access);
  // The answer is the access rule's: only an administrator (the spooler's set-up) can give the
  // administrators the ownership, and a user's run gives it where it may.
  bool applied = false, whole = listed && haveOwner && haveAccess;
  auto set = [&](const WCHAR* path, bool folder) {
    bool all = true;
    for (const OWNED_DESCRIPTOR* d : rules) {
      const bool taken = SetFileSecurityW(path, d->info, d->sd) != FALSE;
      if (folder && d == &access) applied = taken;
      all = taken && all;
    }
    if (!folder) KvGoOnAfterFailure(all, kEntryKeepsItsRule);
    whole = whole && all;
  };
  if (!rules.empty()) {
    set(dir, true);
    // The files directly inside; the subfolders keep their own rules.
    for (const WIN32_FIND_DATAW& e : entries) {
      WCHAR path[kPathChars + 8];
      if (!(e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && Join(path, kPathChars + 8, dir, e.cFileName))
        set(path, false);
    }
  }
  if (haveOwner) InstFreeAdminOwnerDescriptor(owner);
  if (haveAccess) InstFreeAccessDescriptor(access);
  kvp::ReadRecord read = recording.Finish();
  {
    std::lock_guard<std::mutex> hold(LastSecured().guard);
    if (whole && read.Keepable()) {
      LastSecured().key = std::move(key);
      LastSecured().read = std::move(read);
    } else if (LastSecured().key == key) {
      LastSecured().read = kvp::ReadRecord();
    }
  }
  return haveAccess && applied ? 1 : 0;
}

int InstSecureDataFolder(SETTING_CONTEXT* ctx) {
  if (!ctx) return 0;
  if (StgIsNt5OrLater()) return InstSecureDataFolderFiles(ctx->printer);
  return InstCreateBidiIni(ctx) ? 1 : 0;
}

int InstRemoveDefaultDataFolder(HANDLE, DWORD) {
  WCHAR dir[kPathChars] = {};
  if (!InstGetDefaultDataDir(dir, kPathChars) || !InstDeleteTree(dir)) return 0;
  return RemoveDirectoryW(dir) ? 1 : 0;
}

namespace {

int ApplyAccess(const WCHAR* path, DWORD flags, std::initializer_list<ACCESS_ROW> rows, bool ownUser) {
  OWNED_DESCRIPTOR d;
  if (!path || !BuildAccess(d, rows.begin(), rows.size(), ownUser)) return 0;
  const bool applied = Apply(path, {&d}, flags);
  InstFreeAccessDescriptor(d);
  return applied ? 1 : 0;
}

}  // namespace

int InstApplyDataFolderAccess(const WCHAR* path, DWORD flags) {
  return ApplyAccess(path, flags, kDataFolderRows, false);
}

int InstApplyOwnUserAccess(const WCHAR* path, DWORD flags) {
  return ApplyAccess(path, flags, {kAdminsFull, kSystemFull, kUsersRead}, true);
}

int InstApplyUsersWriteAccess(const WCHAR* path, DWORD flags) {
  return ApplyAccess(path, flags, {kAdminsFull, kSystemFull, kUsersModify}, false);
}

int InstApplyAdminOwner(const WCHAR* path, DWORD flags) {
  OWNED_DESCRIPTOR d;
  if (!path || !BuildAdminOwner(d)) return 0;
  const bool applied = Apply(path, {&d}, flags);
  InstFreeAdminOwnerDescriptor(d);
  return applied ? 1 : 0;
}

// ---- Files.

int InstFileExists(const WCHAR* path) { return CfgFileExists(path) ? 1 : 0; }

int InstCreateFolder(const WCHAR* path) {
  if (!path) return 0;
  if (CreateDirectoryW(path, nullptr)) return 1;
  return GetLastError() == ERROR_ALREADY_EXISTS ? 1 : 0;
}

int InstDeleteMatchingFiles(const WCHAR* pattern) {
  if (!pattern) return 0;
  size_t len = kvp::WLen(pattern), cut = 0;
  for (size_t i = 0; i < len; ++i)
    if (pattern[i] == u'\\') cut = i;
  if (!cut || cut >= kPathChars) return 0;
  WCHAR folder[kPathChars];
  std::memcpy(folder, pattern, cut * sizeof(WCHAR));
  folder[cut] = 0;
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW(pattern, &fd);
  if (find == INVALID_HANDLE_VALUE) return 0;
  int deleted = 0;
  do {
    WCHAR path[kPathChars + 8];
    if (IsDots(fd.cFileName) || !Join(path, kPathChars + 8, folder, fd.cFileName)) continue;
    if (SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL) && DeleteFileW(path)) deleted = 1;
  } while (FindNextFileW(find, &fd));
  FindClose(find);
  return deleted;
}

int InstDeleteTree(const WCHAR* folder) {
  if (!folder) return 0;
  // Every entry is tried; the answer says whether the folder could be listed and emptied.
  bool emptied = true;
  const bool listed = ForEachEntry(folder, [&](const WCHAR* path, const WIN32_FIND_DATAW& fd) {
    // A read-only entry is let go first; one that cannot be is refused by its removal below.
    KvGoOnAfterFailure(SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL),
                       "a read-only entry that keeps its mark is refused by the removal that follows, which "
                       "answers");
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      emptied = InstDeleteTree(path) && RemoveDirectoryW(path) && emptied;
    } else {
      emptied = DeleteFileW(path) && emptied;
    }
  });
  return listed && emptied ? 1 : 0;
}

int InstClearReadOnly(const WCHAR* path) {
  DWORD attributes = path ? GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    return SetFileAttributesW(path, attributes & ~(DWORD)FILE_ATTRIBUTE_READONLY) ? 1 : 0;
  return 1;
}

BOOL InstCopyDriverFile(const WCHAR* target, const WCHAR* sourceName, int mode, SETTING_CONTEXT* ctx, int flag) {
  return CfgInstallDriverFileEx(target, sourceName, mode, ctx, flag);
}

int InstCopyFileIfNewer(const WCHAR* target, const WCHAR* source, int mode) {
  if (!target || !source || kvp::WLen(target) < 2 || kvp::WLen(source) < 2 || target[1] != u':' || source[1] != u':')
    return 0;
  if (kvp::WEqualI(kvp::WView(target), kvp::WView(source))) return 1;
  if (!CfgFileExists(source)) return 0;
  if (mode == 1) {
    if (CfgFileExists(target)) return 1;
  } else if (CfgFilesHoldSameBytes(source, target)) {
    // The target already is the source's copy, whatever either file's time says.
    return 0;
  }
  // Copied over the target: a copy that fails keeps the old file instead of losing it first.
  return CfgCopyFile(source, target, FALSE) ? 1 : 0;
}

BOOL InstIniWriteKeepTime(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* iniPath) {
  // A key that reads as the value already is left alone: nothing to write and no time to put back.
  if (iniPath && CfgIniAnswers(section, key, value, iniPath)) return TRUE;
  FILETIME before{};
  bool known = false;
  HANDLE f = iniPath ? CreateFileW(iniPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr)
                     : INVALID_HANDLE_VALUE;
  if (f != INVALID_HANDLE_VALUE) {
    known = GetFileTime(f, nullptr, nullptr, &before) != FALSE;
    CloseHandle(f);
  }
  BOOL written = CfgIniWriteString(section, key, value, iniPath);
  // A write that failed is answered with its own cause, not with what opening the file for its time says.
  const DWORD cause = written ? DWORD(ERROR_SUCCESS) : GetLastError();
  if (known) {
    f = CreateFileW(iniPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
      KvGoOnAfterFailure(SetFileTime(f, nullptr, nullptr, &before),
                         "the key is written; a file whose time could not be put back looks newer to the copies "
                         "that compare times, which copy it again");
      CloseHandle(f);
    }
  }
  if (!written) SetLastError(cause);
  return written;
}

BOOL InstGetUserProfileDir(WCHAR* buf, DWORD capacity, HANDLE printer) {
  return CfgGetUserProfileDirEx(buf, capacity, printer, TRUE);
}
