// The compiled image of a printer: the process cache, the ".BCS" file beside the driver data file and
// the compile that replaces a missing or stale file.
//
// A ".BCS" file is outside input: anybody may have written it, a killed process may have left it half
// written. It is used only after the whole structure was checked (every reference inside the file,
// records disjoint, lists and strings ending, Judges well formed); a file that fails is deleted and the
// data file compiled afresh. Files are written aside and renamed into place, so a reader sees either the
// old file, or the complete new one.
//
// An image stands for the data file's bytes it was compiled from, whose length and 128-bit digest it
// keeps: a ".BCS" file or an image of the process cache is taken only while the data file's bytes, read
// once per acquisition, give the same. File times decide nothing: a volume may keep them in whole seconds,
// and an edit may put them back. Nor does a CRC-32: an edit that chooses four bytes of a comment keeps it.
#include <atomic>
#include <iterator>
#include <vector>
#include <cstring>
#include <mutex>
#include <new>

#include "driverdata/dfc_check.h"
#include "kvplat/answer.h"
#include "kvplat/error.h"
#include "driverdata/dfc_compiler.h"
#include "driverdata/dfc_internal.h"
#include "driverdata/img_image.h"
#include "driverdata/img_rows.h"
#include "kvplat/file.h"
#include "kvplat/handle.h"
#include "kvplat/heap.h"
#include "kvplat/profile.h"
#include "kvplat/spooler.h"
#include "kvplat/text.h"
#include "settings/context.h"
#include "settings/model_tables.h"

namespace {

constexpr size_t kPathChars = 260;
constexpr size_t kWriteChunk = 64 * 1024;
constexpr size_t kVersionBlock = 4096;
constexpr WORD kPaperSizeId = 8;  // the paper size setting

void (*g_writeChunkHook)(size_t) = nullptr;
std::atomic<int> g_compileCount{0};

// Version text of at most 15 characters from a buffer of 16 that may lack its terminator.
void CopyVersion(WCHAR out[17], const WCHAR* in) {
  std::memcpy(out, in, 16 * sizeof(WCHAR));
  out[16] = 0;
}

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

namespace {
// dest (260 characters): the data path with the text after its last '.' replaced by `extension` (appended
// after a '.' when the last path element has none); empty when it does not fit.
void MakeSidePath(WCHAR* dest, LPCWSTR dataPath, std::u16string_view extension) {
  if (!dest) return;
  dest[0] = 0;
  if (!dataPath) return;
  std::u16string_view p = kvp::WView(dataPath);
  // Only a '.' in the last path element starts an extension.
  size_t slash = p.find_last_of(u"\\/");
  size_t dot = p.rfind(u'.');
  std::u16string out(p);
  if (dot != std::u16string_view::npos && (slash == std::u16string_view::npos || dot > slash))
    out = std::u16string(p.substr(0, dot + 1));
  else
    out += u'.';
  out += extension;
  if (out.size() >= kPathChars) return;
  kvp::WCopy(dest, kPathChars, out.c_str());
}
}  // namespace

void ImgMakeImagePath(WCHAR* dest, LPCWSTR dataPath) { MakeSidePath(dest, dataPath, u"BCS"); }
void ImgMakeRecordPath(WCHAR* dest, LPCWSTR dataPath) { MakeSidePath(dest, dataPath, u"SUM"); }

namespace {
DATA_FILE_RECORD RecordOf(const uint8_t* bytes, size_t size) { return dfc::DfcRecordOfBytes(bytes, size); }

bool SameBytes(const DATA_FILE_RECORD& a, const DATA_FILE_RECORD& b) {
  return a.length == b.length && a.digest == b.digest;
}

// The block of the last data file read, kept for the next read of one when nothing took it on: a compile
// that read into a block of its own each time would grow the heap for it and give it back, and the image it
// allocates after it would follow. Only a block of an ordinary data file's size is kept.
constexpr size_t kKeptBlockMost = size_t(4) << 20;
std::atomic<BYTE*> g_keptBlock{nullptr};
// A module holding its own copy of the compiler gives its kept block back when it is unloaded.
struct KeptBlockRelease {
  ~KeptBlockRelease() {
    if (BYTE* b = g_keptBlock.exchange(nullptr)) GlobalFree(b);
  }
} g_keptBlockRelease;

// A data file's bytes as one read of it gave them, in a block that holds at least `size` bytes.
struct DATA_BYTES {
  BYTE* block = nullptr;
  size_t size = 0;
  DATA_BYTES() = default;
  DATA_BYTES(const DATA_BYTES&) = delete;
  DATA_BYTES& operator=(const DATA_BYTES&) = delete;
  ~DATA_BYTES() {
    if (!block) return;
    BYTE* none = nullptr;
    if (GlobalSize(block) > kKeptBlockMost || !g_keptBlock.compare_exchange_strong(none, block)) GlobalFree(block);
  }
  // A block for `bytes` bytes: the kept one when it is large enough, else a new one.
  bool Reserve(size_t bytes) {
    block = g_keptBlock.exchange(nullptr);
    if (block && GlobalSize(block) >= bytes) return true;
    if (block) GlobalFree(block);
    block = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, bytes));
    return block != nullptr;
  }
  // The block, handed on to whoever keeps the bytes from now on (GlobalFree).
  BYTE* Release() {
    BYTE* b = block;
    block = nullptr;
    return b;
  }
};

