// The exclusion handle and the Exc exports: taking and freeing a handle, installing a command base,
// updating one command at a time, the change list, value lists, printer options and values, the stored
// watermarks as SET text, the driver INI's path and the printer's default DEVMODE in ANSI form.
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>
#include <string>

#include "api_devmode.h"
#include "api_frame.h"
#include "config/driver_lists.h"
#include "config/ini.h"
#include "config/paths.h"
#include "devlink/bidi_query.h"
#include "devlink/job_control.h"
#include "exc_cmdbase.h"
#include "kvplat/codepage.h"
#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/profile.h"
#include "kvplat/spooler.h"
#include "kvplat/sysinfo.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/item_records.h"
#include "settings/platform_queries.h"
#include "settings/setting_ids.h"

namespace {

// The handles this library issued. A caller holds a value, never an address: the slot's number and the
// slot's generation, which every free bumps. A freed value therefore names nothing, even once its slot
// (or the memory of its handle) serves a newer handle.
struct HandleSlot {
  EXC_HANDLE handle;
  uint32_t generation;
};
std::mutex g_handlesLock;
std::vector<HandleSlot> g_slots;
std::vector<uint32_t> g_freeSlots;

EXC_HANDLE ValueOf(size_t slot, uint32_t generation) {
  return reinterpret_cast<EXC_HANDLE>((uintptr_t(generation) << 32) | uintptr_t(slot + 1));
}

// The handle a value names (the lock held); none for a value this library did not issue or has freed.
EXC_HANDLE ResolveLocked(EXC_HANDLE value) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(value), slot = v & 0xFFFFFFFFu;
  if (slot == 0 || slot > g_slots.size()) return nullptr;
  const HandleSlot& s = g_slots[slot - 1];
  return s.handle && s.generation == uint32_t(v >> 32) ? s.handle : nullptr;
}

// The caller's value of a new handle; none when out of memory.
EXC_HANDLE Register(EXC_HANDLE h) {
  std::lock_guard<std::mutex> lock(g_handlesLock);
  try {
    if (g_freeSlots.empty()) {
      if (g_slots.size() >= 0xFFFFFFFEu) return nullptr;
      g_freeSlots.reserve(g_slots.size() + 1);
      g_slots.push_back({nullptr, 1});
      g_freeSlots.push_back(uint32_t(g_slots.size() - 1));
    }
  } catch (...) {
    return nullptr;
  }
  const uint32_t slot = g_freeSlots.back();
  g_freeSlots.pop_back();
  g_slots[slot].handle = h;
  return ValueOf(slot, g_slots[slot].generation);
}

// Takes a value's handle out of the table; none when the value names no live handle.
EXC_HANDLE Unregister(EXC_HANDLE value) {
  std::lock_guard<std::mutex> lock(g_handlesLock);
  EXC_HANDLE h = ResolveLocked(value);
  if (!h) return nullptr;
  HandleSlot& s = g_slots[(reinterpret_cast<uintptr_t>(value) & 0xFFFFFFFFu) - 1];
  s.handle = nullptr;
  if (++s.generation == 0) s.generation = 1;  // 0 is never issued
  g_freeSlots.push_back(uint32_t(&s - g_slots.data()));  // reserved when the slot was made
  return h;
}

// The job-control item of the user code, and the characters of rdmUserCode.
constexpr DWORD kJobItemUserCode = 1;
constexpr int kUserCodeChars = 8;
// The wide public DEVMODE holds two 32-character names; the ANSI one 32 bytes each.
constexpr DWORD kAnsiShrink = 64;
constexpr DWORD kWideFormName = 102, kWideAfterFormName = 166, kAnsiFormName = 70, kAnsiAfterFormName = 102;
constexpr DWORD kNameBytes = 32;

// The common buffer protocol: needed := bytes; a size below it (negative sizes included) or no buffer
// answers 1 with nothing written; else the bytes are copied and 0.
int Deliver(const char* data, DWORD bytes, int32_t size, char* buffer, int32_t* needed) {
  if (needed) *needed = int32_t(bytes);
  if (!bytes) return 0;
  if (size < 0 || DWORD(size) < bytes || !buffer) return 1;
  std::memcpy(buffer, data, bytes);
  return 0;
}

