// The interface library's feature-module table. It lists the same ten modules as the settings library's
// table in the same order; here every row has a window-message handler, and several rows carry this
// library's own command and notification handlers. A slot this library does not need keeps the common
// empty handler, so the dispatch walks on past it.
#include <cstdint>

#include "features/fm_custom_sizes.h"
#include "features/fm_modules.h"
#include "settings/feature_modules.h"
#include "settings/free_size_module.h"
#include "settings/modules.h"

constexpr FEATURE_MODULE UiFeatureModuleTable[STG_MODULE_COUNT] = {
    {0, nullptr, StgModuleNoCommand, FmPresetsMessage, FmPresetsNotify},                  // presets
    {0, nullptr, StgWatermarkCommand, FmWatermarkMessage, FmWatermarkNotify},             // watermarks (stamps)
    {0, nullptr, FmCmmCommand, FmCmmMessage, StgCmmModuleEvent},                          // colour-matching profiles
    {sizeof(FM_CUSTOM_SIZE_DATA), nullptr, FmCustomSizeCommand, FmCustomSizeMessage, StgCustomSizeEvent},  // custom paper sizes
    {8, nullptr, FmChapterModuleCommand, FmChapterMessage, FmChapterEvent},               // chapters
    {0, nullptr, StgModuleNoCommand, FmOptionMessage, FmOptionNotify},                    // device options page
    {0, nullptr, StgModuleNoCommand, FmFontSubstMessage, StgFontSubstNotify},             // font substitution
    {0, nullptr, StgModuleNoCommand, FmSummaryMessage, StgModuleNoNotify},                // settings summary
    {0, nullptr, FmLockCommand, FmLockMessage, FmLockEvent},                              // administrator locks
    {0, nullptr, FmJobCommand, FmJobMessage, FmJobNotify},                                // job settings
};

const FEATURE_MODULE* UiGetModuleTable(int32_t* count) {
  if (count) *count = STG_MODULE_COUNT;
  return UiFeatureModuleTable;
}
