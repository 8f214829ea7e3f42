// The driver-API frame: connections, versions, id limits, masks, last error and the frame's exports.
#include "api_frame.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "api_caps.h"
#include "api_devmode.h"
#include "api_services.h"
#include "config/device_settings.h"
#include "devlink/job_control.h"
#include "api_status.h"
#include "api_tables.h"
#include "config/driver_lists.h"
#include "config/ini.h"
#include "config/paths.h"
#include "config/resource_strings.h"
#include "config/settings_file.h"
#include "driverdata/img_image.h"
#include "kvplat/answer.h"
#include "kvplat/codepage.h"
#include "kvplat/error.h"
#include "kvplat/kept.h"
#include "kvplat/sync.h"
#include "kvplat/text.h"
#include "settings/access.h"
#include "settings/platform_queries.h"
#include "settings/setting_ids.h"
#include "settings/store.h"
#include "settings/undo.h"
#include "settings/units.h"

namespace {

// What a new connection to a printer starts from: the highest version its model allows (from the model
// INI), the version in force until the caller agrees one (3, or the model's highest when that is lower),
// and the item masks of the highest version. Each printer has its own: a connection never starts from
// what another printer's model allows, nor from what this printer's model allowed before its INI changed.
struct API_START {
  BYTE capsMask[API_MASK_BYTES];
  BYTE statusMask[API_MASK_BYTES];
  int currentVersion;
  int maxVersion;
};

// A printer's start as its model INI gave it, kept while what making it read stands (the printer's and its
// driver's records, the model INI). Keyed by the printer's name as the caller spelled it in wide text.
struct KeptStart {
  kvp::ReadRecord read;
  std::u16string printer;
  API_START start;
  unsigned used;
};
constexpr size_t kKeptStarts = 16;
// Connections are opened on several threads at once: the kept starts are read and replaced under this lock.
std::mutex g_startLock;
std::vector<KeptStart>* g_starts = nullptr;
unsigned g_startClock = 0;

// The integer of a key of an INI file; -1 when the key is absent or its value is not a number.
int ReadIniNumber(const WCHAR* section, const WCHAR* key, const WCHAR* path) {
  WCHAR text[32];
  CfgIniGetString(section, key, u"", text, 32, path);
  const WCHAR* p = text;
  while (*p == u' ' || *p == u'\t') ++p;
  if (*p == u'-' || *p == u'+') ++p;
  if (*p < u'0' || *p > u'9') return -1;
  return CfgIniGetInt(section, key, -1, path);
}

// Makes a printer's start: false, with the cause as the last error, when the printer cannot be opened.
bool MakeStart(const WCHAR* printer, API_START* start) {
  HANDLE h = nullptr;
  if (!OpenPrinterW(const_cast<WCHAR*>(printer), &h, nullptr) || !h) return false;
  WCHAR path[261];
  ApiGetModelIniPath(h, path, 261);
  ClosePrinter(h);
  int v = path[0] ? ReadIniNumber(u"ZARNAPI", u"ZARNAPIVer", path) : -1;
  if (v < 0) v = API_VERSION_DEFAULT;  // absent, unreadable, not a number or negative
  if (v > API_VERSION_MAX) v = API_VERSION_MAX;
  start->maxVersion = v;
  start->currentVersion = std::min(v, API_VERSION_DEFAULT);
  ApiBuildItemMasks(nullptr, v, start->capsMask, start->statusMask);
  return true;
}

// The start of a printer by its wide name: kept while its record stands, else made anew (and kept when its
// making changed nothing). False, with the cause as the last error, when the printer cannot be opened.
bool StartOf(const WCHAR* printer, API_START* start) {
  const std::u16string_view name = kvp::WView(printer);
  kvp::ReadRecord read;
  {
    std::lock_guard<std::mutex> lock(g_startLock);
    if (g_starts)
      for (KeptStart& k : *g_starts)
        if (k.printer == name) {
          k.used = ++g_startClock;
          read = k.read;
          *start = k.start;
          break;
        }
  }
  if (read.Reuse()) return true;
  kvp::Recording reading;
  const bool made = MakeStart(printer, start);
  read = reading.Finish();
  if (!made || !read.Keepable()) return made;
  std::lock_guard<std::mutex> lock(g_startLock);
  try {
    if (!g_starts) g_starts = new std::vector<KeptStart>();
    KeptStart* slot = nullptr;
    for (KeptStart& k : *g_starts)
      if (k.printer == name) slot = &k;
    if (!slot && g_starts->size() < kKeptStarts) slot = &g_starts->emplace_back();
    if (!slot)  // the one asked for longest ago makes room
      slot = &*std::min_element(g_starts->begin(), g_starts->end(),
                                [](const KeptStart& a, const KeptStart& b) { return a.used < b.used; });
    *slot = KeptStart{std::move(read), std::u16string(name), *start, ++g_startClock};
  } catch (const std::bad_alloc&) {
    // Not kept: the next open reads the model INI again.
  }
  return true;
}

// What a context of no connection answers for: a new connection to its printer's start; without a printer
// name, the library's own (version 3, the highest 16, no item supported).
// A question, not a call: the last error is left as it was.
API_START StartOfContext(const SETTING_CONTEXT* ctx) {
  const API_START none{{}, {}, API_VERSION_DEFAULT, API_VERSION_MAX};
  if (!ctx || !ctx->work || !ctx->work->printerName[0]) return none;
  const DWORD error = GetLastError();
  API_START start;
  if (!StartOf(ctx->work->printerName, &start)) start = none;
  SetLastError(error);
  return start;
}

// The handle table. Guarded by its own lock so that two threads can never corrupt it; a connection
// itself is used from one thread at a time.
CRITICAL_SECTION g_tableLock;
bool g_tableLockReady = false;
std::map<API_HANDLE, API_CONNECTION*>* g_connections = nullptr;
API_HANDLE g_nextHandle = 1;

class TableLock {
 public:
  TableLock() {
    if (g_tableLockReady) EnterCriticalSection(&g_tableLock);
  }
  ~TableLock() {
    if (g_tableLockReady) LeaveCriticalSection(&g_tableLock);
  }
};

std::map<API_HANDLE, API_CONNECTION*>& Connections() {
  if (!g_connections) g_connections = new std::map<API_HANDLE, API_CONNECTION*>();
  return *g_connections;
}

int ClampToTable(int version) { return std::clamp(version, 0, API_LIMIT_ROWS - 1); }

// Frees everything a connection holds; its context goes at once (released, then every cached context
// purged so that nothing of it waits for reuse).
void FreeConnection(API_CONNECTION* conn) {
  if (!conn) return;
  if (conn->ctx) {
    // The job-control library the connection kept bound goes with it.
    JcReleaseBinding(conn->ctx);
    if (conn->ctx->work && conn->ctx->work->apiState == &conn->state) conn->ctx->work->apiState = nullptr;
    if (conn->ctx->work && conn->ctx->work->deviceCache == conn->deviceCache) conn->ctx->work->deviceCache = nullptr;
    StgFreeContext(conn->ctx);
    StgPurgeContextCache(1);
  }
  StgFree(conn->nodeSnapshot);
  StgFree(conn->savedStore);
  CfgFreeDeviceCache(conn->deviceCache);
  ApiFreeKeptChapters(conn->keptChapters);
  StgFree(conn);
}

// The file-name part of a path: after its last backslash.
WCHAR* FileNamePart(WCHAR* path) {
  WCHAR* slash = nullptr;
  for (WCHAR* p = path; *p; ++p)
    if (*p == u'\\') slash = p;
  return slash ? slash + 1 : path;
}

// The API's quality entry 128: entry 0's file with the character before the extension's '.' replaced by
// 'y', named by resource string 922, collected into `writes`. Only a '.' inside the file-name part, after
// its first character, counts: a '.' at its start or in a folder name changes nothing. False only when out
// of memory.
bool CollectApiQualityEntry(SETTING_CONTEXT* ctx, CfgIniWrites& writes) {
  WCHAR* text = static_cast<WCHAR*>(StgAllocZero(520));
  if (!text) return false;
  const WCHAR* section = CfgGetPresetSection(ctx);
  const WCHAR* ini = CfgGetIniPath(ctx);
  WCHAR key[64];
  CfgIniGetString(section, CfgFormatQualityKey(key, 0), u"", text, 260, ini);
  WCHAR* name = FileNamePart(text);
  WCHAR* dot = nullptr;
  for (WCHAR* p = name + 1; *name && *p; ++p)
    if (*p == u'.') dot = p;
  if (dot) {
    // The entry lies beyond every list (a list holds at most CFG_LIST_QUALITY.most entries): no count
    // names it. Its file and name go in together.
    dot[-1] = u'y';
    CfgFormatQualityKey(key, 128);
    WCHAR title[261] = {};
    CfgLoadString(ctx, 922, title, 261, 0);
    writes.Add(section, key, text);
    size_t n = std::char_traits<char16_t>::length(key);
    std::memcpy(key + n, u"Name", 5 * sizeof(WCHAR));
    writes.Add(section, key, title);
  }
  StgFree(text);
  return true;
}

// The API's stamp 256, stamp 0 without its text, collected into `writes` as its whole section, unless the
// driver INI has it already. False when the section could not be composed.
bool CollectApiStamp(SETTING_CONTEXT* ctx, CfgIniWrites& writes) {
  if (ApiHasApiStampSlot(ctx)) return true;
  WCHAR section[64];
  CfgFormatStampSection(section, CFG_SCRATCH_STAMP, 0, ctx);
  StgPushUndo(ctx);
  CfgLoadStamp(ctx, 0);
  if (ITEM_DESC* row = StgFindItem(ctx, sid::wdmWmCharName)) StgSetString(ctx, row, u"");
  bool composed = false;
  std::vector<std::pair<std::u16string, std::u16string>> keys;
  {
    // Composed only: the section goes into the file with the quality entry, in one replacement.
    CfgSectionCapture capture;
    composed = CfgSaveScratchStamp(ctx) != 0 && capture.Taken();
    if (composed) keys = capture.Keys();
  }
  StgPopUndo(ctx, 1);
  if (!composed) return false;
  writes.Add(section, nullptr, nullptr);  // a section left cut by an earlier writer goes whole
  for (const auto& [key, value] : keys) writes.Add(section, key.c_str(), value.c_str());
  return true;
}

// The connection's own entries in the driver INI (quality entry 128, stamp 256), written in one replacement
// of the file: either both are there afterwards or the file is as it was. False, with the platform's last
// error saying why, when they could not be composed or written.
bool WriteApiEntries(SETTING_CONTEXT* ctx) {
  CfgIniWrites writes;
  if (!CollectApiQualityEntry(ctx, writes)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  if (!CollectApiStamp(ctx, writes)) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  if (writes.Write(CfgGetIniPath(ctx))) return true;
  if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_WRITE_FAULT);
  return false;
}

}  // namespace

