// Least bodies of the feature-dialog services the sheets call, until the feature dialogs are built:
// no preset is stored, nothing is loaded or written, and nothing is found.
#include "features/fm_modules.h"
#include "kvseam.h"
#include "settings/feature_modules.h"

KV_SEAM(FmFindPresetByName) int FmFindPresetByName(SETTING_CONTEXT*, const WCHAR*, int) { return -1; }
KV_SEAM(FmPostDuplicatePresetName) int FmPostDuplicatePresetName(SETTING_CONTEXT*, HWND, int) { return -1; }
KV_SEAM(FmReadPresetListText) void FmReadPresetListText(SETTING_CONTEXT*, CONTROL_DESC*, int, int, WCHAR* dest) {
  if (dest) dest[0] = 0;
}
KV_SEAM(FmPresetsMessage) KV_FM_MESSAGE(FmPresetsMessage) { return 0; }
KV_SEAM(FmPresetsNotify) KV_FM_NOTIFY(FmPresetsNotify) { return 0; }
// Until the interface's own forms exist, these rows keep the common handlers this library used before.
KV_SEAM(FmCmmCommand) KV_FM_COMMAND(FmCmmCommand) { return StgCmmModuleCommand(ctx, command, privateData); }
KV_SEAM(FmCmmMessage) KV_FM_MESSAGE(FmCmmMessage) { return 0; }
KV_SEAM(FmOptionMessage) KV_FM_MESSAGE(FmOptionMessage) { return 0; }
