// Remote configuration through the status service: on a terminal server the maker's service keeps a
// printer's configuration on a server (its driver INI, bidi INI, preset and quality files, device
// settings and DEVMODE). Set-up fetches it into a cache folder of the printer, a document sheet later
// copies the fetched lists into the user's driver INI, the conversion may take the server's DEVMODE,
// and set-up may clear what the service saved. Every operation binds the service's configuration
// library, works and unbinds.
//
// Names and paths from the server are outside input: a file name taken from a fetched INI must be a
// plain name before it is joined to the cache folder, and no composed path may pass 260 characters.
#include "inst_remote.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "config/bidi_state.h"
#include "config/device_settings.h"
#include "config/driver_lists.h"
#include "config/ini.h"
#include "config/stored_list.h"
#include "config/paths.h"
#include "config/printer_data.h"
#include "config/printer_name_swap.h"
#include "config/remote_config.h"
#include "config/resource_strings.h"
#include "features/fm_modules.h"
#include "inst_data_folder.h"
#include "inst_ini_util.h"
#include "inst_install_state.h"
#include "inst_lists.h"
#include "kvplat/answer.h"
#include "kvplat/codepage.h"
#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/module.h"
#include "kvplat/text.h"
#include "settings/context.h"
#include "settings/model_tables.h"
#include "settings/modules.h"
#include "settings/platform_queries.h"
#include "settings/undo.h"
#include "ui_remote.h"
#include "ui_settings_file.h"

using inst::kPathChars;

