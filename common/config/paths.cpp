// Folders, paths and file names.
#include "config/paths.h"

#include <cstring>
#include <string>
#include <string_view>

#include "config/ini.h"
#include "config/ini_text.h"
#include "config/printer_data.h"
#include "config/printer_name_swap.h"
#include "driverdata/img_image.h"
#include "kvplat/answer.h"
#include "kvplat/heap.h"
#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/handle.h"
#include "kvplat/kept.h"
#include "kvplat/module.h"
#include "kvplat/registry.h"
#include "kvplat/security.h"
#include "kvplat/spooler.h"
#include "kvplat/text.h"
#include "settings/context.h"
#include "settings/platform_queries.h"
#include "settings/regions.h"

namespace {

using kvp::WLen;

// The name holds no separators. The common folder puts it right behind the three characters of the
// system drive's root, while the per-user builders join it with backslashes of their own.
constexpr std::u16string_view kDataFolder = u"_zarn";

// Appends text at dst[len]; false (dst untouched past len) when it does not fit with its terminator.
bool Append(WCHAR* dst, DWORD cch, size_t& len, std::u16string_view text) {
  // The extra 1 is the terminator: with cch 260 and len 250, nine more characters just fit (250 +
  // 9 + 1 = 260) and ten do not.
  if (len + text.size() + 1 > cch) return false;
  for (WCHAR c : text) dst[len++] = c;
  dst[len] = 0;
  return true;
}

// dst := parts joined; emptied (false) when the whole does not fit.
bool Compose(WCHAR* dst, DWORD cch, std::initializer_list<std::u16string_view> parts) {
  // No part may point into dst. Its first character is cleared before anything is copied, and the
  // views then read what has already been overwritten, so callers that build a path in place copy
  // the name first.
  if (!dst || !cch) return false;
  size_t len = 0;
  dst[0] = 0;
  for (std::u16string_view p : parts)
    if (!Append(dst, cch, len, p)) {
      // A path cut off in the middle could name some other file or folder, so nothing of the
      // partial text is left for a caller that ignores the result.
      dst[0] = 0;
      return false;
    }
  return true;
}

std::u16string_view View(const WCHAR* s) { return kvp::WView(s); }

// Looks at the second character only, which is what the name lookups need to tell a full drive
// path from a bare file name. CfgIsAbsolutePath is the stricter test. The check of s[0] keeps an
// empty string from being read past its end.
bool SecondIsColon(const WCHAR* s) { return s && s[0] && s[1] == u':'; }

bool StartsWithI(std::u16string_view s, std::u16string_view prefix) {
  return s.size() >= prefix.size() && kvp::WEqualI(s.substr(0, prefix.size()), prefix);
}

// A folder got into buf (cch); 0 and an empty buf when it is empty or does not fit.
DWORD Finish(WCHAR* buf, DWORD cch, std::u16string_view folder) {
  // The result is the folder's length without the terminator. Callers pass an empty folder on
  // purpose to get the common failure answer: 0 and an emptied buffer.
  if (folder.empty() || !Compose(buf, cch, {folder})) {
    if (buf && cch) buf[0] = 0;
    return 0;
  }
  return (DWORD)folder.size();
}

DWORD SystemDir(WCHAR* buf, DWORD cch) {
  if (!buf || !cch) return 0;
  UINT n = GetSystemDirectoryW(buf, cch);
  // GetSystemDirectoryW answers a buffer that is too small with the size it needs, terminator
  // included, so a result of cch or more means that no folder was written.
  if (n == 0 || n >= cch) {
    buf[0] = 0;
    return 0;
  }
  return n;
}

// The folder the driver's registry key names for the common data; "" for none. The value is read as
// stored; only a terminated absolute folder is taken (a value of another type or size would otherwise
// turn into a meaningless folder name). A set asks for the INI path dozens of times: the folder is kept
// per thread while what reading it read stands (kvplat/kept.h).
// Null, with the registry's cause in *error, when the registry cannot tell whether the value is set (a
// hive file that cannot be read as one): the folder is then unknown, and the system folder's data folder
// would be another machine's data for a driver whose value names its own.
const WCHAR* RegistryDataDir(DWORD* error) {
  struct Kept {
    kvp::ReadRecord record;
    WCHAR folder[CFG_MAX_PATH + 1] = {};
  };
  thread_local Kept kept;
  if (kept.record.Reuse()) return kept.folder;
  WCHAR reg[CFG_MAX_PATH + 1] = {};
  // The recording has to start before the query, because the record kept with the folder is to
  // cover what the query read.
  kvp::Recording reading;
  // The query is offered one character less than the array holds, so the terminator set afterwards
  // stays in bounds and ends even a value that was stored without one.
  const LSTATUS rc = CfgQueryDriverRegValue(u"_ZARNDirectory", reg, sizeof(WCHAR) * CFG_MAX_PATH);
  reg[CFG_MAX_PATH] = 0;
  kept.folder[0] = 0;
  // Only a result that counts as the registry's answer is kept. Any other leaves an empty record,
  // so this call returns null and the next one on the thread asks the registry again.
  kept.record = CfgIsRegistryAnswer(rc) ? reading.Finish() : kvp::ReadRecord();
  if (!kept.record) {
    *error = DWORD(rc);
    return nullptr;
  }
  // A missing, empty or relative value leaves the kept folder empty. That is an answer too and is
  // reused like a folder; CommonDataDir then goes on to the system drive.
  if (rc == ERROR_SUCCESS && reg[0] && CfgIsAbsolutePath(reg)) kvp::WCopy(kept.folder, CFG_MAX_PATH + 1, reg);
  return kept.folder;
}

// The common data folder, steps 1-3. 0 with the last error the registry's when the registry cannot say
// which folder it is.
DWORD CommonDataDir(WCHAR* buf, DWORD cch, HANDLE printer, bool remote) {
  if (!buf || !cch) return 0;
  WCHAR tmp[CFG_MAX_PATH + 1] = {};
  // Step 1, for remote printers only: the folder named in the printer's own data wins over the
  // local registry. When it is missing or empty, the steps for a local printer follow.
  if (remote && CfgGetPrinterDataDir(printer, u"_ZARNDirectoryClient", tmp, CFG_MAX_PATH) == 1 && tmp[0])
    return Finish(buf, cch, View(tmp));
  DWORD error = ERROR_SUCCESS;
  const WCHAR* reg = RegistryDataDir(&error);
  // Null and an empty string mean different things here. Null stops with the registry's error,
  // while an empty string says that no folder is set and lets the default below be used.
  if (!reg) {
    buf[0] = 0;
    SetLastError(error);
    return 0;
  }
  if (reg[0]) return Finish(buf, cch, View(reg));
  WCHAR sys[CFG_MAX_PATH];
  if (SystemDir(sys, CFG_MAX_PATH) < 3) {
    buf[0] = 0;
    return 0;
  }
  // The first three characters of the system folder are its drive's root: "C:\Windows\system32"
  // gives "C:\" and so "C:\_zarn", with 8 returned. This is why a system folder shorter than three
  // characters is refused above.
  if (!Compose(buf, cch, {std::u16string_view(sys, 3), kDataFolder})) return 0;
  return (DWORD)WLen(buf);
}

DWORD DataDir(WCHAR* buf, DWORD cch, HANDLE printer, bool remote) {
  // Before NT 5 the system folder itself is the data folder, and neither the printer nor the
  // remote flag plays a part.
  if (StgIsNt5OrLater()) return CommonDataDir(buf, cch, printer, remote);
  return SystemDir(buf, cch);
}

// The per-user folder without the reuse of the INI path (steps 2-4).
DWORD UserDataDirCore(WCHAR* buf, DWORD cch, HANDLE printer) {
  if (!buf || !cch) return 0;
  WCHAR base[CFG_MAX_PATH] = {};
  if (StgIsVistaOrLater()) {
    // From Vista on there is no second choice: without the LocalLow folder the answer is 0, and it
    // is left to the caller whether the common folder will do.
    if (!CfgGetLocalAppDataLowDir(base, CFG_MAX_PATH)) return Finish(buf, cch, {});
    if (!Compose(buf, cch, {View(base), u"\\", kDataFolder})) return 0;
    return (DWORD)WLen(buf);
  }
  // TRUE turns off the fall-back to the common folder. Otherwise a user without a profile folder
  // would be given the shared folder as if it were a personal one.
  if (!CfgGetUserProfileDirEx(base, CFG_MAX_PATH, printer, TRUE)) return Finish(buf, cch, {});
  if (StgIsNt5OrLater()) {
    if (!Compose(buf, cch, {View(base), u"\\", kDataFolder})) return 0;
    return (DWORD)WLen(buf);
  }
  WCHAR sys[CFG_MAX_PATH];
  if (!SystemDir(sys, CFG_MAX_PATH)) return Finish(buf, cch, {});
  if (!Compose(buf, cch, {View(sys), u"\\", u"kavro", u"\\", kDataFolder, u"\\", View(CfgFindFileName(base))}))
    return 0;
  return (DWORD)WLen(buf);
}

bool TerminalServerPerUser(SETTING_CONTEXT* ctx) {
  // CfgGetIniPath and CfgMakeUserSettingsPath share this test, so that the INI and the rsr file
  // follow the same choice between the per-user and the data folder. Change it for both or for
  // neither.
  return StgIsTerminalServerCached(ctx->printer) && !(ctx->work->kind & STG_KIND_COMMON_INI);
}

// The text of an extension-replaced file name: the text after the last '.' of the file name becomes
// `ext` (the dot stays); a file name without '.' becomes `ext` as a whole.
bool ReplaceExtension(WCHAR* dst, DWORD cch, std::u16string_view folderPart, const WCHAR* source,
                      std::u16string_view ext) {
  DWORD extLen = 0;
  const WCHAR* name = CfgFindFileName(source);
  const WCHAR* e = CfgFindExtension(source, &extLen);
  // CfgFindExtension returns the name itself when there is no dot, which is what the comparison
  // detects. "foo.ini" keeps "foo." and becomes "foo.rsr"; "foo" keeps nothing and becomes "rsr".
  // The view points into source, so source must not be dst; PathWithExt makes a copy for that
  // reason.
  std::u16string_view keep = e == name ? std::u16string_view() : std::u16string_view(name, (size_t)(e - name));
  return Compose(dst, cch, {folderPart, keep, ext});
}

bool Ready(SETTING_CONTEXT* ctx) { return ctx && ctx->work; }

}  // namespace