void ApiLibraryAttach() {
  ApiFillLibraryHooks();  // before any other call into the library
  InitializeCriticalSection(&g_tableLock);
  g_tableLockReady = true;
  StgInitLibraryLocks();
}

void ApiLibraryDetach() {
  // Connections a caller never closed cannot be reached once the library is gone: free them first.
  std::map<API_HANDLE, API_CONNECTION*> left;
  {
    TableLock lock;
    if (g_connections) left.swap(*g_connections);
    delete g_connections;
    g_connections = nullptr;
  }
  // Each gives back the job-control library it kept bound.
  for (auto& [h, conn] : left) FreeConnection(conn);
  // Every release of this library purges the context caches at once (FreeConnection), so there is no
  // cached context left to purge here. That matters when the library goes last at process exit, after
  // the platform has let go of its own state.
  ImgFreeCache();
  {
    std::lock_guard<std::mutex> lock(g_startLock);
    delete std::exchange(g_starts, nullptr);
  }
  CfgReleaseResourceLibraries();
  StgFreeLibraryLocks();
  if (g_tableLockReady) {
    g_tableLockReady = false;
    DeleteCriticalSection(&g_tableLock);
  }
}

API_CONNECTION* ApiFindConnection(API_HANDLE handle) {
  if (handle == 0) return nullptr;
  TableLock lock;
  if (!g_connections) return nullptr;
  auto it = g_connections->find(handle);
  return it == g_connections->end() ? nullptr : it->second;
}