namespace {

constexpr WCHAR kBidiIniName[] = u"kvbidi.ini";
constexpr WCHAR kSystemDrive[] = u"%SYSTEMDRIVE%";
constexpr size_t kSystemDriveChars = 13;
// No list of a printer holds more entries than this; a larger count from a server is cut to it.
constexpr int kMaxListEntries = 256;
constexpr DWORD kPresetLoadFlags = 0x8004;
constexpr DWORD kQualityLoadFlags = 0x10;

// The library's binding: the part the common printer-data reader sees first, then the rest.
struct REMOTE_BINDING {
  KV_CONFIG_FUNCS common;
  KV_REG_FILE_GET_SIZE_FN KVRegFileGetSize;
  KV_REG_FILE_GET_DATA_FN KVRegFileGetData;
  KV_DEVMODE_FN KVDevmode;
  KV_DEVMODE_SIZE_FN KVDevmodeSize;
  KV_SET_DEVMODE_FN KVSetDevmode;
  KV_SAVE_DEVMODE_CLEAR_FN KVSaveDevmodeClear;
  KV_GET_DATA_FILE_FN KVGetDataFile;
  KV_PRINT_CONFIG_DISCONNECT_FN KVPrintConfigDisConnect;
  KV_PRINT_CONFIG_CONNECT_FN KVPrintConfigConnect;
  KV_PRINT_CONFIG_CONNECT_EX_FN KVPrintConfigConnectEx;
  KV_SAVE_INFORMATION_CLEAR_FN KVSaveInformationClear;
  KV_CLIENT_OS_TYPE_FN KVClientOSType;
  KV_GET_SERVER_TYPE_FN KVGetServerType;
  HMODULE module;
  bool noFetch;  // the library reported 19: taken as 17, never fetched from
  WCHAR serverPrinter[KV_SERVER_PRINTER_BYTES / sizeof(WCHAR)];
  char serverPrinterAnsi[260];
  BYTE serverInfo[KV_SERVER_INFO_BYTES];
  BYTE connectionInfo[KV_CONNECTION_INFO_BYTES];
  KV_SERVER_OS os;
  char source[260];
  char destination[260];
};

// The after-fetch handler of a fetched file.
typedef int (*REMOTE_FILE_HANDLER)(const WCHAR* path, KV_CONFIG_FUNCS* funcs, SETTING_CONTEXT* ctx, const void* table);

struct REMOTE_FILE_ROW {
  const WCHAR* fileName;
  const WCHAR* modern;  // server major version 5 or later
  const WCHAR* older;
  const WCHAR* platform1;
  REMOTE_FILE_HANDLER handler;
};

// The patterns hand the service environment-variable paths ("%%" of the format becomes "%"); the
// file name takes the place of "%ws".
constexpr REMOTE_FILE_ROW kRemoteFiles[] = {
    {kBidiIniName, u"%SystemDrive%\\_zarn\\", u"%SystemRoot%\\", u"%SystemRoot%\\", BidiApplyFetchedIni},
};

using Binding = std::unique_ptr<REMOTE_BINDING>;

bool Usable(SETTING_CONTEXT* ctx) { return ctx && ctx->work && ctx->store; }

bool Ansi(char (&dst)[260], const WCHAR* text) {
  dst[0] = 0;
  if (!text) return false;
  int n = WideCharToMultiByte(CP_ACP, 0, text, -1, dst, 260, nullptr, nullptr);
  if (n <= 0) dst[0] = 0;
  return n > 0;
}

// 1 when the entry point was found. Counted as a number so that every slot is resolved, none skipped.
template <typename F>
int Resolve(HMODULE module, const char* name, F& slot) {
  slot = reinterpret_cast<F>(GetProcAddress(module, name));
  return slot != nullptr ? 1 : 0;
}

// Loads the library by its full path and resolves its fifteen entry points; none when either fails.
Binding Bind(SETTING_CONTEXT* ctx) {
  Binding b(new (std::nothrow) REMOTE_BINDING{});
  if (!b) return nullptr;
  WCHAR path[kPathChars] = {};
  if (!BidiStatusServiceDllPath(path, kPathChars, ctx)) return nullptr;
  b->module = LoadLibraryW(path);
  if (!b->module) return nullptr;
  HMODULE m = b->module;
  int all = Resolve(m, KV_CONFIG_EXPORTS[0], b->KVRegFileGetSize) & Resolve(m, KV_CONFIG_EXPORTS[1], b->KVRegFileGetData) &
             Resolve(m, KV_CONFIG_EXPORTS[2], b->common.KVGetPrinterData) &
             Resolve(m, KV_CONFIG_EXPORTS[3], b->common.KVGetPrinterDataSize) &
             Resolve(m, KV_CONFIG_EXPORTS[4], b->KVDevmode) & Resolve(m, KV_CONFIG_EXPORTS[5], b->KVDevmodeSize) &
             Resolve(m, KV_CONFIG_EXPORTS[6], b->KVSetDevmode) & Resolve(m, KV_CONFIG_EXPORTS[7], b->KVSaveDevmodeClear) &
             Resolve(m, KV_CONFIG_EXPORTS[8], b->KVGetDataFile) &
             Resolve(m, KV_CONFIG_EXPORTS[9], b->KVPrintConfigDisConnect) &
             Resolve(m, KV_CONFIG_EXPORTS[10], b->KVPrintConfigConnect) &
             Resolve(m, KV_CONFIG_EXPORTS[11], b->KVPrintConfigConnectEx) &
             Resolve(m, KV_CONFIG_EXPORTS[12], b->KVSaveInformationClear) &
             Resolve(m, KV_CONFIG_EXPORTS[13], b->KVClientOSType) & Resolve(m, KV_CONFIG_EXPORTS[14], b->KVGetServerType);
  if (!all) {
    FreeLibrary(b->module);
    return nullptr;
  }
  b->common.serverPrinterName = b->serverPrinter;
  return b;
}

void Unbind(Binding& b) {
  if (b && b->module) FreeLibrary(b->module);
  if (b) b->module = nullptr;
}

// The server type and printer name; 19 is taken as 17 and marked not to be fetched from.
BYTE ServerType(REMOTE_BINDING* b, SETTING_CONTEXT* ctx) {
  const WCHAR* printer = CfgGetPrinterName(ctx);
  BYTE type = b->KVGetServerType(printer ? printer : u"", KV_SERVER_PRINTER_BYTES, KV_SERVER_INFO_BYTES,
                                 b->serverPrinter, b->serverInfo);
  b->serverPrinter[KV_SERVER_PRINTER_BYTES / sizeof(WCHAR) - 1] = 0;
  if (type == KV_SERVER_TYPE_19) {
    type = KV_SERVER_TYPE_17;
    b->noFetch = true;
  }
  b->common.serverType = type;
  Ansi(b->serverPrinterAnsi, b->serverPrinter);
  return type;
}

bool KnownType(BYTE type) { return type == KV_SERVER_TYPE_17 || type == KV_SERVER_TYPE_18; }

// "%SYSTEMDRIVE%" at the start of a service path replaced by the drive of the Windows folder.
bool WithSystemDrive(const WCHAR* servicePath, WCHAR (&out)[kPathChars]) {
  std::u16string_view v = kvp::WView(servicePath);
  if (v.size() < kSystemDriveChars || !kvp::WEqualI(v.substr(0, kSystemDriveChars), kSystemDrive)) return false;
  WCHAR windows[kPathChars] = {};
  if (GetWindowsDirectoryW(windows, kPathChars) < 2) return false;
  return inst::Join(out, kPathChars, {std::u16string_view(windows, 2), v.substr(kSystemDriveChars)});
}

// The service path of the cache folder with its trailing backslash.
bool ServicePrefix(SETTING_CONTEXT* ctx, WCHAR (&out)[kPathChars]) {
  WCHAR name[kPathChars] = {};
  const WCHAR* printer = CfgGetPrinterName(ctx);
  if (!printer || kvp::WLen(printer) >= kPathChars) return false;
  kvp::WCopy(name, kPathChars, printer);
  if (!InstStripPathChars(name, kPathChars)) return false;
  return inst::Join(out, kPathChars, {u"%SystemDrive%\\_zarn\\", kvp::WView(name), u"\\"});
}

// A cached file of the printer in the common data folder.
bool CachedFile(SETTING_CONTEXT* ctx, const WCHAR* fileName, WCHAR (&out)[kPathChars]) {
  WCHAR dir[kPathChars] = {};
  return InstGetRemoteCacheDir(dir, kPathChars, ctx) && inst::Join(out, kPathChars, {kvp::WView(dir), u"\\", kvp::WView(fileName)});
}

// A file name from a server's value: the text after its last backslash, only when it is a plain name
// that stays in the folder it is joined to.
bool PlainFileName(const WCHAR* value, std::u16string_view& name) {
  std::u16string_view v = kvp::WView(value);
  size_t slash = v.rfind(u'\\');
  if (slash == v.npos) return false;
  name = v.substr(slash + 1);
  if (name.empty() || name == u"." || name.find(u"..") != name.npos) return false;
  for (WCHAR c : name)
    if (c == u':' || c < 0x20 || !InstIsBadPathChar(c)) return false;
  return true;
}

const WCHAR* ServerPattern(const REMOTE_BINDING* b, const REMOTE_FILE_ROW& row) {
  if (b->os.major >= 5) return row.modern;
  return b->os.platformId == 1 ? row.platform1 : row.older;
}

bool FetchNamed(REMOTE_BINDING* b, const WCHAR* pattern, const WCHAR* prefix, std::u16string_view fileName,
                const WCHAR* serverValue = nullptr) {
  WCHAR server[kPathChars], local[kPathChars];
  if (serverValue) {
    if (!inst::Join(server, kPathChars, {kvp::WView(serverValue)})) return false;
  } else if (!inst::Join(server, kPathChars, {kvp::WView(pattern), fileName})) {
    return false;
  }
  std::u16string name(fileName);
  if (!inst::Join(local, kPathChars, {kvp::WView(prefix), fileName})) return false;
  return InstFetchRemoteFile(reinterpret_cast<KV_CONFIG_FUNCS*>(b), server, local, name.c_str());
}

// The listed files of one list of the fetched INI: false only when a fetch failed. A value without a
// backslash, or one whose file name is not plain, is skipped.
bool FetchList(REMOTE_BINDING* b, const WCHAR* fetchedIni, const WCHAR* prefix, const WCHAR* countKey,
               const char* entryPattern) {
  int count = CfgIniGetInt(b->serverPrinter, countKey, 0, fetchedIni);
  if (count > kMaxListEntries) count = kMaxListEntries;
  for (int i = 0; i < count; ++i) {
    WCHAR key[40], value[kPathChars] = {};
    inst::FormatKey(key, 40, entryPattern, i);
    CfgIniGetString(b->serverPrinter, key, u"", value, kPathChars, fetchedIni);
    std::u16string_view name;
    if (!PlainFileName(value, name)) continue;
    if (!FetchNamed(b, nullptr, prefix, name, value)) return false;
  }
  return true;
}

int FetchDataFiles(REMOTE_BINDING* b, SETTING_CONTEXT* ctx) {
  // 1. - 2.
  WCHAR prefix[kPathChars];
  if (!InstMakeRemoteCacheDir(ctx) || !ServicePrefix(ctx, prefix)) return 0;
  // 3.
  for (const REMOTE_FILE_ROW& row : kRemoteFiles)
    if (!FetchNamed(b, ServerPattern(b, row), prefix, kvp::WView(row.fileName))) return 0;
  // 4. The driver INI, from where the server keeps its bidi INI.
  const WCHAR* ini = CfgGetIniPath(ctx);
  if (!ini) return 0;
  std::u16string iniName(kvp::WView(inst::FileNameOf(ini)));
  if (!FetchNamed(b, ServerPattern(b, kRemoteFiles[0]), prefix, iniName)) return 0;
  // 5.
  WCHAR fetched[kPathChars];
  if (!CachedFile(ctx, iniName.c_str(), fetched)) return 1;
  if (!FetchList(b, fetched, prefix, u"Count", "PresetList%d")) return 0;
  return FetchList(b, fetched, prefix, u"QualityCount", "QualityList%d") ? 1 : 0;
}

void Disconnect(REMOTE_BINDING* b, DWORD* answer) {
  if (!b->common.connection) return;
  DWORD r = b->KVPrintConfigDisConnect(b->common.connection, b->connectionInfo, b->common.serverType);
  b->common.connection = nullptr;
  if (answer) *answer = r;
}

bool Connect(REMOTE_BINDING* b) {
  DWORD out = 0;
  return b->KVPrintConfigConnectEx(b->common.serverType, &b->common.connection, b->connectionInfo, b->serverInfo,
                                   &out) == 0;
}

// false when the value could not be written (the last error says why).
[[nodiscard]] bool SetState(SETTING_CONTEXT* ctx, const WCHAR* name, DWORD value) {
  return CfgSetPrinterDataBinary(ctx->printer, &value, sizeof value, name) != FALSE;
}

// "TelvanFlg" of the fetched driver INI's section "telvan".
bool FetchedIni(SETTING_CONTEXT* ctx, WCHAR (&out)[kPathChars]) {
  const WCHAR* ini = CfgGetIniPath(ctx);
  return ini && CachedFile(ctx, inst::FileNameOf(ini), out);
}

// A list entry's value rewritten into the common data folder: false when its file name is not plain.
bool LocalListPath(SETTING_CONTEXT* ctx, const WCHAR* value, WCHAR (&out)[kPathChars]) {
  std::u16string_view name;
  WCHAR data[kPathChars] = {};
  return PlainFileName(value, name) && CfgGetCommonDataDirForPrinter(data, kPathChars, ctx->printer) &&
         inst::Join(out, kPathChars, {kvp::WView(data), u"\\", name});
}

// Copies one list (its count and entries) from the server's section of the fetched INI to the local
// preset section; names and comments are copied as they are. false when it could not be stored.
bool CopyList(SETTING_CONTEXT* ctx, const WCHAR* serverSection, const WCHAR* fetched, const WCHAR* countKey,
              const char* entryPattern, bool comments) {
  if (!CfgGetIniPath(ctx) || !CfgGetPresetSection(ctx)) return false;
  int count = CfgIniGetInt(serverSection, countKey, 0, fetched);
  if (count < 0) count = 0;
  if (count > kMaxListEntries) count = kMaxListEntries;
  // The server's list becomes the local one in one write, count and entries together; an entry whose
  // file has no local place keeps the file it had.
  const CFG_STORED_LIST& list = comments ? CFG_LIST_PRESETS : CFG_LIST_QUALITY;
  return CfgChangeStoredList(ctx, list, [&](std::vector<CFG_STORED_ENTRY>& entries) {
    entries.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
      WCHAR key[40], value[kPathChars] = {}, local[kPathChars] = {};
      inst::FormatKey(key, 40, entryPattern, i);
      CfgIniGetString(serverSection, key, u"", value, kPathChars, fetched);
      CFG_STORED_ENTRY& e = entries[size_t(i)];
      if (LocalListPath(ctx, value, local)) e.Set(u"", kvp::WView(local));
      else if (!e.Find(u"")) e.Set(u"", u"");
      for (const char16_t* suffix : {u"Name", u"Comment"}) {
        if (!comments && std::u16string_view(suffix) == u"Comment") continue;
        static constexpr WCHAR kMissing[] = u"\x7f";
        WCHAR extra[48], text[kPathChars] = {};
        if (!inst::Join(extra, 48, {kvp::WView(key), std::u16string_view(suffix)})) continue;
        CfgIniGetString(serverSection, extra, kMissing, text, kPathChars, fetched);
        if (kvp::WView(text) != kMissing) e.Set(suffix, kvp::WView(text));
        else if (!e.Find(suffix)) e.Set(suffix, u"");
      }
      // An installed entry's string ids come with its texts; an entry the server holds as its user's own
      // text has none.
      for (const char16_t* suffix : {u"NameId", u"CommentId"}) {
        if (!comments && std::u16string_view(suffix) == u"CommentId") continue;
        WCHAR extra[48], id[16] = {};
        if (!inst::Join(extra, 48, {kvp::WView(key), std::u16string_view(suffix)})) continue;
        CfgIniGetString(serverSection, extra, u"", id, 16, fetched);
        if (id[0]) e.Set(suffix, kvp::WView(id));
        else e.Erase(suffix);
      }
    }
    return 1;
  }) == CFG_LIST_STORED;
}

