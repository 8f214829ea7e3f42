// Platform queries of the settings model.
#include "settings/platform_queries.h"

#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "config/paths.h"
#include "kvplat/error.h"
#include "kvplat/handle.h"
#include "kvplat/heap.h"
#include "kvplat/kept.h"
#include "kvplat/module.h"
#include "kvplat/root.h"
#include "kvplat/spooler.h"
#include "kvplat/sysinfo.h"
#include "kvplat/text.h"
#include "kvplat/security.h"
// kvplat/file.h defines these access masks once more with the same values in another spelling; drop
// the first spelling so that the second is no redefinition.
#undef GENERIC_READ
#undef GENERIC_WRITE
#undef GENERIC_EXECUTE
#undef GENERIC_ALL
#undef DELETE
#include "kvplat/file.h"
#include "settings/context.h"

// ---- Spooler records.

namespace {
template <typename Call>
void* TwoCallRecord(Call call, DWORD* size = nullptr) {
  DWORD needed = 0;
  SetLastError(ERROR_SUCCESS);
  if (call(nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return nullptr;
  void* block = StgAllocZero(needed);
  if (!block) return nullptr;
  if (!call(static_cast<LPBYTE>(block), needed, &needed)) {
    StgFree(block);
    return nullptr;
  }
  if (size) *size = needed;
  return block;
}

bool NamesServer(const PRINTER_INFO_2W* info) { return info->pServerName && info->pServerName[0]; }

// Reads the level-2 record of the context's printer and caches it; false when it cannot be read.
bool ReadAndCache(SETTING_CONTEXT* ctx) {
  auto* info = static_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(ctx->printer, 2));
  if (!info) return false;
  StgCachePrinterInfo(info, ctx);
  StgFree(info);
  return true;
}
}  // namespace

namespace {

// The driver records read within the calling thread's driver-record scope, by printer handle and level, each
// with the record of its reading: taken again while what the spooler read for it stands.
struct KeptDriverRecord {
  HANDLE printer;
  DWORD level;
  std::vector<BYTE> bytes;  // the record with its strings, as the spooler answered it
  uintptr_t origin;         // where the spooler's answer lay, which its string references point into
  kvp::ReadRecord read;
};
// Made when the thread's outermost scope begins and freed when it ends, so that no record outlives the
// call (nor holds the library to the thread).
thread_local int t_driverScopes = 0;
thread_local std::vector<KeptDriverRecord>* t_driverRecords = nullptr;

// How many string references open the record of a level this scope keeps (2 and 3); 0 for any other.
size_t DriverRecordStrings(DWORD level) {
  static_assert(offsetof(DRIVER_INFO_3W, pName) == offsetof(DRIVER_INFO_2W, pName) &&
                offsetof(DRIVER_INFO_3W, pConfigFile) == offsetof(DRIVER_INFO_2W, pConfigFile));
  return level == 2 ? 5 : level == 3 ? 9 : 0;
}

// A copy of a kept record in a block of its own, its string references moved into the copy.
void* CopyDriverRecord(const KeptDriverRecord& kept, size_t strings) {
  const std::vector<BYTE>& bytes = kept.bytes;
  // Every byte is copied over: no zeroing first.
  void* block = (void*)GlobalAlloc(GMEM_FIXED, bytes.size());
  if (!block) return nullptr;
  std::memcpy(block, bytes.data(), bytes.size());
  auto* refs = reinterpret_cast<LPWSTR*>(static_cast<BYTE*>(block) + offsetof(DRIVER_INFO_2W, pName));
  const auto* from = reinterpret_cast<const LPWSTR*>(bytes.data() + offsetof(DRIVER_INFO_2W, pName));
  const uintptr_t base = kept.origin;
  for (size_t i = 0; i < strings; ++i) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(from[i]);
    if (at >= base && at < base + bytes.size())
      refs[i] = reinterpret_cast<LPWSTR>(static_cast<BYTE*>(block) + (at - base));
  }
  return block;
}

}  // namespace

StgDriverRecordScope::StgDriverRecordScope() {
  if (t_driverScopes++ == 0) t_driverRecords = new (std::nothrow) std::vector<KeptDriverRecord>();
}

StgDriverRecordScope::~StgDriverRecordScope() {
  if (--t_driverScopes > 0) return;
  delete t_driverRecords;
  t_driverRecords = nullptr;
}

