// Printer-data and registry accessors.
#include "config/printer_data.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "kvplat/error.h"
#include "kvplat/kept.h"
#include "kvplat/registry.h"
#include "kvplat/spooler.h"
#include "kvplat/text.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/devmode.h"
#include "settings/model_tables.h"
#include "settings/paper_geometry.h"
#include "settings/platform_queries.h"
#include "settings/public_fields.h"
#include "settings/regions.h"
#include "settings/setting_ids.h"
#include "settings/store.h"
#include "settings/units.h"

// Reads and writes a printer's stored values through the spooler, reads values from HKLM, and
// fills a context's store with the printer's defaults. Single values go straight to
// GetPrinterDataW or SetPrinterDataW. A batch collected in CfgPrinterDataWrites is compared with
// the index that CfgDriverValuesNow hands out, and just the differences go to the spooler in one
// call. That index is shared by the process under a mutex, while the companion answers are kept
// per thread. CfgFillPrinterDefaults depends on its order: model defaults first, then display
// unit, paper and macro over them.
BOOL CfgGetPrinterDataValue(HANDLE printer, void* buffer, DWORD size, const WCHAR* valueName) {
  if (!buffer || !size || !valueName) return FALSE;
  DWORD type = 0, needed = 0;
  return GetPrinterDataW(printer, const_cast<LPWSTR>(valueName), &type, static_cast<LPBYTE>(buffer), size,
                         &needed) == ERROR_SUCCESS;
}

BOOL CfgSetPrinterDataTyped(HANDLE printer, const void* buffer, DWORD size, DWORD type, const WCHAR* valueName) {
  if (!buffer || !size || !valueName) return FALSE;
  const DWORD rc = SetPrinterDataW(printer, const_cast<LPWSTR>(valueName), type,
                                   static_cast<LPBYTE>(const_cast<void*>(buffer)), size);
  // The spooler answers its cause (a full disk, a refused write): the caller finds it as the last error.
  if (rc != ERROR_SUCCESS) SetLastError(rc);
  return rc == ERROR_SUCCESS;
}

// The bytes are copied, so the caller's buffer may go once this returns. Values of one name are
// simply appended here; Write sorts them out.
bool CfgPrinterDataWrites::Add(const WCHAR* valueName, DWORD type, const void* buffer, DWORD size) {
  if (!buffer || !size || !valueName || !*valueName) return false;
  const BYTE* b = static_cast<const BYTE*>(buffer);
  values_.push_back({valueName, type, std::vector<BYTE>(b, b + size)});
  return true;
}

namespace {

// A value name's hash as the spooler compares names: without case.
size_t FoldedHash(std::u16string_view name) {
  // Names equal without case get equal hashes, but different names may share one, so both users of
  // the hash confirm a match with WEqualI.
  size_t h = 1469598103934665603ull;
  for (char16_t c : name) h = (h ^ kvp::WFoldUpper(c)) * 1099511628211ull;
  return h;
}

}  // namespace