API_CONNECTION* ApiConnectionOf(const SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->work || !ctx->work->apiState) return nullptr;
  // The work area points at the connection's first member.
  API_CONNECTION* conn = reinterpret_cast<API_CONNECTION*>(ctx->work->apiState);
  return conn->ctx == ctx ? conn : nullptr;
}

int ApiConnectionCount() {
  TableLock lock;
  return g_connections ? (int)g_connections->size() : 0;
}

int ApiGetVersion(const SETTING_CONTEXT* ctx) {
  const API_CONNECTION* conn = ApiConnectionOf(ctx);
  return conn ? conn->version : StartOfContext(ctx).currentVersion;
}

int ApiGetMaxVersion(const SETTING_CONTEXT* ctx) {
  const API_CONNECTION* conn = ApiConnectionOf(ctx);
  return conn ? conn->maxVersion : StartOfContext(ctx).maxVersion;
}

int ApiStatusIdLimit(const SETTING_CONTEXT* ctx, int which) {
  const API_ID_LIMIT& lim = ApiGetStatusIdLimits()[ClampToTable(ApiGetVersion(ctx))];
  return which == 0 ? lim.low : lim.high;
}

int ApiCapsIdLimit(const SETTING_CONTEXT* ctx, int which) {
  const API_ID_LIMIT& lim = ApiGetCapsIdLimits()[ClampToTable(ApiGetVersion(ctx))];
  if (which == 0) return lim.low;
  if (which == 1) return lim.high;
  return 1;
}