void* StgGetPrinterDriverInfo(HANDLE printer, DWORD level) {
  DWORD size = 0;
  auto read = [&] {
    return TwoCallRecord([&](LPBYTE buf, DWORD bytes, DWORD* needed) {
      return GetPrinterDriverW(printer, nullptr, level, buf, bytes, needed);
    }, &size);
  };
  const size_t strings = DriverRecordStrings(level);
  if (!t_driverRecords || !strings) return read();
  for (auto k = t_driverRecords->begin(); k != t_driverRecords->end(); ++k) {
    if (k->printer != printer || k->level != level) continue;
    if (k->read.Reuse()) return CopyDriverRecord(*k, strings);
    t_driverRecords->erase(k);  // changed since: read again below
    break;
  }
  kvp::Recording reading;
  void* block = read();
  kvp::ReadRecord record = reading.Finish();
  if (!block) return nullptr;
  if (size < (level == 2 ? sizeof(DRIVER_INFO_2W) : sizeof(DRIVER_INFO_3W)) || !record.Keepable()) return block;
  try {
    const BYTE* at = static_cast<const BYTE*>(block);
    t_driverRecords->push_back(KeptDriverRecord{printer, level, std::vector<BYTE>(at, at + size),
                                                reinterpret_cast<uintptr_t>(block), std::move(record)});
  } catch (const std::bad_alloc&) {
    return block;  // not kept: the next call reads the record again
  }
  return block;
}

void* StgGetPrinterInfo(HANDLE printer, DWORD level) {
  return TwoCallRecord(
      [&](LPBYTE buf, DWORD size, DWORD* needed) { return GetPrinterW(printer, level, buf, size, needed); });
}

void StgCachePrinterInfo(const _PRINTER_INFO_2W* info, SETTING_CONTEXT* ctx) {
  if (!info || !ctx || !ctx->work) return;
  CONTEXT_WORK_AREA* w = ctx->work;
  if (w->printerLocation == 0) w->printerLocation = NamesServer(info) ? 1 : 2;
  if (!w->printerName[0]) kvp::WCopy(w->printerName, 261, info->pPrinterName);
  if (!w->driverName[0]) kvp::WCopy(w->driverName, 32, info->pDriverName);
  if (!w->attributesKnown) {
    w->printerAttributes = info->Attributes;
    w->attributesKnown = 1;
  }
}

DWORD TestPrinterAttribute(DWORD mask, SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->work) return 0;
  if (!ctx->work->attributesKnown && !ReadAndCache(ctx)) return 0;
  return mask & ctx->work->printerAttributes;
}

int StgIsBidiEnabled(SETTING_CONTEXT* ctx) {
  return TestPrinterAttribute(PRINTER_ATTRIBUTE_ENABLE_BIDI, ctx) ? 1 : 0;
}

int StgIsRemotePrinter(SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->work) return 0;
  CONTEXT_WORK_AREA* w = ctx->work;
  if (w->printerLocation == 0 && !ReadAndCache(ctx)) w->printerLocation = 2;
  return w->printerLocation == 1 ? 1 : 0;
}

int StgIsRemotePrinterHandle(HANDLE printer) {
  auto* info = static_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(printer, 2));
  if (!info) return 0;
  int remote = NamesServer(info) ? 1 : 0;
  StgFree(info);
  return remote;
}
int StgQueryRemotePrinter(HANDLE printer) { return StgIsRemotePrinterHandle(printer); }

// ---- Version.

namespace {

// An answer of the platform a thread keeps while what computing it read stands (one look at the change
// watch, where asking again would read several values of the system profile).
struct KeptAnswer {
  kvp::ReadRecord read;
  int answer = 0;

  // A kept answer leaves the caller's last error as it was, as it did when the answer was kept for good.
  template <typename Compute>
  int Answer(Compute compute) {
    const DWORD error = GetLastError();
    if (read.Reuse()) {
      SetLastError(error);
      return answer;
    }
    kvp::Recording asking;
    const int now = compute();
    kvp::ReadRecord made = asking.Finish();
    read = made.Keepable() ? std::move(made) : kvp::ReadRecord();
    answer = now;
    return now;
  }
};

bool ExtendedVersion(OSVERSIONINFOEXW* v) {
  *v = OSVERSIONINFOEXW{};
  v->dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
  return GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(v)) != FALSE;
}

// The terminal-server answers of the process, one per driver folder whose library was asked (or per machine,
// where the version test decides), each with the record of what asking read: the library's file, and
// whatever the library read through the platform. Kept while that record stands, as loading the library
// and calling it again would cost most of a quick call.
struct KeptTerminalServer {
  std::string root;
  std::u16string folder;  // empty: the version test
  kvp::ReadRecord read;
  int answer = 0;
};
constexpr size_t kKeptTerminalServer = 4;
std::mutex g_terminalServerGuard;
KeptTerminalServer g_terminalServer[kKeptTerminalServer];
size_t g_nextTerminalServer = 0;