// ---- Folders.

DWORD CfgGetSystemDir(WCHAR* buf, DWORD cch, SETTING_CONTEXT*) { return SystemDir(buf, cch); }

DWORD CfgGetCommonDataDir(WCHAR* buf, DWORD cch, SETTING_CONTEXT* ctx) {
  if (!Ready(ctx)) return Finish(buf, cch, {});
  return CommonDataDir(buf, cch, ctx->printer, StgIsRemotePrinter(ctx) != 0);
}
DWORD CfgGetCommonDataDirForPrinter(WCHAR* buf, DWORD cch, HANDLE printer) {
  // A null printer counts as local and is not asked about.
  return CommonDataDir(buf, cch, printer, printer && StgIsRemotePrinterHandle(printer));
}
DWORD CfgGetDataDir(WCHAR* buf, DWORD cch, SETTING_CONTEXT* ctx) {
  if (!Ready(ctx)) return Finish(buf, cch, {});
  // The remote question is asked only from NT 5 on, since DataDir does not use the answer on older
  // systems.
  return DataDir(buf, cch, ctx->printer, StgIsNt5OrLater() && StgIsRemotePrinter(ctx));
}
DWORD CfgGetDataDirForPrinter(WCHAR* buf, DWORD cch, HANDLE printer) {
  return DataDir(buf, cch, printer, StgIsNt5OrLater() && printer && StgIsRemotePrinterHandle(printer));
}

