// Settings contexts: creation from the template, release, the two caches of released contexts, the
// saved copy of the store, and the locks (two critical sections, the global named mutex).
#include "settings/context.h"
#include "settings/library_hooks.h"

#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "config/device_settings.h"
#include "config/paths.h"
#include "config/resource_strings.h"
#include "driverdata/img_image.h"
#include "driverdata/rule_eval.h"
#include "kvplat/testhooks.h"
#include "kvplat/error.h"
#include "kvplat/error_words.h"
#include "kvplat/heap.h"
#include "kvplat/kept.h"
#include "kvplat/profile.h"
#include "kvplat/root.h"
#include "kvplat/spooler.h"
#include "kvplat/sync.h"
#include "kvplat/text.h"
#include "kvplat/time.h"
#include "settings/access.h"
#include "settings/modules.h"
#include "settings/platform_queries.h"
#include "settings/store.h"

thread_local DWORD g_StgCommonIniFlag = 0;

// What a context was made from: the record of its making, and what the making took from memory rather than
// through the platform (the machine root its paths were mapped under; the printer information's driver
// name, server and attributes, which the creator may hand over itself).
struct STG_MADE_SETTINGS;
struct STG_CONTEXT_SOURCES {
  kvp::ReadRecord read;
  std::string root;
  std::u16string driver;
  bool remote = false;
  DWORD attributes = 0;
  // The settings the making left, none where they cannot be told apart from what a later step changed.
  std::unique_ptr<STG_MADE_SETTINGS> made;
};

// The settings a new context starts from, as the making left them: its store (after the creation's last
// step), the font lists the store holds, the locked defaults it loaded, and which settings it marked as
// changed. While the making's record stands, deriving them again reads the same and gives the same, so a
// context taken again for a new document is given these back instead.
struct STG_MADE_SETTINGS {
  WORD flags = 0;  // the creation flags that decided them (see MadeFlags)
  SETTING_STORE store{};
  std::vector<BYTE> lists[3];  // the font lists, in the order of kFontLists
  bool hasDefaults = false;
  SETTING_STORE defaults{};
  std::vector<BYTE> changeBits;  // each dictionary row's change state
  DWORD storeModified = 0;
};