// The driver folder whose library answers for the printer: empty when the version test answers.
std::u16string TerminalServerFolder(HANDLE printer) {
  if (StgIsServer2003OrLater() != 1 || !printer) return {};
  WCHAR path[260] = {};
  CfgGetDriverDirForPrinter(printer, path);
  return std::u16string(kvp::WView(path));
}

int VersionSaysTerminalServer() {
  OSVERSIONINFOEXW v{};
  v.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
  v.wSuiteMask = VER_SUITE_TERMINAL;
  ULONGLONG mask = VerSetConditionMask(0, VER_SUITENAME, VER_AND);
  return VerifyVersionInfoW(&v, VER_SUITENAME, mask) ? 1 : 0;
}

// The answer of the terminal-server library in the driver folder (its path, ending in a separator).
int LibrarySaysTerminalServer(std::u16string path) {
  static constexpr char16_t kName[] = u"kvtse.dll";
  if (path.empty() || path.size() + sizeof(kName) / sizeof(WCHAR) > 260) return 0;
  path += kName;
  HMODULE lib = LoadLibraryW(path.c_str());
  if (!lib) return 0;
  using TseFn = int (*)();
  auto fn = reinterpret_cast<TseFn>(GetProcAddress(lib, "_IsTSE_WMICOM_ZARN_Printer_Driver"));
  int answer = fn && fn() == 1 ? 1 : 0;
  FreeLibrary(lib);
  return answer;
}

int TerminalServerOf(const std::u16string& folder) {
  return folder.empty() ? VersionSaysTerminalServer() : LibrarySaysTerminalServer(folder);
}

}  // namespace

void StgResetPlatformQueryCaches() {
  std::lock_guard<std::mutex> g(g_terminalServerGuard);
  for (KeptTerminalServer& k : g_terminalServer) k = KeptTerminalServer{};
}

BOOL StgQueryOsVersion(_OSVERSIONINFOW* info) {
  if (!info) return FALSE;
  *info = OSVERSIONINFOW{};
  info->dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
  return GetVersionExW(info);
}

int StgIsNt5OrLater() {
  thread_local KeptAnswer kept;
  return kept.Answer([] {
    OSVERSIONINFOW v;
    return StgQueryOsVersion(&v) && v.dwMajorVersion >= 5 ? 1 : 0;
  });
}

int StgIsServer2003OrLater() {
  OSVERSIONINFOEXW v;
  if (!ExtendedVersion(&v)) return 0;
  if (v.dwMajorVersion >= 6) return 1;
  return v.dwMajorVersion == 5 && v.dwMinorVersion >= 2 && v.wProductType != VER_NT_WORKSTATION ? 1 : 0;
}

int StgIsVistaOrLater() {
  OSVERSIONINFOW v;
  return StgQueryOsVersion(&v) && v.dwMajorVersion > 5 ? 1 : 0;
}

int StgIsWin9x() {
  OSVERSIONINFOW v;
  return StgQueryOsVersion(&v) && v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ? 1 : 0;
}

int StgIsWin98OrMe() {
  OSVERSIONINFOW v;
  return StgQueryOsVersion(&v) && v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && v.dwMinorVersion != 0 ? 1 : 0;
}

int StgIsTerminalServerMode(HANDLE printer) { return TerminalServerOf(TerminalServerFolder(printer)); }

int StgIsTerminalServerCached(HANDLE printer) {
  // The question leaves the caller's last error as it was: finding the library's folder asks the platform.
  struct KeepError {
    DWORD error = GetLastError();
    ~KeepError() { SetLastError(error); }
  } keepError;
  const std::u16string folder = TerminalServerFolder(printer);
  const std::string root = kvp::MachineRoot();
  KeptTerminalServer kept;
  {
    std::lock_guard<std::mutex> g(g_terminalServerGuard);
    for (const KeptTerminalServer& k : g_terminalServer)
      if (k.read && k.folder == folder && k.root == root) kept = k;
  }
  // Asked outside the guard: what it read becomes a read of this thread's records.
  if (kept.read && kept.read.Reuse()) return kept.answer;
  kvp::Recording asking;
  const int answer = TerminalServerOf(folder);
  kvp::ReadRecord read = asking.Finish();
  if (read.Keepable()) {
    std::lock_guard<std::mutex> g(g_terminalServerGuard);
    KeptTerminalServer* slot = nullptr;
    for (KeptTerminalServer& k : g_terminalServer)
      if (k.folder == folder && k.root == root) slot = &k;
    if (!slot) {
      slot = &g_terminalServer[g_nextTerminalServer];
      g_nextTerminalServer = (g_nextTerminalServer + 1) % kKeptTerminalServer;
    }
    try {
      *slot = KeptTerminalServer{root, folder, std::move(read), answer};
    } catch (const std::bad_alloc&) {
      *slot = KeptTerminalServer{};
    }
  }
  return answer;
}