DWORD CfgGetUserDataDir(WCHAR* buf, DWORD cch, SETTING_CONTEXT* ctx) {
  if (!Ready(ctx)) return Finish(buf, cch, {});
  // Step 1: an INI path already in the context decides the folder, so other per-user files land
  // beside the INI wherever it was put. "D:\x\y.ini" gives "D:\x". A path set with CfgKeepIniPath
  // therefore moves this folder as well. Without a drive path there, the folder is worked out from
  // the system.
  const WCHAR* ini = ctx->work->iniPath;
  if (SecondIsColon(ini)) {
    std::u16string_view p = View(ini);
    size_t cut = p.rfind(u'\\');
    if (cut != std::u16string_view::npos) return Finish(buf, cch, p.substr(0, cut));
  }
  return UserDataDirCore(buf, cch, ctx->printer);
}
DWORD CfgGetUserDataDirForPrinter(WCHAR* buf, DWORD cch, HANDLE printer) { return UserDataDirCore(buf, cch, printer); }

BOOL CfgGetUserProfileDir(WCHAR* buf, DWORD cch, HANDLE printer) {
  return CfgGetUserProfileDirEx(buf, cch, printer, FALSE);
}

BOOL CfgGetUserProfileDirEx(WCHAR* buf, DWORD cch, HANDLE printer, BOOL noFallBack) {
  if (!buf || !cch) return FALSE;
  BOOL ok = FALSE;
  HMODULE lib = LoadLibraryW(u"UserEnv.dll");
  if (lib) {
    using ProfileFn = BOOL (*)(HANDLE, LPWSTR, LPDWORD);
    auto fn = reinterpret_cast<ProfileFn>(GetProcAddress(lib, "GetUserProfileDirectoryW"));
    HANDLE token = nullptr;
    // The thread's token comes first, so a thread that impersonates a user gets that user's
    // profile. TRUE has the access check made against the process and not against the impersonated
    // user, who may lack the right to open the token.
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
      token = nullptr;
      // The process token stands in only when the thread has none. After any other error the token
      // stays null and the call fails, because the process's profile could belong to a different
      // user.
      if (GetLastError() == ERROR_NO_TOKEN && !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        token = nullptr;
    }
    if (fn && token) {
      // The size is both input and output of the call, so a local copy is passed and cch keeps the
      // buffer's real size for the fall-back.
      DWORD size = cch;
      ok = fn(token, buf, &size);
    }
    if (token) CloseHandle(token);
    FreeLibrary(lib);
  }
  if (!ok) {
    buf[0] = 0;
    if (noFallBack) return FALSE;
    CfgGetCommonDataDirForPrinter(buf, cch, printer);
    return TRUE;
  }
  return TRUE;
}

BOOL CfgGetLocalAppDataLowDir(WCHAR* buf, DWORD cch) {
  if (!buf || !cch) return FALSE;
  BOOL ok = FALSE;
  HMODULE shell = LoadLibraryW(u"shell32.dll");
  HMODULE ole = LoadLibraryW(u"ole32.dll");
  if (shell && ole) {
    using KnownFolderFn = HRESULT (*)(REFKNOWNFOLDERID, DWORD, HANDLE, LPWSTR*);
    using FreeFn = void (*)(LPVOID);
    auto known = reinterpret_cast<KnownFolderFn>(GetProcAddress(shell, "SHGetKnownFolderPath"));
    auto release = reinterpret_cast<FreeFn>(GetProcAddress(ole, "CoTaskMemFree"));
    if (known && release) {
      LPWSTR path = nullptr;
      if (known(FOLDERID_LocalAppDataLow, 0, nullptr, &path) == S_OK && path) {
        // A path of exactly cch characters is refused too, as there would be no room for its
        // terminator.
        if (WLen(path) < cch) {
          kvp::WCopy(buf, cch, path);
          ok = TRUE;
        }
      }
      // The shell allocates the path and the caller has to free it, also when it was too long to
      // be used. This must come before ole32 is released below, since the freeing function lives
      // in that library.
      if (path) release(path);
    }
  }
  if (ole) FreeLibrary(ole);
  if (shell) FreeLibrary(shell);
  if (!ok) buf[0] = 0;
  return ok;
}

// dst must have room for CFG_MAX_PATH characters, as no size is passed. The folder is returned
// with its trailing backslash, unlike the data folders, so names are appended to it directly.
// Without driver information the result is a fixed folder below the system folder, and an empty
// string if that cannot be had either.
WCHAR* CfgGetDriverDirForPrinter(HANDLE printer, WCHAR* dst) {
  if (!dst) return dst;
  dst[0] = 0;
  if (auto* info = static_cast<DRIVER_INFO_2W*>(StgGetPrinterDriverInfo(printer, 2))) {
    std::u16string_view p = View(info->pDriverPath);
    size_t cut = p.rfind(u'\\');
    // The view points into the driver information, so the folder has to be copied out before that
    // block is freed.
    bool done = cut != std::u16string_view::npos && Compose(dst, CFG_MAX_PATH, {p.substr(0, cut + 1)});
    StgFree(info);
    if (done) return dst;
  }
  WCHAR sys[CFG_MAX_PATH];
  if (SystemDir(sys, CFG_MAX_PATH)) Compose(dst, CFG_MAX_PATH, {View(sys), u"\\spool\\drivers\\w32x86\\2\\"});
  return dst;
}

const WCHAR* CfgGetDriverDir(SETTING_CONTEXT* ctx) {
  if (!Ready(ctx)) return nullptr;
  // The result lies in the context's driverDir buffer, which CfgMakeDriverFilePath and
  // CfgGetResourceDllPath fill as well. It holds only until the next call of any of the three;
  // copy it to keep it.
  return CfgGetDriverDirForPrinter(ctx->printer, ctx->work->driverDir);
}

// ---- Path builders.

namespace {
// Expects the folder to be in dst already, with folderLen as its length; 0 stands for a folder
// that could not be had and empties dst. Since the folder was written first, name must not lie in
// dst.
WCHAR* Bounded(WCHAR* dst, DWORD cch, const WCHAR* name, DWORD folderLen) {
  if (folderLen == 0 || folderLen >= cch) {
    dst[0] = 0;
    return dst;
  }
  size_t len = folderLen;
  if (!Append(dst, cch, len, u"\\") || !Append(dst, cch, len, View(name))) dst[0] = 0;
  return dst;
}
}  // namespace

WCHAR* CfgMakeSystemDirPath(WCHAR* dst, DWORD cch, const WCHAR* name) {
  if (!dst || !name || !cch) return dst;
  return Bounded(dst, cch, name, SystemDir(dst, cch));
}

