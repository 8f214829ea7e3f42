// Resource strings and text conversion.
#include "config/resource_strings.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "config/device_settings.h"
#include "config/free_size.h"
#include "config/paths.h"
#include "kvplat/codepage.h"
#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/handle.h"
#include "kvplat/kept.h"
#include "kvplat/module.h"
#include "kvplat/resource.h"
#include "kvplat/root.h"
#include "kvplat/sysinfo.h"
#include "kvplat/text.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/modules.h"
#include "settings/free_size_module.h"
#include "settings/library_hooks.h"
#include "settings/setting_ids.h"
#include "settings/units.h"

// ---- Decoration table.

namespace {

constexpr DWORD kTray = 1, kSize = 2, kUnit = CFG_DECORATION_UNIT, kModule = 4, kLimits = 5, kMedia = 6;

constexpr int kRowCount = 79;

struct DecorationTable {
  STRING_DECORATION_ROW rows[kRowCount + 1];
};

constexpr DecorationTable MakeTable() {
  DecorationTable t{};
  int n = 0;
  auto add = [&](DWORD id, WORD setting, DWORD kind) { t.rows[n++] = {id, setting, 0, kind}; };
  for (DWORD first : {29u, 813u, 50017u})
    for (WORD i = 0; i < 9; ++i) add(first + i, (WORD)(sid::wdmPrintPostTray1Name + i), kTray);
  for (WORD i = 0; i < 10; ++i) add(109 + i, (WORD)(i + 1), kSize);
  add(752, 11, kSize);
  add(13379, 11, kSize);
  add(753, 12, kSize);
  add(13383, 12, kSize);
  add(153, 0, kUnit);
  add(154, 0, kUnit);
  for (DWORD i = 0; i < 16; ++i) add(565 + i, 0, kModule);
  for (DWORD i = 0; i < 4; ++i) add(13273 + i, 0, kLimits);
  for (WORD i = 0; i < 16; ++i) add(13708 + i, (WORD)(sid::wdmCustomMedia1Name + i), kMedia);
  t.rows[n] = {0, 0, 0, 0};
  return t;
}

constexpr DecorationTable kTable = MakeTable();
static_assert(kTable.rows[kRowCount - 1].stringId == 13723 && kTable.rows[kRowCount].stringId == 0,
              "79 decoration rows and the end row");

// Unit texts: metric and inch (the same ids as the kind-3 rows, which show them).
constexpr DWORD kUnitMetric = 153, kUnitInch = 154;
constexpr int kUnitChars = 16;  // at most 15 characters

std::u16string UnitText(SETTING_CONTEXT* ctx) {
  WCHAR unit[kUnitChars] = {};
  HMODULE lib = CfgLoadResourceDll(ctx);
  if (lib) LoadStringW(lib, StgIsMetric(ctx) ? kUnitMetric : kUnitInch, unit, kUnitChars);
  return std::u16string(kvp::WView(unit));
}

std::u16string Widen(const char* ascii) {
  std::u16string s;
  for (; *ascii; ++ascii) s.push_back((WCHAR)(unsigned char)*ascii);
  return s;
}

// "(w x l" with one decimal (tenths of a millimetre) or two (hundredths of an inch).
std::u16string SizeText(bool metric, LONG w, LONG l) {
  char buf[64];
  if (metric)
    std::snprintf(buf, sizeof buf, "(%ld.%01d x %ld.%01d", (long)(w / 10), (int)(w % 10), (long)(l / 10),
                  (int)(l % 10));
  else
    std::snprintf(buf, sizeof buf, "(%ld.%02d x %ld.%02d", (long)(w / 100), (int)(w % 100), (long)(l / 100),
                  (int)(l % 100));
  return Widen(buf);
}

void Clamp(LONG* v, LONG lo, LONG hi) {
  if (*v > hi) *v = hi;
  if (*v < lo) *v = lo;
}

// The text of a setting (text rows only); empty otherwise.
std::u16string SettingText(SETTING_CONTEXT* ctx, WORD id) {
  ITEM_DESC* row = StgFindItem(ctx, id);
  if (!row) return {};
  std::vector<WCHAR> buf(StgTypeLength(row->type) + 2, 0);
  if (!StgGetString(ctx, row, buf.data())) return {};
  return std::u16string(kvp::WView(buf.data()));
}

void DecorateSize(SETTING_CONTEXT* ctx, DWORD stringId, std::u16string& text) {
  bool metric = StgIsMetric(ctx) != 0;
  LONG w = 0, l = 0;
  if (stringId >= 109 && stringId <= 118) {
    FREE_SIZE_SLOT slot{};
    if (!CfgReadFreeSizeSlot(ctx, (int)(stringId - 109), &slot)) return;
    WCHAR name[CFG_MAX_PATH + 1];
    if (CfgGetFreeSizeSlotName(ctx, (int)(stringId - 109), name, CFG_MAX_PATH + 1)) text = kvp::WView(name);
    LONG wmax = 0, wmin = 0, lmax = 0, lmin = 0;
    w = slot.width;
    l = slot.length;
    if (StgGetFreeSizeLimits(ctx, (DWORD)slot.tray, (DWORD)slot.orientation, &wmax, &wmin, 0)) Clamp(&w, wmin, wmax);
    if (StgGetFreeSizeLimits(ctx, (DWORD)slot.tray, (DWORD)slot.orientation, &lmax, &lmin, 1)) Clamp(&l, lmin, lmax);
    w = StgDotsToDisplayUnits(ctx, 0, w);
    l = StgDotsToDisplayUnits(ctx, 0, l);
  } else if (stringId == 752 || stringId == 13379) {
    w = StgDotsToDisplayUnits(ctx, sid::rdmPaperFreeSizeWidth, 0);
    l = StgDotsToDisplayUnits(ctx, sid::rdmPaperFreeSizeLength, 0);
  } else {
    w = StgDotsToDisplayUnits(ctx, sid::rdmPrintFreeSizeWidth, 0);
    l = StgDotsToDisplayUnits(ctx, sid::rdmPrintFreeSizeLength, 0);
  }
  text += SizeText(metric, w, l);
  text += UnitText(ctx);
  text += u')';
  if (StgIsEuropeanRegion(ctx)) {
    std::vector<WCHAR> buf(text.begin(), text.end());
    buf.push_back(0);
    CfgDecimalPointToComma(buf.data());
    text = kvp::WView(buf.data());
  }
}

void DecorateLimits(SETTING_CONTEXT* ctx, DWORD stringId, std::u16string& text) {
  bool metric = StgIsMetric(ctx) != 0;
  std::u16string lo = metric ? u"0" : u"0.00", hi = lo;
  WORD trayId = 0, orientId = 0;
  if (ctx->dialogInUse == 1017) {
    trayId = sid::wdmFreeSizeTray;
    orientId = sid::wdmFreeSizeOrient;
  } else if (ctx->dialogInUse == 1041) {
    bool paper = StgGetValue(ctx, sid::wdmInputFreeSizeType, nullptr) == 1;
    trayId = paper ? sid::rdmPaperFreeSizeTray : sid::rdmPrintFreeSizeTray;
    orientId = paper ? sid::rdmPaperFreeSizeOrient : sid::rdmPrintFreeSizeOrient;
  }
  if (trayId) {
    LONG mx = 0, mn = 0;
    int selector = stringId == 13273 || stringId == 13274 ? 1 : 0;
    DWORD tray = (DWORD)StgGetValue(ctx, trayId, nullptr), orient = (DWORD)StgGetValue(ctx, orientId, nullptr);
    if (StgGetFreeSizeLimits(ctx, tray, orient, &mx, &mn, selector)) {
      auto format = [&](LONG dots) {
        WCHAR buf[CFG_DECIMAL_TEXT];
        CfgFormatDecimal(buf, metric ? 10 : 100, StgDotsToDisplayUnits(ctx, 0, dots), ctx);
        std::u16string s(kvp::WView(buf));
        if (metric && s.size() >= 2 && s.back() == u'0') s.resize(s.size() - 2);
        return s;
      };
      lo = format(mn);
      hi = format(mx);
    }
  }
  std::vector<WCHAR> out(text.size() + lo.size() + hi.size() + 1, 0);
  const WCHAR* inserts[2] = {lo.c_str(), hi.c_str()};
  CFG_FORMAT_INSERTS args{inserts, 2, nullptr, 0};
  CfgFormatResourceText(out.data(), (int)out.size(), text.c_str(), &args);
  text = kvp::WView(out.data());
}

void DecorateMedia(SETTING_CONTEXT* ctx, WORD settingId, std::u16string& text, int capacity) {
  if (!CfgIsCustomMediaOn(ctx)) return;
  std::u16string name = SettingText(ctx, settingId);
  if (name.empty()) return;
  // Cut to the capacity in the machine's code page, by whole characters of that code page.
  char ansi[256];
  CfgWideToAnsi(ansi, name.c_str(), std::clamp(capacity, 1, int(sizeof ansi)));
  std::vector<WCHAR> wide(std::strlen(ansi) + 1);
  CfgAnsiToWide(wide.data(), ansi, (int)wide.size());
  text = kvp::WView(wide.data());
}

}  // namespace

