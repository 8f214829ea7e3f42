// DrvResetPDEV and the DEVMODE merge of a reset within a document.
#include "gr_reset.h"

#include <algorithm>
#include <cstring>

#include "gr_hooks.h"
#include "gr_brush.h"
#include "gr_pdev.h"
#include "gr_text.h"
#include "kvplat/error.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/item_records.h"
#include "settings/model_tables.h"
#include "settings/modules.h"
#include "settings/setting_ids.h"

namespace {

// A field of the DEVMODE by its setting; `bytes` 0 takes the setting's stored length.
struct Field {
  WORD id;
  DWORD bytes;
};

constexpr WORD kPaperSizeKept = 1024;  // the old copy's output paper that lets the paper settings follow

constexpr Field kMatchFields[] = {{sid::dmColor, 0}, {sid::dmPrintQuality, 0}, {sid::rdmFuncSelectDuplex, 0}};

constexpr Field kPageFields[] = {
    {sid::rdmExtPrintArea, 0}, {sid::dmOrientation, 0}, {sid::dmPaperSize, 0}, {sid::dmCopies, 0},
    {sid::rdmScaleH, 0},       {sid::rdmScaleV, 0},
};
// The output paper size has to stay first: GrTakePageSettings reads element 0 to decide whether
// this group is taken at all.
constexpr Field kPaperFields[] = {
    {sid::rdmOutPaperSize, 0}, {sid::dmDefaultSource, 0}, {sid::dmMediaType, 0},
    {sid::rdmMediaType, 0},    {sid::rdmOutputTrayID, 0},
};
// Two entries carry their own byte count, 1 and 2, so that just these bytes from the field's
// offset are copied instead of the setting's stored length.
constexpr Field kQualityFields[] = {
    {sid::rdmImagePrint, 0},           {sid::rdmColorProcess, 0},         {sid::rdmExtOutputEMFSpool, 0},
    {sid::rdmColorMatching, 0},        {sid::rdmColorMatchingMode, 0},    {sid::rdmICMType, 0},
    {sid::rdmICMIntent, 0},            {sid::rdmAdjustMode, 0},           {sid::rdmAdjustObject, 0},
    {sid::rdmColorMode, 0},            {sid::rdmCharBlack, 0},            {sid::rdmAutoCorrectPhoto, 0},
    {sid::rdmDitherType, 0},           {sid::rdmBrightness, 0},           {sid::rdmContrast, 0},
    {sid::rdmSaturation, 0},           {sid::rdmColorBalanceR, 0},        {sid::rdmColorBalanceG, 0},
    {sid::rdmColorBalanceB, 0},        {sid::rdmPlaneUseCMYKCyan, 1},     {sid::rdmDstResolutionBoth, 0},
    {sid::rdmQualityFunc168Line, 2},   {sid::rdmUseUserMacro, 0},         {sid::rdmPrintMacro, 0},
    {sid::rdmBalanceMacro, 0},         {sid::rdmUserPrintMacro, 0},       {sid::rdmTTFont, 0},
    {sid::rdmResBorder, 0},            {sid::rdmSmoothing, 0},            {sid::rdmExtOutputprinterSide, 0},
    {sid::rdmCosmeticLine, 0},         {sid::rdmFuncSelectTonerSave, 0},  {sid::rdmTonerSave, 0},
    {sid::rdmTonerSaveDensityType, 0}, {sid::rdmTonerSaveDensityText, 0}, {sid::rdmTonerSaveDensityLine, 0},
    {sid::rdmTonerSaveDensityImage, 0},
};

constexpr WORD kJobLogItems[] = {sid::rdmUserCode,     sid::rdmOwnerName, sid::rdmJOBPassword,
                                 sid::rdmUserID,       sid::rdmDocumentName, sid::rdmTelNo,
                                 sid::rdmTelLine,      sid::rdmStoredPassword};
constexpr WORD kAuthenticationItems[] = {sid::wdmAuthenticationUserName, sid::wdmAuthenticationNetworkKey,
                                         sid::wdmAuthenticationPassword};

// The public part plus the driver's private part. Widening to DWORD before adding keeps two WORD
// sizes from wrapping.
DWORD CopyBytes(const DEVMODEW* dm) { return DWORD(dm->dmSize) + dm->dmDriverExtra; }

// Where a field lies in a DEVMODE: false for a setting outside the DEVMODE.
bool Locate(const Field& f, DWORD* offset, DWORD* bytes) {
  // The lookup takes no settings context and no copy, so a field has the same offset and length in
  // the old copy, the new copy and the work buffer.
  const ITEM_DESC* row = StgFindItem(nullptr, f.id);
  if (!row || StgTypeBlock(row->type) != 1) return false;
  *offset = DWORD(row->offset);
  *bytes = f.bytes ? f.bytes : StgTypeLength(row->type);
  // A length of zero counts as not found; otherwise a comparison of no bytes would pass as a
  // match.
  return *bytes != 0;
}

// The field's bytes in a copy of `size` bytes, or none when it lies outside.
const BYTE* At(const void* copy, DWORD size, const Field& f, DWORD* bytes) {
  DWORD offset = 0;
  // The offset is checked first so that the subtraction cannot wrap. With size 220, offset 218 and
  // 4 bytes, 4 > 220 - 218 and the field is refused.
  if (!Locate(f, &offset, bytes) || offset > size || *bytes > size - offset) return nullptr;
  return static_cast<const BYTE*>(copy) + offset;
}

template <size_t N>
void Take(BYTE* work, DWORD workBytes, const DEVMODEW* from, const Field (&fields)[N]) {
  for (const Field& f : fields) {
    DWORD bytes = 0;
    const BYTE* src = At(from, CopyBytes(from), f, &bytes);
    // The cast is sound because `work` itself is writable; At only adds const. Both calls set
    // `bytes` from the field alone, so source and destination lengths agree.
    BYTE* dst = const_cast<BYTE*>(At(work, workBytes, f, &bytes));
    // A field that one side is too short to hold is skipped, and the work buffer keeps the value
    // it had.
    if (src && dst) std::memcpy(dst, src, bytes);
  }
}

void CopyItem(SETTING_CONTEXT* from, SETTING_CONTEXT* to, WORD id) {
  ITEM_DESC* src = StgFindItem(from, id);
  ITEM_DESC* dst = StgFindItem(to, id);
  // The types must agree because the value is read by the source's row and written by the
  // destination's. A setting that either context lacks is left alone.
  if (src && dst && src->type == dst->type) StgWriteValue(to, dst, StgReadValue(from, src));
}

GR_PDEV* CheckedPdev(DHPDEV dhpdev) {
  auto* p = static_cast<GR_PDEV*>(dhpdev);
  return GrIsValidPdev(p) ? p : nullptr;
}

}  // namespace