// Reads the data file whole: one mapping of its name, one open, its size as the open found it (no other
// program may write it while it is open) and one read. False with the error of the read; an empty file
// (what an interrupted copy most often leaves) or a folder in the file's place is a damaged installation
// (ERROR_FILE_CORRUPT), not a missing file or a lack of memory. File times are not asked: the bytes decide.
bool ReadDataFile(LPCWSTR path, DATA_BYTES* out) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  HANDLE f = OpenForReading(path);
  if (f == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    const DWORD attributes = error == ERROR_ACCESS_DENIED ? GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) error = ERROR_FILE_CORRUPT;
    SetLastError(error);
    return false;
  }
  LARGE_INTEGER size{};
  DWORD error = ERROR_SUCCESS, got = 0;
  if (!GetFileSizeEx(f, &size)) error = GetLastError();
  else if (size.QuadPart == 0) error = ERROR_FILE_CORRUPT;
  else if (uint64_t(size.QuadPart) > dfc::kMaxImageSize) error = ERROR_FILE_TOO_LARGE;
  else if (!out->Reserve(size_t(size.QuadPart))) error = ERROR_NOT_ENOUGH_MEMORY;
  // A file that shrank under the read is not read whole.
  else if (!ReadFile(f, out->block, DWORD(size.QuadPart), &got, nullptr) || got != DWORD(size.QuadPart))
    error = ERROR_READ_FAULT;
  CloseHandle(f);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return false;
  }
  out->size = size_t(size.QuadPart);
  return true;
}

// The ".BCS" file beside the data file when it was compiled from the bytes `source` describes: read in one
// open straight into its block (one copy; mapping a view costs more than it saves for a file that is read
// once and whole). Its header must give the size read, or it changed under us. *found tells whether there
// was a file at all (one not taken is in the way of nothing, but is not to be kept).
BYTE* LoadImageOf(LPCWSTR dataPath, const DATA_FILE_RECORD& source, bool* found) {
  *found = false;
  WCHAR imagePath[kPathChars];
  ImgMakeImagePath(imagePath, dataPath);
  if (!imagePath[0]) return nullptr;
  BYTE* block = nullptr;
  DWORD size = 0;
  FILETIME written{};
  if (!kvp::ReadWholeFileByName(imagePath, DWORD(dfc::kMaxImageSize), &block, &size, &written)) return nullptr;
  *found = true;
  DATA_FILE_RECORD kept{};
  if (size <= dfc::kHeaderSize || dfc::Get<uint32_t>(block, DFC_OFF(COMPILED_IMAGE_HEADER, TotalLength)) != size ||
      !dfc::DfcImageSource(block, &kept) || !SameBytes(kept, source)) {
    GlobalFree(block);
    return nullptr;
  }
  return block;
}
}  // namespace

BYTE* ImgLoadImageFile(LPCWSTR dataPath) {
  DATA_BYTES data;
  if (!ReadDataFile(dataPath, &data)) return nullptr;
  bool found = false;
  return LoadImageOf(dataPath, RecordOf(data.block, data.size), &found);
}

namespace {
// Writes `total` bytes as the file `path`: aside first, then renamed over it, so no reader ever sees a
// partial file. One aside name per file: writers take turns under the global mutex, and whatever a killed
// writer left there is truncated by the next one.
bool WriteFileAside(const WCHAR* path, const BYTE* bytes, size_t total) {
  std::u16string aside = std::u16string(path) + u".new";
  if (aside.size() >= kPathChars) return false;
  HANDLE f = CreateFileW(aside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < total;) {
    DWORD n = DWORD(total - done < kWriteChunk ? total - done : kWriteChunk), wrote = 0;
    ok = WriteFile(f, bytes + done, n, &wrote, nullptr) && wrote == n;
    done += wrote;
    if (ok && g_writeChunkHook) g_writeChunkHook(done);
  }
  ok = ok && FlushFileBuffers(f);
  CloseHandle(f);
  if (ok) ok = MoveFileExW(aside.c_str(), path, MOVEFILE_REPLACE_EXISTING) != 0;
  if (!ok)
    KvGoOnAfterFailure(DeleteFileW(aside.c_str()), "the failure is answered; a copy left aside is written over "
                                                   "by the next write of the image");
  return ok;
}
}  // namespace