// Releases a context at once, with nothing of it left in the cache.
void ReleaseContext(SETTING_CONTEXT*& ctx) {
  if (!ctx) return;
  StgFreeContext(ctx);
  StgPurgeContextCache(1);
  ctx = nullptr;
}

void SetPrinterName(SETTING_CONTEXT* ctx, const WCHAR* wide) {
  if (!ctx || !ctx->work) return;
  size_t n = std::char_traits<char16_t>::length(wide);
  std::char_traits<char16_t>::copy(ctx->work->printerName, wide, n + 1);
}

// Frees what a handle owns (the handle must already be out of the registry).
void DestroyHandle(EXC_HANDLE h) {
  CmdResetHandle(h, 0);
  StgFree(h->setFlags);
  h->setFlags = nullptr;
  StgFree(h->values);
  h->values = nullptr;
  ReleaseContext(h->ctx);
  if (h->printer) ClosePrinter(h->printer);
  h->printer = nullptr;
  delete h;
}

// Writes a wide text into an ANSI field of `field` bytes in the code page, whole characters only, at
// most field - 1 bytes, the rest zero: a double-byte character is never split.
void WriteAnsiField(char* field, DWORD fieldBytes, const WCHAR* wide, DWORD maxChars, UINT codePage) {
  std::memset(field, 0, fieldBytes);
  DWORD used = 0;
  for (DWORD i = 0; i < maxChars && wide[i]; ++i) {
    char bytes[8];
    int n = WideCharToMultiByte(codePage, 0, &wide[i], 1, bytes, sizeof bytes, nullptr, nullptr);
    if (n <= 0 || used + DWORD(n) > fieldBytes - 1) break;
    std::memcpy(field + used, bytes, size_t(n));
    used += DWORD(n);
  }
}

// Whether the driver INI holds stamp n: its section names the stamp's kind. A count beyond the stored
// stamps must not list the last one loaded again and again.
bool IsStampStored(SETTING_CONTEXT* ctx, int n) {
  WCHAR section[CFG_LIST_NAME_CHARS], kind[16] = {};
  CfgFormatStampSection(section, n, 0, ctx);
  CfgIniGetString(section, u"rdmWmKind", u"", kind, 16, CfgGetIniPath(ctx));
  return kind[0] != 0;
}

}  // namespace

EXC_HANDLE ExcResolveHandle(EXC_HANDLE value) {
  std::lock_guard<std::mutex> lock(g_handlesLock);
  return ResolveLocked(value);
}

int CmdOpenContext(EXC_HANDLE h, int mayQuery) {
  ReleaseContext(h->ctx);
  SETTING_CONTEXT* ctx = StgCreateContext(h->printer, h->printer, nullptr, STG_KIND_EXC);
  if (!ctx) return -1;
  h->ctx = ctx;
  SetPrinterName(ctx, h->printerName);
  BidiEnsureQueried(ctx, mayQuery != 0);
  WCHAR code[kUserCodeChars + 2] = {};
  if (JcQueryPrinterValue(h->printer, kJobItemUserCode, 1, code, sizeof code)) {
    ITEM_DESC* item = StgFindItem(ctx, sid::rdmUserCode);
    DWORD room = item ? StgTypeLength(item->type) : 0;
    if (item && room) {
      std::string ansi(room, '\0');
      WriteAnsiField(ansi.data(), room < kUserCodeChars + 1 ? room : kUserCodeChars + 1, code, kUserCodeChars,
                     CP_ACP);
      StgWriteValue(ctx, item, uint64_t(uintptr_t(ansi.data())));
    }
  }
  return 0;
}

int CmdResetHandle(EXC_HANDLE h, int reopen) {
  if (h->setFlags) std::memset(h->setFlags, 0, EXC_POSITIONS);
  if (h->values) std::memset(h->values, 0, EXC_POSITIONS * sizeof(int32_t));
  CmdClearChanges(h);
  CmdFreeBase(h);
  return reopen ? CmdOpenContext(h, 0) : 0;
}