// Every local entry of a list loaded from its cached copy (read under the server printer's section)
// and saved into the local file; the settings are put back afterwards. false when an entry could not be
// saved (every one is tried).
bool ReloadList(REMOTE_BINDING* b, SETTING_CONTEXT* ctx, const WCHAR* countKey, const char* entryPattern,
                DWORD flags, int (*save)(SETTING_CONTEXT*, const WCHAR*)) {
  const WCHAR* ini = CfgGetIniPath(ctx);
  const WCHAR* section = CfgGetPresetSection(ctx);
  if (!ini || !section) return false;
  std::u16string iniPath(kvp::WView(ini)), sectionName(kvp::WView(section));
  int count = CfgIniGetInt(sectionName.c_str(), countKey, 0, iniPath.c_str());
  if (count > kMaxListEntries) count = kMaxListEntries;
  if (!StgPushUndo(ctx)) return false;
  bool saved = true;
  for (int i = 0; i < count; ++i) {
    WCHAR key[40], value[kPathChars] = {}, cached[kPathChars] = {};
    inst::FormatKey(key, 40, entryPattern, i);
    CfgIniGetString(sectionName.c_str(), key, u"", value, kPathChars, iniPath.c_str());
    std::u16string_view name;
    if (!PlainFileName(value, name) || !CachedFile(ctx, std::u16string(name).c_str(), cached)) continue;
    {
      CfgPrinterNameSwap swap(ctx, b->serverPrinter);
      InstLoadSettingsFile(ctx->printer, cached, flags, ctx);
    }
    saved = save(ctx, key) && saved;
  }
  StgPopUndo(ctx, 1);
  return saved;
}