BOOL ImgWriteImageFile(const BYTE* image, LPCWSTR dataPath) {
  if (!image) return 0;
  WCHAR imagePath[kPathChars];
  ImgMakeImagePath(imagePath, dataPath);
  if (!imagePath[0]) return 0;
  return WriteFileAside(imagePath, image, dfc::Get<uint32_t>(image, DFC_OFF(COMPILED_IMAGE_HEADER, TotalLength))) ? 1 : 0;
}

BOOL ImgDeleteImageFile(LPCWSTR dataPath) {
  WCHAR imagePath[kPathChars];
  ImgMakeImagePath(imagePath, dataPath);
  if (!imagePath[0]) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  return DeleteFileW(imagePath);
}

BOOL ImgRelocate(BYTE* image, size_t length) { return dfc::DfcCheckAndRelocate(image, length); }

// ---- the installed file's record -------------------------------------------------------------------------

namespace {
// The record set-up left beside the data file: read, not there at all, a file this user may not read, or
// damaged (a folder, or bytes that are no record).
enum class RecordState { kRead, kMissing, kDenied, kDamaged };
RecordState ReadRecord(LPCWSTR dataPath, DATA_FILE_RECORD* r) {
  WCHAR path[kPathChars];
  ImgMakeRecordPath(path, dataPath);
  if (!path[0]) return RecordState::kMissing;
  HANDLE f = OpenForReading(path);
  if (f == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return RecordState::kMissing;
    const DWORD attributes = GetFileAttributesW(path);
    return error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
                   !(attributes & FILE_ATTRIBUTE_DIRECTORY)
               ? RecordState::kDenied
               : RecordState::kDamaged;
  }
  // The size the open found (nobody may write the file while it is open) tells a record of another layout
  // or with bytes after it without a second read.
  DWORD got = 0;
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(f, &size) && size.QuadPart == LONGLONG(sizeof *r) &&
            ReadFile(f, r, sizeof *r, &got, nullptr) && got == sizeof *r &&
            std::memcmp(r->tag, kDataFileRecordTag, sizeof r->tag) == 0;
  CloseHandle(f);
  return ok ? RecordState::kRead : RecordState::kDamaged;
}

bool RecordedModel(SETTING_CONTEXT* ctx, std::u16string* model);

// Whether a data file may be held against its record, or judged by its text alone. Set-up records the file
// of every printer it sets up, with the printer's model: for such a printer a record that is missing is
// damage in its own right, as a damaged record is for any file. A file of no such printer (a context
// without one, a printer set up before records were kept) without a record is judged by its text alone.
bool RecordAllows(SETTING_CONTEXT* ctx, RecordState state) {
  std::u16string model;
  return state == RecordState::kRead || (state == RecordState::kMissing && !RecordedModel(ctx, &model));
}

// Whether the bytes `source` describes are the file set-up recorded, or a file with no record that may go
// without one.
// *denied tells a record this user may not read, which is no damage.
bool MatchesRecord(SETTING_CONTEXT* ctx, LPCWSTR dataPath, const DATA_FILE_RECORD& source, bool* denied = nullptr) {
  DATA_FILE_RECORD kept{};
  const RecordState state = ReadRecord(dataPath, &kept);
  if (denied) *denied = state == RecordState::kDenied;
  if (state != RecordState::kRead) return RecordAllows(ctx, state);
  return SameBytes(kept, source);
}

// The model set-up recorded for the context's printer; false when there is none (a printer set up before
// models were recorded, a context without a printer): its file is then not held to a model.
bool RecordedModel(SETTING_CONTEXT* ctx, std::u16string* model) {
  if (!ctx || !ctx->printer2) return false;
  std::u16string text(kPathChars, u'\0');
  for (;;) {
    DWORD type = 0, needed = 0;
    const DWORD rc = GetPrinterDataW(ctx->printer2, const_cast<LPWSTR>(kDataFileModelValue), &type,
                                     reinterpret_cast<LPBYTE>(text.data()), DWORD(text.size() * sizeof(WCHAR)), &needed);
    if (rc == ERROR_MORE_DATA && needed > text.size() * sizeof(WCHAR)) {
      text.assign(needed / sizeof(WCHAR) + 1, u'\0');
      continue;
    }
    if (rc != ERROR_SUCCESS || type != REG_SZ) return false;
    text.resize(needed / sizeof(WCHAR));
    break;
  }
  *model = kvp::WView(text.c_str());  // up to its terminator
  return true;
}

// Whether a file or image naming `model` (null: none) is of another model than the one set-up recorded
// for the context's printer.
bool OfAnotherModel(SETTING_CONTEXT* ctx, const WCHAR* model) {
  std::u16string recorded;
  return RecordedModel(ctx, &recorded) && !kvp::WEqualI(recorded, kvp::WView(model));
}

}  // namespace

