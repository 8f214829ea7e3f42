// The compiled image of a context: how it is obtained (process cache, the ".BCS" file beside the driver
// data file, or a fresh compile stored as a new ".BCS" file) and the read-only questions every other
// part asks of it (nodes, options, defaults, rule rows, papers, fonts).
//
// A relocated image holds addresses in its reference fields; its records may sit at any even offset,
// so every field is read through the memcpy accessors of dfc_image.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "driverdata/dfc_image.h"
#include "kvplat/types.h"

struct SETTING_CONTEXT;
struct COMPILED_IMAGE;  // the image bytes; opaque outside this code
namespace dfc {
struct COMPILE_RECORD;
}

// ---- acquisition (file and cache) ---------------------------------------------------------------------

// The image of the context's printer's data file as the machine holds it now: from the process cache while
// the record of what making the image read stands (kvplat/kept.h: no file is read then), else under the
// global mutex from the ".BCS" file or a fresh compile. Null when the printer's data file cannot be found,
// read or compiled, or (with ERROR_FILE_CORRUPT) when the image is of another model than set-up recorded
// for the printer, or made without the ".SUM" record set-up keeps for such a printer. The image is owned by
// the cache, never by the context; the context holds it until it lets go of it (ImgLetGo), and may ask
// again any number of times. What the acquisition read is a read of every record the thread is making.
COMPILED_IMAGE* ImgAcquire(SETTING_CONTEXT* ctx);
// The context no longer carries the image it acquired (its release): an image of bytes the data file no
// longer holds is freed with the last context that carried it.
void ImgLetGo(const SETTING_CONTEXT* ctx);
// A copy of the ".BCS" file beside the data file (not relocated) when it was compiled from the bytes the
// data file holds now (their length and digest, which the image keeps) under the system's code page and
// lead bytes as they are now; null when either file is missing, the image keeps other bytes' mark, another
// code page's or none, is no longer than the header or of a size other than its TotalLength. The data file
// is read whole for it; its times decide nothing.
BYTE* ImgLoadImageFile(LPCWSTR dataPath);
// dest (260 characters): the data path with the text after its last '.' replaced by "BCS" (".BCS"
// appended without a '.'); empty when it does not fit.
void ImgMakeImagePath(WCHAR* dest, LPCWSTR dataPath);
// Writes the image (offset form, TotalLength bytes) beside the data file: aside first, then renamed over
// the ".BCS" file, so no reader ever sees a partial file. 1 written, 0 not.
[[nodiscard]] BOOL ImgWriteImageFile(const BYTE* image, LPCWSTR dataPath);
// Deletes the ".BCS" file beside the data file. TRUE deleted; FALSE when it could not be (or the path
// does not fit), the last error says why.
[[nodiscard]] BOOL ImgDeleteImageFile(LPCWSTR dataPath);
// Compiles the data file, read whole once, into a new relocated image (GlobalFree) that keeps the length
// and digest of the bytes read, writing the ".BCS" file first when mayWrite is set and (without a context)
// or the image's FileVersion is the library's data version.
// Null with ERROR_FILE_CORRUPT for a file that is not whole: empty, a folder, not text, cut inside a
// statement or feature, lacking what every job needs, other than the file its ".SUM" record describes (or
// with that record damaged, or missing where one is due), or of another model than set-up recorded for the
// context's printer; with the error of the open for a file that is not there, ERROR_FILE_TOO_LARGE for one
// past the largest image (256 MiB).
BYTE* DfcCompileDataFile(SETTING_CONTEXT* ctx, LPCWSTR dataPath, int mayWrite);