const STRING_DECORATION_ROW* CfgGetStringDecorationTable() { return kTable.rows; }

const STRING_DECORATION_ROW* CfgFindStringDecoration(DWORD stringId) {
  if (!stringId) return nullptr;
  for (const STRING_DECORATION_ROW* r = kTable.rows; r->stringId; ++r)
    if (r->stringId == stringId) return r;
  return nullptr;
}

// ---- Library and strings.

namespace {

// The region libraries this copy of the library holds for the process: loaded at a context's first use
// and kept until the library detaches, so a context borrows one instead of loading and unloading it
// (most of what a fresh context would cost). Keyed by the machine root and the path as the context
// builds it: a process that changes its root loads the other root's file.
// Each is held with the record of its loading (the folders on its path and the library's file): it is lent
// only while that record stands, and each use of it adds what its loading read to the records the thread is
// making, so an answer made of its texts stands on the library's file. One whose file changed since is
// retired: lent to no new borrower, and given back to the loader once the last context that borrowed it
// gives it back, so that the next load reads the file as it is then (the loader gives one module per file
// while any reference to it lives).
// A text of a held library as the loader found it: where it lies in the library (null and the error for
// one the library lacks) and its length. The library's resources stay as they are while it is loaded, so a
// text is looked up once for each language the process asks it in.
struct HeldString {
  const WCHAR* text;
  int length;
  DWORD error;
};
struct HeldLibrary {
  std::string root;
  std::u16string path;
  HMODULE module;
  kvp::ReadRecord read;
  unsigned borrowers = 0;  // contexts that hold it now
  bool retired = false;
  std::unordered_map<uint64_t, HeldString> strings;  // by the user's interface language and the text's id
};
// Made at the first hold and given back whole at the release, so a library unloaded after its release
// leaves nothing behind, and a release at process exit finds the list whatever static objects are gone.
std::mutex g_heldLock;
std::vector<HeldLibrary>* g_held = nullptr;
std::vector<HeldLibrary>& Held() {
  if (!g_held) g_held = new std::vector<HeldLibrary>;
  return *g_held;
}

// The entry of a module, or null (under the lock).
HeldLibrary* HeldOf(HMODULE module) {
  if (g_held)
    for (HeldLibrary& h : *g_held)
      if (h.module == module) return &h;
  return nullptr;
}

// Takes a retired entry nobody borrows out of the list (under the lock): the module to give back to the
// loader, once the lock is left.
HMODULE TakeIfUnused(HeldLibrary* h) {
  if (!h || !h->retired || h->borrowers) return nullptr;
  const HMODULE module = h->module;
  g_held->erase(g_held->begin() + (h - g_held->data()));
  return module;
}

// The module's entry is retired: its file changed since it was loaded.
void Retire(HMODULE module) {
  HMODULE unused = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_heldLock);
    HeldLibrary* h = HeldOf(module);
    if (!h) return;
    h->retired = true;
    unused = TakeIfUnused(h);
  }
  // The loader is called outside the lock: its lock is held while this library's unload entry releases the
  // held libraries under this one, so this lock is never held into the loader.
  if (unused) FreeLibrary(unused);
}