const CAPS_ROW* ApiFindCapsRow(const SETTING_CONTEXT* ctx, DWORD id) { return ApiFindCapsRowAt(ApiGetVersion(ctx), id); }
const STATUS_ROW* ApiFindStatusRow(const SETTING_CONTEXT* ctx, DWORD id) {
  return ApiFindStatusRowAt(ApiGetVersion(ctx), id);
}

bool ApiIsItemSupported(const SETTING_CONTEXT* ctx, int kind, DWORD id) {
  if (kind == 0 && ApiFindExtraCapsRow(id)) return true;
  if (id < 1 || id > 512) return false;
  const API_CONNECTION* conn = ApiConnectionOf(ctx);
  if (!conn) {
    const API_START start = StartOfContext(ctx);
    return ApiMaskHas(kind == 0 ? start.capsMask : start.statusMask, id);
  }
  return ApiMaskHas(kind == 0 ? conn->capsMask : conn->statusMask, id);
}

void ApiBuildItemMasks(SETTING_CONTEXT* ctx, int version, BYTE* capsMask, BYTE* statusMask) {
  BYTE model[API_MASK_BYTES];
  std::memset(capsMask, 0, API_MASK_BYTES);
  std::memset(statusMask, 0, API_MASK_BYTES);
  ApiModelItemMask(ctx, 0, model);
  for (DWORD id = 1; id <= 282; ++id) {
    const CAPS_ROW* row = ApiFindCapsRowAt(version, id);
    if (row && row->id == id && row->enabled && ApiMaskHas(model, id)) ApiMaskSet(capsMask, id);
  }
  ApiModelItemMask(ctx, 1, model);
  for (DWORD id = 1; id <= 269; ++id) {
    const STATUS_ROW* row = ApiFindStatusRowAt(version, id);
    if (row && row->enabled && ApiMaskHas(model, id)) ApiMaskSet(statusMask, id);
  }
}

int ApiSetLastError(API_HANDLE handle, DWORD code) {
  API_CONNECTION* conn = ApiFindConnection(handle);
  if (!conn || conn->version < 9) return 0;
  conn->state.lastError = code;
  return 1;
}