int CopyRemoteLists(REMOTE_BINDING* b, SETTING_CONTEXT* ctx) {
  const WCHAR* ini = CfgGetIniPath(ctx);
  WCHAR common[kPathChars] = {}, fetched[kPathChars] = {};
  if (!ini || !CfgGetCommonDataDirForPrinter(common, kPathChars, ctx->printer) || !FetchedIni(ctx, fetched)) return 0;
  // The copy is for the per-user driver INI; the machine's own copy is the fetched one's neighbour.
  if (kvp::WEqualI(inst::FolderOf(ini), kvp::WView(common))) return 0;
  std::u16string local(kvp::WView(ini));
  // Every step runs; lists that could not all be stored answer 0, and the sync is made again later.
  // 1. - 2.
  bool stored = InstCopyListSectionsAlways(local.c_str(), fetched, ctx) != 0;
  // 3. - 4.
  stored = CopyList(ctx, b->serverPrinter, fetched, u"Count", "PresetList%d", true) && stored;
  stored = CopyList(ctx, b->serverPrinter, fetched, u"QualityCount", "QualityList%d", false) && stored;
  // 5. - 6.
  stored = ReloadList(b, ctx, u"Count", "PresetList%d", kPresetLoadFlags, FmSavePresetFile) && stored;
  stored = ReloadList(b, ctx, u"QualityCount", "QualityList%d", kQualityLoadFlags, FmSaveQualityFile) && stored;
  return stored ? 1 : 0;
}