// Whether a borrowed module still stands for its file; when it does, what its loading read becomes a read of
// the thread's records. A module the process does not hold (one the context's owner put in its place
// itself) is its owner's to answer for.
bool HeldStands(HMODULE module) {
  kvp::ReadRecord read;
  {
    std::lock_guard<std::mutex> hold(g_heldLock);
    const HeldLibrary* h = HeldOf(module);
    if (!h) return true;
    if (h->retired) return false;
    read = h->read;
  }
  return read.Reuse();
}

// The path a held module was borrowed by, into out (`chars` characters); empty for a module not held or a
// path that does not fit.
void HeldPath(HMODULE module, WCHAR* out, size_t chars) {
  out[0] = 0;
  std::lock_guard<std::mutex> hold(g_heldLock);
  if (const HeldLibrary* h = HeldOf(module); h && h->path.size() < chars) kvp::WCopy(out, chars, h->path.c_str());
}

// A context gives back the module it borrowed.
void GiveBack(HMODULE module) {
  HMODULE unused = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_heldLock);
    HeldLibrary* h = HeldOf(module);
    if (!h || !h->borrowers) return;
    --h->borrowers;
    unused = TakeIfUnused(h);
  }
  if (unused) FreeLibrary(unused);
}

// The library of the path lent to a context (the context gives it back with GiveBack), or null.
HMODULE Borrow(const WCHAR* path) {
  std::string root = kvp::MachineRoot();
  HMODULE known = nullptr;
  kvp::ReadRecord read;
  {
    std::lock_guard<std::mutex> hold(g_heldLock);
    for (const HeldLibrary& h : Held())
      if (!h.retired && h.root == root && kvp::WEqualI(h.path, kvp::WView(path))) {
        known = h.module;
        read = h.read;
      }
  }
  if (known) {
    if (read.Reuse()) {
      std::lock_guard<std::mutex> hold(g_heldLock);
      if (HeldLibrary* h = HeldOf(known); h && !h->retired) {
        ++h->borrowers;
        return known;
      }
    } else {
      Retire(known);
    }
  }
  // A failed load is not held: the next context tries again.
  kvp::Recording loading;
  HMODULE module = LoadLibraryW(path);
  read = loading.Finish();
  if (!module) return nullptr;
  HMODULE extra = nullptr;  // a reference the loader gave that no entry keeps
  {
    std::lock_guard<std::mutex> hold(g_heldLock);
    if (HeldLibrary* h = HeldOf(module)) {
      // Another thread held it meanwhile; or the loader gave the module of a retired entry, whose file no
      // other module can be had for while a context still holds it: it is lent as it is, and the next use
      // tries again.
      ++h->borrowers;
      extra = module;
    } else {
      try {
        // A load that changed something is lent, never held: it goes back to the loader with its borrower.
        const bool keepable = read.Keepable();
        Held().push_back({std::move(root), std::u16string(kvp::WView(path)), module, std::move(read), 1, !keepable, {}});
      } catch (const std::bad_alloc&) {
        extra = module;  // one that cannot be held is not lent out
        module = nullptr;
      }
    }
  }
  if (extra) FreeLibrary(extra);
  return module;
}