// What every job of a printer needs, in a file that describes a whole printer (it names the resource
// library of its dialogs and texts): the job's start and end command groups, the command texts and the
// features every group names, and the paper feature. A file cut between two statements, which reads
// as text to its last line, loses some of them; a small file of features alone (a test's, an author's
// piece) names no resource library and is not held to them.
bool ImgLacksJobParts(const dfc::COMPILE_RECORD& rec) {
  if (!rec.uiResDllName) return false;
  if (!rec.groups[dfc::kJobStart] || !rec.groups[dfc::kJobEnd]) return true;
  if (!rec.slots[dfc::SlotIndex(kPaperSizeId)]) return true;
  std::vector<const dfc::CR_BLOCK*> blocks(std::begin(rec.groups), std::end(rec.groups));
  while (!blocks.empty()) {
    const dfc::CR_BLOCK* b = blocks.back();
    blocks.pop_back();
    if (!b) continue;
    for (const dfc::CR_ENTRY* list : {b->thenList, b->elseList})
      for (const dfc::CR_ENTRY* e = list; e; e = e->next) {
        if (e->kind == 3) blocks.push_back(e->block);
        if (e->kind == 1 && !rec.FirstNodeOfKey(e->itemKey)) return true;
        if (e->kind == 2) {
          bool found = false;
          for (const dfc::COMMAND_STRING* c = rec.commandStrings.head; c && !found; c = c->next)
            found = c->number == e->stringNumber;
          if (!found) return true;
        }
      }
  }
  return false;
}

BOOL ImgRecordDataFile(LPCWSTR dataPath) {
  WCHAR path[kPathChars];
  ImgMakeRecordPath(path, dataPath);
  const uint8_t* view = nullptr;
  size_t size = 0;
  if (!path[0] || !dfc::DfcMapFile(dataPath, &view, &size)) return 0;
  const DATA_FILE_RECORD r = RecordOf(view, size);
  dfc::DfcUnmapFile(view, size);
  // An empty folder in the record's place (a damaged installation) gives way to the record.
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    KvGoOnAfterFailure(RemoveDirectoryW(path), "a folder that stays makes the record's write below fail, which "
                                               "answers for both");
  return WriteFileAside(path, reinterpret_cast<const BYTE*>(&r), sizeof r) ? 1 : 0;
}

BOOL ImgDataFileRecorded(LPCWSTR dataPath) {
  DATA_FILE_RECORD kept{};
  return dataPath && ReadRecord(dataPath, &kept) == RecordState::kRead;
}

bool ImgModelOfDataBytes(const void* bytes, size_t size, std::u16string* model) {
  if (!model || dfc::DfcClassifyDataFile(static_cast<const uint8_t*>(bytes), size) != dfc::kDataFileText) return false;
  dfc::COMPILE_RECORD* rec = dfc::DfcParseDataBytes(bytes, size);
  if (!rec) return false;
  model->assign(kvp::WView(rec->uiResDllName));
  dfc::DfcFreeCompileRecord(rec);
  return true;
}

BOOL ImgRecordDataFileModel(HANDLE printer, LPCWSTR dataPath) {
  const uint8_t* view = nullptr;
  size_t size = 0;
  if (!printer || !dfc::DfcMapFile(dataPath, &view, &size)) {
    SetLastError(ERROR_SUCCESS);  // a file that cannot be read tells no model
    return 0;
  }
  std::u16string model;
  const bool known = ImgModelOfDataBytes(view, size, &model);
  dfc::DfcUnmapFile(view, size);
  // A file that tells no model (not text, not parsed) leaves the record as it was.
  if (!known) {
    SetLastError(ERROR_SUCCESS);
    return 0;
  }
  const DWORD rc = SetPrinterDataW(printer, const_cast<LPWSTR>(kDataFileModelValue), REG_SZ,
                                   reinterpret_cast<LPBYTE>(model.data()), DWORD((model.size() + 1) * sizeof(WCHAR)));
  if (rc != ERROR_SUCCESS) SetLastError(rc);
  return rc == ERROR_SUCCESS;
}

