// Least bodies of the feature-dialog services the sheets call, until the feature dialogs are built:
// no preset is stored, nothing is loaded or written, and nothing is found.
#include "features/fm_modules.h"
#include "kvseam.h"
#include "settings/feature_modules.h"

KV_SEAM(FmIsPresetWritableAt) int FmIsPresetWritableAt(SETTING_CONTEXT*, int) { return 0; }
KV_SEAM(FmNewPresetFileName) void FmNewPresetFileName(SETTING_CONTEXT*, WCHAR* buffer) {
  if (buffer) buffer[0] = 0;
}
KV_SEAM(FmPresetNameBuffer) char* FmPresetNameBuffer(SETTING_CONTEXT*) { return nullptr; }
KV_SEAM(FmPresetCommentBuffer) char* FmPresetCommentBuffer(SETTING_CONTEXT*) { return nullptr; }
KV_SEAM(FmEnsurePresetFile) void FmEnsurePresetFile(SETTING_CONTEXT*, int) {}
KV_SEAM(FmSavePreset) int FmSavePreset(SETTING_CONTEXT*, const WCHAR*) { return 0; }
KV_SEAM(FmSelectPreset) void FmSelectPreset(SETTING_CONTEXT*, int) {}
KV_SEAM(FmStoreCustomSizes) void FmStoreCustomSizes(SETTING_CONTEXT*) {}
KV_SEAM(FmIsPresetWritable) int FmIsPresetWritable(SETTING_CONTEXT*, const WCHAR*) { return 1; }
KV_SEAM(FmCustomSizeCount) int FmCustomSizeCount(SETTING_CONTEXT*) { return 0; }
KV_SEAM(FmLoadCustomSizeSection) void FmLoadCustomSizeSection(SETTING_CONTEXT*, const WCHAR*) {}
KV_SEAM(FmLoadModelStamp) void FmLoadModelStamp(SETTING_CONTEXT*, int) {}
KV_SEAM(FmResavePresets) void FmResavePresets(SETTING_CONTEXT*) {}
KV_SEAM(FmResaveQualityEntries) void FmResaveQualityEntries(SETTING_CONTEXT*) {}
KV_SEAM(FmResaveWatermarks) void FmResaveWatermarks(SETTING_CONTEXT*) {}
KV_SEAM(FmResaveCustomSizes) void FmResaveCustomSizes(SETTING_CONTEXT*) {}
KV_SEAM(FmSavePresetFile) int FmSavePresetFile(SETTING_CONTEXT*, const WCHAR*) { return 0; }
KV_SEAM(FmSaveQualityFile) int FmSaveQualityFile(SETTING_CONTEXT*, const WCHAR*) { return 0; }
KV_SEAM(FmLoadPreset) void FmLoadPreset(SETTING_CONTEXT*, const WCHAR*) {}
KV_SEAM(FmSavePresetByIndex) int FmSavePresetByIndex(SETTING_CONTEXT*, int) { return 0; }
KV_SEAM(FmWatermarkMessage) KV_FM_MESSAGE(FmWatermarkMessage) { return 0; }
KV_SEAM(FmWatermarkNotify) KV_FM_NOTIFY(FmWatermarkNotify) { return 0; }
// Until the interface's own forms exist, these rows keep the common handlers this library used before.
KV_SEAM(FmCmmCommand) KV_FM_COMMAND(FmCmmCommand) { return StgCmmModuleCommand(ctx, command, privateData); }
KV_SEAM(FmCmmMessage) KV_FM_MESSAGE(FmCmmMessage) { return 0; }
KV_SEAM(FmChapterMessage) KV_FM_MESSAGE(FmChapterMessage) { return 0; }
KV_SEAM(FmChapterEvent) KV_FM_NOTIFY(FmChapterEvent) { return StgChapterModuleEvent(ctx, code, arg, privateData); }
KV_SEAM(FmFontSubstMessage) KV_FM_MESSAGE(FmFontSubstMessage) { return 0; }