namespace {

struct ListPair {
  WORD countId, listId;
  DWORD recordSize;
};
constexpr ListPair kListPairs[] = {
    {QDV_rdmDeviceFontNum, QDV_rdmDeviceFont, 68},
    {QDV_rdmOptionFontNum, QDV_rdmOptionFont, 68},
    {QDV_rdmFontTableNum, QDV_rdmFontTable, 128},
};
// Lists larger than this are not copied (a count read from outside data cannot ask for more).
constexpr uint64_t kMaxListBytes = 64u << 20;

// How long a lock request waits for the global mutex before it gives up and reports the failure,
// so a holder that never lets go cannot hang every driver operation.
constexpr DWORD kMutexWaitMs = 60000;

// ---------------------------------------------------------------------------------------------
// Locks.

enum { kCapsCache = 0, kGeneralCache = 1 };

struct LibraryLocks {
  std::mutex guard;  // guards creation and deletion of the sections and of the mutex handle
  CRITICAL_SECTION cs[2];
  bool created[2] = {false, false};
  HANDLE mutex = nullptr;
};

LibraryLocks& Locks() {
  // Lives as long as the library, never destroyed: detach may run late. Kept in the library's own static
  // storage rather than on the heap, so a library that is unloaded and loaded again leaks nothing.
  alignas(LibraryLocks) static unsigned char storage[sizeof(LibraryLocks)];
  static LibraryLocks* locks = new (storage) LibraryLocks();
  return *locks;
}

CONTEXT_CACHE g_caches[2];

LPCRITICAL_SECTION CacheSection(int which) {
  LibraryLocks& l = Locks();
  std::lock_guard<std::mutex> g(l.guard);
  if (!l.created[which]) l.created[which] = InitializeCriticalSectionAndSpinCount(&l.cs[which], 4000) != 0;
  return l.created[which] ? &l.cs[which] : nullptr;
}

struct CacheLock {
  explicit CacheLock(int which) : cs(CacheSection(which)) {
    if (cs) EnterCriticalSection(cs);
  }
  ~CacheLock() {
    if (cs) LeaveCriticalSection(cs);
  }
  LPCRITICAL_SECTION cs;
};

// Per thread: which of the nested lock requests really own the mutex, so each unlock releases only
// what its lock took.
constexpr unsigned kMaxLockDepth = 256;
thread_local std::bitset<kMaxLockDepth> t_owned;
thread_local unsigned t_lockDepth = 0;

bool UsesSharedLock(SETTING_CONTEXT* ctx) { return !ctx || !ctx->work || ctx->work->useSharedLock; }

HANDLE SharedMutex() {
  LibraryLocks& l = Locks();
  std::lock_guard<std::mutex> g(l.guard);
  // Default security rather than an access list open to everyone; the bounded wait of the lock
  // requests keeps a holder that never lets go from hanging the driver.
  if (!l.mutex) l.mutex = CreateMutexW(nullptr, FALSE, u"Global\\ZarnMutexTse");
  return l.mutex;
}

// ---------------------------------------------------------------------------------------------
// Template.

SETTING_STORE g_templateStore;
CONTEXT_WORK_AREA g_templateWork;

SETTING_CONTEXT MakeTemplate() {
  SETTING_CONTEXT t{};
  t.dictionary = StgGetTemplateDictionary();
  t.dialogs = StgGetTemplateDialogTable();
  t.symbols = StgGetSymbolTable();
  t.enumSymbols = StgGetEnumSymbolTable();
  t.resourceNames = StgGetResourceNameTable();
  t.messages = StgGetMessageTable();
  t.model = const_cast<MODEL_BLOCK*>(StgGetModelBlock());
  t.store = &g_templateStore;
  t.work = &g_templateWork;
  return t;
}

// ---------------------------------------------------------------------------------------------
// Freeing.

void FreeFontList(void*& list) {
  StgFree(list);
  list = nullptr;
}

void DestroyContext(SETTING_CONTEXT* ctx, WORD type) {
  if (!ctx) return;
  CONTEXT_WORK_AREA* w = ctx->work;
  // The feature modules hear of the release first, while everything they may touch still exists.
  if (w) StgFreeModules(ctx);
  if (w) {
    StgFreeStoreCopyLists(ctx);
    StgFree(w->savedCopy);
    w->savedCopy = nullptr;
    StgFree(w->defaultCopy);
    w->defaultCopy = nullptr;
  }
  if (type == STG_RELEASE_GENERAL || type == STG_RELEASE_CAPS || type == STG_RELEASE_FREE)
    CfgFreeDeviceFontLists(ctx);
  if (w) {
    // Whatever list is still held belongs to the context (a caller that takes a list over clears its
    // setting first), so nothing is left behind whatever the release type.
    FreeFontList(w->currentLists.deviceFont);
    FreeFontList(w->currentLists.optionFont);
    FreeFontList(w->currentLists.fontTable);
  }
  if (w) StgReleaseLibraryParts(ctx);
  CfgFreeContextLibraries(ctx);
  if (ctx->image) RuleFreeStack(ctx);
  ImgLetGo(ctx);  // the compiled image it carried may go with its last holder
  if (ITEM_DICTIONARY* d = ctx->dictionary) {
    StgFree(d->rows);
    StgFree(d);
  }
  if (DIALOG_TABLE* t = ctx->dialogs.Made()) {
    if (t->rows)
      for (int i = 0; i < t->count; ++i) StgFree(t->rows[i].controls);
    StgFree(t->rows);
    StgFree(t);
  }
  StgFree(ctx->model);
  StgFree(ctx->store);
  if (w) {
    for (SETTING_STORE*& s : w->undo) {
      StgFree(s);
      s = nullptr;
    }
    StgFree(w->fontSubstRef);
    StgFree(w->presetBase);
    delete w->sources;
    StgFree(w);
  }
  StgFree(ctx);
}

// ---------------------------------------------------------------------------------------------
// Building.

bool CloneDictionary(SETTING_CONTEXT* ctx) {
  const ITEM_DICTIONARY_STATIC* src = StgGetStaticDictionary();
  const ITEM_DICTIONARY* shared = StgGetTemplateDictionary();
  ITEM_DICTIONARY* d = (ITEM_DICTIONARY*)StgAllocZero(sizeof(ITEM_DICTIONARY));
  if (!d) return false;
  ctx->dictionary = d;
  // Every field of every row is written below: the block is not cleared first.
  d->rows = (ITEM_DESC*)GlobalAlloc(GMEM_FIXED, (DWORD)(sizeof(ITEM_DESC) * (size_t)src->count));
  if (!d->rows) return false;
  static_assert(sizeof(ITEM_DESC) == 11 * 8, "StgInitRuntimeRow writes the row's eleven fields");
  // The rows' side blocks are shared: every copy points at the template's and none writes them.
  for (int i = 0; i < src->count; ++i) StgInitRuntimeRow(&src->rows[i], &d->rows[i], shared->rows[i].ext);
  d->count = src->count;
  return true;
}

DIALOG_TABLE* CloneDialogs() {
  const DIALOG_TABLE* src = StgGetTemplateDialogTable();
  DIALOG_TABLE* t = (DIALOG_TABLE*)StgAllocZero(sizeof(DIALOG_TABLE));
  if (!t) return nullptr;
  if (src->count <= 0) return t;
  t->rows = (DIALOG_DESC*)StgAllocZero((DWORD)(sizeof(DIALOG_DESC) * (size_t)src->count));
  if (!t->rows) {
    StgFree(t);
    return nullptr;
  }
  std::memcpy(t->rows, src->rows, sizeof(DIALOG_DESC) * (size_t)src->count);
  t->count = src->count;
  // No row may point at the template's controls, even when a copy below fails half-way.
  for (int i = 0; i < src->count; ++i) t->rows[i].controls = nullptr;
  for (int i = 0; i < src->count; ++i) {
    DIALOG_DESC& dlg = t->rows[i];
    const CONTROL_DESC* controls = src->rows[i].controls;
    if (dlg.controlCount <= 0 || !controls) continue;
    size_t bytes = sizeof(CONTROL_DESC) * (size_t)dlg.controlCount;
    dlg.controls = (CONTROL_DESC*)StgAllocZero((DWORD)bytes);
    if (!dlg.controls) {
      for (int j = 0; j < i; ++j) StgFree(t->rows[j].controls);
      StgFree(t->rows);
      StgFree(t);
      return nullptr;
    }
    std::memcpy(dlg.controls, controls, bytes);
  }
  return t;
}

const WCHAR* InfoPrinterName(const PRINTER_INFO_2W* info) { return info ? info->pPrinterName : nullptr; }

// The cache a kind is looked up in, and the cache a release type offers to.
int CacheOfKind(DWORD kind) { return kind == STG_KIND_CAPS ? kCapsCache : kGeneralCache; }

std::u16string_view InfoText(const WCHAR* text) { return text ? kvp::WView(text) : std::u16string_view(); }
bool InfoNamesServer(const PRINTER_INFO_2W* info) { return info->pServerName && info->pServerName[0]; }

// The creation flags that decide a making's settings: the build mode, whether the device settings are
// loaded, and whether the creator is taken for an administrator.
WORD MadeFlags(WORD flags) {
  const WORD mode = flags & STG_CF_BUILD_MASK;
  const WORD reload = (mode == 0 || (flags & STG_CF_RELOAD_DEVICE)) ? STG_CF_RELOAD_DEVICE : 0;
  return WORD(mode | reload | (flags & STG_CF_ASSUME_ADMIN));
}

// The settings a full context's making left, or none: a light context has no store, and where the
// creation's last step changed the store after its saved copy was taken, the two could not both be
// given back from one.
std::unique_ptr<STG_MADE_SETTINGS> KeepMadeSettings(SETTING_CONTEXT* ctx, WORD flags) {
  CONTEXT_WORK_AREA* w = ctx->work;
  if ((flags & STG_CF_BUILD_MASK) > 3 || !ctx->store || !w->savedCopy ||
      std::memcmp(ctx->store, w->savedCopy, sizeof(SETTING_STORE)) != 0)
    return nullptr;
  auto made = std::make_unique<STG_MADE_SETTINGS>();
  made->flags = MadeFlags(flags);
  made->store = *ctx->store;
  for (size_t i = 0; i < std::size(kListPairs); ++i) {
    const ListPair& p = kListPairs[i];
    const uint64_t count = StgGetValue(ctx, p.countId, nullptr);
    const BYTE* list = (const BYTE*)(uintptr_t)StgGetValue(ctx, p.listId, nullptr);
    if (!list) continue;
    const uint64_t bytes = count * p.recordSize;
    if (!count || bytes > kMaxListBytes) return nullptr;  // a list its count does not measure
    made->lists[i].assign(list, list + bytes);
  }
  if (made->flags & STG_CF_RELOAD_DEVICE && w->defaultCopy) {
    made->hasDefaults = true;
    made->defaults = *w->defaultCopy;
  }
  const ITEM_DICTIONARY* d = ctx->dictionary;
  made->changeBits.resize((size_t)d->count);
  for (int i = 0; i < d->count; ++i) made->changeBits[i] = BYTE(d->rows[i].flags & STG_FLAG_CHANGE_MASK);
  made->storeModified = w->storeModified;
  w->changeStatesWritten = 0;
  return made;
}

// The settings the making left, given back to a context taken again: false when a list cannot be had.
bool RestoreMadeSettings(SETTING_CONTEXT* ctx, const STG_MADE_SETTINGS& made) {
  void* lists[std::size(kListPairs)] = {};
  for (size_t i = 0; i < std::size(kListPairs); ++i) {
    if (made.lists[i].empty()) continue;
    lists[i] = StgAllocZero((DWORD)made.lists[i].size());
    if (!lists[i]) {
      for (void* l : lists) StgFree(l);
      return false;
    }
    std::memcpy(lists[i], made.lists[i].data(), made.lists[i].size());
  }
  // Whether a row's change state was written since the making was kept or last given back, before the
  // lists are let go: letting them go marks their own rows.
  const bool statesWritten = ctx->work->changeStatesWritten != 0;
  CfgFreeDeviceFontLists(ctx);
  *ctx->store = made.store;  // the lists' presence marks come with it
  for (size_t i = 0; i < std::size(kListPairs); ++i)
    if (void** slot = StgFontListSlot(ctx, kListPairs[i].listId, false)) *slot = lists[i];
  CONTEXT_WORK_AREA* w = ctx->work;
  if (made.hasDefaults && w->defaultCopy) *w->defaultCopy = made.defaults;
  // The rows' change states are given back whole only when one was written since they were kept or last
  // given back: a print job's context is taken again with nothing changed in it, and the walk over every
  // row is most of this road; else only the lists' rows, which letting the lists go marked. Only a row
  // whose state differs is written, so that a context taken back as it was kept dirties none of its
  // table. The checked build walks every time and stops on a state written without the note.
  ITEM_DESC* rows = ctx->dictionary->rows;
  const size_t count = std::min((size_t)std::max<int>(ctx->dictionary->count, 0), made.changeBits.size());
  const BYTE* bits = made.changeBits.data();
  const auto giveBack = [&](size_t i) {
    const uint64_t was = rows[i].flags;
    const uint64_t now = (was & ~(uint64_t)STG_FLAG_CHANGE_MASK) | bits[i];
    if (now == was) return false;
    rows[i].flags = now;
    return true;
  };
  for (const ListPair& p : kListPairs)
    if (const ITEM_DESC* row = StgFindItem(ctx, p.listId); row && row >= rows && size_t(row - rows) < count)
      giveBack(size_t(row - rows));
#if defined(KV_CHECK_CHANGE_STATES)
  for (size_t i = 0; i < count; ++i)
    if (giveBack(i) && !statesWritten) {
      std::fprintf(stderr, "row %zu's change state was written without StgNoteChangeStatesWritten\n", i);
      std::fflush(stderr);
      std::abort();
    }
#else
  for (size_t i = 0; statesWritten && i < count; ++i) giveBack(i);
#endif
  w->changeStatesWritten = 0;
  w->storeModified = made.storeModified;
  StgKeepStoreCopy(ctx);
  return true;
}

// The context keeps the record of its making with the inputs it took from memory; a making that changed
// something or started a program is not kept (it must run again to be judged), nor is one whose record
// cannot be held.
void KeepSources(SETTING_CONTEXT* ctx, kvp::ReadRecord read, const PRINTER_INFO_2W* info, WORD flags) {
  if (!ctx->work || !info || !read.Keepable()) return;
  try {
    auto* s = new STG_CONTEXT_SOURCES{std::move(read), kvp::MachineRoot(), std::u16string(InfoText(info->pDriverName)),
                                      InfoNamesServer(info), info->Attributes, nullptr};
    ctx->work->sources = s;
    s->made = KeepMadeSettings(ctx, flags);
  } catch (const std::bad_alloc&) {
    // not kept: the context is freed rather than taken again, or its settings are derived again
  }
}

// Whether a cached context was made from the same inputs in memory as the creator gives now.
bool SameMemoryInputs(const STG_CONTEXT_SOURCES* s, const std::string& root, const PRINTER_INFO_2W* info) {
  return s->root == root && s->driver == InfoText(info->pDriverName) && s->remote == InfoNamesServer(info) &&
         s->attributes == info->Attributes;
}

bool SlotMatches(SETTING_CONTEXT* c, HANDLE printer, HANDLE printer2, WORD flags, DWORD kind, DWORD subKind,
                 const WCHAR* name, const std::string& root, const PRINTER_INFO_2W* info) {
  if (!c || !c->work) return false;
  CONTEXT_WORK_AREA* w = c->work;
  // The second handle is the one the compiled image is found through: it is the creator's as the first is.
  if (!(flags & STG_CF_ANY_HANDLE) && (c->printer != printer || c->printer2 != printer2)) return false;
  if (flags != 0 && !(flags & STG_CF_CACHE_OK)) return false;
  if (w->kind != kind) return false;
  // A light context must never stand in for a full one (or the reverse), nor a context built in
  // another mode (its store was made and its device settings loaded differently).
  if (w->buildMode != (flags & STG_CF_BUILD_MASK)) return false;
  if (std::u16string_view(w->printerName) != std::u16string_view(name)) return false;
  if (kind == STG_KIND_DOCPROP && subKind == 2 && w->docPropMode != 2) return false;
  // One whose making was not kept matches, to be freed.
  return !w->sources || SameMemoryInputs(w->sources, root, info);
}

// A cached context for the creator whose making still stands, taken out of its cache. One that matches but
// whose making read something that has changed since is of no use to anyone any more: it is freed, and the
// next matching slot is looked at. The record is asked outside the cache's lock.
SETTING_CONTEXT* CacheLookup(HANDLE printer, HANDLE printer2, WORD flags, DWORD kind, DWORD subKind,
                             const PRINTER_INFO_2W* info) {
  StgPurgeContextCache(0);
  const WCHAR* src = InfoPrinterName(info);
  if (!src) return nullptr;
  WCHAR name[261];
  kvp::WCopy(name, 261, src);
  const std::string root = kvp::MachineRoot();
  const int which = CacheOfKind(kind);
  for (size_t looked = 0; looked < std::size(CONTEXT_CACHE{}.slots); ++looked) {
    SETTING_CONTEXT* c = nullptr;
    {
      CacheLock lock(which);
      for (CONTEXT_CACHE_SLOT& s : g_caches[which].slots) {
        if (!SlotMatches(s.context, printer, printer2, flags, kind, subKind, name, root, info)) continue;
        c = s.context;
        s.context = nullptr;
        s.tick = 0;
        break;
      }
    }
    if (!c) return nullptr;
    // What the making read is a read of every record this thread is making now.
    if (c->work->sources && c->work->sources->read.Reuse()) return c;
    DestroyContext(c, STG_RELEASE_FREE);
  }
  return nullptr;
}

// A reused context takes the handles, the lock and the administrator rules of its new creator, not
// those of the creator that released it (whose handle may be closed by now).
void RederiveForCreator(SETTING_CONTEXT* ctx, HANDLE printer, HANDLE printer2, WORD flags) {
  ctx->printer = printer;
  ctx->printer2 = printer2;
  ctx->work->useSharedLock = (flags & STG_CF_NO_LOCK) ? 0 : 1;
  ctx->work->adminCheck = (flags & STG_CF_ASSUME_ADMIN) ? 0 : 1;
  ctx->work->iniPathKept = 0;  // a path an escape named belonged to the earlier job
  // The libraries its last creator loaded are loaded again by the next use, as their files stand then: its
  // making's record does not hold what was read after it.
  CfgFreeContextLibraries(ctx);
  if (ctx->store) StgSetAdmin(ctx, StgIsAdminForContext(ctx) ? 1 : 0);
}

// The settings of a reused context made anew, as Build makes them: false when the store cannot be had.
bool RenewSettings(SETTING_CONTEXT* ctx, WORD flags) {
  const WORD mode = flags & STG_CF_BUILD_MASK;
  if (mode > 3 || !ctx->store) return true;
  // The context was taken because its making's record stands: what the making derived is derived again.
  const STG_CONTEXT_SOURCES* s = ctx->work->sources;
  if (s && s->made && s->made->flags == MadeFlags(flags)) return RestoreMadeSettings(ctx, *s->made);
  SETTING_STORE* fresh = StgCreateStore(ctx, mode);
  if (!fresh) return false;
  CfgFreeDeviceFontLists(ctx);
  StgFree(ctx->store);
  ctx->store = fresh;
  if (mode == 0 || (flags & STG_CF_RELOAD_DEVICE)) CfgReloadDeviceSettings(ctx);
  StgKeepStoreCopy(ctx);
  // The creation's last step (a library's own: settings a batch installation parked, taken over into the
  // store) is part of the settings a new context starts from.
  StgFinishContextCreation(ctx);
  return true;
}

SETTING_CONTEXT* Build(HANDLE printer, HANDLE printer2, WORD flags, DWORD kind, const PRINTER_INFO_2W* info) {
  SETTING_CONTEXT* ctx = (SETTING_CONTEXT*)StgAllocZero(sizeof(SETTING_CONTEXT));
  if (!ctx) return nullptr;
  *ctx = *StgGetTemplateContext();
  // Owned parts are built below; until then the context owns none of the template's.
  ctx->dictionary = nullptr;
  ctx->dialogs = nullptr;
  ctx->model = nullptr;
  ctx->store = nullptr;
  ctx->work = nullptr;
  ctx->image = nullptr;
  ctx->printer = printer;
  ctx->printer2 = printer2;
  WORD mode = flags & STG_CF_BUILD_MASK;
  // The dialog table is copied the first time anything looks at it (most contexts never do).
  bool ok = CloneDictionary(ctx);
  if (ok) {
    ctx->model = (MODEL_BLOCK*)StgAllocZero(sizeof(MODEL_BLOCK));
    ok = ctx->model != nullptr;
    if (ok) *ctx->model = *StgGetModelBlock();
  }
  if (ok) {
    ctx->work = (CONTEXT_WORK_AREA*)StgAllocZero(sizeof(CONTEXT_WORK_AREA));
    ok = ctx->work != nullptr;
  }
  if (!ok) {
    DestroyContext(ctx, STG_RELEASE_FREE);
    return nullptr;
  }
  CONTEXT_WORK_AREA* w = ctx->work;
  StgCachePrinterInfo(info, ctx);
  w->useSharedLock = (flags & STG_CF_NO_LOCK) ? 0 : 1;
  w->adminCheck = (flags & STG_CF_ASSUME_ADMIN) ? 0 : 1;
  w->buildMode = mode;
  w->kind = kind;
  if (ok && mode != 2 && mode <= 3) CfgGetDriverName(ctx);
  if (ok) {
    const MODEL_ENTRY* entry = StgFindModelEntry(ctx, w->driverName);
    w->capabilityMask = entry ? entry->capabilityMask : 0;
    CfgGetInstalledRegionCode(ctx);
    StgSetContextLanguage(ctx);
    w->savedCopy = (SETTING_STORE*)StgAllocZero(sizeof(SETTING_STORE));
    ok = w->savedCopy != nullptr;
    if (ok && StgIsModelFeatureOn(ctx, 2, 0)) {
      w->defaultCopy = (SETTING_STORE*)StgAllocZero(sizeof(SETTING_STORE));
      ok = w->defaultCopy != nullptr;
    }
  }
  if (!ok) {
    DestroyContext(ctx, STG_RELEASE_FREE);
    return nullptr;
  }
  // A context whose feature modules could not be built would answer no command or event: no context.
  if (!StgCreateModules(ctx)) {
    DestroyContext(ctx, STG_RELEASE_FREE);
    return nullptr;
  }
  if (mode <= 3) {
    ctx->image = ImgAcquire(ctx);
    if (!ctx->image) {
      DWORD error = GetLastError();  // a damaged data file says so to the caller
      DestroyContext(ctx, STG_RELEASE_FREE);
      SetLastError(error);
      return nullptr;
    }
    // A full context reads and writes its settings in the data folder's INI: where the folder cannot be
    // known (the registry that names it cannot be read), another folder's would be taken for it.
    if (!CfgGetIniPath(ctx)[0] && GetLastError() == ERROR_BADDB) {
      DestroyContext(ctx, STG_RELEASE_FREE);
      SetLastError(ERROR_BADDB);
      return nullptr;
    }
    // Without its evaluator stack the context could not evaluate a single rule: creation fails.
    if (RuleAllocStack(ctx) != 0) {
      DestroyContext(ctx, STG_RELEASE_FREE);
      return nullptr;
    }
    ctx->store = StgCreateStore(ctx, mode);
    if (!ctx->store) {
      DestroyContext(ctx, STG_RELEASE_FREE);
      return nullptr;
    }
    if (mode == 0 || (flags & STG_CF_RELOAD_DEVICE)) CfgReloadDeviceSettings(ctx);
    StgKeepStoreCopy(ctx);
  }
  StgFinishContextCreation(ctx);
  return ctx;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

DIALOG_TABLE* CONTEXT_DIALOGS::Get() const {
  if (!table_) table_ = CloneDialogs();
  return table_;
}

void* StgAllocZero(DWORD bytes) { return (void*)GlobalAlloc(GPTR, bytes); }

void* StgAllocUnfilled(DWORD bytes) { return (void*)GlobalAlloc(GMEM_FIXED, bytes); }

void StgFree(void* block) {
  if (block) GlobalFree((HGLOBAL)block);
}

SETTING_CONTEXT* StgGetTemplateContext() {
  static SETTING_CONTEXT tpl = MakeTemplate();
  return &tpl;
}

SETTING_CONTEXT* StgCreateContext(HANDLE printer, HANDLE printer2, void* reserved, DWORD kind) {
  return StgCreateContextEx(printer, printer2, reserved, 0, kind, 0, nullptr);
}

SETTING_CONTEXT* StgCreateContextEx(HANDLE printer, HANDLE printer2, void* reserved, WORD flags, DWORD kind,
                                    DWORD subKind, const _PRINTER_INFO_2W* info) {
  (void)reserved;
  // A context is made in one piece: the printer's and driver's stored records are read once for it, as
  // long as no process changes them meanwhile.
  kvp::StoreReadScope oneRead;
  if (g_StgCommonIniFlag == 1) kind |= STG_KIND_COMMON_INI;
  void* owned = nullptr;
  if (!info) {
    owned = StgGetPrinterInfo(printer, 2);
    info = (const PRINTER_INFO_2W*)owned;
  }
  if (kind == STG_KIND_GRAPHICS_IN) kind = STG_KIND_GRAPHICS;
  SETTING_CONTEXT* ctx = CacheLookup(printer, printer2, flags, kind, subKind, info);
  if (ctx) RederiveForCreator(ctx, printer, printer2, flags);
  if (ctx && (flags & STG_CF_NEW_DOCUMENT) && !RenewSettings(ctx, flags)) {
    DestroyContext(ctx, STG_RELEASE_FREE);
    ctx = nullptr;
  }
  if (!ctx) {
    // Everything the making reads through the platform, whoever changes it afterwards, decides whether the
    // context may be taken again.
    kvp::Recording making;
    ctx = Build(printer, printer2, flags, kind, info);
    kvp::ReadRecord read = making.Finish();
    if (ctx) KeepSources(ctx, std::move(read), info, flags);
  }
  DWORD error = GetLastError();  // why there is no context outlives the release of the printer record
  StgFree(owned);
  if (!ctx) SetLastError(error);
  return ctx;
}

StgContextLoad::StgContextLoad(SETTING_CONTEXT* ctx) : ctx_(ctx) {
  // The making's reads are this load's too: the context's record becomes the two together.
  const STG_CONTEXT_SOURCES* s = ctx && ctx->work ? ctx->work->sources : nullptr;
  stood_ = s && s->read.Reuse();
}

StgContextLoad::~StgContextLoad() {
  kvp::ReadRecord read = reading_.Finish();
  STG_CONTEXT_SOURCES* s = ctx_ && ctx_->work ? ctx_->work->sources : nullptr;
  if (!s) return;
  // An empty record never stands: the context is freed rather than taken again.
  s->read = stood_ && read.Keepable() ? std::move(read) : kvp::ReadRecord();
}

// The common library keeps nothing of its own beside a context, and creation has no library step.
void StgSetContextLanguageCommon(SETTING_CONTEXT*) {}
void StgFinishContextCreationCommon(SETTING_CONTEXT*) {}
void StgReleaseLibraryPartsCommon(SETTING_CONTEXT*) {}

void StgFreeContext(SETTING_CONTEXT* ctx) { StgReleaseContext(ctx, STG_RELEASE_GENERAL); }

void StgReleaseContext(SETTING_CONTEXT* ctx, WORD type) {
  if (!ctx || ctx == StgGetTemplateContext()) return;
  if ((type == STG_RELEASE_GENERAL || type == STG_RELEASE_CAPS) && ctx->work &&
      !(StgGetValue(ctx, QDV_rdmJobBinder, nullptr) & 1)) {
    int which = type == STG_RELEASE_CAPS ? kCapsCache : kGeneralCache;
    SETTING_CONTEXT* evicted = nullptr;
    {
      CacheLock lock(which);
      DWORD now = GetTickCount();
      CONTEXT_CACHE_SLOT* slots = g_caches[which].slots;
      CONTEXT_CACHE_SLOT* target = nullptr;
      for (int i = 0; i < 2 && !target; ++i)
        if (!slots[i].context) target = &slots[i];
      if (!target) {
        // Both taken: the older one goes (ages, so a tick count that wrapped still orders right).
        target = (DWORD)(now - slots[1].tick) > (DWORD)(now - slots[0].tick) ? &slots[1] : &slots[0];
        evicted = target->context;
      }
      target->context = ctx;
      target->tick = now;
    }
    if (evicted) DestroyContext(evicted, STG_RELEASE_FREE);
    return;
  }
  DestroyContext(ctx, type);
}

int StgPurgeContextCache(int all) {
  SETTING_CONTEXT* taken[4] = {};
  int n = 0;
  DWORD now = GetTickCount();
  for (int which : {kCapsCache, kGeneralCache}) {
    CacheLock lock(which);
    for (CONTEXT_CACHE_SLOT& s : g_caches[which].slots) {
      if (!s.context) continue;
      // Expired once more than the lifetime has passed since it was cached, across a wrap as well.
      if (all || (DWORD)(now - s.tick) > STG_CACHE_LIFETIME_MS) {
        taken[n++] = s.context;
        s.context = nullptr;
        s.tick = 0;
      }
    }
  }
  for (int i = 0; i < n; ++i) DestroyContext(taken[i], STG_RELEASE_FREE);
  return n;
}

// ---------------------------------------------------------------------------------------------
// Saved copy.

int StgKeepStoreCopy(SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->work || !ctx->work->savedCopy || !ctx->store) return 0;
  StgFreeStoreCopyLists(ctx);
  std::memcpy(ctx->work->savedCopy, ctx->store, sizeof(SETTING_STORE));
  for (const ListPair& p : kListPairs) {
    uint64_t count = StgGetValue(ctx, p.countId, nullptr);
    const void* list = (const void*)(uintptr_t)StgGetValue(ctx, p.listId, nullptr);
    void* copy = nullptr;
    uint64_t bytes = count * p.recordSize;
    if (count && list && bytes <= kMaxListBytes) {
      copy = StgAllocZero((DWORD)bytes);
      if (copy) std::memcpy(copy, list, bytes);
    }
    StgSetSavedValue(ctx, p.countId, copy ? count : 0);
    StgSetSavedValue(ctx, p.listId, (uint64_t)(uintptr_t)copy);
  }
  return 1;
}

int StgFreeStoreCopyLists(SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->work || !ctx->work->savedCopy) return 0;
  for (WORD id : {QDV_rdmDeviceFont, QDV_rdmOptionFont, QDV_rdmFontTable}) {
    void** slot = StgFontListSlot(ctx, id, true);
    if (slot && *slot) {
      StgFree(*slot);
      StgSetSavedValue(ctx, id, 0);
    }
  }
  return 1;
}