BOOL GrResetFieldsMatch(const DEVMODEW* oldCopy, const DEVMODEW* newCopy) {
  if (!oldCopy || !newCopy) return FALSE;
  for (const Field& f : kMatchFields) {
    DWORD bytes = 0;
    // Each copy is bounded by its own size, so copies of different lengths can still match as long
    // as both hold the three fields.
    const BYTE* a = At(oldCopy, CopyBytes(oldCopy), f, &bytes);
    const BYTE* b = At(newCopy, CopyBytes(newCopy), f, &bytes);
    if (!a || !b || std::memcmp(a, b, bytes) != 0) return FALSE;
  }
  return TRUE;
}

void GrTakePageSettings(BYTE* work, DWORD workBytes, const DEVMODEW* newCopy) {
  if (!work || !newCopy) return;
  Take(work, workBytes, newCopy, kPageFields);
  DWORD bytes = 0;
  // Read from the work buffer before the paper group is written. The page group does not include
  // the output paper, so this is still the old copy's value.
  const BYTE* out = At(work, workBytes, kPaperFields[0], &bytes);
  DWORD outPaper = 0;
  // The zeroed DWORD takes at most four bytes, so a two-byte field also compares correctly on a
  // little-endian machine: bytes 00 04 read as 1024.
  if (out) std::memcpy(&outPaper, out, std::min<DWORD>(bytes, sizeof outPaper));
  // With any other old output paper, the old output paper, source, media and tray stay in force,
  // although dmPaperSize was already taken with the page group.
  if (outPaper == kPaperSizeKept) Take(work, workBytes, newCopy, kPaperFields);
  Take(work, workBytes, newCopy, kQualityFields);
}