// ---- Administrator.

int StgIsAdminForContext(SETTING_CONTEXT* ctx) {
  if (ctx && ctx->work && !ctx->work->adminCheck) return 1;
  return StgIsAdministrator();
}

namespace {

// Whether the caller is an administrator, asked of the access check against the administrators group.
int AskIsAdministrator() {
  BOOL impersonated = ImpersonateSelf(SecurityImpersonation);
  HANDLE token = nullptr;
  BOOL status = FALSE;
  PSID admins = nullptr;
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  bool haveToken = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &token);
  if (!haveToken && GetLastError() == ERROR_NO_TOKEN)
    haveToken = OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  if (haveToken &&
      AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                               &admins)) {
    // One access-allowed ACE: the ACL header (8), the ACE header and mask (8) and the SID.
    DWORD aclSize = GetLengthSid(admins) + 16;
    acl = static_cast<PACL>(LocalAlloc(LPTR, aclSize));
    sd = LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH);
    if (acl && sd && InitializeAcl(acl, aclSize, ACL_REVISION) &&
        AddAccessAllowedAce(acl, ACL_REVISION, 3, admins) &&
        InitializeSecurityDescriptor(sd, SECURITY_DESCRIPTOR_REVISION) &&
        SetSecurityDescriptorDacl(sd, TRUE, acl, FALSE) && SetSecurityDescriptorOwner(sd, admins, FALSE) &&
        SetSecurityDescriptorGroup(sd, admins, FALSE) && IsValidSecurityDescriptor(sd)) {
      GENERIC_MAPPING mapping{1, 2, 0, 3};
      alignas(8) BYTE privileges[20] = {};
      DWORD privilegesSize = sizeof(privileges), granted = 0;
      if (!AccessCheck(sd, token, 1, &mapping, reinterpret_cast<PPRIVILEGE_SET>(privileges), &privilegesSize,
                       &granted, &status))
        status = FALSE;
    }
  }
  if (acl) LocalFree(acl);
  if (sd) LocalFree(sd);
  if (admins) FreeSid(admins);
  if (token) CloseHandle(token);
  if (impersonated) RevertToSelf();
  return status ? 1 : 0;
}

}  // namespace

int StgIsAdministrator() {
  // The check reads the machine's administrator switch: kept while it stands.
  thread_local KeptAnswer kept;
  return kept.Answer(AskIsAdministrator);
}

// ---- Root macros.

int StgExpandRootMacros(WCHAR* path, DWORD capacity, SETTING_CONTEXT*) {
  if (!path || !capacity) return 0;
  if (path[0] && path[1] == u':') return 1;
  size_t len = kvp::WLen(path);
  static constexpr std::u16string_view kDrive = u"%SYSTEMDRIVE%", kRoot = u"%SYSTEMROOT%";
  std::u16string_view p(path, len);
  if (len < 260 && p.size() >= kDrive.size() && kvp::WEqualI(p.substr(0, kDrive.size()), kDrive)) {
    WCHAR rest[260];
    kvp::WCopy(rest, 260, path + kDrive.size());
    size_t restLen = kvp::WLen(rest);
    WCHAR sys[260];
    UINT n = GetSystemDirectoryW(sys, 260);
    path[0] = 0;
    if (n < 3 || n >= 260 || capacity < restLen + 4) return 0;
    path[0] = sys[0];
    path[1] = sys[1];
    path[2] = sys[2];
    kvp::WCopy(path + 3, capacity - 3, rest);
    return path[0] != 0;
  }
  if (len < 260 && p.size() >= kRoot.size() && kvp::WEqualI(p.substr(0, kRoot.size()), kRoot)) {
    WCHAR rest[260];
    kvp::WCopy(rest, 260, path + kRoot.size());
    CfgMakeWindowsDirPath(path, capacity, rest);
    return path[0] != 0;
  }
  return 0;
}