// The text `id` of the held library `lib` in the user's interface language, as LoadStringW finds it.
HeldString HeldText(HMODULE lib, DWORD id) {
  const uint64_t key = (uint64_t(GetUserDefaultUILanguage()) << 32) | id;
  {
    std::lock_guard<std::mutex> hold(g_heldLock);
    if (HeldLibrary* h = HeldOf(lib))
      if (auto it = h->strings.find(key); it != h->strings.end()) return it->second;
  }
  // Looked up outside the lock, which is never held into the loader.
  const WCHAR* text = nullptr;
  const int length = LoadStringW(lib, id, reinterpret_cast<LPWSTR>(&text), 0);
  const HeldString found{text, text ? length : 0, text ? DWORD(ERROR_SUCCESS) : GetLastError()};
  std::lock_guard<std::mutex> hold(g_heldLock);
  if (HeldLibrary* h = HeldOf(lib)) {
    try {
      h->strings.emplace(key, found);
    } catch (const std::bad_alloc&) {
      // looked up again next time
    }
  }
  return found;
}

}  // namespace

HMODULE CfgLoadResourceDll(SETTING_CONTEXT* ctx) {
  if (!ctx) return nullptr;
  // A borrowed library whose file may have changed since it was loaded is given back, and the same file as
  // it is now borrowed instead. The context keeps the file its first text chose: its language setting can
  // say another since (a stored record's taken over), and a sheet must not change language midway because
  // the watch lost track of the folder.
  if (ctx->resourceLib && !HeldStands(ctx->resourceLib)) {
    const HMODULE old = ctx->resourceLib;
    WCHAR same[CFG_MAX_PATH + 1] = {};
    HeldPath(old, same, CFG_MAX_PATH + 1);
    ctx->resourceLib = nullptr;
    Retire(old);
    GiveBack(old);
    if (same[0]) ctx->resourceLib = Borrow(same);
  }
  if (!ctx->resourceLib) {
    const WCHAR* path = CfgGetResourceDllPath(ctx);
    if (path && path[0]) {
      WCHAR copy[CFG_MAX_PATH + 1];
      kvp::WCopy(copy, CFG_MAX_PATH + 1, path);
      ctx->resourceLib = Borrow(copy);
    }
  }
  return ctx->resourceLib;
}