namespace {
// Compiles the data file's bytes read from dataPath, of the record `source`, as DfcCompileDataFile answers.
BYTE* CompileBytes(SETTING_CONTEXT* ctx, LPCWSTR dataPath, const DATA_BYTES& data, const DATA_FILE_RECORD& source,
                   int mayWrite) {
  // The compiler skips what it cannot read, so a file of other bytes, a copy cut short or one that lost
  // what every job needs would give an image that prints jobs without their header and papers without
  // sizes: such a file is refused whole, and so is one that is not the file set-up installed, or one of
  // another model than set-up installed for the printer (its papers would have no names), or one whose
  // rules repeat a number (a rule would run another rule's action in place of its own).
  const dfc::DfcCodePageScope codePage;  // the classification and the parse test lead bytes alike
  const bool text = dfc::DfcClassifyDataFile(data.block, data.size) == dfc::kDataFileText;
  bool denied = false;
  const bool installed = text && MatchesRecord(ctx, dataPath, source, &denied);
  dfc::COMPILE_RECORD* rec = installed ? dfc::DfcParseDataBytes(data.block, data.size) : nullptr;
  if (!installed || !rec || rec->cutShort || !rec->repeats.empty() || ImgLacksJobParts(*rec) ||
      OfAnotherModel(ctx, rec->uiResDllName)) {
    // A text the parse could not hold is a lack of memory, and a record this user may not read a denial:
    // neither is damage.
    SetLastError(installed && !rec ? ERROR_NOT_ENOUGH_MEMORY : denied ? ERROR_ACCESS_DENIED : ERROR_FILE_CORRUPT);
    dfc::DfcFreeCompileRecord(rec);
    return nullptr;
  }
  uint32_t length = 0;
  BYTE* image = dfc::DfcAssembleImage(rec, &length, &source);  // frees the record
  if (!image) return nullptr;
  g_compileCount.fetch_add(1);
  if (mayWrite) {
    WCHAR version[17];
    CopyVersion(version, reinterpret_cast<const WCHAR*>(image));
    if (!ctx || kvp::WEqualI(kvp::WView(version), kvp::WView(ImgExpectedDataVersion(ctx))))
      KvGoOnAfterFailure(ImgWriteImageFile(image, dataPath),
                         "the image file is a cache of the data file: the image in hand is whole, and one not "
                         "written now is compiled and written again by the next load");
  }
  if (!dfc::DfcRelocateOwnImage(image)) {
    GlobalFree(image);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // the only way a fresh image fails its check
    return nullptr;
  }
  return image;
}
}  // namespace

BYTE* DfcCompileDataFile(SETTING_CONTEXT* ctx, LPCWSTR dataPath, int mayWrite) {
  DATA_BYTES data;
  return ReadDataFile(dataPath, &data) ? CompileBytes(ctx, dataPath, data, RecordOf(data.block, data.size), mayWrite)
                                       : nullptr;
}

// ---- process cache -----------------------------------------------------------------------------------------