// The record set-up keeps beside the data file it installed (the data path with "SUM" as its extension):
// the file's length and 128-bit digest. A compile, and the taking of a ".BCS" file, hold the file's bytes
// against it (an image of the process cache was held against it when it was made). A record that is
// damaged (a folder, bytes that are no record, a record of the earlier layout that kept a CRC-32) refuses
// the file until set-up records it anew; so does a missing one for a printer that set-up set up (it keeps
// the printer's model beside the record); a file of no such printer without a record is judged by its
// text alone.
// The record is a DATA_FILE_RECORD (dfc_image.h), the same record an image keeps of its own source.
// dest (260 characters): the record's path beside the data file; empty when it does not fit.
void ImgMakeRecordPath(WCHAR* dest, LPCWSTR dataPath);
// Records the data file as it is now (set-up, after installing it): 1 written, 0 not (no file, no room).
BOOL ImgRecordDataFile(LPCWSTR dataPath);
// 1 when the data file's record is there and reads as one (whatever file it describes), else 0.
BOOL ImgDataFileRecorded(LPCWSTR dataPath);
// Whether a parsed file that describes a whole printer (it names the resource library of its dialogs and
// texts) lacks what every job needs: the job's start and end command groups, their command texts and the
// features they name, or the paper feature. A copy cut between two statements reads as whole text and
// shows only here; a piece of features alone names no resource library and is not held to them.
bool ImgLacksJobParts(const dfc::COMPILE_RECORD& rec);
// The model a data file is written for, as the file tells it: the resource library of its dialogs and
// texts (its UIResDLLName, "" when it names none), which every other model of the family names otherwise.
// Set-up keeps the model of the file it installs in the printer's data; a compile of a file of another
// model, or an image of one, is then refused as a damaged file for that printer.
inline constexpr WCHAR kDataFileModelValue[] = u"DataFileModel";
// The model of a data file's bytes into `model`; false when the bytes do not parse.
bool ImgModelOfDataBytes(const void* bytes, size_t size, std::u16string* model);
// Records the model of the printer's data file as it is now (set-up, after installing it): 1 written, 0 not
// (the last error ERROR_SUCCESS when the file tells no model, else why).
BOOL ImgRecordDataFileModel(HANDLE printer, LPCWSTR dataPath);
// Checks an image in offset form against its length and relocates it. 0 (image untouched) when any
// reference does not check out.
BOOL ImgRelocate(BYTE* image, size_t length);

// Process cache, keyed by the machine root and the data file's full path (compared case-insensitively, as
// the file system compares names), each image standing on the record of what making it read: the data
// file's bytes, its ".SUM" record, the system profile (the code page) and the ".BCS" file it was taken
// from. An image whose record fell is taken by no acquisition again; it stays while a context carries it
// (contexts made earlier still use it), and is freed with the last of them. A few images no context
// carries are kept for the next context; past them the least recently taken goes. ImgCacheLookup answers
// by the record of the bytes an image was compiled from, whatever its record says; an image added by
// ImgCacheAdd stands on no record, and goes with the next acquisition that makes an image.
struct IMAGE_CACHE_ENTRY;
IMAGE_CACHE_ENTRY* ImgCacheNewEntry(BYTE* image, LPCWSTR dataPath);
BYTE* ImgCacheLookup(LPCWSTR dataPath, const DATA_FILE_RECORD& source);
void ImgCacheAdd(BYTE* image, LPCWSTR dataPath);
// Frees every cached image and entry (library detach).
void ImgFreeCache();
// Number of cached images.
int ImgCacheCount();

// The library's data version ("8.63") as the model block holds it.
const WCHAR* ImgExpectedDataVersion(SETTING_CONTEXT* ctx);

namespace img::test {
// Called between chunks of an image-file write (after `written` bytes); tests use it to kill a writer.
void SetWriteChunkHook(void (*hook)(size_t written));
// Number of compilations DfcCompileDataFile ran in this process.
int CompileCount();
// The host paths the record of the image kept for the data file (on the current root) names; none when no
// standing image is kept.
std::vector<std::string> KeptReadPaths(LPCWSTR dataPath);
}  // namespace img::test

// ---- queries --------------------------------------------------------------------------------------------

// Node and rule-row references are addresses inside the relocated image (0 for none).
using IMG_REF = uint64_t;

IMG_REF ImgFindNode(SETTING_CONTEXT* ctx, WORD id);
IMG_REF ImgGetRuleRow(SETTING_CONTEXT* ctx, WORD id);
WORD ImgGetNodeType(SETTING_CONTEXT* ctx, WORD id);
WORD ImgGetNodeFlags(SETTING_CONTEXT* ctx, WORD id);
DWORD ImgGetDefaultValue(SETTING_CONTEXT* ctx, WORD id);
IMG_REF ImgGetOptionList(SETTING_CONTEXT* ctx, WORD id, WORD* defaultIndex);
int ImgGetOptionCount(SETTING_CONTEXT* ctx, WORD id);
int ImgCountList(IMG_REF first);
IMG_REF ImgFindActiveNode(SETTING_CONTEXT* ctx, WORD id);
IMG_REF ImgFindNodeVariant(SETTING_CONTEXT* ctx, WORD id, int which);
IMG_REF ImgFindNodeOfRow(SETTING_CONTEXT* ctx, int row);
// The nodes of the settings without a header slot, found in one walk of the feature list: a loop over
// every setting row asks them here instead of walking the list once per such row. Valid while the
// context keeps its image (the image never changes once loaded).
// The two free-size settings whose active node is a variant chosen by the settings; every other
// setting's active node is its own.
inline bool ImgHasActiveVariant(WORD id) { return id == 340 || id == 341; }
class ImgUnslottedNodes {
 public:
  explicit ImgUnslottedNodes(SETTING_CONTEXT* ctx);
  // As ImgFindActiveNode(ctx, id). Inline with Find: the loops over every setting row ask it once a row.
  IMG_REF FindActive(SETTING_CONTEXT* ctx, WORD id) const {
    // A setting whose active node is a variant goes the long way; every other's is its own node.
    return ImgHasActiveVariant(id) ? ImgFindActiveNode(ctx, id) : Find(id);
  }
  // As ImgFindNode(ctx, id) of the context it was made for, and the setting's default as
  // ImgGetDefaultValue(ctx, id) gives it.
  IMG_REF Find(WORD id) const {
    if (id == 0) return 0;
    if (const int slot = dfc::SlotIndex(id); slot >= 0) return image_ ? dfc::Get<uint64_t>(image_, dfc::SlotOffset(slot)) : 0;
    return Unslotted(id);
  }
  DWORD DefaultValue(WORD id) const;