void CfgReleaseResourceLibraries() {
  std::vector<HeldLibrary>* held = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_heldLock);
    std::swap(held, g_held);
  }
  if (!held) return;
  for (const HeldLibrary& h : *held) FreeLibrary(h.module);
  delete held;
}

int CfgHeldResourceLibraryCount() {
  std::lock_guard<std::mutex> hold(g_heldLock);
  int n = 0;
  if (g_held)
    for (const HeldLibrary& h : *g_held) n += h.retired ? 0 : 1;
  return n;
}

SETTING_CONTEXT* CfgFreeContextLibraries(SETTING_CONTEXT* ctx) {
  if (!ctx) return ctx;
  if (ctx->pictureLib) FreeLibrary(ctx->pictureLib);
  if (ctx->resourceLib) GiveBack(ctx->resourceLib);  // borrowed from the process's held libraries
  ctx->resourceLib = nullptr;
  ctx->pictureLib = nullptr;
  return ctx;
}

void CfgLoadStringCommon(SETTING_CONTEXT* ctx, DWORD stringId, WCHAR* dest, int capacity, int decorate) {
  if (!dest || capacity <= 0) return;
  dest[0] = 0;
  HMODULE lib = CfgLoadResourceDll(ctx);
  if (!lib) return;
  // Cut to the room as LoadStringW cuts it.
  const HeldString s = HeldText(lib, stringId);
  const size_t n = std::min(size_t(s.length), size_t(capacity - 1));
  if (n) std::memcpy(dest, s.text, n * sizeof(WCHAR));
  dest[n] = 0;
  SetLastError(s.error);
  if (decorate) CfgDecorateString(ctx, stringId, dest, capacity);
}

void CfgDecorateString(SETTING_CONTEXT* ctx, DWORD stringId, WCHAR* text, int capacity) {
  if (!ctx || !text || capacity <= 0) return;
  const STRING_DECORATION_ROW* row = CfgFindStringDecoration(stringId);
  if (!row) return;
  std::u16string s(kvp::WView(text));
  switch (row->kind) {
    case kTray:
      s += u':';
      s += SettingText(ctx, row->settingId);
      break;
    case kSize:
      DecorateSize(ctx, stringId, s);
      break;
    case kUnit:
      s = UnitText(ctx);
      break;
    case kModule: {
      // The module writes into a scratch text of its own size; only what fits is taken over.
      std::vector<WCHAR> scratch(CFG_MODULE_TEXT_CHARS, 0);
      CFG_STRING_ID_EVENT arg{(WORD)stringId, scratch.data()};
      kvp::WCopy(scratch.data(), scratch.size(), s.c_str());
      StgBroadcastModuleEvent(ctx, 16, &arg);
      scratch.back() = 0;
      s = kvp::WView(scratch.data());
      break;
    }
    case kLimits:
      DecorateLimits(ctx, stringId, s);
      break;
    case kMedia:
      DecorateMedia(ctx, row->settingId, s, capacity);
      break;
    default:
      return;
  }
  CfgCopyText(text, capacity, s.c_str());
}

// ---- Bounded text.

namespace {

// Writes into a destination of fixed capacity; once a character does not fit, nothing more is taken,
// and a high surrogate this call wrote whose partner did not fit is taken back (the text that was there
// before the call is left as it was).
class BoundedText {
 public:
  BoundedText(WCHAR* dest, int capacity, int start) : dest_(dest), cap_(capacity), start_(start), n_(start) {}
  void Put(WCHAR c) {
    if (full_ || n_ + 1 >= cap_) {
      full_ = true;
      return;
    }
    dest_[n_++] = c;
  }
  void Put(const WCHAR* s) {
    for (; s && *s && !full_; ++s) Put(*s);
  }
  void PutAscii(const char* s) {
    for (; *s && !full_; ++s) Put((WCHAR)(unsigned char)*s);
  }
  int Finish() {
    if (full_ && n_ > start_ && dest_[n_ - 1] >= 0xD800 && dest_[n_ - 1] <= 0xDBFF) --n_;
    dest_[n_] = 0;
    return n_;
  }

