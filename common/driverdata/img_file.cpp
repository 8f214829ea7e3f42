// The compiled image of a printer: the process cache, the ".BCS" file beside the driver data file and
// the compile that replaces a missing or stale file.
//
// A ".BCS" file is outside input: anybody may have written it, a killed process may have left it half
// written. It is used only after the whole structure was checked (every reference inside the file,
// records disjoint, lists and strings ending, Judges well formed); a file that fails is deleted and the
// data file compiled afresh. Files are written aside and renamed into place, so a reader sees either the
// old file, or the complete new one.
#include <atomic>
#include <cstring>
#include <mutex>

#include "driverdata/dfc_check.h"
#include "kvplat/error.h"
#include "driverdata/dfc_compiler.h"
#include "driverdata/dfc_internal.h"
#include "driverdata/img_image.h"
#include "kvplat/file.h"
#include "kvplat/handle.h"
#include "kvplat/heap.h"
#include "kvplat/spooler.h"
#include "kvplat/text.h"
#include "settings/context.h"
#include "settings/model_tables.h"

namespace {

constexpr size_t kPathChars = 260;
constexpr size_t kWriteChunk = 64 * 1024;
constexpr size_t kVersionBlock = 4096;

void (*g_writeChunkHook)(size_t) = nullptr;
std::atomic<int> g_compileCount{0};

// Version text of at most 15 characters from a buffer of 16 that may lack its terminator.
void CopyVersion(WCHAR out[17], const WCHAR* in) {
  std::memcpy(out, in, 16 * sizeof(WCHAR));
  out[16] = 0;
}

uint64_t FileTime64(const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

HANDLE OpenForReading(LPCWSTR path) {
  return CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

namespace img::test {
void SetWriteChunkHook(void (*hook)(size_t written)) { g_writeChunkHook = hook; }
int CompileCount() { return g_compileCount.load(); }
}  // namespace img::test

const WCHAR* ImgExpectedDataVersion(SETTING_CONTEXT* ctx) {
  const MODEL_BLOCK* m = ctx && ctx->model ? ctx->model : StgGetModelBlock();
  return m && m->driverVersionText ? m->driverVersionText : u"";
}

// ---- file ------------------------------------------------------------------------------------------------

void ImgMakeImagePath(WCHAR* dest, LPCWSTR dataPath) {
  if (!dest) return;
  dest[0] = 0;
  if (!dataPath) return;
  std::u16string_view p = kvp::WView(dataPath);
  // Only a '.' in the last path element starts an extension.
  size_t slash = p.find_last_of(u"\\/");
  size_t dot = p.rfind(u'.');
  std::u16string out(p);
  if (dot != std::u16string_view::npos && (slash == std::u16string_view::npos || dot > slash))
    out = std::u16string(p.substr(0, dot + 1)) + u"BCS";
  else
    out += u".BCS";
  if (out.size() >= kPathChars) return;
  kvp::WCopy(dest, kPathChars, out.c_str());
}

namespace {
// The fresh ".BCS" file beside the data file written at dataTime, as ImgLoadImageFile answers it. The
// image file's time, size and bytes come from its one open handle.
BYTE* LoadImageNewerThan(LPCWSTR dataPath, uint64_t dataTime) {
  WCHAR imagePath[kPathChars];
  ImgMakeImagePath(imagePath, dataPath);
  if (!imagePath[0]) return nullptr;
  HANDLE image = OpenForReading(imagePath);
  if (image == INVALID_HANDLE_VALUE) return nullptr;
  FILETIME imageTime{};
  LARGE_INTEGER size{};
  bool fresh = GetFileTime(image, nullptr, nullptr, &imageTime) && FileTime64(imageTime) >= dataTime &&
               GetFileSizeEx(image, &size) && size.QuadPart > LONGLONG(dfc::kHeaderSize) &&
               size.QuadPart <= LONGLONG(dfc::kMaxImageSize);
  // The file is read straight into its block (one copy); mapping a view costs more than it saves for a
  // file that is read once and whole. Its header must give the size read, or it changed under us.
  BYTE* block = nullptr;
  DWORD got = 0;
  if (fresh) {
    DWORD bytes = DWORD(size.QuadPart);
    block = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, bytes));
    if (block && !(ReadFile(image, block, bytes, &got, nullptr) && got == bytes &&
                   dfc::Get<uint32_t>(block, DFC_OFF(COMPILED_IMAGE_HEADER, TotalLength)) == bytes)) {
      GlobalFree(block);
      block = nullptr;
    }
  }
  CloseHandle(image);
  return block;
}

// The data file's last write time from a handle the caller holds open for reading.
bool WrittenAt(HANDLE file, uint64_t* time) {
  FILETIME t{};
  if (!GetFileTime(file, nullptr, nullptr, &t)) return false;
  *time = FileTime64(t);
  return true;
}
}  // namespace

BYTE* ImgLoadImageFile(LPCWSTR dataPath) {
  if (!dataPath) return nullptr;
  // Only the data file's write time is wanted here: one query by name, no handle, no attributes.
  FILETIME written{};
  if (!kvp::GetFileWriteTime(dataPath, &written)) return nullptr;
  return LoadImageNewerThan(dataPath, FileTime64(written));
}

BOOL ImgWriteImageFile(const BYTE* image, LPCWSTR dataPath) {
  if (!image) return 0;
  WCHAR imagePath[kPathChars];
  ImgMakeImagePath(imagePath, dataPath);
  if (!imagePath[0]) return 0;
  // One aside name per image file: writers take turns under the global mutex, and whatever a killed
  // writer left there is truncated by the next one.
  std::u16string aside = std::u16string(imagePath) + u".new";
  if (aside.size() >= kPathChars) return 0;
  HANDLE f = CreateFileW(aside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 0;
  uint32_t total = dfc::Get<uint32_t>(image, DFC_OFF(COMPILED_IMAGE_HEADER, TotalLength));
  bool ok = true;
  for (size_t done = 0; ok && done < total;) {
    DWORD n = DWORD(total - done < kWriteChunk ? total - done : kWriteChunk), wrote = 0;
    ok = WriteFile(f, image + done, n, &wrote, nullptr) && wrote == n;
    done += wrote;
    if (ok && g_writeChunkHook) g_writeChunkHook(done);
  }
  ok = ok && FlushFileBuffers(f);
  CloseHandle(f);
  if (ok) ok = MoveFileExW(aside.c_str(), imagePath, MOVEFILE_REPLACE_EXISTING) != 0;
  if (!ok) DeleteFileW(aside.c_str());
  return ok ? 1 : 0;
}

void ImgDeleteImageFile(LPCWSTR dataPath) {
  WCHAR imagePath[kPathChars];
  ImgMakeImagePath(imagePath, dataPath);
  if (imagePath[0]) DeleteFileW(imagePath);
}

BOOL ImgRelocate(BYTE* image, size_t length) { return dfc::DfcCheckAndRelocate(image, length); }

BYTE* DfcCompileDataFile(SETTING_CONTEXT* ctx, LPCWSTR dataPath, int mayWrite) {
  const uint8_t* view = nullptr;
  size_t size = 0;
  if (!dfc::DfcMapFile(dataPath, &view, &size)) return nullptr;
  // The compiler skips what it cannot read, so a file of other bytes or a copy cut short would give an
  // image that prints jobs without their header and papers without sizes: such a file is refused whole.
  const bool text = dfc::DfcClassifyDataFile(view, size) == dfc::kDataFileText;
  dfc::COMPILE_RECORD* rec = text ? dfc::DfcParseDataBytes(view, size) : nullptr;
  dfc::DfcUnmapFile(view, size);
  if (!text || !rec || rec->cutShort) {
    // A text the parse could not hold is a lack of memory, not damage.
    SetLastError(text && !rec ? ERROR_NOT_ENOUGH_MEMORY : ERROR_FILE_CORRUPT);
    dfc::DfcFreeCompileRecord(rec);
    return nullptr;
  }
  uint32_t length = 0;
  BYTE* image = dfc::DfcAssembleImage(rec, &length);  // frees the record
  if (!image) return nullptr;
  g_compileCount.fetch_add(1);
  if (mayWrite) {
    WCHAR version[17];
    CopyVersion(version, reinterpret_cast<const WCHAR*>(image));
    if (!ctx || kvp::WEqualI(kvp::WView(version), kvp::WView(ImgExpectedDataVersion(ctx))))
      ImgWriteImageFile(image, dataPath);
  }
  if (!dfc::DfcRelocateOwnImage(image)) {
    GlobalFree(image);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // the only way a fresh image fails its check
    return nullptr;
  }
  return image;
}

// ---- process cache -----------------------------------------------------------------------------------------

struct IMAGE_CACHE_ENTRY {
  IMAGE_CACHE_ENTRY* next;
  DWORD useCount;
  BYTE* image;
  WCHAR* key;  // the data file's full path
};

namespace {
struct IMAGE_CACHE_HEAD {
  BYTE count;
  IMAGE_CACHE_ENTRY* first;
  IMAGE_CACHE_ENTRY* last;
};
IMAGE_CACHE_HEAD g_cache{};
// The process's own lock over the list: a hit is answered under it alone. The global mutex is taken only
// on a miss, where a ".BCS" file is read or written and another process may be doing the same.
std::mutex g_cacheGuard;

// The image a printer handle's data file gave, kept with the spooler's stamp of the handle when its data
// file was asked for: while the stamp stands the spooler would name the same file, so a context creation
// on the handle takes the image without asking. A re-pointed driver, another open of the same handle value
// or a record edited by hand moves the stamp, and the spooler is asked again. Entries die with the cache.
struct HANDLE_MEMO {
  HANDLE printer;
  kvp::SplAnswerStamp stamp;
  BYTE* image;
};
constexpr size_t kHandleMemos = 8;
HANDLE_MEMO g_memos[kHandleMemos]{};
size_t g_nextMemo = 0;

BYTE* MemoLookup(HANDLE printer, const kvp::SplAnswerStamp& stamp) {
  std::lock_guard<std::mutex> g(g_cacheGuard);
  for (const HANDLE_MEMO& m : g_memos)
    if (m.image && m.printer == printer && m.stamp == stamp) return m.image;
  return nullptr;
}

void MemoKeep(HANDLE printer, const kvp::SplAnswerStamp& stamp, BYTE* image) {
  std::lock_guard<std::mutex> g(g_cacheGuard);
  HANDLE_MEMO* slot = nullptr;
  for (HANDLE_MEMO& m : g_memos)
    if (m.image && m.printer == printer) slot = &m;
  if (!slot) {
    slot = &g_memos[g_nextMemo];
    g_nextMemo = (g_nextMemo + 1) % kHandleMemos;
  }
  *slot = HANDLE_MEMO{printer, stamp, image};
}
}  // namespace

IMAGE_CACHE_ENTRY* ImgCacheNewEntry(BYTE* image, LPCWSTR dataPath) {
  if (!image || !dataPath || !dataPath[0]) return nullptr;
  size_t n = kvp::WLen(dataPath);
  auto* e = static_cast<IMAGE_CACHE_ENTRY*>(GlobalAlloc(GPTR, sizeof(IMAGE_CACHE_ENTRY)));
  if (!e) return nullptr;
  e->key = static_cast<WCHAR*>(GlobalAlloc(GPTR, (n + 1) * sizeof(WCHAR)));
  if (!e->key) {
    GlobalFree(e);
    return nullptr;
  }
  std::memcpy(e->key, dataPath, n * sizeof(WCHAR));
  e->useCount = 1;
  e->image = image;
  return e;
}

BYTE* ImgCacheLookup(LPCWSTR dataPath) {
  if (!dataPath) return nullptr;
  std::lock_guard<std::mutex> g(g_cacheGuard);
  for (IMAGE_CACHE_ENTRY* e = g_cache.first; e; e = e->next)
    if (kvp::WEqualI(kvp::WView(e->key), kvp::WView(dataPath))) return e->image;
  return nullptr;
}

namespace {
bool CacheAdd(BYTE* image, LPCWSTR dataPath) {
  IMAGE_CACHE_ENTRY* e = ImgCacheNewEntry(image, dataPath);
  if (!e) return false;
  std::lock_guard<std::mutex> g(g_cacheGuard);
  if (g_cache.last)
    g_cache.last->next = e;
  else
    g_cache.first = e;
  g_cache.last = e;
  ++g_cache.count;
  return true;
}
}  // namespace

void ImgCacheAdd(BYTE* image, LPCWSTR dataPath) { CacheAdd(image, dataPath); }

void ImgFreeCache() {
  std::lock_guard<std::mutex> g(g_cacheGuard);
  for (IMAGE_CACHE_ENTRY* e = g_cache.first; e;) {
    IMAGE_CACHE_ENTRY* next = e->next;
    GlobalFree(e->image);
    GlobalFree(e->key);
    GlobalFree(e);
    e = next;
  }
  g_cache = IMAGE_CACHE_HEAD{};
  for (HANDLE_MEMO& m : g_memos) m = HANDLE_MEMO{};
  g_nextMemo = 0;
}

int ImgCacheCount() {
  std::lock_guard<std::mutex> g(g_cacheGuard);
  int n = 0;
  for (IMAGE_CACHE_ENTRY* e = g_cache.first; e; e = e->next) ++n;
  return n;
}

// ---- acquisition -------------------------------------------------------------------------------------------

COMPILED_IMAGE* ImgAcquire(SETTING_CONTEXT* ctx) {
  if (!ctx) return nullptr;
  // The stamp is taken before the spooler is asked: a change made in between shows in the next stamp.
  kvp::SplAnswerStamp stamp;
  bool stamped = kvp::SplGetAnswerStamp(ctx->printer2, &stamp) != FALSE;
  if (stamped)
    if (BYTE* known = MemoLookup(ctx->printer2, stamp)) return reinterpret_cast<COMPILED_IMAGE*>(known);
  LPWSTR path = dfc::DfcGetDataFilePath(ctx->printer2);
  BYTE* result = path ? ImgCacheLookup(path) : nullptr;
  if (result || !path) {
    GlobalFree(path);
    if (result && stamped) MemoKeep(ctx->printer2, stamp, result);
    return reinterpret_cast<COMPILED_IMAGE*>(result);
  }
  StgLockSharedFiles(ctx);
  {
    // Another thread of this process may have added the image while this one waited for the mutex.
    result = ImgCacheLookup(path);
    if (!result) {
      int mayWrite = 1;
      // The data file is opened once: its time decides whether the ".BCS" file is fresh, and its text,
      // mapped from the same handle, gives the version the loaded image must carry.
      HANDLE data = OpenForReading(path);
      uint64_t dataTime = 0;
      BYTE* loaded =
          data != INVALID_HANDLE_VALUE && WrittenAt(data, &dataTime) ? LoadImageNewerThan(path, dataTime) : nullptr;
      if (loaded) {
        WCHAR dataVersion[17] = {};
        // The version stands near the start of a data file: the first block, read from the handle, gives
        // it when it holds the whole statement; else the whole file is probed.
        char head[kVersionBlock];
        DWORD got = 0;
        if (!ReadFile(data, head, sizeof head, &got, nullptr) || !dfc::DfcFindFileVersion(head, got, dataVersion)) {
          const uint8_t* view = nullptr;
          size_t viewSize = 0;
          if (dfc::DfcMapOpenFile(data, &view, &viewSize)) {
            dfc::DfcProbeFileVersionBytes(view, viewSize, dataVersion);
            dfc::DfcUnmapFile(view, viewSize);
          }
        }
        dataVersion[16] = 0;
        if (!kvp::WEqualI(kvp::WView(dataVersion), kvp::WView(ImgExpectedDataVersion(ctx)))) mayWrite = 0;
        WCHAR imageVersion[17];
        CopyVersion(imageVersion, reinterpret_cast<const WCHAR*>(loaded));
        if (mayWrite && kvp::WEqualI(kvp::WView(imageVersion), kvp::WView(dataVersion)) &&
            ImgRelocate(loaded, dfc::Get<uint32_t>(loaded, DFC_OFF(COMPILED_IMAGE_HEADER, TotalLength)))) {
          result = loaded;
        } else {
          // Another version, or a file that does not check out: never trusted, never kept.
          GlobalFree(loaded);
          ImgDeleteImageFile(path);
        }
      }
      if (data != INVALID_HANDLE_VALUE) CloseHandle(data);
      if (!result) result = DfcCompileDataFile(ctx, path, mayWrite);
      // An image the cache cannot hold would belong to nobody: the creation fails instead.
      if (result && !CacheAdd(result, path)) {
        GlobalFree(result);
        result = nullptr;
      }
    }
  }
  // Why there is no image (a damaged data file) outlives the unlock.
  DWORD error = GetLastError();
  GlobalFree(path);
  StgUnlockSharedFiles(ctx);
  if (result && stamped) MemoKeep(ctx->printer2, stamp, result);
  if (!result) SetLastError(error);
  return reinterpret_cast<COMPILED_IMAGE*>(result);
}