 private:
  IMG_REF Unslotted(WORD id) const;  // the first node of a setting without a header slot
  const BYTE* image_;                            // the context's image, for the header slots
  std::vector<std::pair<WORD, IMG_REF>> nodes_;  // by id; the first node of an id comes first
};
IMG_REF ImgFindNodeByKey(SETTING_CONTEXT* ctx, WORD key);
IMG_REF ImgFindNodeByKey2(SETTING_CONTEXT* ctx, WORD key);
const WCHAR* ImgGetUIResDLLName(SETTING_CONTEXT* ctx);
// The same default rule on an image header in offset form (the image under construction): base is the
// start of the block the header's offsets count from.
DWORD ImgGetDefaultOf(WORD id, const BYTE* base, size_t length);

// Node fields.
inline WORD ImgNodeSettingId(IMG_REF n) { return n ? DFC_GET(n, IMAGE_NODE, settingId) : 0; }
inline WORD ImgNodeKey(IMG_REF n) { return n ? DFC_GET(n, IMAGE_NODE, key) : 0; }
inline WORD ImgNodeType(IMG_REF n) { return n ? DFC_GET(n, IMAGE_NODE, type) : 0; }
inline IMG_REF ImgNodeRule(IMG_REF n) { return n ? DFC_GET(n, IMAGE_NODE, rule) : 0; }
inline IMG_REF ImgNodeOptions(IMG_REF n) { return n ? DFC_GET(n, IMAGE_NODE, options) : 0; }
// Every record of a list starts with its next reference.
inline IMG_REF ImgNext(IMG_REF r) { return r ? DFC_GET(r, IMAGE_OPTION, next) : 0; }
inline WORD ImgOptionValue(IMG_REF o) { return o ? DFC_GET_AS(WORD, o, IMAGE_OPTION, value) : 0; }

// Papers (0.1 mm, width first).
struct IMG_RECT {
  LONG left, top, right, bottom;
};
int ImgGetPaperArea(SETTING_CONTEXT* ctx, IMG_RECT* rect, LONG pair[2], DWORD paper);
int ImgFindPaperArea(SETTING_CONTEXT* ctx, IMG_RECT* rect, LONG pair[2], DWORD paper);
int ImgGetPaperSizeOf(SETTING_CONTEXT* ctx, LONG size[2], WORD id);
int ImgGetCurrentPaperSize(SETTING_CONTEXT* ctx, LONG size[2]);
int ImgGetOutPaperSize(SETTING_CONTEXT* ctx, LONG size[2]);
int ImgGetCustomPaperSize(SETTING_CONTEXT* ctx, LONG size[2], DWORD code, int oriented);
int ImgGetCustomPaperSizeOriented(SETTING_CONTEXT* ctx, LONG size[2], DWORD code);
int ImgGetCustomPaperSizeStored(SETTING_CONTEXT* ctx, LONG size[2], DWORD code);
DWORD ImgFindPaperBySize(SETTING_CONTEXT* ctx, LONG width, LONG length, int tolerant);

// Resolutions: the row of a resolution code in the model's resolution table; none for code 0 and for a
// code without a row.
struct RESOLUTION_ROW;
const RESOLUTION_ROW* ImgFindResolutionRow(DWORD code);

// Fonts.
struct DEVICE_FONT_REC {
  DWORD id;
  WCHAR name[32];
};
static_assert(sizeof(DEVICE_FONT_REC) == 68);
struct FONT_SUBST_REC {
  WCHAR trueTypeName[32];
  WCHAR deviceName[32];
};
static_assert(sizeof(FONT_SUBST_REC) == 128);
DEVICE_FONT_REC* ImgCopyDeviceFonts(SETTING_CONTEXT* ctx, int* count);
DEVICE_FONT_REC* ImgCopyCartridgeFonts(SETTING_CONTEXT* ctx, int* count);
FONT_SUBST_REC* ImgCopyFontSubstitutions(SETTING_CONTEXT* ctx, int* count);