 private:
  WCHAR* dest_;
  int cap_;
  int start_;
  int n_;
  bool full_ = false;
};

}  // namespace

int CfgFormatResourceText(WCHAR* dest, int capacity, const WCHAR* format, const CFG_FORMAT_INSERTS* inserts) {
  if (!dest || capacity <= 0) return 0;
  BoundedText out(dest, capacity, 0);
  int texts = 0, numbers = 0;
  int textCount = inserts && inserts->texts ? inserts->textCount : 0;
  int numberCount = inserts && inserts->numbers ? inserts->numberCount : 0;
  if (numberCount > CFG_FORMAT_MAX_NUMBERS) numberCount = CFG_FORMAT_MAX_NUMBERS;
  for (const WCHAR* p = format; p && *p; ++p) {
    if (*p != u'%') {
      out.Put(*p);
      continue;
    }
    if (p[1] == u'%') {
      out.Put(u'%');
      ++p;
      continue;
    }
    const WCHAR* q = p + 1;
    if (*q == u'l' || *q == u'h') ++q;
    if (*q == u's') {
      if (texts < textCount) out.Put(inserts->texts[texts]);
      ++texts;
      p = q;
    } else if (*q == u'd' || *q == u'i' || *q == u'u') {
      if (numbers < numberCount) {
        char buf[16];
        LONG v = inserts->numbers[numbers];
        if (*q == u'u')
          std::snprintf(buf, sizeof buf, "%u", (unsigned)(DWORD)v);
        else
          std::snprintf(buf, sizeof buf, "%d", (int)v);
        out.PutAscii(buf);
      }
      ++numbers;
      p = q;
    } else {
      out.Put(u'%');  // not a conversion of ours: the text goes on as written
    }
  }
  return out.Finish();
}

int CfgAppendText(WCHAR* dest, int capacity, const WCHAR* text) {
  if (!dest || capacity <= 0) return 0;
  int n = (int)kvp::WLen(dest);
  if (n >= capacity) n = capacity - 1;  // an unterminated destination is cut first
  BoundedText out(dest, capacity, n);
  out.Put(text);
  return out.Finish();
}

int CfgCopyText(WCHAR* dest, int capacity, const WCHAR* text) {
  if (!dest || capacity <= 0) return 0;
  dest[0] = 0;
  return CfgAppendText(dest, capacity, text);
}

// ---- Decimal text.

void CfgFormatDecimal(WCHAR* dest, DWORD divisor, LONG value, SETTING_CONTEXT* ctx) {
  if (!dest) return;
  int d = 0;
  for (DWORD v = divisor; v > 1; v /= 10) ++d;
  char buf[CFG_DECIMAL_TEXT];
  static constexpr DWORD kPow[] = {1, 10, 100, 1000, 10000};
  if (d >= 1 && d <= 4) {
    long q = (long)value / (long)kPow[d];
    unsigned r = (unsigned)((long)value % (long)kPow[d]);
    std::snprintf(buf, sizeof buf, "%ld.%0*u", q, d, r);
  } else {
    std::snprintf(buf, sizeof buf, "%ld", (long)value);
  }
  size_t i = 0;
  for (; buf[i] && i + 1 < (size_t)CFG_DECIMAL_TEXT; ++i) dest[i] = (WCHAR)(unsigned char)buf[i];
  dest[i] = 0;
  if (ctx && StgIsEuropeanRegion(ctx))
    for (WCHAR* p = dest; *p; ++p)
      if (*p == u'.') *p = u',';
}

void CfgDecimalPointToComma(WCHAR* text) {
  if (!text) return;
  size_t n = kvp::WLen(text);
  while (n > 0 && text[n - 1] != u'(') {
    if (text[n - 1] == u'.') text[n - 1] = u',';
    --n;
  }
}

// ---- Bitmap test.