struct IMAGE_CACHE_ENTRY {
  IMAGE_CACHE_ENTRY* next;
  DWORD useCount;
  BYTE* image;
  WCHAR* key;               // the data file's full path
  DATA_FILE_RECORD source;  // the bytes the image was compiled from (tag empty: none known)
  // Those bytes once a read found them (null until then; the block the read was made into): a later read
  // is held against them byte for byte, which costs less than the digest of what it read.
  BYTE* sourceBytes;
  size_t sourceSize;
  // The read scope in which a read last found the data file holding those bytes (under the cache's lock):
  // within it, while this process changes no file, the entry stands without the file being read again.
  kvp::ReadScopeMark seen;
  // The row lists of walks over many settings on this image (ImgRowList), each made on first use.
  IMG_ROW_LIST* rowLists[kImgRowListKinds];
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

// The cache entry a printer handle's data file gave, kept with the spooler's stamp of the handle when its
// data file was asked for: while the stamp stands the spooler would name the same file, so a context
// creation on the handle takes the file's path without asking (the file's bytes are still read and held
// against the entry's). A re-pointed driver, another open of the same handle value or a record edited by
// hand moves the stamp, and the spooler is asked again. Entries die with the cache.
struct HANDLE_MEMO {
  HANDLE printer;
  kvp::SplAnswerStamp stamp;
  const IMAGE_CACHE_ENTRY* entry;
};
constexpr size_t kHandleMemos = 8;
HANDLE_MEMO g_memos[kHandleMemos]{};
size_t g_nextMemo = 0;

const IMAGE_CACHE_ENTRY* MemoLookup(HANDLE printer, const kvp::SplAnswerStamp& stamp) {
  std::lock_guard<std::mutex> g(g_cacheGuard);
  for (const HANDLE_MEMO& m : g_memos)
    if (m.entry && m.printer == printer && m.stamp == stamp) return m.entry;
  return nullptr;
}

void MemoKeep(HANDLE printer, const kvp::SplAnswerStamp& stamp, const IMAGE_CACHE_ENTRY* entry) {
  std::lock_guard<std::mutex> g(g_cacheGuard);
  HANDLE_MEMO* slot = nullptr;
  for (HANDLE_MEMO& m : g_memos)
    if (m.entry && m.printer == printer) slot = &m;
  if (!slot) {
    slot = &g_memos[g_nextMemo];
    g_nextMemo = (g_nextMemo + 1) % kHandleMemos;
  }
  *slot = HANDLE_MEMO{printer, stamp, entry};
}
// The image for the context's printer: null (ERROR_FILE_CORRUPT) when it is of another model than set-up
// recorded for the printer. An image of the process cache or a ".BCS" file was made without the printer's
// record at hand.
BYTE* OfThePrintersModel(SETTING_CONTEXT* ctx, BYTE* image) {
  if (!image) return nullptr;
  const auto* model = reinterpret_cast<const WCHAR*>(dfc::Get<uint64_t>(image, DFC_OFF(COMPILED_IMAGE_HEADER, UIResDLLName)));
  if (!OfAnotherModel(ctx, model)) return image;
  SetLastError(ERROR_FILE_CORRUPT);
  return nullptr;
}

// Whether the entry keeps a copy of exactly these bytes.
bool HoldsBytes(const IMAGE_CACHE_ENTRY* e, const DATA_BYTES& data) {
  return e->sourceBytes && e->sourceSize == data.size && std::memcmp(e->sourceBytes, data.block, data.size) == 0;
}

// The entry of the data file whose bytes were read as they are now, found by the bytes it keeps.
IMAGE_CACHE_ENTRY* FindEntryByBytes(LPCWSTR dataPath, const DATA_BYTES& data) {
  for (IMAGE_CACHE_ENTRY* e = g_cache.first; e; e = e->next)
    if (HoldsBytes(e, data) && kvp::WEqualI(kvp::WView(e->key), kvp::WView(dataPath))) return e;
  return nullptr;
}

// The entry keeps the bytes its record was found to describe (under the cache's lock): the block they were
// read into is handed on to it.
void KeepBytes(IMAGE_CACHE_ENTRY* e, DATA_BYTES& data) {
  if (!e || e->sourceBytes || !e->source.tag[0] || !data.block) return;
  e->sourceSize = data.size;
  e->sourceBytes = data.Release();
}

// The entry a read of this read scope found standing for the data file (under the cache's lock).
IMAGE_CACHE_ENTRY* FindEntrySeen(LPCWSTR dataPath, const kvp::ReadScopeMark& mark) {
  if (!mark.scope) return nullptr;
  for (IMAGE_CACHE_ENTRY* e = g_cache.first; e; e = e->next)
    if (e->seen.scope == mark.scope && kvp::WEqualI(kvp::WView(e->key), kvp::WView(dataPath)) &&
        kvp::ReadScopeMarkStands(e->seen, dataPath)) {
      e->seen = mark;  // what the read found holds now
      return e;
    }
  return nullptr;
}

// The entry of the image cached for the data file's path and bytes.
IMAGE_CACHE_ENTRY* FindEntry(LPCWSTR dataPath, const DATA_FILE_RECORD& source) {
  for (IMAGE_CACHE_ENTRY* e = g_cache.first; e; e = e->next)
    if (e->source.tag[0] && SameBytes(e->source, source) && kvp::WEqualI(kvp::WView(e->key), kvp::WView(dataPath)))
      return e;
  return nullptr;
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
  if (!dfc::DfcImageSource(image, &e->source)) e->source = DATA_FILE_RECORD{};  // found by no bytes
  return e;
}

BYTE* ImgCacheLookup(LPCWSTR dataPath, const DATA_FILE_RECORD& source) {
  if (!dataPath) return nullptr;
  std::lock_guard<std::mutex> g(g_cacheGuard);
  const IMAGE_CACHE_ENTRY* e = FindEntry(dataPath, source);
  return e ? e->image : nullptr;
}

namespace {
IMAGE_CACHE_ENTRY* CacheAdd(BYTE* image, LPCWSTR dataPath) {
  IMAGE_CACHE_ENTRY* e = ImgCacheNewEntry(image, dataPath);
  if (!e) return nullptr;
  std::lock_guard<std::mutex> g(g_cacheGuard);
  if (g_cache.last)
    g_cache.last->next = e;
  else
    g_cache.first = e;
  g_cache.last = e;
  ++g_cache.count;
  return e;
}
}  // namespace

void ImgCacheAdd(BYTE* image, LPCWSTR dataPath) { CacheAdd(image, dataPath); }

void ImgFreeCache() {
  std::lock_guard<std::mutex> g(g_cacheGuard);
  for (IMAGE_CACHE_ENTRY* e = g_cache.first; e;) {
    IMAGE_CACHE_ENTRY* next = e->next;
    GlobalFree(e->image);
    GlobalFree(e->key);
    if (e->sourceBytes) GlobalFree(e->sourceBytes);
    for (IMG_ROW_LIST* list : e->rowLists) delete list;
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

namespace {
// The entry of a cached image (under the cache's lock).
IMAGE_CACHE_ENTRY* EntryOfImage(const BYTE* image) {
  for (IMAGE_CACHE_ENTRY* e = g_cache.first; e; e = e->next)
    if (e->image == image) return e;
  return nullptr;
}

bool HoldsRows(const IMG_ROW_LIST& r, const ITEM_DICTIONARY* dict) {
  if (r.dictionaryCount != dict->count) return false;
  for (const IMG_ROW_REF& row : r.rows)
    if (row.index < 0 || row.index >= dict->count || WORD(dict->rows[row.index].id) != row.id) return false;
  return true;
}
}  // namespace

const IMG_ROW_LIST* ImgRowList(SETTING_CONTEXT* ctx, ImgRowListKind kind, bool (*make)(SETTING_CONTEXT*, IMG_ROW_LIST&)) {
  const BYTE* image = ctx ? reinterpret_cast<const BYTE*>(ctx->image) : nullptr;
  const ITEM_DICTIONARY* dict = ctx ? ctx->dictionary : nullptr;
  if (!image || !dict || !dict->rows || dict->count <= 0 || kind < 0 || kind >= kImgRowListKinds || !make)
    return nullptr;
  {
    std::lock_guard<std::mutex> g(g_cacheGuard);
    IMAGE_CACHE_ENTRY* e = EntryOfImage(image);
    if (!e) return nullptr;
    if (const IMG_ROW_LIST* list = e->rowLists[kind]) return HoldsRows(*list, dict) ? list : nullptr;
  }
  // Made outside the lock: the image is only read, and a cached image stays until the cache is freed.
  IMG_ROW_LIST* made = nullptr;
  try {
    made = new IMG_ROW_LIST;
    made->dictionaryCount = dict->count;
    if (!make(ctx, *made)) {
      delete made;
      return nullptr;
    }
  } catch (const std::bad_alloc&) {
    delete made;
    return nullptr;  // the walk goes over every row
  }
  std::lock_guard<std::mutex> g(g_cacheGuard);
  IMAGE_CACHE_ENTRY* e = EntryOfImage(image);
  if (!e) {
    delete made;
    return nullptr;
  }
  if (e->rowLists[kind])
    delete made;  // another thread made it meanwhile
  else
    e->rowLists[kind] = made;
  return HoldsRows(*e->rowLists[kind], dict) ? e->rowLists[kind] : nullptr;
}

// ---- acquisition -------------------------------------------------------------------------------------------

namespace {
constexpr const char kUntrustedImage[] =
    "an image file that does not check out is never trusted: one left now is refused again by the next load, and "
    "the compile that follows writes over it";

// The ".BCS" file beside the data file, relocated, when it stands for the data file's bytes and may be
// taken: the bytes are the file set-up recorded (or need no record), and the image, the data file and the
// library are of one version. *mayWrite turns 0 when the data file is of another version than the library's:
// its image is then never stored. A file read but not taken is deleted: it stands for no bytes the data file
// holds now, or does not check out.
BYTE* TakeImageFile(SETTING_CONTEXT* ctx, LPCWSTR path, const DATA_BYTES& data, const DATA_FILE_RECORD& source,
                    int* mayWrite) {
  bool found = false;
  BYTE* loaded = LoadImageOf(path, source, &found);
  // Without set-up's record, or against it, the compile judges the file, and refuses it where a record is
  // due or the bytes are not the recorded ones.
  if (loaded && !MatchesRecord(ctx, path, source)) {
    GlobalFree(loaded);
    return nullptr;
  }
  if (!loaded) {
    if (found) KvGoOnAfterFailure(ImgDeleteImageFile(path), kUntrustedImage);
    return nullptr;
  }
  // The version stands near the start of a data file: the first block gives it when it holds the whole
  // statement; else the whole file is probed.
  WCHAR dataVersion[17] = {};
  if (!dfc::DfcFindFileVersion(data.block, data.size < kVersionBlock ? data.size : kVersionBlock, dataVersion))
    dfc::DfcProbeFileVersionBytes(data.block, data.size, dataVersion);
  dataVersion[16] = 0;
  if (!kvp::WEqualI(kvp::WView(dataVersion), kvp::WView(ImgExpectedDataVersion(ctx)))) *mayWrite = 0;
  WCHAR imageVersion[17];
  CopyVersion(imageVersion, reinterpret_cast<const WCHAR*>(loaded));
  if (*mayWrite && kvp::WEqualI(kvp::WView(imageVersion), kvp::WView(dataVersion)) &&
      ImgRelocate(loaded, dfc::Get<uint32_t>(loaded, DFC_OFF(COMPILED_IMAGE_HEADER, TotalLength))))
    return loaded;
  // Another version, or a file that does not check out: never trusted, never kept.
  GlobalFree(loaded);
  KvGoOnAfterFailure(ImgDeleteImageFile(path), kUntrustedImage);
  return nullptr;
}
}  // namespace

COMPILED_IMAGE* ImgAcquire(SETTING_CONTEXT* ctx) {
  if (!ctx) return nullptr;
  // The stamp is taken before the spooler is asked: a change made in between shows in the next stamp.
  kvp::SplAnswerStamp stamp;
  const bool stamped = kvp::SplGetAnswerStamp(ctx->printer2, &stamp) != FALSE;
  const IMAGE_CACHE_ENTRY* known = stamped ? MemoLookup(ctx->printer2, stamp) : nullptr;
  LPWSTR asked = known ? nullptr : dfc::DfcGetDataFilePath(ctx->printer2);
  LPCWSTR path = known ? known->key : asked;
  if (!path) return nullptr;
  // The data file is read once per read scope: its bytes decide which image stands for it, and are what a
  // compile reads. The mark is taken before the read, so that a change of this process after it shows.
  const kvp::ReadScopeMark mark = kvp::GetReadScopeMark();
  IMAGE_CACHE_ENTRY* entry = nullptr;
  {
    std::lock_guard<std::mutex> g(g_cacheGuard);
    entry = FindEntrySeen(path, mark);
  }
  DATA_BYTES data;
  DATA_FILE_RECORD source{};
  if (!entry) {
    if (!ReadDataFile(path, &data)) {
      const DWORD error = GetLastError();
      GlobalFree(asked);
      SetLastError(error);
      return nullptr;
    }
    // An entry that keeps the bytes it stands for is found by them; the digest is made only when none does.
    std::lock_guard<std::mutex> g(g_cacheGuard);
    entry = known && HoldsBytes(known, data) ? const_cast<IMAGE_CACHE_ENTRY*>(known) : FindEntryByBytes(path, data);
    if (!entry) {
      source = RecordOf(data.block, data.size);
      entry = FindEntry(path, source);
      KeepBytes(entry, data);
    }
    if (entry) entry->seen = mark;
  }
  BYTE* result = nullptr;
  if (entry) {
    GlobalFree(asked);
    // The memo keeps only what was taken for this printer under the same stamp.
    result = entry == known ? entry->image : OfThePrintersModel(ctx, entry->image);
    if (result && stamped) MemoKeep(ctx->printer2, stamp, entry);
    return reinterpret_cast<COMPILED_IMAGE*>(result);
  }
  StgLockSharedFiles(ctx);
  {
    // Another thread of this process may have added the image while this one waited for the mutex.
    {
      std::lock_guard<std::mutex> g(g_cacheGuard);
      entry = FindEntry(path, source);
    }
    if (!entry) {
      int mayWrite = 1;
      const dfc::DfcCodePageScope codePage;  // the version probe and a compile test lead bytes alike
      result = TakeImageFile(ctx, path, data, source, &mayWrite);
      if (!result) result = CompileBytes(ctx, path, data, source, mayWrite);
      // An image the cache cannot hold would belong to nobody: the creation fails instead.
      IMAGE_CACHE_ENTRY* added = result ? CacheAdd(result, path) : nullptr;
      if (result && !added) {
        GlobalFree(result);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      }
      if (added && SameBytes(added->source, source)) {
        std::lock_guard<std::mutex> g(g_cacheGuard);
        KeepBytes(added, data);
        added->seen = mark;
      }
      entry = added;
    }
    result = entry ? OfThePrintersModel(ctx, entry->image) : nullptr;  // the cache keeps it for the printers of its model
  }
  // Why there is no image (a damaged data file) outlives the unlock.
  DWORD error = GetLastError();
  GlobalFree(asked);
  StgUnlockSharedFiles(ctx);
  if (result && stamped) MemoKeep(ctx->printer2, stamp, entry);
  if (!result) SetLastError(error);
  return reinterpret_cast<COMPILED_IMAGE*>(result);
}