// The index points into the record's own elements, and all_ keeps that record alive for as long as
// the index lives. A null record leaves the index empty, and Find then answers null for every
// name.
CfgDriverValues::CfgDriverValues(std::shared_ptr<const std::vector<kvp::SplDataValue>> all) : all_(std::move(all)) {
  if (!all_) return;
  byName_.reserve(all_->size());
  for (const kvp::SplDataValue& v : *all_)
    if (kvp::WEqualI(v.key, SPLDS_DRIVER_KEY)) byName_.emplace_back(FoldedHash(v.name), &v);
  // Stable: of two values of one name the record's first stays first, as the spooler finds it.
  std::stable_sort(byName_.begin(), byName_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

const kvp::SplDataValue* CfgDriverValues::Find(std::u16string_view name) const {
  const size_t hash = FoldedHash(name);
  // Lands on the first entry of this hash. The loop then steps over collisions: with entries (7,
  // A) and (7, B), a search for B compares A, fails, and goes on to B.
  auto at = std::lower_bound(byName_.begin(), byName_.end(), hash, [](const auto& e, size_t h) { return e.first < h; });
  for (; at != byName_.end() && at->first == hash; ++at)
    if (kvp::WEqualI(at->second->name, name)) return at->second;
  return nullptr;
}

std::shared_ptr<const CfgDriverValues> CfgDriverValuesNow(HANDLE printer, DWORD* rc) {
  std::shared_ptr<const std::vector<kvp::SplDataValue>> all = kvp::SplPrinterDataNow(printer, rc);
  if (!all) return nullptr;
  // The index holds its record: while it is kept, no other record can take that record's address.
  static std::mutex guard;
  static std::shared_ptr<const CfgDriverValues> last;
  {
    std::lock_guard<std::mutex> hold(guard);
    if (last && last->Record() == all.get()) return last;
  }
  // Built outside the lock, so other threads do not wait for the sort. Two threads may each build
  // an index of the same record; both are valid, and the one stored last is kept.
  std::shared_ptr<const CfgDriverValues> made;
  try {
    made = std::make_shared<const CfgDriverValues>(std::move(all));
  } catch (const std::bad_alloc&) {
    *rc = ERROR_NOT_ENOUGH_MEMORY;
    return nullptr;
  }
  std::lock_guard<std::mutex> hold(guard);
  // Callers that still hold the former index keep it, and its record, alive through their own
  // pointers.
  last = made;
  return made;
}

BOOL CfgPrinterDataWrites::Write(HANDLE printer) {
  // The batch is emptied before anything can fail, so after a FALSE the caller must Add its values
  // again to retry.
  std::vector<Value> values = std::move(values_);
  values_.clear();
  if (values.empty()) return TRUE;
  // The record is compared first: a value it holds already is not written again, and a record that holds
  // every value is not written at all. Of several values of one name the last collected counts.
  DWORD rc = ERROR_SUCCESS;
  const std::shared_ptr<const CfgDriverValues> stored = CfgDriverValuesNow(printer, &rc);
  if (!stored) {
    SetLastError(rc);
    return FALSE;
  }
  const CfgDriverValues& now = *stored;
  // The values collected again later under the same name, found by their name hashes in order.
  std::vector<std::pair<size_t, size_t>> named;  // (hash, index)
  named.reserve(values.size());
  for (size_t i = 0; i < values.size(); ++i) named.emplace_back(FoldedHash(values[i].name), i);
  // Pairs sort by hash and then by index, so within a run of one hash the later entry is the one
  // collected later.
  std::sort(named.begin(), named.end());
  std::vector<bool> again(values.size(), false);
  for (size_t a = 0; a < named.size();) {
    size_t b = a + 1;
    while (b < named.size() && named[b].first == named[a].first) ++b;
    // Marks a value when a later one in its run has the same name. With Foo (0), Bar (1) and FOO
    // (2), the run of Foo and FOO holds indexes 0 and 2: 0 is marked and skipped, 2 is kept.
    for (size_t x = a; x < b; ++x)
      for (size_t y = x + 1; y < b && !again[named[x].second]; ++y)
        again[named[x].second] = kvp::WEqualI(values[named[x].second].name, values[named[y].second].name);
    a = b;
  }
  std::vector<kvp::SplDataChange> changes;
  for (size_t i = 0; i < values.size(); ++i) {
    Value& v = values[i];
    const kvp::SplDataValue* held = again[i] ? nullptr : now.Find(v.name);
    // Type and bytes must both match: the same bytes under another type still count as a change.
    if (again[i] || (held && held->type == v.type && held->data == v.bytes)) continue;
    changes.push_back({{}, std::move(v.name), false, v.type, std::move(v.bytes)});
  }
  if (changes.empty()) return TRUE;
  rc = kvp::SplChangePrinterData(printer, changes);
  if (rc != ERROR_SUCCESS) SetLastError(rc);
  return rc == ERROR_SUCCESS;
}

BOOL CfgSetPrinterDataBinary(HANDLE printer, const void* buffer, DWORD size, const WCHAR* valueName) {
  return CfgSetPrinterDataTyped(printer, buffer, size, REG_BINARY, valueName);
}

BOOL CfgGetHelpFileName(WCHAR* dest, DWORD bytes, SETTING_CONTEXT* ctx) {
  if (!dest || bytes < sizeof(WCHAR) || !ctx) return FALSE;
  std::memset(dest, 0, bytes);
  BOOL ok = CfgGetPrinterDataValue(ctx->printer, dest, bytes, u"HelpFileName");
  // Counts whole characters: with 7 bytes there is room for 3, and index 2 gets the terminator.
  // The size test above keeps the index from going below zero.
  dest[bytes / sizeof(WCHAR) - 1] = 0;
  return ok;
}

// The value's type is not checked and no terminator is added, so a caller reading text must see to
// both. A null valueName is passed on, and the registry then reads the key's default value.
LSTATUS CfgQueryHklmValue(const WCHAR* keyPath, const WCHAR* valueName, void* buffer, DWORD bytes) {
  if (!keyPath || !buffer || !bytes) return ERROR_INVALID_PARAMETER;
  HKEY key = nullptr;
  LSTATUS rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key);
  if (rc != ERROR_SUCCESS) return rc;
  DWORD type = 0, size = bytes;
  rc = RegQueryValueExW(key, valueName, nullptr, &type, static_cast<LPBYTE>(buffer), &size);
  RegCloseKey(key);
  return rc;
}

BOOL CfgReadHklmValue(const WCHAR* keyPath, const WCHAR* valueName, void* buffer, DWORD bytes) {
  return CfgQueryHklmValue(keyPath, valueName, buffer, bytes) == ERROR_SUCCESS;
}

LSTATUS CfgQueryDriverRegValue(const WCHAR* valueName, void* buffer, DWORD bytes) {
  if (!valueName) return ERROR_INVALID_PARAMETER;
  return CfgQueryHklmValue(u"SOFTWARE\\KAVRO\\ZarnDrv", valueName, buffer, bytes);
}

BOOL CfgReadDriverRegValue(const WCHAR* valueName, void* buffer, DWORD bytes) {
  return CfgQueryDriverRegValue(valueName, buffer, bytes) == ERROR_SUCCESS;
}

// ERROR_MORE_DATA counts as an answer because it shows that the value exists, merely larger than
// the buffer.
bool CfgIsRegistryAnswer(LSTATUS rc) {
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND || rc == ERROR_MORE_DATA || rc == ERROR_INVALID_PARAMETER;
}

int CfgIsCompanionInstalled(DWORD kind, SETTING_CONTEXT*) {
  const WCHAR* key = nullptr;
  const WCHAR* value = nullptr;
  if (kind == CFG_COMPANION_JOB_BINDER) {
    key = u"Software\\KAVRO\\TaskBlend\\JobBinder";
    value = u"INSTALL_COUNT";
  } else if (kind == CFG_COMPANION_PREVIEW) {
    key = u"Software\\KAVRO\\TaskBlend\\Preview";
    value = u"VERSION";
  } else {
    return 0;
  }
  // Every DEVMODE merge asks for both: the answers are kept per thread while what reading them read stands.
  struct Kept {
    kvp::ReadRecord record;
    int answer = 0;
  };
  thread_local Kept kept[2];
  Kept& k = kept[kind == CFG_COMPANION_PREVIEW ? 1 : 0];
  if (k.record.Reuse()) return k.answer;
  // Starts at zero so that a value shorter than four bytes leaves the rest clear. A longer one,
  // such as the text "1.2" with its terminator (8 bytes), gives ERROR_MORE_DATA and so the answer
  // 0.
  DWORD v = 0;
  // Must begin before the registry read, so that the read falls within the record the answer is
  // kept on.
  kvp::Recording reading;
  const LSTATUS rc = CfgQueryHklmValue(key, value, &v, sizeof(v));
  k.answer = rc == ERROR_SUCCESS && v != 0 ? 1 : 0;
  k.record = CfgIsRegistryAnswer(rc) ? reading.Finish() : kvp::ReadRecord();
  return k.answer;
}

int CfgAdoptPrinterDefaultDevmode(SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->store) return 0;
  auto* info = static_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(ctx->printer, 2));
  if (!info) return 0;
  const DEVMODEW* dm = info->pDevMode;
  // Both sizes must match exactly, since the copy below takes a fixed STG_DEVMODE_SIZE bytes
  // whatever the DEVMODE says of itself.
  bool fits = dm && dm->dmSize == STG_DEVMODE_PUBLIC_SIZE && dm->dmDriverExtra == STG_DEVMODE_PRIVATE_SIZE;
  if (fits) {
    std::memcpy(ctx->store->bytes, dm, STG_DEVMODE_SIZE);
    StgNamePrinterOfRecord(StgGetDevmode(ctx), info);
    StgTakeRecordDevmode(StgGetDevmode(ctx), ctx);
  }
  // dm points into info, so info is freed only after the copy and the naming step that reads it.
  StgFree(info);
  // The layout test runs after the copy, so a 0 here can come with the store already overwritten.
  return fits && StgIsSameLayoutDevmode(StgGetDevmode(ctx)) ? 1 : 0;
}