const MODEL_ENTRY* StgFindModelEntry(SETTING_CONTEXT* ctx, const WCHAR* driverName) {
  if (!driverName) return nullptr;
  const MODEL_BLOCK* m = ctx && ctx->model ? ctx->model : StgGetModelBlock();
  const MODEL_LIST* list = m ? m->models : nullptr;
  if (!list) return nullptr;
  for (int i = 0; i < list->count; ++i)
    if (list->rows[i].name && kvp::WView(list->rows[i].name) == kvp::WView(driverName)) return &list->rows[i];
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Locks.

void StgInitLibraryLocks() {
  LibraryLocks& l = Locks();
  std::lock_guard<std::mutex> g(l.guard);
  // A second start-up (the graphics library's DrvEnableDriver) keeps the cached contexts and the mutex.
  if (!l.created[0] && !l.created[1]) {
    for (CONTEXT_CACHE& c : g_caches) c = CONTEXT_CACHE{};
    l.mutex = nullptr;
  }
  for (int i = 0; i < 2; ++i)
    if (!l.created[i]) l.created[i] = InitializeCriticalSectionAndSpinCount(&l.cs[i], 4000) != 0;
}

void StgFreeLibraryLocks() {
  LibraryLocks& l = Locks();
  std::lock_guard<std::mutex> g(l.guard);
  for (int i = 0; i < 2; ++i) {
    if (l.created[i]) DeleteCriticalSection(&l.cs[i]);
    l.created[i] = false;
  }
  if (l.mutex) CloseHandle(l.mutex);
  l.mutex = nullptr;
}

namespace {

// A lock of the machine's lock folder refused this user (a root this user may not write) is a denial of the
// shared files it stands for: the words name the context's driver INI, where the lists are, never the lock's
// own file, which the user knows nothing of. A denial met elsewhere stays as it was noted.
DWORD DeniedAsSharedFiles(SETTING_CONTEXT* ctx) {
  const std::string denied = kvp::DeniedPath(), locks = kvp::MachineRoot() + "/sync";
  if (denied != locks && denied.compare(0, locks.size() + 1, locks + "/") != 0) return ERROR_ACCESS_DENIED;
  const WCHAR* ini = ctx && ctx->work ? CfgGetIniPath(ctx) : nullptr;
  std::string host;
  if (!ini || !ini[0] || kvp::MapPath(kvp::WView(ini), host) != ERROR_SUCCESS) return ERROR_ACCESS_DENIED;
  return kvp::AccessDeniedAt(host);
}

}  // namespace

int StgLockSharedFiles(SETTING_CONTEXT* ctx) {
  if (!UsesSharedLock(ctx)) return 1;
  // Where another program's change may fall before this thread's work on the shared files (a test makes
  // one here).
  if (t_lockDepth == 0) kvp::test::ReachPoint("shared files");
  bool owned = false;
  // A lock not had answers a timeout unless the wait, or the mutex that could not be made (a read-only
  // or full machine root), names another cause, so every caller can hand the failure up as it stands.
  DWORD cause = ERROR_TIMEOUT;
  if (t_lockDepth < kMaxLockDepth) {
    SetLastError(ERROR_SUCCESS);
    if (HANDLE h = SharedMutex()) {
      DWORD r = WaitForSingleObject(h, kMutexWaitMs);
      owned = r == WAIT_OBJECT_0 || r == (DWORD)WAIT_ABANDONED;
      if (r == WAIT_FAILED && GetLastError() != ERROR_SUCCESS) cause = GetLastError();
    } else if (GetLastError() != ERROR_SUCCESS) {
      cause = GetLastError();
    }
    t_owned[t_lockDepth] = owned;
  }
  ++t_lockDepth;
  if (!owned && cause == ERROR_ACCESS_DENIED) cause = DeniedAsSharedFiles(ctx);
  if (!owned) SetLastError(cause);
  return owned ? 1 : 0;
}

bool StgHoldsSharedFiles() {
  for (unsigned d = 0; d < t_lockDepth && d < kMaxLockDepth; ++d)
    if (t_owned[d]) return true;
  return false;
}

void StgUnlockSharedFiles(SETTING_CONTEXT* ctx) {
  if (!UsesSharedLock(ctx) || t_lockDepth == 0) return;
  --t_lockDepth;
  // Only a request that really took the mutex gives it back.
  if (t_lockDepth >= kMaxLockDepth || !t_owned[t_lockDepth]) return;
  t_owned[t_lockDepth] = false;
  if (HANDLE h = Locks().mutex) ReleaseMutex(h);
}