int ApplyRemoteFiles(REMOTE_BINDING* b, SETTING_CONTEXT* ctx) {
  WCHAR prefix[kPathChars];
  if (!ServicePrefix(ctx, prefix)) return 0;
  for (const REMOTE_FILE_ROW& row : kRemoteFiles) {
    WCHAR service[kPathChars], path[kPathChars];
    if (!inst::Join(service, kPathChars, {kvp::WView(prefix), kvp::WView(row.fileName)}) ||
        !WithSystemDrive(service, path))
      return 0;
    if (!row.handler(path, &b->common, ctx, kRemoteFiles)) return 0;
  }
  return 1;
}

}  // namespace

bool InstIsBadPathChar(WCHAR c) {
  // Named for the characters it lets through: all but those a folder name may not hold.
  return c != u'"' && c != u'*' && c != u'/' && c != u'<' && c != u'>' && c != u'?' && c != u'\\' && c != u'|';
}

bool InstStripPathChars(WCHAR* text, DWORD cch) {
  if (!text || !cch) return false;
  std::u16string clean;
  DWORD i = 0;
  for (; i < cch && text[i]; ++i)
    if (InstIsBadPathChar(text[i])) clean.push_back(text[i]);
  if (i >= cch) return false;
  kvp::WCopy(text, cch, clean.c_str());
  return true;
}