int ApiSetContextError(SETTING_CONTEXT* ctx, DWORD code) {
  API_CONNECTION* conn = ApiConnectionOf(ctx);
  return conn ? ApiSetLastError(conn->handle, code) : 0;
}

bool ApiNameToWide(const char* name, WCHAR* out, int capacity) {
  if (!name || !*name || !out || capacity <= 0) return false;
  int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name, -1, nullptr, 0);
  if (n <= 0 || n > capacity) return false;
  return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name, -1, out, capacity) == n;
}

int ApiOpenPrinter(API_HANDLE handle, HANDLE* out, PRINTER_DEFAULTSW* defaults) {
  API_CONNECTION* conn = ApiFindConnection(handle);
  if (!conn || !conn->ctx || !conn->ctx->work || !conn->ctx->work->printerName[0]) return 0;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(conn->ctx->work->printerName, &printer, defaults) || !printer) return 0;
  conn->ctx->printer = printer;
  conn->ctx->printer2 = printer;
  if (out) *out = printer;
  return 1;
}

void ApiClosePrinter(HANDLE printer) {
  if (printer) ClosePrinter(printer);
}

void ApiGetDriverDirPrefix(HANDLE printer, WCHAR* buffer, int size) {
  auto* info = static_cast<DRIVER_INFO_3W*>(StgGetPrinterDriverInfo(printer, 3));
  if (!info) return;
  if (info->pDriverPath) {
    const WCHAR* path = info->pDriverPath;
    int last = -1;
    for (int i = 0; path[i]; ++i)
      if (path[i] == u'\\') last = i;
    if (last >= 0 && last + 1 < size) {
      std::memcpy(buffer, path, (last + 1) * sizeof(WCHAR));
      buffer[last + 1] = 0;
    }
  }
  StgFree(info);
}

void ApiGetModelIniPath(HANDLE printer, WCHAR* buffer, int size) {
  if (!buffer || size <= 0) return;
  buffer[0] = 0;
  const WCHAR* name = StgGetTemplateContext()->model->modelIniName;
  size_t len = std::char_traits<char16_t>::length(name);
  if (len >= 2 && name[1] == u':') {
    if ((int)len < size) std::memcpy(buffer, name, (len + 1) * sizeof(WCHAR));
    return;
  }
  // Without the driver's folder the path stays empty: a bare file name would be looked up wherever the
  // caller happens to run, which may be another model's file.
  ApiGetDriverDirPrefix(printer, buffer, size);
  size_t have = std::char_traits<char16_t>::length(buffer);
  if (have == 0) return;
  if ((int)(have + len) >= size) {
    buffer[0] = 0;
    return;
  }
  std::memcpy(buffer + have, name, (len + 1) * sizeof(WCHAR));
}

int ApiReadModelIniInt(const char* printerName, const WCHAR* section, const WCHAR* key) {
  WCHAR wide[257];
  if (!ApiNameToWide(printerName, wide, 257)) return -1;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(wide, &printer, nullptr) || !printer) return -1;
  WCHAR path[261];
  ApiGetModelIniPath(printer, path, 261);
  ClosePrinter(printer);
  return path[0] ? ReadIniNumber(section, key, path) : -1;
}

