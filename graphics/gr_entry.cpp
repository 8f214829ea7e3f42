// Entry points of the graphics library: load and unload, driver information and the hook table.
#include <cstring>

#include "config/resource_strings.h"
#include "driverdata/img_image.h"
#include "gr_builds.h"
#include "gr_hooks.h"
#include "gr_pdev.h"
#include "kvplat/error.h"
#include "settings/context.h"

namespace {

HMODULE g_module = nullptr;  // kept at process attach

// The entry points have different signatures, while the table holds one generic pointer type; the
// engine calls each by the signature its index stands for.
#define GR_HOOK(index, fn) DRVFN{index, reinterpret_cast<PFN>(&fn)}

}  // namespace

// DrvEnableDriver reports the row count as its own literal 30, so adding or removing a row means
// changing both numbers. A row too few would leave a zeroed entry in the table.
const DRVFN GR_HOOK_TABLE[30] = {
    GR_HOOK(INDEX_DrvEnablePDEV, DrvEnablePDEV),
    GR_HOOK(INDEX_DrvDisablePDEV, DrvDisablePDEV),
    GR_HOOK(INDEX_DrvCompletePDEV, DrvCompletePDEV),
    GR_HOOK(INDEX_DrvResetPDEV, DrvResetPDEV),
    GR_HOOK(INDEX_DrvEnableSurface, DrvEnableSurface),
    GR_HOOK(INDEX_DrvDisableSurface, DrvDisableSurface),
    GR_HOOK(INDEX_DrvStartPage, DrvStartPage),
    GR_HOOK(INDEX_DrvSendPage, DrvSendPage),
    GR_HOOK(INDEX_DrvStartDoc, DrvStartDoc),
    GR_HOOK(INDEX_DrvEndDoc, DrvEndDoc),
    GR_HOOK(INDEX_DrvStartBanding, DrvStartBanding),
    GR_HOOK(INDEX_DrvNextBand, DrvNextBand),
    GR_HOOK(INDEX_DrvBitBlt, DrvBitBlt),
    GR_HOOK(INDEX_DrvStretchBlt, DrvStretchBlt),
    GR_HOOK(INDEX_DrvStrokePath, DrvStrokePath),
    GR_HOOK(INDEX_DrvFillPath, DrvFillPath),
    GR_HOOK(INDEX_DrvStrokeAndFillPath, DrvStrokeAndFillPath),
    GR_HOOK(INDEX_DrvRealizeBrush, DrvRealizeBrush),
    GR_HOOK(INDEX_DrvEscape, DrvEscape),
    GR_HOOK(INDEX_DrvGetGlyphMode, DrvGetGlyphMode),
    GR_HOOK(INDEX_DrvDitherColor, DrvDitherColor),
    GR_HOOK(INDEX_DrvCopyBits, DrvCopyBits),
    GR_HOOK(INDEX_DrvQueryFont, DrvQueryFont),
    GR_HOOK(INDEX_DrvQueryFontData, DrvQueryFontData),
    GR_HOOK(INDEX_DrvQueryFontTree, DrvQueryFontTree),
    GR_HOOK(INDEX_DrvIcmCreateColorTransform, DrvIcmCreateColorTransform),
    GR_HOOK(INDEX_DrvIcmDeleteColorTransform, DrvIcmDeleteColorTransform),
    GR_HOOK(INDEX_DrvStretchBltROP, DrvStretchBltROP),
    GR_HOOK(INDEX_DrvQueryAdvanceWidths, DrvQueryAdvanceWidths),
    GR_HOOK(INDEX_DrvTextOut, DrvTextOut),
};

// Null until the process attach has run.
HMODULE GrGetModuleHandle() { return g_module; }

// Reasons 1 and 0 are process attach and detach; thread notifications fall through with TRUE. At
// detach the locks go last, after the caches and libraries have been released.
KVAPI BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  if (reason == 1) {
    g_module = module;
    GrFillLibraryHooks();  // before any other call into the library
    StgInitLibraryLocks();
  } else if (reason == 0) {
    ImgFreeCache();
    StgPurgeContextCache(1);
    CfgReleaseResourceLibraries();  // after the last context that borrowed one
    StgFreeLibraryLocks();
  }
  return TRUE;
}

KVAPI BOOL DrvQueryDriverInfo(DWORD query, void* buffer, DWORD size, DWORD* needed) {
  if (query != DRVQUERY_USERMODE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The size is reported before the buffer is checked, so a caller may ask with a null buffer and
  // read it despite ERROR_INSUFFICIENT_BUFFER.
  if (needed) *needed = sizeof(DWORD);
  if (!buffer || size < sizeof(DWORD)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // A nonzero DWORD answers that the driver runs in user mode.
  DWORD one = 1;
  std::memcpy(buffer, &one, sizeof(one));
  return TRUE;
}

// The engine's version is checked first, and `data` stays unwritten on either failure.
KVAPI BOOL DrvEnableDriver(ULONG engineVersion, ULONG size, DRVENABLEDATA* data) {
  if (engineVersion < GR_MIN_ENGINE_VERSION) {
    SetLastError(ERROR_BAD_DRIVER_LEVEL);
    return FALSE;
  }
  if (size < sizeof(DRVENABLEDATA) || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  data->iDriverVersion = GR_DRIVER_VERSION;
  data->c = 30;
  // The engine receives the static table itself, not a copy, so it stays valid while the library
  // is loaded. The cast only satisfies the field's type.
  data->pdrvfn = const_cast<DRVFN*>(GR_HOOK_TABLE);
  // Process attach has already made this call, so StgInitLibraryLocks must tolerate being
  // repeated.
  StgInitLibraryLocks();
  return TRUE;
}

// Nothing to undo here: the hook table is static, and the locks are freed at process detach.
KVAPI void DrvDisableDriver() {}
