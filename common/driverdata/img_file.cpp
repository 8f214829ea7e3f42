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
// keeps with the code page they were read under: a ".BCS" file is taken only when the data file's bytes,
// read for it, give the same under the machine's code page as it is now. An image of the process cache
// stands on the record of what making it read (kvplat/kept.h): the change watch tells when any of it
// changed, by anyone, without a file being read. File times decide nothing: a volume may keep them in
// whole seconds, and an edit may put them back. Nor does a CRC-32: an edit that chooses four bytes of a
// comment keeps it.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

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
#include "kvplat/kept.h"
#include "kvplat/profile.h"
#include "kvplat/root.h"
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

// Whether an image's mark says it was compiled from the bytes `source` describes, read under the code page
// and lead bytes of `codePage`: the same bytes read under another code page give other text.
bool MarkStandsFor(const BYTE* image, const DATA_FILE_RECORD& source, const dfc::DfcCodePageScope& codePage) {
  dfc::IMAGE_SOURCE_MARK mark{};
  if (!dfc::DfcImageMark(image, &mark) || mark.length != source.length || !(mark.digest == source.digest))
    return false;
  uint8_t lead[32];
  dfc::DfcLeadByteBits(codePage.lead, lead);
  return mark.codePage == codePage.codePage && std::memcmp(mark.leadBytes, lead, sizeof lead) == 0;
}

// The ".BCS" file beside the data file when it was compiled from the bytes `source` describes under the
// code page of `codePage`: read in one open straight into its block (one copy; mapping a view costs more
// than it saves for a file that is read once and whole). Its header must give the size read, or it changed
// under us. *found tells whether there was a file at all (one not taken is in the way of nothing, but is
// not to be kept).
BYTE* LoadImageOf(LPCWSTR dataPath, const DATA_FILE_RECORD& source, const dfc::DfcCodePageScope& codePage,
                  bool* found) {
  *found = false;
  WCHAR imagePath[kPathChars];
  ImgMakeImagePath(imagePath, dataPath);
  if (!imagePath[0]) return nullptr;
  BYTE* block = nullptr;
  DWORD size = 0;
  FILETIME written{};
  if (!kvp::ReadWholeFileByName(imagePath, DWORD(dfc::kMaxImageSize), &block, &size, &written)) return nullptr;
  *found = true;
  if (size <= dfc::kHeaderSize || dfc::Get<uint32_t>(block, DFC_OFF(COMPILED_IMAGE_HEADER, TotalLength)) != size ||
      !MarkStandsFor(block, source, codePage)) {
    GlobalFree(block);
    return nullptr;
  }
  return block;
}
}  // namespace