int CmdListWatermarks(PJL_TEXT_BUF* buf, SETTING_CONTEXT* ctx, int kind) {
  const WATERMARK_ITEM_TABLE* t = StgGetWatermarkItemTable();
  bool wrote = false;
  uint64_t skip = 0;
  for (uint64_t i = 0; t && i < t->count; ++i) {
    const WATERMARK_ITEM_ROW& row = t->rows[i];
    if (skip) {
      --skip;
      continue;
    }
    if (row.filter != DWORD(kind) && !(row.filter & 0xF0)) continue;
    if (row.valueKind == PJL_KIND_FIXED_LINE) {
      const char* name = StgGetWatermarkItemName(int(row.setting));
      const char* value = StgGetWatermarkItemName(int(row.setting) + 1);
      if (!name || !value) continue;
      if (CmdWriteSetLine(buf, name, value) != 0) return -1;
      wrote = true;
      continue;
    }
    IMG_REF feature = CmdFindImageNode(ctx, row.setting, 0);
    const char* before = CmdImageCommandText(feature, 0);
    const char* after = CmdImageCommandText(feature, 1);
    if (!before || !after) continue;
    // The value brings its own quotes: the texts around it lose theirs.
    std::string head = before, tail = after;
    if (!head.empty() && head.back() == '"') head.pop_back();
    if (!tail.empty() && tail.front() == '"') tail.erase(0, 1);
    DWORD mark = buf->length;
    DWORD value = row.setting <= 0xFFFF ? StgGetOptionValue(ctx, WORD(row.setting), nullptr) : 0;
    if (CmdBufAppend(buf, head.c_str()) != 0) return -1;
    int r = CmdAppendImageValue(buf, ctx, feature, row.setting, value, row.valueKind);
    if (r < 0) return -1;
    if (r == 0) {
      CmdBufTruncate(buf, mark);
      continue;
    }
    if (CmdBufAppend(buf, tail.c_str()) != 0) return -1;
    wrote = true;
    if (row.skip && value == 0) skip = row.skip;
  }
  if (wrote && CmdBufAppendChar(buf, 0) != 0) return -1;
  return 0;
}