BOOL GrMergeResetDevmode(const DEVMODEW* oldCopy, DEVMODEW* newCopy) {
  if (!oldCopy || !newCopy || !GrResetFieldsMatch(oldCopy, newCopy)) return FALSE;
  DWORD oldBytes = CopyBytes(oldCopy);
  DWORD newBytes = CopyBytes(newCopy);
  // Large enough for the whole old copy and for the library's DEVMODE size. The part past a
  // shorter old copy starts as zeros.
  DWORD workBytes = std::max(oldBytes, StgGetDevmodeSize());
  auto* work = static_cast<BYTE*>(StgAllocZero(workBytes));
  if (!work) return FALSE;
  std::memcpy(work, oldCopy, oldBytes);
  GrTakePageSettings(work, workBytes, newCopy);
  WORD size = newCopy->dmSize, extra = newCopy->dmDriverExtra;
  // Bytes of the new copy past the old copy's length are not touched. With an old copy of 300
  // bytes and a new one of 400, the last 100 stay as they were.
  std::memcpy(newCopy, work, std::min(oldBytes, newBytes));
  // The copy above overwrote both sizes with the old ones; they are put back because CopyBytes
  // derives the extent of this DEVMODE from them.
  newCopy->dmSize = size;
  newCopy->dmDriverExtra = extra;
  StgFree(work);
  return TRUE;
}

void GrCopyJobLogItems(SETTING_CONTEXT* from, SETTING_CONTEXT* to) {
  if (!from || !to) return;
  for (WORD id : kJobLogItems) CopyItem(from, to, id);
  if (StgIsModelFeatureOn(from, 0, 0))
    for (WORD id : kAuthenticationItems) CopyItem(from, to, id);
}

// Moves the running document of `oldPdev` to `newPdev`. TRUE also when no document runs (nothing moves);
// FALSE with ERROR_INVALID_PARAMETER for an invalid context, FALSE when the old stream cannot be flushed
// or the job name cannot be copied.
BOOL DrvResetPDEV(DHPDEV oldPdev, DHPDEV newPdev) {
  GR_PDEV* from = CheckedPdev(oldPdev);
  GR_PDEV* to = CheckedPdev(newPdev);
  // The same context twice is refused as well: clearing the old binding further down would wipe
  // the one just set, and the job name would be freed before it is copied.
  if (!from || !to || from == to) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The texts handed over for the document go with it, handed over before it started or after.
  to->handed = from->handed;
  if (!(from->state & GR_STATE_DOC_STARTED)) return TRUE;
  to->pageCount = from->pageCount;
  from->state |= GR_STATE_TAKEN_OVER;
  to->state |= GR_STATE_TAKEN_OVER | GR_STATE_DOC_STARTED;
  to->jobId = from->jobId;
  // The flush has to come before the binding moves, while the old stream still has its output and
  // write function. Just the binding is handed on below, not the stream's pending data.
  if (!ZsFlush(&from->stream)) return FALSE;

  // The binding moves: the old context forgets it, so that nothing it does later closes the output.
  to->stream.module = from->stream.module;
  to->stream.output = from->stream.output;
  to->stream.write = from->stream.write;
  to->filterChainInUse = from->filterChainInUse;
  to->filterInterface = from->filterInterface;
  to->filterGetInterface = from->filterGetInterface;
  to->filterDisposeInterface = from->filterDisposeInterface;
  from->stream.module = nullptr;
  from->stream.output = nullptr;
  from->stream.write = nullptr;
  from->filterInterface = nullptr;
  from->filterGetInterface = nullptr;
  from->filterDisposeInterface = nullptr;

  // The new context's own name goes first, with pointer and count reset together, so that a failed
  // allocation leaves no dangling name.
  GrHeapFree(to->heap, to->jobName);
  to->jobName = nullptr;
  to->jobNameBytes = 0;
  if (from->jobName) {
    // A negative count is taken as 0, which keeps the conversion to DWORD from turning it into a
    // huge length.
    DWORD bytes = DWORD(std::max<SHORT>(from->jobNameBytes, 0));
    // The copy lives in the new context's heap, the one its name is freed from. The two extra
    // bytes are not part of jobNameBytes.
    to->jobName = static_cast<char*>(GrHeapAlloc(to->heap, bytes + 2));
    if (!to->jobName) return FALSE;
    std::memcpy(to->jobName, from->jobName, bytes);
    to->jobNameBytes = SHORT(bytes);
  }
  GrHandOverColorTransform(from, to);

  if (to->rasterMode) GrCopyJobLogItems(from->settings, to->settings);
  GrFreeGlyphCache(from);
  // Read after the old cache is freed, so the new context continues from whatever generation that
  // leaves.
  to->glyphCache.generation = from->glyphCache.generation;
  to->takeOver = from->takeOver;
  // The flag was copied just above, so the old context decides whether a merge is tried.
  // Pass-through and print method follow only when the DEVMODEs did merge; otherwise the new
  // context keeps its own.
  if (to->takeOver && GrMergeResetDevmode(from->devmode, to->devmode)) {
    to->passThrough = from->passThrough;
    to->printMethod = from->printMethod;
  }
  return TRUE;
}
