// The installable options of the device options page.
#include "features/fm_options.h"

#include "settings/access.h"
#include "settings/setting_ids.h"

namespace {

// Mounting the fan folding unit takes the place of the punch and the folder.
constexpr OPTION_SETTING_VALUE kFanFoldingOn[] = {
    {sid::rdmOutputOption3TypeFoldingPunch, 0}, {sid::rdmOutputOption3TypeFoldingFolder, 0}, {0, 0}};

constexpr INSTALLABLE_OPTION_ROW kOptions[] = {
    {13669, sid::rdmOutputOption3TypeFoldingFan, 1, 0, 0, nullptr, nullptr, kFanFoldingOn, nullptr, 0, 1},
    {13667, sid::rdmSourceOptionTypeCut, 1, 0, 0, nullptr, nullptr, nullptr, nullptr, 1, 1},
    {617, sid::rdmPrinterMemory, 617, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, 1},
    {0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, 0},
};

}  // namespace

const INSTALLABLE_OPTION_ROW* FmInstallableOptions() { return kOptions; }

const INSTALLABLE_OPTION_ROW* FmFindInstallableOption(WORD name, DWORD /*modelCode*/) {
  if (!name) return nullptr;
  for (const INSTALLABLE_OPTION_ROW* row = kOptions; row->name; ++row)
    if (row->name == name) return row;
  return nullptr;
}

int FmIsOptionInstalled(SETTING_CONTEXT* ctx, const INSTALLABLE_OPTION_ROW* row) {
  if (!ctx || !row) return 0;
  if ((int32_t)StgGetOptionValue(ctx, row->setting, nullptr) != row->onValue) return 0;
  return !row->secondSetting || (int32_t)StgGetOptionValue(ctx, row->secondSetting, nullptr) == row->secondValue;
}