extern "C" {

KVEXC_API int32_t ExcGetIniFileName(const char* printerName, int32_t size, char* buffer, int32_t* needed) {
  WCHAR wide[261];
  HANDLE printer = nullptr;
  if (!ApiNameToWide(printerName, wide, 261) || !OpenPrinterW(wide, &printer, nullptr) || !printer) return -1;
  int perUser = StgIsTerminalServerCached(printer) != 0;
  WCHAR path[261] = {};
  BOOL ok = CfgGetIniPathForPrinter(path, 260, perUser, printer);
  ClosePrinter(printer);
  if (!ok) return -1;
  char ansi[261] = {};
  if (path[0]) {
    int n = WideCharToMultiByte(CP_ACP, 0, path, -1, ansi, 261, nullptr, nullptr);
    if (n <= 0) return -1;
  }
  DWORD length = DWORD(std::strlen(ansi));
  return Deliver(ansi, length ? length + 1 : 0, size, buffer, needed);
}

KVEXC_API int32_t ExcGetDriverDevmode(const char* printerName, int32_t flags, int32_t size, void* devmode,
                                      int32_t* needed) {
  const DWORD wideSize = StgGetDevmodeSize(), ansiSize = wideSize - kAnsiShrink;
  if (needed) *needed = int32_t(ansiSize);
  if (!devmode || size < 0 || DWORD(size) < ansiSize) return 1;
  if (flags != API_DEVMODE_DEFAULTS) return -1;
  WCHAR wide[261];
  HANDLE printer = nullptr;
  if (!ApiNameToWide(printerName, wide, 261) || !OpenPrinterW(wide, &printer, nullptr) || !printer) return -1;
  BYTE* block = static_cast<BYTE*>(StgAllocZero(wideSize));
  SETTING_CONTEXT* ctx = block ? StgCreateContext(printer, printer, nullptr, STG_KIND_EXC) : nullptr;
  int result = -1;
  if (ctx) {
    SetPrinterName(ctx, wide);
    // The DEVMODE worker runs directly on this context: it has no connection, so no last error is kept.
    if (ApiBuildDevmode(ctx, API_DEVMODE_DEFAULTS, block) == int(wideSize)) {
      BYTE* out = static_cast<BYTE*>(devmode);
      auto* w = reinterpret_cast<const API_DEVMODEW*>(block);
      uint16_t ansiDmSize = uint16_t(w->dmSize - kAnsiShrink);
      std::memcpy(out + offsetof(API_DEVMODEA, dmSpecVersion), block + offsetof(API_DEVMODEW, dmSpecVersion),
                  kWideFormName - offsetof(API_DEVMODEW, dmSpecVersion));
      std::memcpy(out + offsetof(API_DEVMODEA, dmSize), &ansiDmSize, sizeof ansiDmSize);
      std::memcpy(out + kAnsiAfterFormName, block + kWideAfterFormName, wideSize - kWideAfterFormName);
      WCHAR form[kNameBytes + 1] = {}, device[261] = {};
      std::memcpy(form, block + kWideFormName, kNameBytes * sizeof(WCHAR));
      WriteAnsiField(reinterpret_cast<char*>(out + kAnsiFormName), kNameBytes, form, kNameBytes, GetACP());
      std::char_traits<char16_t>::copy(device, wide, std::char_traits<char16_t>::length(wide) + 1);
      WriteAnsiField(reinterpret_cast<char*>(out), kNameBytes, device, 260, CP_ACP);
      result = 0;
    }
  }
  ReleaseContext(ctx);
  StgFree(block);
  ClosePrinter(printer);
  return result;
}

KVEXC_API EXC_HANDLE ExcGetExclusive(const char* printerName) {
  // Every refusal answers its cause as the last error, as the step that failed met it: a name that can be
  // no printer's, the printer's open, the settings' build (a data file that is damaged or may not be
  // read), or memory; never what an earlier call or the clean-up left behind.
  WCHAR wide[261];
  if (!ApiNameToWide(printerName, wide, 261)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return nullptr;
  }
  EXC_HANDLE h = new (std::nothrow) EXC_HANDLE_TAG{};
  if (!h) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::char_traits<char16_t>::copy(h->printerName, wide, std::char_traits<char16_t>::length(wide) + 1);
  h->positions = EXC_POSITIONS;
  DWORD why = ERROR_SUCCESS;
  // The open answers success, so a build that fails for want of memory alone is told as such.
  bool ok = OpenPrinterW(wide, &h->printer, nullptr) && h->printer && CmdOpenContext(h, 1) == 0;
  if (!ok) why = GetLastError() ? GetLastError() : DWORD(ERROR_NOT_ENOUGH_MEMORY);
  if (ok) {
    h->setFlags = static_cast<BYTE*>(StgAllocZero(EXC_POSITIONS));
    h->values = static_cast<int32_t*>(StgAllocZero(EXC_POSITIONS * sizeof(int32_t)));
    ok = h->setFlags && h->values;
    if (!ok) why = ERROR_NOT_ENOUGH_MEMORY;
  }
  EXC_HANDLE value = ok ? Register(h) : nullptr;
  if (ok && !value) why = ERROR_NOT_ENOUGH_MEMORY;
  if (!value) {
    DestroyHandle(h);
    SetLastError(why);
  }
  return value;
}

KVEXC_API void ExcFreeExclusive(EXC_HANDLE handle) {
  if (EXC_HANDLE h = Unregister(handle)) DestroyHandle(h);
}

KVEXC_API int32_t ExcGetPrinterOption(EXC_HANDLE handle, const char* name, int32_t size, char* buffer,
                                      int32_t* needed) {
  EXC_HANDLE h = ExcResolveHandle(handle);
  if (!h) return -1;
  if (needed) *needed = 0;
  const PJL_COMMAND_ROW* row = CmdFindRow(h, name, PJL_USE_OPTION);
  const PJL_VALUE_TABLE* t = CmdValueTable(row);
  if (!t || !t->count) return 0;
  // Each value is judged against one reading of the stored files, as the whole list.
  kvp::ProfileReadScope oneReadPerFile;
  PjlText list;
  if (!list.ok()) return -1;
  for (uint64_t i = 0; i < t->count; ++i) {
    const PJL_VALUE_ROW& v = t->rows[i];
    if (!v.text || !CmdIsValueAdmissible(h->ctx, row, &v)) continue;
    if (CmdBufAppend(list.get(), v.text) != 0 || CmdBufAppendChar(list.get(), 0) != 0) return -1;
  }
  if (!list.length()) return 0;
  if (CmdBufAppendChar(list.get(), 0) != 0) return -1;
  return Deliver(list.text(), list.length(), size, buffer, needed);
}

KVEXC_API int32_t ExcGetPrinterValue(EXC_HANDLE handle, const char* name, int32_t size, char* buffer,
                                     int32_t* needed) {
  EXC_HANDLE h = ExcResolveHandle(handle);
  if (!h) return -1;
  if (needed) *needed = 0;
  const PJL_COMMAND_ROW* row = CmdFindRow(h, name, PJL_USE_VALUE);
  if (!row) return 0;
  return CmdGetPrinterValue(h->ctx, row, size, buffer, needed);
}

KVEXC_API int32_t ExcGetWaterMarkList(EXC_HANDLE handle, int32_t kind, int32_t size, char* buffer, int32_t* needed) {
  EXC_HANDLE h = ExcResolveHandle(handle);
  if (!h || !h->ctx || !h->ctx->store) return -1;
  // The count and every stamp loaded are one reading of the driver INI: another program's change while
  // the list is made shows in the next call, never as a list cut between two states of the file.
  kvp::ProfileReadScope oneReadPerFile;
  // The stamps live in the driver INI: one that is there but cannot be read (something else in its place,
  // a link that leads nowhere, no right to read it) hides them, and the list is refused with the cause as
  // the last error, never answered as empty. An INI that is not there holds no stamps.
  const WCHAR* ini = CfgGetIniPath(h->ctx);
  if (ini && ini[0] && !CfgIniReadFault(ini).empty()) {
    // The platform's open names what stands in the way, for the caller to say.
    HANDLE f = CreateFileW(ini, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD why = f == INVALID_HANDLE_VALUE ? GetLastError() : DWORD(ERROR_READ_FAULT);
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    SetLastError(why == ERROR_SUCCESS ? DWORD(ERROR_READ_FAULT) : why);
    return -1;
  }
  PjlText list;
  const DWORD storeSize = StgGetStoreSize();
  BYTE* saved = static_cast<BYTE*>(StgAllocZero(storeSize));
  if (!list.ok() || !saved) {
    StgFree(saved);
    return -1;
  }
  // Loading stamps writes the settings: the whole store goes back afterwards, so listing changes nothing.
  std::memcpy(saved, h->ctx->store, storeSize);
  int count = CfgGetStampCount(h->ctx);
  if (count > EXC_MAX_STAMPS) count = EXC_MAX_STAMPS;
  int rc = 0;
  for (int n = 0; n < count && rc == 0; ++n) {
    if (!IsStampStored(h->ctx, n)) continue;
    CfgLoadStamp(h->ctx, n);
    DWORD stampKind = DWORD(StgGetValue(h->ctx, sid::rdmWmKind, nullptr));
    if ((stampKind == 1 && kind == 0) || (stampKind == 2 && kind != 0)) rc = CmdListWatermarks(list.get(), h->ctx, kind);
  }
  std::memcpy(h->ctx->store, saved, storeSize);
  StgFree(saved);
  if (rc != 0) return -1;
  if (!list.length()) {
    if (needed) *needed = 0;
    return 0;
  }
  if (CmdBufAppendChar(list.get(), 0) != 0) return -1;
  return Deliver(list.text(), list.length(), size, buffer, needed);
}

KVEXC_API int32_t ExcSetCommandBase(EXC_HANDLE handle, const char* text, int32_t* changeSize) {
  EXC_HANDLE h = ExcResolveHandle(handle);
  if (!h) return -1;
  if (changeSize) *changeSize = 0;
  if (CmdResetHandle(h, 1) != 0) return -1;
  if (!text) return -2;
  char name[PJL_TOKEN_BYTES], value[PJL_TOKEN_BYTES];
  for (const char* p = text;;) {
    int n = CmdParseSetLine(p, name, value);
    if (n < 0) {
      // Nothing of a text that does not parse stays applied.
      CmdResetHandle(h, 1);
      return -1;
    }
    if (n == 0) break;
    if (const PJL_COMMAND_ROW* row = CmdFindRow(h, name, PJL_USE_COMMAND | PJL_USE_OPTION))
      CmdApplyValue(h, row, name, value, 0);
    p += n;
  }
  if (CmdCheckRequired(h) != 0 || !*text) {
    CmdResetHandle(h, 1);
    return -2;
  }
  size_t length = std::strlen(text);
  h->baseText = static_cast<char*>(StgAllocZero(DWORD(length + 1)));
  if (!h->baseText || length >= 0x7FFFFFFF) {
    CmdResetHandle(h, 1);
    return -1;
  }
  std::memcpy(h->baseText, text, length);
  h->baseLength = DWORD(length + 1);
  int result = CmdBuildBase(h, nullptr);
  if (changeSize) *changeSize = int32_t(h->changeLength);
  return result;
}

KVEXC_API int32_t ExcGetCommandBase(EXC_HANDLE handle, int32_t size, char* buffer, int32_t* needed) {
  EXC_HANDLE h = ExcResolveHandle(handle);
  if (!h) return -1;
  return Deliver(h->baseText, h->baseText ? h->baseLength : 0, size, buffer, needed);
}

KVEXC_API int32_t ExcUpdateCommand(EXC_HANDLE handle, const char* line, int32_t* changeSize) {
  EXC_HANDLE h = ExcResolveHandle(handle);
  if (!h) return -1;
  if (changeSize) *changeSize = 0;
  if (!line) return 0;
  CmdClearChanges(h);
  char name[PJL_TOKEN_BYTES], value[PJL_TOKEN_BYTES];
  int n = CmdParseSetLine(line, name, value);
  if (n < 0) return -1;
  if (n == 0) return 0;
  const PJL_COMMAND_ROW* row = CmdFindRow(h, name, PJL_USE_COMMAND);
  if (!row || !CmdIsAvailable(h, row)) return 0;
  CmdApplyValue(h, row, name, value, 1);
  // Only the first line counts, also as the caller's asked value.
  std::string first(line, size_t(n));
  int result = CmdBuildBase(h, first.c_str());
  if (changeSize) *changeSize = int32_t(h->changeLength);
  return result;
}

KVEXC_API int32_t ExcGetCommandChange(EXC_HANDLE handle, int32_t size, char* buffer, int32_t* needed) {
  EXC_HANDLE h = ExcResolveHandle(handle);
  if (!h) return -1;
  int r = Deliver(h->changeText, h->changeText ? h->changeLength : 0, size, buffer, needed);
  if (r == 0) CmdClearChanges(h);
  return r;
}

KVEXC_API int32_t ExcGetCommandValue(EXC_HANDLE handle, const char* name, int32_t onlyAvailable, int32_t size,
                                     char* buffer, int32_t* needed) {
  EXC_HANDLE h = ExcResolveHandle(handle);
  if (!h) return -1;
  if (needed) *needed = 0;
  // The command's availability and each value listed are judged against one reading of the stored files.
  kvp::ProfileReadScope oneReadPerFile;
  const PJL_COMMAND_ROW* row = CmdFindRow(h, name, PJL_USE_COMMAND);
  if (!row || (onlyAvailable && !CmdIsAvailable(h, row))) return 0;
  PjlText list;
  if (!list.ok()) return -1;
  int rc = 0;
  if (row->valueKind == PJL_KIND_LIST)
    rc = CmdListValues(h, row, onlyAvailable, list.get());
  else if (row->valueKind == PJL_KIND_NUMBER)
    rc = CmdListNumberRange(h, row, onlyAvailable, list.get());
  if (rc != 0) return -1;
  return Deliver(list.text(), list.length(), size, buffer, needed);
}

}  // extern "C"