WCHAR* CfgMakeWindowsDirPath(WCHAR* dst, DWORD cch, const WCHAR* name) {
  if (!dst || !name || !cch) return dst;
  UINT n = GetWindowsDirectoryW(dst, cch);
  if (n >= cch) n = 0;
  return Bounded(dst, cch, name, n);
}

WCHAR* CfgMakeDataFilePath(WCHAR* dst, DWORD cch, const WCHAR* name, SETTING_CONTEXT* ctx) {
  if (!dst || !name || !cch) return dst;
  return Bounded(dst, cch, name, CfgGetDataDir(dst, cch, ctx));
}

WCHAR* CfgMakeDriverDirPath(WCHAR* dst, DWORD cch, const WCHAR* name, HANDLE printer) {
  if (!dst || !name || !cch) return dst;
  auto* info = static_cast<DRIVER_INFO_2W*>(StgGetPrinterDriverInfo(printer, 2));
  // Without driver information dst is left untouched, not emptied. A caller that wants to
  // recognise this has to empty dst beforehand, as CfgExpandPathMacros does.
  if (!info) return dst;
  std::u16string_view p = View(info->pDriverPath);
  size_t cut = p.rfind(u'\\');
  std::u16string_view folder = cut == std::u16string_view::npos ? std::u16string_view() : p.substr(0, cut + 1);
  WCHAR nameCopy[CFG_MAX_PATH];
  bool fits = kvp::WLen(name) < CFG_MAX_PATH;
  if (fits) kvp::WCopy(nameCopy, CFG_MAX_PATH, name);  // the name may lie in dst itself
  if (!fits || !Compose(dst, cch, {folder, View(nameCopy)})) dst[0] = 0;
  StgFree(info);
  return dst;
}

WCHAR* CfgClimbFromSystemDir(WCHAR* dst, DWORD cch, const WCHAR* path) {
  if (!dst || !path || !cch) return dst;
  std::u16string_view rest = View(path);
  int levels = 0;
  while (StartsWithI(rest, u"..\\")) {
    rest.remove_prefix(3);
    ++levels;
  }
  WCHAR restCopy[CFG_MAX_PATH];
  if (rest.size() >= CFG_MAX_PATH) {
    dst[0] = 0;
    return dst;
  }
  // The rest is copied before dst is written, so path may be the same buffer as dst.
  kvp::WCopy(restCopy, CFG_MAX_PATH, std::u16string(rest).c_str());
  WCHAR sys[CFG_MAX_PATH];
  DWORD n = SystemDir(sys, CFG_MAX_PATH);
  std::u16string_view s(sys, n);
  size_t cut = s.size();
  for (int i = 0; i < levels; ++i) {
    // Each level moves the cut to the backslash before the last one. For "C:\Windows\system32" it
    // goes from 19 to 10 to 2, so "..\..\x.ini" becomes "C:\x.ini". A third level finds no
    // backslash and empties dst, so no path climbs above the drive.
    size_t b = cut == 0 ? std::u16string_view::npos : s.rfind(u'\\', cut - 1);
    if (b == std::u16string_view::npos) {
      dst[0] = 0;
      return dst;
    }
    cut = b;
  }
  // With no leading "..\" the loop never runs and does not notice a missing system folder. Without
  // this check the result would be "\name", a path on the root of whatever drive is current.
  if (!n) {
    dst[0] = 0;
    return dst;
  }
  Compose(dst, cch, {s.substr(0, cut), u"\\", View(restCopy)});
  return dst;
}

const WCHAR* CfgMakeDriverFilePath(SETTING_CONTEXT* ctx, const WCHAR* name) {
  if (!Ready(ctx)) return nullptr;
  WCHAR* buf = ctx->work->driverDir;
  CfgGetDriverDirForPrinter(ctx->printer, buf);
  size_t len = WLen(buf);
  if (!len || !Append(buf, CFG_MAX_PATH, len, View(name))) buf[0] = 0;
  return buf;
}

BOOL CfgMakeUserSettingsPath(WCHAR* dst, const WCHAR* source, DWORD cch, SETTING_CONTEXT* ctx) {
  if (!dst || !source || !cch || !Ready(ctx)) return FALSE;
  WCHAR folder[CFG_MAX_PATH];
  DWORD n = 0;
  // Only the file name of source is used; its folder is replaced by the one chosen here. If the
  // chosen folder cannot be had the call fails, without trying the other one.
  if (TerminalServerPerUser(ctx)) n = CfgGetUserDataDir(folder, CFG_MAX_PATH, ctx);
  else n = CfgGetDataDir(folder, CFG_MAX_PATH, ctx);
  if (!n) return FALSE;
  std::u16string prefix = std::u16string(View(folder)) + u"\\";
  return ReplaceExtension(dst, cch, prefix, source, u"rsr");
}

BOOL CfgMakeCommonDataFilePath(WCHAR* dst, const WCHAR* source, DWORD cch, DWORD flags, SETTING_CONTEXT* ctx) {
  if (!dst || !source || !cch || !Ready(ctx)) return FALSE;
  WCHAR folder[CFG_MAX_PATH];
  if (!CfgGetCommonDataDir(folder, CFG_MAX_PATH, ctx)) return FALSE;
  std::u16string prefix = std::u16string(View(folder)) + u"\\";
  // CFG_EXT_RSD wins when both flags are set. With neither, the file name keeps its own extension
  // and only the folder changes.
  if (flags & CFG_EXT_RSD) return ReplaceExtension(dst, cch, prefix, source, u"rsd");
  if (flags & CFG_EXT_RSQ) return ReplaceExtension(dst, cch, prefix, source, u"rsq");
  return Compose(dst, cch, {prefix, View(CfgFindFileName(source))});
}

BOOL CfgMakeRsqPath(WCHAR* dst, const WCHAR* source, DWORD cch, SETTING_CONTEXT* ctx) {
  return CfgMakeCommonDataFilePath(dst, source, cch, CFG_EXT_RSQ, ctx);
}