int CfgOpenBmpFile(const WCHAR* path, HANDLE* file) {
  if (file) *file = INVALID_HANDLE_VALUE;
  if (!path || !file) return 0;
  char ansi[260];
  CfgWideToAnsi(ansi, path, 260);
  HANDLE h = CreateFileA(ansi, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  BYTE head[18] = {};
  DWORD done = 0;
  if (ReadFile(h, head, sizeof head, &done, nullptr) && done == sizeof head) {
    DWORD size;
    std::memcpy(&size, head + 14, 4);
    if (size == 40) {
      *file = h;
      return 1;
    }
  }
  CloseHandle(h);
  return 0;
}

// ---- Conversions.

WCHAR* CfgAnsiToWide(WCHAR* dest, const char* text, int capacity) {
  if (!dest) return dest;
  if (!text) text = "";
  if (capacity < 1) capacity = (int)std::strlen(text) + 1;
  dest[0] = 0;
  int need = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (need <= 0) return dest;
  if (need <= capacity) {
    MultiByteToWideChar(CP_ACP, 0, text, -1, dest, capacity);
  } else {
    std::vector<WCHAR> all((size_t)need, 0);
    MultiByteToWideChar(CP_ACP, 0, text, -1, all.data(), need);
    kvp::WCopy(dest, (size_t)capacity, all.data());
  }
  dest[capacity - 1] = 0;
  return dest;
}

int CfgFitsCodePage(const WCHAR* text, int length) {
  if (!text || length <= 0) return 1;
  // The text fits when it comes back the same from its bytes: a conversion without flags or a default
  // character, which every code page takes (UTF-8 refuses both, and holds all but a lone surrogate).
  const UINT cp = GetACP();
  const int bytes = WideCharToMultiByte(cp, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return 0;
  std::vector<char> ansi((size_t)bytes);
  if (WideCharToMultiByte(cp, 0, text, length, ansi.data(), bytes, nullptr, nullptr) != bytes) return 0;
  std::vector<WCHAR> back((size_t)length + 1);
  const int got = MultiByteToWideChar(cp, 0, ansi.data(), bytes, back.data(), length + 1);
  return got == length && std::equal(text, text + length, back.data()) ? 1 : 0;
}

namespace {
// The bytes of the character that begins at `p` in code page `cp` (a double-byte character's two, a UTF-8
// sequence's whole length), never past the terminating zero.
size_t CharacterBytes(UINT cp, const char* p) {
  const auto lead = (BYTE)*p;
  size_t n = 1;
  if (cp == CP_UTF8) n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  else if (IsDBCSLeadByteEx(cp, lead)) n = 2;
  for (size_t i = 1; i < n; ++i)
    if (!p[i]) return i;
  return n;
}
}  // namespace

char* CfgWideToAnsi(char* dest, const WCHAR* text, int bytes) {
  // ASCII reads alike in every code page, one byte a character: a key or section name (what most calls
  // convert, once per key looked up) is copied without asking the machine for its code page each time.
  if (dest && text) {
    size_t ascii = 0;
    while (text[ascii] && text[ascii] < 0x80) ++ascii;
    if (!text[ascii]) {
      if (bytes <= 0) bytes = int(ascii) + 1;
      std::memset(dest, 0, size_t(bytes));
      const size_t keep = std::min(ascii, size_t(bytes) - 1);
      for (size_t i = 0; i < keep; ++i) dest[i] = char(text[i]);
      return dest;
    }
  }
  return CfgWideToAnsiIn(GetACP(), dest, text, bytes);
}

char* CfgWideToAnsiIn(UINT cp, char* dest, const WCHAR* text, int bytes) {
  if (!dest) return dest;
  if (!text) text = u"";
  if (bytes <= 0) bytes = (int)kvp::WLen(text) + 1;
  std::memset(dest, 0, (size_t)bytes);
  // The conversion and the cut below read the text in the same code page. A text that fits a local block is
  // converted once, straight into it; a longer one is measured first.
  char local[1024];
  std::vector<char> longer;
  const char* all = local;
  if (WideCharToMultiByte(cp, 0, text, -1, local, int(sizeof local), nullptr, nullptr) <= 0) {
    const int need = WideCharToMultiByte(cp, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (need <= 0) return dest;
    longer.assign((size_t)need, 0);
    WideCharToMultiByte(cp, 0, text, -1, longer.data(), need, nullptr, nullptr);
    all = longer.data();
  }
  // Take whole characters only, up to bytes - 1: a character cut in two would read back as one the code
  // page cannot hold (or as another), and a name so cut would name another section.
  size_t keep = 0, limit = (size_t)bytes - 1;
  while (keep < limit && all[keep]) {
    const size_t step = CharacterBytes(cp, all + keep);
    if (keep + step > limit) break;
    keep += step;
  }
  std::memcpy(dest, all, keep);
  dest[keep] = 0;
  return dest;
}
