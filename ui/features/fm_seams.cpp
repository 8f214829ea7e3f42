// Least bodies of the feature-dialog services the sheets call, until the feature dialogs are built:
// no preset is stored, nothing is loaded or written, and nothing is found.
#include "features/fm_modules.h"
#include "kvseam.h"
#include "settings/feature_modules.h"

KV_SEAM(FmWatermarkMessage) KV_FM_MESSAGE(FmWatermarkMessage) { return 0; }
KV_SEAM(FmWatermarkNotify) KV_FM_NOTIFY(FmWatermarkNotify) { return 0; }
// Until the interface's own forms exist, these rows keep the common handlers this library used before.
KV_SEAM(FmCmmCommand) KV_FM_COMMAND(FmCmmCommand) { return StgCmmModuleCommand(ctx, command, privateData); }
KV_SEAM(FmCmmMessage) KV_FM_MESSAGE(FmCmmMessage) { return 0; }
KV_SEAM(FmChapterMessage) KV_FM_MESSAGE(FmChapterMessage) { return 0; }
KV_SEAM(FmChapterEvent) KV_FM_NOTIFY(FmChapterEvent) { return StgChapterModuleEvent(ctx, code, arg, privateData); }
KV_SEAM(FmFontSubstMessage) KV_FM_MESSAGE(FmFontSubstMessage) { return 0; }