namespace {
BOOL PathWithExt(WCHAR* dst, const WCHAR* source, DWORD cch, std::u16string_view ext) {
  if (!dst || !source || !source[0] || !cch) return FALSE;
  // The copy lets dst and source be the same buffer. Folder and name are both taken from it, and
  // the folder part still ends in its backslash: "C:\a\b.ini" with "rsd" gives "C:\a\b.rsd".
  std::u16string copy(View(source));
  const WCHAR* name = CfgFindFileName(copy.c_str());
  return ReplaceExtension(dst, cch, std::u16string_view(copy.c_str(), (size_t)(name - copy.c_str())), copy.c_str(),
                          ext);
}
}  // namespace

BOOL CfgChangeExtToRsd(WCHAR* dst, const WCHAR* source, DWORD cch) { return PathWithExt(dst, source, cch, u"rsd"); }
BOOL CfgMakeRsqFileName(WCHAR* dst, const WCHAR* source, DWORD cch) { return PathWithExt(dst, source, cch, u"rsq"); }
BOOL CfgMakeFileNameWithExt(WCHAR* dst, const WCHAR* source, const WCHAR* extension) {
  if (!extension) return FALSE;
  // dst must have room for CFG_MAX_PATH characters, as no size is passed.
  return PathWithExt(dst, source, CFG_MAX_PATH, View(extension));
}

// ---- Context names.

const WCHAR* CfgGetIniPath(SETTING_CONTEXT* ctx) {
  if (!Ready(ctx)) return nullptr;
  WCHAR* out = ctx->work->iniPath;
  // A path set by CfgKeepIniPath is final and returned as it is. Otherwise the path is composed
  // again on each call into the same buffer, so a pointer from an earlier call sees the new text.
  if (ctx->work->iniPathKept) return out;
  const WCHAR* name = ctx->model && ctx->model->driverIniName ? ctx->model->driverIniName : u"kvdrvset.ini";
  if (SecondIsColon(name)) {
    if (!Compose(out, CFG_MAX_PATH, {View(name)})) out[0] = 0;
    return out;
  }
  WCHAR folder[CFG_MAX_PATH] = {};
  DWORD n = 0;
  // The per-user folder is only a preference: when there is none, the data folder takes over. The
  // context's iniPath is not cleared before this, so CfgGetUserDataDir can take the folder from
  // the path composed last time.
  if (TerminalServerPerUser(ctx)) n = CfgGetUserDataDir(folder, CFG_MAX_PATH, ctx);
  if (!n) n = CfgGetDataDir(folder, CFG_MAX_PATH, ctx);
  if (!n) {
    out[0] = 0;
    return out;
  }
  Compose(out, CFG_MAX_PATH, {View(folder), u"\\", View(name)});
  return out;
}

BOOL CfgKeepIniPath(SETTING_CONTEXT* ctx, const WCHAR* path) {
  if (!Ready(ctx) || !path) return FALSE;
  size_t n = std::char_traits<char16_t>::length(path);
  // A path that does not fit with its terminator is refused before anything changes, so the
  // earlier path and its flag stay in force.
  if (n >= sizeof ctx->work->iniPath / sizeof(WCHAR)) return FALSE;
  // The buffer is cleared first, which supplies the terminator and removes the rest of a longer
  // old path. For the same reason path must not point into iniPath.
  std::memset(ctx->work->iniPath, 0, sizeof ctx->work->iniPath);
  std::memcpy(ctx->work->iniPath, path, n * sizeof(WCHAR));
  ctx->work->iniPathKept = 1;
  return TRUE;
}

BOOL CfgGetIniPathForPrinter(WCHAR* dst, DWORD cch, int perUser, HANDLE printer) {
  if (!dst || !cch) return FALSE;
  WCHAR folder[CFG_MAX_PATH];
  DWORD n = perUser == 1 ? CfgGetUserDataDirForPrinter(folder, CFG_MAX_PATH, printer)
                         : CfgGetDataDirForPrinter(folder, CFG_MAX_PATH, printer);
  if (!n) {
    dst[0] = 0;
    return FALSE;
  }
  // There is only a printer handle here and no context of its own, so the INI's file name comes
  // from the template context's model, or is the default name when that has none.
  SETTING_CONTEXT* t = StgGetTemplateContext();
  const WCHAR* name = t && t->model && t->model->driverIniName ? t->model->driverIniName : u"kvdrvset.ini";
  return Compose(dst, cch, {View(folder), u"\\", View(name)});
}

const WCHAR* CfgGetModelIniPath(SETTING_CONTEXT* ctx) {
  if (!Ready(ctx)) return nullptr;
  WCHAR* out = ctx->work->modelIniPath;
  const WCHAR* name = ctx->model && ctx->model->modelIniName ? ctx->model->modelIniName : u"kvdrvmod.ini";
  if (SecondIsColon(name)) {
    if (!Compose(out, CFG_MAX_PATH, {View(name)})) out[0] = 0;
    return out;
  }
  WCHAR dir[CFG_MAX_PATH];
  CfgGetDriverDirForPrinter(ctx->printer, dir);
  // The driver folder already ends in a backslash, so the name follows without a separator.
  if (!dir[0] || !Compose(out, CFG_MAX_PATH, {View(dir), View(name)})) out[0] = 0;
  return out;
}

const WCHAR* CfgGetResourceDllPath(SETTING_CONTEXT* ctx) {
  if (!Ready(ctx)) return nullptr;
  WCHAR* buf = ctx->work->driverDir;
  CfgGetDriverDirForPrinter(ctx->printer, buf);
  size_t dirLen = WLen(buf);
  const WCHAR* name = ImgGetUIResDLLName(ctx);
  // Without a DLL name the driver folder alone is returned, so a result that is not empty does not
  // yet prove that a DLL was named.
  if (!dirLen || !name || !name[0]) return buf;
  size_t len = dirLen;
  if (!Append(buf, CFG_MAX_PATH, len, View(name))) {
    buf[0] = 0;
    return buf;
  }
  // The region's letters are put in only after the whole path is composed, because their place is
  // counted back from the extension.
  CfgSubstituteRegionLetters(buf, StgGetRegionCode(ctx));
  return buf;
}