namespace {

// A name that can be no printer's (none, empty, too long, or not text of the machine's code page) is
// refused as such: the caller hears that cause, not an earlier call's.
int RefuseName() {
  SetLastError(ERROR_INVALID_PRINTER_NAME);
  return 0;
}

// The start of the printer a caller names (system code page, at most 256 characters): false, with the
// cause as the last error, for a name that is refused or names no printer.
bool StartOfName(const char* printerName, API_START* start) {
  WCHAR wide[257];
  if (!ApiNameToWide(printerName, wide, 257)) return RefuseName();
  return StartOf(wide, start);
}

// Opens a connection that starts from `start`; 0 with the cause as the last error when it is refused.
API_HANDLE OpenHandle(const char* printerName, const API_START& start) {
  WCHAR wide[261];
  if (!ApiNameToWide(printerName, wide, 261)) return RefuseName();
  HANDLE printer = nullptr;
  if (!OpenPrinterW(wide, &printer, nullptr) || !printer) return 0;
  // A refusal answers its cause as the step that failed met it, not what closing the printer left behind.
  auto refuse = [&](DWORD why) -> API_HANDLE {
    ClosePrinter(printer);
    SetLastError(why);
    return 0;
  };

  // The spooler's default DEVMODE is asked for and dropped, as the printer's driver expects to be asked
  // once before anyone else builds settings. A size query that fails is no reason to refuse the open.
  LONG size = DocumentPropertiesW(nullptr, printer, wide, nullptr, nullptr, 0);
  if (size > 0) {
    void* dm = StgAllocZero((DWORD)size);
    if (!dm) return refuse(ERROR_NOT_ENOUGH_MEMORY);
    DocumentPropertiesW(nullptr, printer, wide, static_cast<DEVMODEW*>(dm), nullptr, DM_OUT_BUFFER);
    StgFree(dm);
  }

  SETTING_CONTEXT* ctx = StgCreateContext(printer, printer, nullptr, STG_KIND_API);
  if (!ctx) return refuse(GetLastError());
  API_CONNECTION* conn = static_cast<API_CONNECTION*>(StgAllocZero(sizeof(API_CONNECTION)));
  if (!conn) {
    StgFreeContext(ctx);
    StgPurgeContextCache(1);
    return refuse(ERROR_NOT_ENOUGH_MEMORY);
  }
  conn->ctx = ctx;
  conn->version = start.currentVersion;
  conn->maxVersion = start.maxVersion;
  std::memcpy(conn->capsMask, start.capsMask, API_MASK_BYTES);
  std::memcpy(conn->statusMask, start.statusMask, API_MASK_BYTES);

  bool ok = true;
  ApiResetShiftIfUnsupported(ctx);
  std::char_traits<char16_t>::copy(ctx->work->printerName, wide, std::char_traits<char16_t>::length(wide) + 1);
  conn->nodeSnapshot = static_cast<API_NODE_STATE*>(
      StgAllocZero(sizeof(API_NODE_STATE) * API_SNAPSHOT_IDS * API_SNAPSHOT_ENTRIES));
  conn->savedStore = static_cast<SETTING_STORE*>(StgAllocZero(StgGetStoreSize()));
  conn->deviceCache = CfgCreateDeviceCache();
  if (!conn->nodeSnapshot || !conn->savedStore || !conn->deviceCache || !ctx->store) {
    ok = false;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // the device cache is made with new, which sets no error
  }
  if (ok) ctx->work->deviceCache = conn->deviceCache;
  if (ok) {
    std::memcpy(conn->savedStore, ctx->store, StgGetStoreSize());
    conn->state.lastError = 0;
    ctx->work->apiState = &conn->state;
    // The chapter rows belong to the chapter module, which allocates them as the chapter limit asks.
    ctx->work->chapterDeviceLoaded = 0;
    StgRequestDeviceDataLoad(ctx);
    StgInitStateBytes(ctx);
    ApiSetOsKind(ctx);
    // The connection's own entries go into the file whole or not at all. An open goes on without them
    // (a printer whose data folder cannot be written still answers its settings), but not without memory.
    const bool stored = WriteApiEntries(ctx);
    if (!stored && GetLastError() == ERROR_NOT_ENOUGH_MEMORY) ok = false;
    if (!stored) conn->entriesCause = KvStoreFailureCause();  // named by the set that misses them
    KvGoOnAfterFailure(stored, "the entries are written again by the next open; until then a set of the API's own "
                               "quality fails with a general error and changes nothing, and a set of its watermark "
                               "is refused with its own error (no stamp)");
  }
  if (ok) {
    ApiBindSettingControl(sid::rdmPresetNo, ctx);
    ApiMarkLoadShareOptions(ctx);
    TableLock lock;
    auto& table = Connections();
    API_HANDLE h = g_nextHandle;
    while (h == 0 || table.count(h)) ++h;
    g_nextHandle = h + 1;
    conn->handle = h;
    table[h] = conn;
  }
  // The caller hears why the open failed, not what the clean-up left behind.
  const DWORD why = ok ? ERROR_SUCCESS : GetLastError();
  if (ctx->printer == printer) ctx->printer = nullptr;
  if (ctx->printer2 == printer) ctx->printer2 = nullptr;
  ClosePrinter(printer);
  if (!ok) {
    FreeConnection(conn);
    SetLastError(why);
    return 0;
  }
  return conn->handle;
}

}  // namespace