BYTE* ImgLoadImageFile(LPCWSTR dataPath) {
  DATA_BYTES data;
  if (!ReadDataFile(dataPath, &data)) return nullptr;
  const dfc::DfcCodePageScope codePage;
  bool found = false;
  return LoadImageOf(dataPath, RecordOf(data.block, data.size), codePage, &found);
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
RecordState ReadDataFileRecord(LPCWSTR dataPath, DATA_FILE_RECORD* r) {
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

// The model set-up recorded for a printer (recorded false: none, for a printer set up before models were
// recorded, or no printer at all): its data file is then not held to a model.
struct PRINTER_MODEL {
  bool recorded = false;
  std::u16string name;
};

PRINTER_MODEL RecordedModel(HANDLE printer) {
  PRINTER_MODEL model;
  if (!printer) return model;
  std::u16string text(kPathChars, u'\0');
  for (;;) {
    DWORD type = 0, needed = 0;
    const DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(kDataFileModelValue), &type,
                                     reinterpret_cast<LPBYTE>(text.data()), DWORD(text.size() * sizeof(WCHAR)), &needed);
    if (rc == ERROR_MORE_DATA && needed > text.size() * sizeof(WCHAR)) {
      text.assign(needed / sizeof(WCHAR) + 1, u'\0');
      continue;
    }
    if (rc != ERROR_SUCCESS || type != REG_SZ) return model;
    text.resize(needed / sizeof(WCHAR));
    break;
  }
  model.recorded = true;
  model.name = kvp::WView(text.c_str());  // up to its terminator
  return model;
}

// Whether a data file may be held against its record, or judged by its text alone. Set-up records the file
// of every printer it sets up, with the printer's model: for such a printer a record that is missing is
// damage in its own right, as a damaged record is for any file. A file of no such printer (a context
// without one, a printer set up before records were kept) without a record is judged by its text alone.
bool RecordAllows(const PRINTER_MODEL& model, RecordState state) {
  return state == RecordState::kRead || (state == RecordState::kMissing && !model.recorded);
}

// Whether the bytes `source` describes are the file set-up recorded (the record as read: `state`, `kept`),
// or a file with no record that may go without one.
bool MatchesRecord(const PRINTER_MODEL& model, RecordState state, const DATA_FILE_RECORD& kept,
                   const DATA_FILE_RECORD& source) {
  return state == RecordState::kRead ? SameBytes(kept, source) : RecordAllows(model, state);
}

// Whether a file or image naming `name` (null: none) is of another model than the one set-up recorded.
bool OfAnotherModel(const PRINTER_MODEL& model, const WCHAR* name) {
  return model.recorded && !kvp::WEqualI(model.name, kvp::WView(name));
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
  return dataPath && ReadDataFileRecord(dataPath, &kept) == RecordState::kRead;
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
// Compiles the data file's bytes, of the record `source`, into a new image in offset form (GlobalFree): null
// with the error DfcCompileDataFile gives. `installed` tells whether the bytes are the file set-up recorded
// (or need no record: MatchesRecord), `denied` a record this user may not read; `model` is the model set-up
// recorded for the printer. The caller holds a code-page scope over the whole reading of the bytes.
BYTE* CompileBytes(const DATA_BYTES& data, const DATA_FILE_RECORD& source, const PRINTER_MODEL& model,
                   bool installed, bool denied) {
  // The compiler skips what it cannot read, so a file of other bytes, a copy cut short or one that lost
  // what every job needs would give an image that prints jobs without their header and papers without
  // sizes: such a file is refused whole, and so is one that is not the file set-up installed, or one of
  // another model than set-up installed for the printer (its papers would have no names), or one whose
  // rules repeat a number (a rule would run another rule's action in place of its own).
  const bool text = dfc::DfcClassifyDataFile(data.block, data.size) == dfc::kDataFileText;
  installed = installed && text;
  dfc::COMPILE_RECORD* rec = installed ? dfc::DfcParseDataBytes(data.block, data.size) : nullptr;
  if (!installed || !rec || rec->cutShort || !rec->repeats.empty() || ImgLacksJobParts(*rec) ||
      OfAnotherModel(model, rec->uiResDllName)) {
    // A text the parse could not hold is a lack of memory, and a record this user may not read a denial:
    // neither is damage.
    SetLastError(installed && !rec ? ERROR_NOT_ENOUGH_MEMORY : text && denied ? ERROR_ACCESS_DENIED : ERROR_FILE_CORRUPT);
    dfc::DfcFreeCompileRecord(rec);
    return nullptr;
  }
  uint32_t length = 0;
  BYTE* image = dfc::DfcAssembleImage(rec, &length, &source);  // frees the record
  if (image) g_compileCount.fetch_add(1);
  return image;
}

// A freshly compiled image (offset form) made ready for use: written beside the data file first when
// mayWrite is set and (without a context) or the image's FileVersion is the library's data version, then
// relocated. Null (the image freed) only when memory runs out.
BYTE* FinishCompiledImage(SETTING_CONTEXT* ctx, LPCWSTR dataPath, BYTE* image, int mayWrite) {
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
  if (!ReadDataFile(dataPath, &data)) return nullptr;
  const DATA_FILE_RECORD source = RecordOf(data.block, data.size);
  const dfc::DfcCodePageScope codePage;  // the classification and the parse test lead bytes alike
  const PRINTER_MODEL model = RecordedModel(ctx ? ctx->printer2 : nullptr);
  DATA_FILE_RECORD kept{};
  const RecordState state = ReadDataFileRecord(dataPath, &kept);
  BYTE* image = CompileBytes(data, source, model, MatchesRecord(model, state, kept, source), state == RecordState::kDenied);
  return image ? FinishCompiledImage(ctx, dataPath, image, mayWrite) : nullptr;
}

// ---- the printer's answers ---------------------------------------------------------------------------------

namespace {
// What the spooler answers about a printer that its image depends on: the data file its driver names, and
// the model set-up recorded for it.
struct PRINTER_FACTS {
  std::u16string dataPath;
  PRINTER_MODEL model;
};

// The spooler's answers about a printer handle, kept per open of a handle (what the open itself answers
// from memory: the printer and the access it was opened with) and machine root, while the record of asking
// stands: a driver re-pointed to another data file, a model recorded anew or a record edited by hand makes
// the spooler be asked again, and a settings change of the printer too (its record is one file).
struct PRINTER_MEMO {
  HANDLE printer = nullptr;
  uint64_t open = 0;
  std::string root;
  kvp::ReadRecord read;
  std::shared_ptr<const PRINTER_FACTS> facts;
  uint64_t used = 0;
};
constexpr size_t kPrinterMemos = 8;
struct PRINTER_MEMOS {
  std::mutex guard;
  PRINTER_MEMO rows[kPrinterMemos];
  uint64_t asks = 0;
};
PRINTER_MEMOS& Memos() {
  // Never destroyed: the library's unload empties it (ImgFreeCache), and a process that exits with the
  // library still loaded runs that unload after its static destructors.
  alignas(PRINTER_MEMOS) static unsigned char storage[sizeof(PRINTER_MEMOS)];
  static PRINTER_MEMOS* memos = new (storage) PRINTER_MEMOS();
  return *memos;
}

// Empties a row, giving back every block it holds (an assignment would keep a string's room).
void Forget(PRINTER_MEMO& row) { (void)std::exchange(row, PRINTER_MEMO{}); }

void ForgetPrinters() {
  PRINTER_MEMOS& m = Memos();
  std::lock_guard<std::mutex> g(m.guard);
  for (PRINTER_MEMO& row : m.rows) Forget(row);
  m.asks = 0;
}

// The spooler's answers about the printer of a handle as they stand now; null with the spooler's error
// when it names no data file (the handle is not open, the driver cannot be read).
std::shared_ptr<const PRINTER_FACTS> PrinterFactsOf(HANDLE printer, const std::string& root) {
  PRINTER_MEMOS& m = Memos();
  const uint64_t open = kvp::SplPrinterHandleOpen(printer);
  if (open) {
    std::lock_guard<std::mutex> g(m.guard);
    for (PRINTER_MEMO& row : m.rows) {
      if (!row.facts || row.printer != printer || row.open != open || row.root != root) continue;
      if (row.read.Reuse()) {
        row.used = ++m.asks;
        return row.facts;
      }
      Forget(row);
      break;
    }
  }
  std::shared_ptr<PRINTER_FACTS> facts;
  kvp::ReadRecord read;
  {
    kvp::Recording asking;
    LPWSTR path = dfc::DfcGetDataFilePath(printer);
    if (!path) return nullptr;
    try {
      facts = std::make_shared<PRINTER_FACTS>();
      facts->dataPath = path;
    } catch (const std::bad_alloc&) {
      facts = nullptr;
    }
    GlobalFree(path);
    if (!facts) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    facts->model = RecordedModel(printer);
    read = asking.Finish();
  }
  if (open && read.Keepable()) {
    std::lock_guard<std::mutex> g(m.guard);
    // The row of the same open (another thread asked meanwhile), else a free one, else the least recently asked.
    PRINTER_MEMO* slot = nullptr;
    for (PRINTER_MEMO& row : m.rows)
      if (row.facts && row.printer == printer && row.open == open && row.root == root) slot = &row;
    if (!slot) {
      slot = &m.rows[0];
      for (PRINTER_MEMO& row : m.rows)
        if (slot->facts && (!row.facts || row.used < slot->used)) slot = &row;
    }
    *slot = PRINTER_MEMO{printer, open, root, std::move(read), facts, ++m.asks};
  }
  return facts;
}
}  // namespace

// ---- process cache -----------------------------------------------------------------------------------------

// A kept image: what its making took from memory (the machine root the data file's path was mapped under,
// and the path), the record of what it read through the platform (the data file's bytes, the ".SUM" record
// beside it, the system profile that gave the code page, and the ".BCS" file when it was taken from it),
// and the contexts that carry the image. It stands while its record stands; the printer's own answers (its
// recorded model) are held against it at each acquisition.
struct IMAGE_CACHE_ENTRY {
  IMAGE_CACHE_ENTRY* next = nullptr;
  BYTE* image = nullptr;
  std::string root;
  std::u16string key;          // the data file's full path
  DATA_FILE_RECORD source{};   // the bytes the image was compiled from (tag empty: none known)
  kvp::ReadRecord read;        // what making it read; empty: found by no acquisition
  bool recordMissing = false;  // made with no ".SUM" record beside the data file
  // Its record was found fallen: no acquisition takes it again, and it is freed once no context holds it.
  bool fallen = false;
  uint64_t used = 0;  // the acquisition that last took it, counted in this module
  // The contexts that carry the image (each only compared, never looked into): a context keeps using the
  // image it was made with while the data file changes under it, so an image is freed only when none does.
  std::vector<const SETTING_CONTEXT*> holders;
  // The row lists of walks over many settings on this image (ImgRowList), each made on first use.
  IMG_ROW_LIST* rowLists[kImgRowListKinds] = {};
};

namespace {
// Images that no context carries, kept for the next context of their printers: a handful of drivers' data
// files (one image each while its file stands). Past it, the least recently taken is freed.
constexpr size_t kMostIdleImages = 4;

struct IMAGE_CACHE_HEAD {
  IMAGE_CACHE_ENTRY* first;
  IMAGE_CACHE_ENTRY* last;
  uint64_t acquisitions;
};
IMAGE_CACHE_HEAD g_cache{};
// The process's own lock over the list: a hit is answered under it alone. The global mutex is taken only
// on a miss, where a ".BCS" file is read or written and another process may be doing the same.
std::mutex g_cacheGuard;

void FreeEntry(IMAGE_CACHE_ENTRY* e) {
  GlobalFree(e->image);
  for (IMG_ROW_LIST* list : e->rowLists) delete list;
  delete e;
}

// Takes the entry after `before` (null: the first) out of the list and frees it (under the cache's lock).
void DropEntry(IMAGE_CACHE_ENTRY* before, IMAGE_CACHE_ENTRY* e) {
  (before ? before->next : g_cache.first) = e->next;
  if (g_cache.last == e) g_cache.last = before;
  FreeEntry(e);
}

// The spooler names a data file in the same spelling each time: the case of its letters is compared only
// when the spellings differ.
bool SamePath(const IMAGE_CACHE_ENTRY* e, const std::string& root, std::u16string_view path) {
  if (e->root != root) return false;
  if (e->key.size() == path.size() && std::memcmp(e->key.data(), path.data(), path.size() * sizeof(WCHAR)) == 0)
    return true;
  return kvp::WEqualI(e->key, path);
}

// The image kept for the data file whose record stands, and what it read becomes a read of every record
// this thread is making (under the cache's lock). An entry whose record fell is marked so.
IMAGE_CACHE_ENTRY* FindStanding(const std::string& root, std::u16string_view dataPath) {
  for (IMAGE_CACHE_ENTRY* e = g_cache.first; e; e = e->next) {
    if (e->fallen || !SamePath(e, root, dataPath)) continue;
    if (e->read.Reuse()) {
      e->used = ++g_cache.acquisitions;
      return e;
    }
    e->fallen = true;
  }
  return nullptr;
}

// Frees what no context carries and no acquisition will take (under the cache's lock): entries whose record
// fell, then the least recently taken past the bound, counting `keep` (the image just taken), which stays.
void DropIdle(const IMAGE_CACHE_ENTRY* keep) {
  size_t idle = 0;
  for (IMAGE_CACHE_ENTRY *before = nullptr, *e = g_cache.first; e;) {
    IMAGE_CACHE_ENTRY* next = e->next;
    if (e != keep && e->holders.empty() && (e->fallen || !e->read.Stands())) {
      DropEntry(before, e);
    } else {
      idle += e != keep && e->holders.empty();
      before = e;
    }
    e = next;
  }
  for (; idle + 1 > kMostIdleImages; --idle) {
    IMAGE_CACHE_ENTRY *oldest = nullptr, *oldestBefore = nullptr;
    for (IMAGE_CACHE_ENTRY *before = nullptr, *e = g_cache.first; e; before = e, e = e->next)
      if (e != keep && e->holders.empty() && (!oldest || e->used < oldest->used)) {
        oldest = e;
        oldestBefore = before;
      }
    DropEntry(oldestBefore, oldest);
  }
}

// The entry of the image cached for the data file's path and bytes.
IMAGE_CACHE_ENTRY* FindEntry(const std::string& root, LPCWSTR dataPath, const DATA_FILE_RECORD& source) {
  for (IMAGE_CACHE_ENTRY* e = g_cache.first; e; e = e->next)
    if (!e->fallen && e->source.tag[0] && SameBytes(e->source, source) && SamePath(e, root, kvp::WView(dataPath)))
      return e;
  return nullptr;
}

void Append(IMAGE_CACHE_ENTRY* e) {
  if (g_cache.last)
    g_cache.last->next = e;
  else
    g_cache.first = e;
  g_cache.last = e;
}
}  // namespace

IMAGE_CACHE_ENTRY* ImgCacheNewEntry(BYTE* image, LPCWSTR dataPath) {
  if (!image || !dataPath || !dataPath[0]) return nullptr;
  try {
    auto* e = new IMAGE_CACHE_ENTRY;
    e->image = image;
    e->root = kvp::MachineRoot();
    e->key = kvp::WView(dataPath);
    if (!dfc::DfcImageSource(image, &e->source)) e->source = DATA_FILE_RECORD{};  // found by no bytes
    return e;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

BYTE* ImgCacheLookup(LPCWSTR dataPath, const DATA_FILE_RECORD& source) {
  if (!dataPath) return nullptr;
  const std::string root = kvp::MachineRoot();
  std::lock_guard<std::mutex> g(g_cacheGuard);
  const IMAGE_CACHE_ENTRY* e = FindEntry(root, dataPath, source);
  return e ? e->image : nullptr;
}

void ImgCacheAdd(BYTE* image, LPCWSTR dataPath) {
  IMAGE_CACHE_ENTRY* e = ImgCacheNewEntry(image, dataPath);
  if (!e) return;
  std::lock_guard<std::mutex> g(g_cacheGuard);
  Append(e);
}

void ImgLetGo(const SETTING_CONTEXT* ctx) {
  if (!ctx) return;
  std::lock_guard<std::mutex> g(g_cacheGuard);
  for (IMAGE_CACHE_ENTRY *before = nullptr, *e = g_cache.first; e;) {
    IMAGE_CACHE_ENTRY* next = e->next;
    std::erase(e->holders, ctx);
    // An image of bytes the data file no longer holds goes with the last context that carried it.
    if (e->fallen && e->holders.empty())
      DropEntry(before, e);
    else
      before = e;
    e = next;
  }
}

void ImgFreeCache() {
  std::lock_guard<std::mutex> g(g_cacheGuard);
  for (IMAGE_CACHE_ENTRY* e = g_cache.first; e;) {
    IMAGE_CACHE_ENTRY* next = e->next;
    FreeEntry(e);
    e = next;
  }
  g_cache = IMAGE_CACHE_HEAD{};
  ForgetPrinters();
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
  // Made outside the lock: the image is only read, and stays while the context carries it.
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

// The ".BCS" file beside the data file, relocated, when it stands for the data file's bytes read under the
// code page of `codePage`, and may be taken: the bytes are the file set-up recorded (or need no record:
// `installed`), and the image, the data file and the library are of one version. *mayWrite turns 0 when the
// data file is of another version than the library's: its image is then never stored. *drop tells that the
// file read is to be deleted: it stands for no bytes the data file holds now under this code page, or does
// not check out. The file is read aside from the records being made: an image compiled in its place stands
// on the data file alone. One taken stands on the file as it was read: *keep turns false when the file
// changed since.
BYTE* TakeImageFile(SETTING_CONTEXT* ctx, LPCWSTR path, const DATA_BYTES& data, const DATA_FILE_RECORD& source,
                    bool installed, const dfc::DfcCodePageScope& codePage, int* mayWrite, bool* drop, bool* keep) {
  bool found = false;
  BYTE* loaded = nullptr;
  kvp::ReadRecord fileRead;
  {
    kvp::Recording reading{kvp::Recording::Detached{}};
    loaded = LoadImageOf(path, source, codePage, &found);
    fileRead = reading.Finish();
  }
  // Without set-up's record, or against it, the compile judges the file, and refuses it where a record is
  // due or the bytes are not the recorded ones.
  if (loaded && !installed) {
    GlobalFree(loaded);
    return nullptr;
  }
  if (!loaded) {
    *drop = found;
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
      ImgRelocate(loaded, dfc::Get<uint32_t>(loaded, DFC_OFF(COMPILED_IMAGE_HEADER, TotalLength)))) {
    if (!fileRead.Reuse()) *keep = false;
    return loaded;
  }
  // Another version, or a file that does not check out: never trusted, never kept.
  GlobalFree(loaded);
  *drop = true;
  return nullptr;
}

// The entry's image for a context of a printer of the model `model`, which the context holds from now on
// (under the cache's lock): null with ERROR_FILE_CORRUPT when the image is of another model than set-up
// recorded for the printer, or was made without the ".SUM" record set-up keeps beside the data file of
// every printer it records a model of.
COMPILED_IMAGE* Hand(SETTING_CONTEXT* ctx, IMAGE_CACHE_ENTRY* e, const PRINTER_MODEL& model) {
  const auto* name = reinterpret_cast<const WCHAR*>(dfc::Get<uint64_t>(e->image, DFC_OFF(COMPILED_IMAGE_HEADER, UIResDLLName)));
  if (OfAnotherModel(model, name) || (model.recorded && e->recordMissing)) {
    SetLastError(ERROR_FILE_CORRUPT);
    return nullptr;
  }
  try {
    if (std::find(e->holders.begin(), e->holders.end(), ctx) == e->holders.end()) e->holders.push_back(ctx);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // an image no context holds may go at any time
    return nullptr;
  }
  return reinterpret_cast<COMPILED_IMAGE*>(e->image);
}

// The image of the data file as it is now, from the ".BCS" file or a fresh compile, added to the cache with
// the record of what making it read, and handed to the context as Hand hands it; null with the error of the
// read or the compile. The caller holds the global mutex.
COMPILED_IMAGE* MakeAndHand(SETTING_CONTEXT* ctx, const std::string& root, LPCWSTR path, const PRINTER_MODEL& model) {
  BYTE* image = nullptr;
  bool compiled = false, drop = false, keep = true;
  int mayWrite = 1;
  RecordState state = RecordState::kMissing;
  kvp::ReadRecord read;
  DWORD error = ERROR_SUCCESS;
  {
    kvp::Recording making;
    DATA_BYTES data;
    if (!ReadDataFile(path, &data)) return nullptr;
    const DATA_FILE_RECORD source = RecordOf(data.block, data.size);
    // The image file's mark, the version probe and a compile test lead bytes alike.
    const dfc::DfcCodePageScope codePage;
    DATA_FILE_RECORD kept{};
    state = ReadDataFileRecord(path, &kept);
    const bool installed = MatchesRecord(model, state, kept, source);
    image = TakeImageFile(ctx, path, data, source, installed, codePage, &mayWrite, &drop, &keep);
    if (!image) {
      image = CompileBytes(data, source, model, installed, state == RecordState::kDenied);
      compiled = image != nullptr;
    }
    error = GetLastError();
    read = making.Finish();
  }
  // What the image file needs is done once the recording ended: the image stands on none of it.
  if (drop) KvGoOnAfterFailure(ImgDeleteImageFile(path), kUntrustedImage);
  if (compiled) {
    image = FinishCompiledImage(ctx, path, image, mayWrite);
    error = GetLastError();
  }
  IMAGE_CACHE_ENTRY* e = image ? ImgCacheNewEntry(image, path) : nullptr;
  if (image && !e) {
    GlobalFree(image);
    error = ERROR_NOT_ENOUGH_MEMORY;
  }
  if (!e) {
    SetLastError(error);
    return nullptr;
  }
  e->root = root;
  e->recordMissing = state == RecordState::kMissing;
  // A making that changed something, or whose image file changed since it was taken, must run again to be
  // judged: its image is the context's now, and no later acquisition takes it.
  if (keep && read.Keepable())
    e->read = std::move(read);
  else
    e->fallen = true;
  std::lock_guard<std::mutex> g(g_cacheGuard);
  e->used = ++g_cache.acquisitions;
  Append(e);
  COMPILED_IMAGE* handed = Hand(ctx, e, model);
  error = GetLastError();
  DropIdle(e);
  SetLastError(error);
  return handed;
}
}  // namespace

COMPILED_IMAGE* ImgAcquire(SETTING_CONTEXT* ctx) {
  if (!ctx) return nullptr;
  // The change watch's queue is taken once for the whole acquisition: the printer's answers and the image
  // each stand on a record, and a hit reads no file.
  kvp::StoreReadScope oneLook;
  const std::string root = kvp::MachineRoot();
  std::shared_ptr<const PRINTER_FACTS> facts = PrinterFactsOf(ctx->printer2, root);
  if (!facts) return nullptr;
  const LPCWSTR path = facts->dataPath.c_str();
  {
    std::lock_guard<std::mutex> g(g_cacheGuard);
    if (IMAGE_CACHE_ENTRY* e = FindStanding(root, facts->dataPath)) return Hand(ctx, e, facts->model);
  }
  StgLockSharedFiles(ctx);
  COMPILED_IMAGE* result = nullptr;
  {
    // Another thread of this process may have added the image while this one waited for the mutex.
    std::unique_lock<std::mutex> g(g_cacheGuard);
    if (IMAGE_CACHE_ENTRY* e = FindStanding(root, facts->dataPath)) {
      result = Hand(ctx, e, facts->model);
    } else {
      g.unlock();
      result = MakeAndHand(ctx, root, path, facts->model);
    }
  }
  // Why there is no image (a damaged data file) outlives the unlock.
  const DWORD error = GetLastError();
  StgUnlockSharedFiles(ctx);
  if (!result) SetLastError(error);
  return result;
}

std::vector<std::string> img::test::KeptReadPaths(LPCWSTR dataPath) {
  const std::string root = kvp::MachineRoot();
  std::lock_guard<std::mutex> g(g_cacheGuard);
  for (const IMAGE_CACHE_ENTRY* e = g_cache.first; e; e = e->next)
    if (!e->fallen && e->read && SamePath(e, root, kvp::WView(dataPath))) return e->read.Paths();
  return {};
}