BOOL CfgSubstituteRegionLetters(WCHAR* path, const WCHAR* code) {
  if (!path || !code || !code[0] || !code[1]) return FALSE;
  DWORD extLen = 0;
  const WCHAR* file = CfgFindFileName(path);
  const WCHAR* ext = CfgFindExtension(path, &extLen);
  // Refuses a name without a dot or with fewer than two characters before it, where the letters
  // would overwrite the folder part.
  if (ext == file || ext - 1 - file < 2) return FALSE;
  // ext points behind the dot, so three back is the first of the two characters before the dot.
  // "ResUS.dll" with the code "JP" becomes "ResJP.dll"; the length never changes, so no buffer
  // size is needed.
  WCHAR* at = path + (ext - path) - 3;
  at[0] = code[0];
  at[1] = code[1];
  return TRUE;
}

BOOL CfgIsJapaneseResourceDll(SETTING_CONTEXT* ctx) {
  const WCHAR* p = CfgGetResourceDllPath(ctx);
  size_t n = WLen(p);
  if (n < 6) return FALSE;
  // Counts from the end and so relies on an extension of three letters: in "ResJP.dll" the sixth
  // and fifth characters from the end are "J" and "P".
  WCHAR a = p[n - 6], b = p[n - 5];
  return (a == u'J' || a == u'j') && (b == u'P' || b == u'p');
}

namespace {
void FillNames(SETTING_CONTEXT* ctx) {
  auto* info = static_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(ctx->printer, 2));
  // After a failed query the names stay empty, so the next request asks the spooler again.
  if (!info) return;
  StgCachePrinterInfo(info, ctx);
  StgFree(info);
}
}  // namespace

const WCHAR* CfgGetPrinterName(SETTING_CONTEXT* ctx) {
  if (!Ready(ctx)) return nullptr;
  if (!ctx->work->printerName[0]) FillNames(ctx);
  return ctx->work->printerName;
}

// The swap saves and restores the field as a block of bytes, so its own buffer must be exactly as
// large as the field.
static_assert(sizeof(CONTEXT_WORK_AREA::printerName) == CfgPrinterNameSwap::kChars * sizeof(WCHAR));

CfgPrinterNameSwap::CfgPrinterNameSwap(SETTING_CONTEXT* ctx, const WCHAR* section) : ctx_(ctx), kept_{} {
  if (!Ready(ctx)) return;
  CfgGetPrinterName(ctx);  // the name must be known before it is replaced
  std::memcpy(kept_, ctx->work->printerName, sizeof kept_);
  // While the swap lives, code that asks CfgGetPrinterName for the name is given the section
  // instead.
  kvp::WCopy(ctx->work->printerName, kChars, section ? section : u"");
}

CfgPrinterNameSwap::~CfgPrinterNameSwap() {
  // The context must outlive the swap. Nested swaps on one context have to end in reverse order,
  // or an inner name would be put back last and remain.
  if (Ready(ctx_)) std::memcpy(ctx_->work->printerName, kept_, sizeof kept_);
}

const WCHAR* CfgGetDriverName(SETTING_CONTEXT* ctx) {
  if (!Ready(ctx)) return nullptr;
  if (!ctx->work->driverName[0]) FillNames(ctx);
  if (!ctx->work->driverName[0]) {
    const WCHAR* fallback = ctx->model && ctx->model->defaultDriverName ? ctx->model->defaultDriverName : u"US";
    // The fall-back is stored in the context like a real name, so once it is in place the spooler
    // is not asked for the driver's name again.
    kvp::WCopy(ctx->work->driverName, 32, fallback);
  }
  return ctx->work->driverName;
}

const WCHAR* CfgGetModelNameFromModelIni(SETTING_CONTEXT* ctx) {
  if (!Ready(ctx)) return nullptr;
  WCHAR* out = ctx->work->modelName;
  // Cleared first, so that a failed lookup returns null and not the model name of an earlier call.
  out[0] = 0;
  const WCHAR* ini = CfgGetModelIniPath(ctx);
  const WCHAR* driver = CfgGetDriverName(ctx);
  if (ini && ini[0] && driver && driver[0]) CfgIniGetString(u"Models", driver, u"", out, 33, ini);
  return out[0] ? out : nullptr;
}

const WCHAR* CfgGetRegionCode(SETTING_CONTEXT* ctx) {
  if (!Ready(ctx)) return nullptr;
  // CfgGetInstalledRegionCode writes to this same buffer, so the result of one is replaced by a
  // call of the other. Copy the first before comparing the two.
  kvp::WCopy(ctx->work->regionCode, 32, StgGetRegionCode(ctx));
  return ctx->work->regionCode;
}
const WCHAR* CfgGetInstalledRegionCode(SETTING_CONTEXT* ctx) {
  if (!Ready(ctx)) return nullptr;
  kvp::WCopy(ctx->work->regionCode, 32, StgGetHelpFileRegionCode(ctx));
  return ctx->work->regionCode;
}
const WCHAR* CfgGetRegionSection(SETTING_CONTEXT* ctx) { return CfgGetRegionCode(ctx); }
const WCHAR* CfgGetRsdSection(SETTING_CONTEXT* ctx) { return CfgGetRegionCode(ctx); }
const WCHAR* CfgGetRegionSuffix(SETTING_CONTEXT* ctx) { return StgGetRegionCode(ctx); }

// ---- File names.

BOOL CfgIsAbsolutePath(const WCHAR* path) {
  if (!path) return FALSE;
  WCHAR c = path[0];
  bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
  // The backslash after the colon is required: "C:x" depends on the drive's current folder and is
  // not absolute. The comparisons run left to right and stop at the terminator, so short strings
  // are not read past their end.
  if (letter && path[1] == u':' && path[2] == u'\\') return TRUE;
  return path[0] == u'\\' && path[1] == u'\\';
}

const WCHAR* CfgFindFileName(const WCHAR* path) {
  if (!path) return nullptr;
  const WCHAR* name = path;
  // Only a backslash separates folders here. A path that ends in one gives an empty name, and a
  // path without one is a name as a whole.
  for (const WCHAR* p = path; *p; ++p)
    if (*p == u'\\') name = p + 1;
  return name;
}

const WCHAR* CfgFindExtension(const WCHAR* path, DWORD* length) {
  if (length) *length = 0;
  const WCHAR* name = CfgFindFileName(path);
  if (!name) return nullptr;
  const WCHAR* dot = nullptr;
  for (const WCHAR* p = name; *p; ++p)
    if (*p == u'.') dot = p;
  // Without a dot the result is the name itself with length 0, never null, and callers compare the
  // two pointers to detect it. "a." also has length 0, but its result points at the terminator.
  if (!dot) return name;
  if (length) *length = (DWORD)WLen(dot + 1);
  return dot + 1;
}