bool InstGetRemoteCacheDir(WCHAR* dst, DWORD cch, SETTING_CONTEXT* ctx) {
  if (!dst || !cch || !Usable(ctx)) return false;
  dst[0] = 0;
  WCHAR data[kPathChars] = {}, name[kPathChars] = {};
  const WCHAR* printer = CfgGetPrinterName(ctx);
  if (!CfgGetCommonDataDirForPrinter(data, kPathChars, ctx->printer) || !printer || kvp::WLen(printer) >= kPathChars)
    return false;
  kvp::WCopy(name, kPathChars, printer);
  if (!InstStripPathChars(name, kPathChars)) return false;
  return inst::Join(dst, cch, {kvp::WView(data), u"\\", kvp::WView(name)});
}

bool InstMakeRemoteCacheDir(SETTING_CONTEXT* ctx) {
  WCHAR dir[kPathChars];
  return Usable(ctx) && InstCreateDataFolderOfContext(ctx) && InstGetRemoteCacheDir(dir, kPathChars, ctx) &&
         InstCreateFolder(dir);
}

bool InstRemoteServiceUsable(SETTING_CONTEXT* ctx) {
  return Usable(ctx) && StgIsTerminalServerMode(ctx->printer) && BidiStatusServicePresent(ctx);
}