void CfgApplyPrinterDisplayUnit(SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->store) return;
  SETTING_STORE* own = ctx->store;
  auto* printers = static_cast<SETTING_STORE*>(StgAllocZero(sizeof(SETTING_STORE)));
  if (!printers) return;
  // The printer's DEVMODE is adopted into a scratch store, so the context's own values survive
  // even an adoption that copies and then fails its layout test.
  ctx->store = printers;
  const bool adopted = CfgAdoptPrinterDefaultDevmode(ctx) != 0;
  const uint64_t unit = adopted ? StgGetValue(ctx, sid::rdmDspUnit, nullptr) : 0;
  // The unit has to be read before this line, while the scratch store is in place, and set after
  // it, so that it lands in the context's own store.
  ctx->store = own;
  StgFree(printers);
  if (adopted) StgSetValue(ctx, sid::rdmDspUnit, unit);
}

void CfgApplyPrinterDefaultPaper(SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->store || !ctx->work) return;
  CfgApplyCountryClass(ctx);
  StgSetOptionValue(ctx, sid::dmPaperSize, ctx->work->countryClass[0]);
  DEVMODEW* dm = StgGetDevmode(ctx);
  // dmPaperSize is a signed 16-bit field, so it is widened with its sign: 9 stays 9, and -1 would
  // become 0xFFFFFFFF.
  StgApplySourcePaper(DWORD(LONG(dm->dmPaperSize)), sid::dmPaperSize, ctx, dm);
  StgApplyOutputPaper(DWORD(StgGetValue(ctx, sid::rdmOutPaperSize, nullptr)), sid::rdmOutPaperSize, ctx, dm);
}

void CfgFillPrinterDefaults(SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->store) return;
  StgInitStoreDefaults(ctx);
  // In the display unit the printer was set up with, as its own DEVMODE and the programming interface's
  // defaults have it.
  CfgApplyPrinterDisplayUnit(ctx);
  // Without ctx->work this step does nothing, and the paper of the model defaults stays; the other
  // steps still run.
  CfgApplyPrinterDefaultPaper(ctx);
  // The balance macro of the default resolution, as document properties answer it.
  StgApplyMacroForResolution((DWORD)(int32_t)StgGetDevmode(ctx)->dmPrintQuality, ctx);
}