const WCHAR* CfgFindBaseName(const WCHAR* path, DWORD* length) {
  if (length) *length = 0;
  const WCHAR* name = CfgFindFileName(path);
  if (!name) return nullptr;
  DWORD n = 0;
  while (name[n] && name[n] != u'.') ++n;
  if (length) *length = n;
  return name;
}

BOOL CfgHasShortExtension(const WCHAR* path) {
  DWORD base = 0, ext = 0;
  // A name that starts with its dot, such as ".ini", has an empty base name and is refused.
  if (!CfgFindBaseName(path, &base) || base == 0) return FALSE;
  CfgFindExtension(path, &ext);
  return ext >= 1 && ext <= 3;
}

BOOL CfgExpandPathMacros(WCHAR* path, DWORD cch, int mode, SETTING_CONTEXT* ctx) {
  if (!path || !cch) return FALSE;
  if (SecondIsColon(path)) return TRUE;
  size_t len = WLen(path);
  if (len >= CFG_MAX_PATH) return FALSE;
  WCHAR whole[CFG_MAX_PATH];
  // The builders write straight into path, so the text they read from must be a separate copy.
  kvp::WCopy(whole, CFG_MAX_PATH, path);
  std::u16string_view p(whole, len);
  // Mode 1 from NT 5 on sends "%sysdir%" to the data folder and the other forms to the driver's
  // folder, apart from "..\", which climbs from the system folder in either mode. In other cases
  // the Windows and system folders are used.
  bool modern = mode == 1 && StgIsNt5OrLater();
  HANDLE printer = ctx ? ctx->printer : nullptr;
  // The builders write into the path itself; one that writes nothing leaves it empty, so a folder that
  // cannot be had never passes the unexpanded path on as a success.
  path[0] = 0;
  if (StartsWithI(p, u"%windir%")) {
    const WCHAR* rest = whole + 8;
    if (modern) CfgMakeDriverDirPath(path, cch, rest, printer);
    else CfgMakeWindowsDirPath(path, cch, rest);
  } else if (StartsWithI(p, u"%sysdir%")) {
    const WCHAR* rest = whole + 8;
    if (modern) CfgMakeDataFilePath(path, cch, rest, ctx);
    else CfgMakeSystemDirPath(path, cch, rest);
  } else if (StartsWithI(p, u"..\\")) {
    CfgClimbFromSystemDir(path, cch, whole);
  } else if (StartsWithI(p, u".\\")) {
    const WCHAR* rest = whole + 2;
    if (modern) CfgMakeDriverDirPath(path, cch, rest, printer);
    else CfgMakeSystemDirPath(path, cch, rest);
  } else {
    if (modern) CfgMakeDriverDirPath(path, cch, whole, printer);
    else CfgMakeSystemDirPath(path, cch, whole);
  }
  return path[0] ? TRUE : FALSE;
}

BOOL CfgExpandSettingsFilePath(WCHAR* path, DWORD cch, SETTING_CONTEXT* ctx) {
  // The path has been expanded in place by the time its extension is checked, so it is changed
  // even when the answer is FALSE.
  return CfgExpandPathMacros(path, cch, 1, ctx) && CfgHasShortExtension(path);
}

// ---- Files.

BOOL CfgFileExists(const WCHAR* path) {
  if (!path || !path[0]) return FALSE;
  // The test is whether the file can be opened for reading while others may only read. A file that
  // cannot be opened that way counts as absent, and so does a folder.
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  CloseHandle(h);
  return TRUE;
}

BOOL CfgDeleteFile(const WCHAR* path) {
  // DeleteFileW refuses a read-only file, so the attributes are reset first. A missing file
  // already fails at this step.
  if (!path || !SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL)) return FALSE;
  return DeleteFileW(path) ? TRUE : FALSE;
}

BOOL CfgCopyFile(const WCHAR* source, const WCHAR* target, BOOL failIfExists) {
  if (!source || !target) return FALSE;
  if (!CopyFileW(source, target, failIfExists)) return FALSE;
  // CopyFileW carries the source's attributes over, and a read-only copy could not be replaced
  // later. If either call fails the answer is FALSE although the copy is in place.
  BOOL a = SetFileAttributesW(target, FILE_ATTRIBUTE_NORMAL);
  BOOL b = SetFileAttributesW(target, FILE_ATTRIBUTE_ARCHIVE);
  return a && b;
}

namespace {
// Whether B's last-write time `b` meets A's `a` by the time mode: 0 the same, 1 B not older.
bool TimesMeet(uint64_t a, uint64_t b, int mode) { return mode == 0 ? a == b : mode == 1 && b >= a; }

// A file's last write time by one look-up of its name (a folder has none).
bool LastWrite(const WCHAR* path, uint64_t* out) {
  FILETIME t{};
  if (!kvp::GetFileWriteTime(path, &t)) return false;
  *out = ((uint64_t)t.dwHighDateTime << 32) | t.dwLowDateTime;
  return true;
}
}  // namespace

BOOL CfgCompareFileTimes(const WCHAR* fileA, const WCHAR* fileB, int mode) {
  if (!fileA || !fileB) return FALSE;
  uint64_t a = 0, b = 0;
  if (!LastWrite(fileA, &a) || !LastWrite(fileB, &b)) return FALSE;
  return TimesMeet(a, b, mode);
}

BOOL CfgFilesHoldSameBytes(const WCHAR* fileA, const WCHAR* fileB, std::string* bytesOfB) {
  if (bytesOfB) bytesOfB->clear();
  if (!fileA || !fileB) return FALSE;
  // Files the driver places are small: one larger than this is taken for different, and copied.
  constexpr DWORD kMost = 16u << 20;
  BYTE *a = nullptr, *b = nullptr;
  DWORD na = 0, nb = 0;
  FILETIME ignored{};
  // The lengths are compared before the contents, so memcmp never reads beyond the shorter file,
  // and two empty files are equal without touching their buffers.
  const bool same = kvp::ReadWholeFileByName(fileA, kMost, &a, &na, &ignored) &&
                    kvp::ReadWholeFileByName(fileB, kMost, &b, &nb, &ignored) && na == nb &&
                    (na == 0 || std::memcmp(a, b, na) == 0);
  if (same && bytesOfB) bytesOfB->assign(reinterpret_cast<const char*>(b), nb);
  // Each buffer is freed on its own, as the first file may have been read when the second could
  // not be.
  if (a) GlobalFree(a);
  if (b) GlobalFree(b);
  return same ? TRUE : FALSE;
}