bool InstCreateEmptyLocalFile(const WCHAR* path) {
  WCHAR local[kPathChars];
  if (!path || !WithSystemDrive(path, local)) return false;
  // A file that is there and cannot be deleted is no empty file.
  if (!DeleteFileW(local) && GetLastError() != ERROR_FILE_NOT_FOUND) return false;
  HANDLE h = CreateFileW(local, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

bool InstFetchRemoteFile(KV_CONFIG_FUNCS* funcs, const WCHAR* serverPath, const WCHAR* localPath, const WCHAR* fileName) {
  auto* b = reinterpret_cast<REMOTE_BINDING*>(funcs);
  if (!b || !serverPath || !localPath || !fileName) return false;
  if (!Ansi(b->source, serverPath) || !Ansi(b->destination, localPath)) return false;
  // Only a path in the driver folder names its printer to the service.
  bool driverPath = kvp::WView(serverPath).size() >= 10 && kvp::WEqualI(kvp::WView(serverPath).substr(0, 10), u"%%Driver%%");
  DWORD size = 0;
  if (b->KVRegFileGetSize(b->common.connection, b->common.serverType, b->source, 1,
                          driverPath ? b->serverPrinterAnsi : nullptr, &size) != 0)
    return false;
  if (size) return b->KVGetDataFile(b->common.connection, b->common.serverType, b->source, b->destination, 0, 0, size) == 0;
  // An empty bidi INI on the server stands for no query results: the local copy is emptied too.
  if (kvp::WEqualI(kvp::WView(fileName), kBidiIniName)) return InstCreateEmptyLocalFile(localPath);
  return true;
}

int InstLoadRemoteDeviceSettings(KV_CONFIG_FUNCS* funcs, SETTING_CONTEXT* ctx) {
  if (!Usable(ctx)) return 1;
  CfgReadSettingClass(ctx->printer, ctx, 2, 16, funcs);
  if (!SetState(ctx, u"PresetRefresh", 1)) return 0;
  const WCHAR* ini = CfgGetIniPath(ctx);
  const WCHAR* section = CfgGetPrinterName(ctx);
  if (ini && section)
    KvGoOnAfterFailure(CfgIniWriteString(section, u"PresetRefresh", u"1", ini),
                       "printer data holds the mark; the driver INI's copy of it is written from printer data by "
                       "every refresh of the driver INI's keys");
  return 1;
}

bool InstFetchRemoteConfigFull(SETTING_CONTEXT* ctx) {
  if (!Usable(ctx)) return false;
  // 1.
  Binding b = Bind(ctx);
  if (!b) return false;
  BYTE type = ServerType(b.get(), ctx);
  bool ok = false;
  // 2.
  if (KnownType(type)) {
    const WCHAR* printer = CfgGetPrinterName(ctx);
    ok = b->KVSaveInformationClear(printer ? printer : u"", type) == 0 && !b->noFetch && Connect(b.get()) &&
         b->KVClientOSType(b->common.connection, type, &b->os) == 0 && FetchDataFiles(b.get(), ctx) &&
         InstLoadRemoteDeviceSettings(&b->common, ctx);
  }
  // 3.
  DWORD answer = 0;
  Disconnect(b.get(), &answer);
  if (answer) ok = false;
  // 4.
  if (ok) {
    const WCHAR* library = CfgMakeDriverFilePath(ctx, u"kvdrvui.dll");
    const WCHAR* printer = CfgGetPrinterName(ctx);
    ok = library && b->KVSetDevmode(type, printer ? printer : u"", library, "DrvConvertDevMode", nullptr, 0) == 0;
  }
  // 5.
  WCHAR fetched[kPathChars];
  if (ok && FetchedIni(ctx, fetched)) ok = CfgIniWriteString(u"telvan", u"TelvanFlg", u"1", fetched) != FALSE;
  // 6.
  Unbind(b);
  return ok;
}

bool InstFetchRemoteConfigKind7(SETTING_CONTEXT* ctx) {
  int state = BidiStatusServiceState(ctx);
  if (state == BIDI_SERVICE_NONE) return false;
  if (state == BIDI_SERVICE_CONNECTED) return true;
  if (!InstFetchRemoteConfigFull(ctx)) return false;
  return SetState(ctx, u"TelvanConnection", 1) && SetState(ctx, u"TelvanIni", 1);
}

BOOL InstFetchRemoteConfig(int kind, DWORD, SETTING_CONTEXT* ctx) {
  return kind == 7 && StgIsFeatureBitSet(7) && InstFetchRemoteConfigKind7(ctx) ? TRUE : FALSE;
}

BOOL InstFetchRemoteDevmode(SETTING_CONTEXT* ctx, DEVMODEW* dm, BYTE* serverType) {
  // 1.
  if (!dm || !InstRemoteServiceUsable(ctx)) return FALSE;
  // 2.
  Binding b = Bind(ctx);
  if (!b) return FALSE;
  BYTE type = ServerType(b.get(), ctx);
  if (serverType) *serverType = type;
  // 3. Only a DEVMODE of exactly this driver's size is taken.
  BOOL ok = FALSE;
  DWORD size = 0;
  if (type == KV_SERVER_TYPE_18 && Connect(b.get()) &&
      b->KVDevmodeSize(b->common.connection, type, b->serverPrinterAnsi, &size) == 0 && size == STG_DEVMODE_SIZE &&
      b->KVDevmode(b->common.connection, type, b->serverPrinterAnsi, size, dm) == 0)
    ok = TRUE;
  // 4.
  Disconnect(b.get(), nullptr);
  Unbind(b);
  return ok;
}

BOOL InstClearRemoteSavedInfo(SETTING_CONTEXT* ctx) {
  if (!Usable(ctx)) return FALSE;
  Binding b = Bind(ctx);
  if (!b) return FALSE;
  BYTE type = ServerType(b.get(), ctx);
  const WCHAR* printer = CfgGetPrinterName(ctx);
  BOOL ok = KnownType(type) && b->KVSaveInformationClear(printer ? printer : u"", type) == 0 && !b->noFetch;
  Unbind(b);
  return ok;
}

int InstSyncRemoteLists(SETTING_CONTEXT* ctx) {
  if (!Usable(ctx)) return 0;
  // 2 before 1: a service that is absent or not connected costs a registry value, a file check and a
  // printer-data value, the user's installation state several files. Nothing is skipped by asking it
  // first: every caller has run the installation check just before (or, for a renamed printer, runs it
  // just after), so the installation step 1 may start has been done, or is done, either way.
  DWORD telvanIni = 0;
  if (BidiStatusServiceState(ctx) != BIDI_SERVICE_CONNECTED ||
      !CfgGetPrinterDataValue(ctx->printer, &telvanIni, sizeof telvanIni, u"TelvanIni") || telvanIni != 1)
    return 0;
  // 1.
  WORD state = 0;
  if (!InstGetUserInstallStateOf(ctx->printer, &state)) return 0;
  if (state != 0 && !((state == 1 || state == 5) && InstEnsureInstalled(ctx->printer, 0, nullptr) == 1)) return 0;
  // 3.
  Binding b = Bind(ctx);
  if (!b) return 0;
  ServerType(b.get(), ctx);
  // 4.
  int result = 0;
  WCHAR fetched[kPathChars];
  // The mark that the lists were synced goes only after lists and files that were all stored: otherwise
  // the next sync makes them again. The user whose call syncs them may not change the printer's data: the
  // fetched file's mark is the one that keeps the copy from being made again.
  if (FetchedIni(ctx, fetched) && CfgIniGetInt(u"telvan", u"TelvanFlg", 0, fetched) == 1 &&
      CopyRemoteLists(b.get(), ctx) && ApplyRemoteFiles(b.get(), ctx)) {
    KvGoOnAfterFailure(SetState(ctx, u"TelvanIni", 2),
                       "a user who may not change the printer's data cannot set the state there; the fetched "
                       "file's mark below keeps the lists from being copied again");
    if (CfgIniWriteString(u"telvan", u"TelvanFlg", u"2", fetched)) result = 1;
  }
  // 5.
  Unbind(b);
  return result;
}

bool InstCreateBidiIni(SETTING_CONTEXT* ctx) {
  WCHAR path[kPathChars] = {};
  if (!Usable(ctx) || !CfgMakeDataFilePath(path, kPathChars, kBidiIniName, ctx) || !path[0]) return false;
  if (!CfgFileExists(path)) {
    HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool whole = WriteFile(h, "\r\n", 2, &written, nullptr) && written == 2;
    CloseHandle(h);
    if (!whole) return false;
  }
  // Every user of the machine may write the results of a device query into it (this file alone).
  return InstApplyUsersWriteAccess(path, 0) != 0;
}