API_HANDLE ApiOpenHandle(const char* printerName) {
  API_START start;
  return StartOfName(printerName, &start) ? OpenHandle(printerName, start) : 0;
}

int ApiCloseHandle(API_HANDLE handle) {
  API_CONNECTION* conn = nullptr;
  {
    TableLock lock;
    if (handle == 0 || !g_connections) return 1;
    auto it = g_connections->find(handle);
    if (it == g_connections->end()) return 1;
    conn = it->second;
    g_connections->erase(it);
  }
  FreeConnection(conn);
  return 1;
}

// ---- Exports of the frame ----

extern "C" {

KVEXC_API int32_t ZARNDrvCheckAPIVer(const char* printerName) {
  API_START start;
  return StartOfName(printerName, &start) ? start.maxVersion : 0;
}

KVEXC_API API_HANDLE ZARNDrvEnable(const char* printerName) { return ApiOpenHandle(printerName); }

KVEXC_API int32_t ZARNDrvInit(API_HANDLE handle, const API_INIT_RECORD* record) {
  API_CONNECTION* conn = ApiFindConnection(handle);
  if (!conn || !record) return 0;
  int32_t version;  // read byte-wise: the caller's record may lie at any address
  std::memcpy(&version, reinterpret_cast<const BYTE*>(record) + offsetof(API_INIT_RECORD, version), sizeof version);
  if (version < 0) return 0;
  conn->version = std::min(conn->maxVersion, (int)version);
  return 1;
}

KVEXC_API int32_t ZARNDrvDisable(API_HANDLE handle) { return ApiCloseHandle(handle); }

KVEXC_API int32_t ZARNDrvGetLastError(API_HANDLE handle) {
  API_CONNECTION* conn = ApiFindConnection(handle);
  if (!conn || conn->version < 9) return -1;
  return (int32_t)conn->state.lastError;
}

KVEXC_API int32_t ZARNDrvGetCaps(API_HANDLE handle, uint32_t id, void* buffer) {
  API_CONNECTION* conn = ApiFindConnection(handle);
  if (!conn) return -1;
  if (id == 0) return ApiGetStatusIdMap(handle, buffer);
  if (id == 0x80000001u) return ApiBuildAllCaps(handle, buffer);
  if (id == 0x80000002u) return ApiFreeAllCaps(handle, buffer);
  if (!ApiIsItemSupported(conn->ctx, 0, id)) return 0;
  return ApiRunGetCaps(handle, id, buffer);
}

KVEXC_API int32_t ZARNDrvSetStatus(API_HANDLE handle, uint32_t id, void* record, void* changed, int32_t mode) {
  API_CONNECTION* conn = ApiFindConnection(handle);
  if (!conn) return -1;
  if (!ApiIsItemSupported(conn->ctx, 1, id)) {
    ApiSetLastError(handle, API_ERROR_UNSUPPORTED);
    return -1;
  }
  return ApiRunSetStatus(handle, id, record, static_cast<BYTE*>(changed), mode);
}

KVEXC_API int32_t ZARNDrvGetStatus(API_HANDLE handle, uint32_t id, void* record, uint32_t version) {
  API_CONNECTION* conn = ApiFindConnection(handle);
  if (!conn) return -1;
  if (!ApiIsItemSupported(conn->ctx, 1, id)) {
    ApiSetLastError(handle, API_ERROR_UNSUPPORTED);
    return -1;
  }
  return ApiRunGetStatus(handle, id, record, version);
}

}  // extern "C"
