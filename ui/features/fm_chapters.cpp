// Chapters and special-page trays: the interface library's chapter commands. The media-type copy
// between the special pages is the common chapter module's own.
#include "features/fm_modules.h"

#include "settings/feature_modules.h"

KV_FM_COMMAND(FmChapterModuleCommand) {
  if (!ctx || command < 303 || command > 307) return 0;
  return StgChapterModuleCommand(ctx, command, privateData);
}