LONG CfgReadFileBytes(HANDLE file, void* buffer, DWORD count) {
  DWORD done = 0;
  // A read that ends early, as at the end of the file, counts as a failure, so a caller gets
  // either the full count or -1.
  if (!ReadFile(file, buffer, count, &done, nullptr) || done != count) return -1;
  return (LONG)done;
}

LONG CfgWriteFileBytes(HANDLE file, const void* buffer, DWORD count) {
  DWORD done = 0;
  if (!WriteFile(file, buffer, count, &done, nullptr) || done != count) return -1;
  return (LONG)done;
}

namespace {
// Puts source into place as target (both full paths), by the mode and time mode. The source is opened
// once for its existence and its time; the target's time is read once. Time mode 0 asks for the target to
// be the source's copy: that is judged by their bytes, never by their times, which a same-second edit (or
// one that puts the time back) leaves as they were; a copy found in place so needs no other look at the
// source, whose bytes were read.
int PutIntoPlace(const WCHAR* source, const WCHAR* target, int mode, int timeMode, std::string* current = nullptr) {
  // This has to come first: with source and target the same file, the deletion further down would
  // remove the only copy.
  if (kvp::WEqualI(View(source), View(target))) return CFG_PLACE_DONE;
  if (mode != 1 && timeMode == 0 && CfgFilesHoldSameBytes(source, target, current)) return CFG_PLACE_CURRENT;
  HANDLE h = CreateFileW(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return CFG_PLACE_FAILED;
  FILETIME t{};
  const bool sourceTimed = GetFileTime(h, nullptr, nullptr, &t) != FALSE;
  CloseHandle(h);
  if (mode == 1) {
    // In mode 1 an existing target is left alone whatever its age or contents, which is why the
    // byte comparison above is skipped for that mode.
    if (CfgFileExists(target)) return CFG_PLACE_DONE;
    return CfgCopyFile(source, target, FALSE) ? CFG_PLACE_DONE : CFG_PLACE_FAILED;
  }
  const uint64_t a = ((uint64_t)t.dwHighDateTime << 32) | t.dwLowDateTime;
  uint64_t b = 0;
  // Skipping the copy needs both times. If either cannot be read, the file is copied anew.
  if (timeMode != 0 && sourceTimed && LastWrite(target, &b) && TimesMeet(a, b, timeMode)) return CFG_PLACE_CURRENT;
  if (CfgFileExists(target))
    KvGoOnAfterFailure(CfgDeleteFile(target), "the copy that follows replaces the file or fails on its own, and its "
                                              "answer is the placement's");
  return CfgCopyFile(source, target, FALSE) ? CFG_PLACE_DONE : CFG_PLACE_FAILED;
}

int CopyToSystemDir(const WCHAR* name, const WCHAR* sourceName, int mode, SETTING_CONTEXT* ctx) {
  if (!name || !Ready(ctx)) return CFG_PLACE_FAILED;
  WCHAR source[CFG_MAX_PATH + 1], target[CFG_MAX_PATH];
  const WCHAR* s = CfgMakeDriverFilePath(ctx, sourceName ? sourceName : name);
  if (!s || !s[0]) return CFG_PLACE_FAILED;
  // s points into the context's driverDir buffer, which later path calls overwrite, so the source
  // path is copied out.
  kvp::WCopy(source, CFG_MAX_PATH + 1, s);
  if (!CfgMakeSystemDirPath(target, CFG_MAX_PATH, name)[0]) return CFG_PLACE_FAILED;
  // Time mode 1: a file in the system folder that is as new as the driver's or newer stays, and
  // the result is CFG_PLACE_CURRENT.
  return PutIntoPlace(source, target, mode, 1);
}
}  // namespace

BOOL CfgCopyDriverFileToSystemDir(const WCHAR* name, const WCHAR* sourceName, int mode, SETTING_CONTEXT* ctx) {
  // TRUE only for CFG_PLACE_DONE. A target that was already current gives FALSE just as a failure
  // does; CfgPlaceDriverFile tells the two apart.
  return CopyToSystemDir(name, sourceName, mode, ctx) == CFG_PLACE_DONE;
}

int CfgPlaceDriverFile(const WCHAR* target, const WCHAR* sourceName, int mode, SETTING_CONTEXT* ctx, int timeMode,
                       std::string* current) {
  if (current) current->clear();
  if (!target || !Ready(ctx)) return CFG_PLACE_FAILED;
  // A target without a drive is a name for the system folder. That way has its own fixed time
  // mode, so timeMode is not used and current stays empty.
  if (!SecondIsColon(target)) return CopyToSystemDir(target, sourceName, mode, ctx);
  WCHAR source[CFG_MAX_PATH + 1];
  const WCHAR* s = CfgMakeDriverFilePath(ctx, sourceName ? sourceName : CfgFindFileName(target));
  if (!s || !s[0]) return CFG_PLACE_FAILED;
  kvp::WCopy(source, CFG_MAX_PATH + 1, s);
  return PutIntoPlace(source, target, mode, timeMode, current);
}

BOOL CfgInstallDriverFileEx(const WCHAR* target, const WCHAR* sourceName, int mode, SETTING_CONTEXT* ctx,
                            int timeMode) {
  return CfgPlaceDriverFile(target, sourceName, mode, ctx, timeMode) == CFG_PLACE_DONE;
}

BOOL CfgInstallDriverFile(const WCHAR* target, const WCHAR* sourceName, int mode, SETTING_CONTEXT* ctx) {
  // Time mode 0 has the target judged by its bytes, so in modes other than 1 a target with the
  // same contents is not copied again and the answer is FALSE.
  return CfgInstallDriverFileEx(target, sourceName, mode, ctx, 0);
}
