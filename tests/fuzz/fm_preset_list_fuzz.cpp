// Fuzz target: the input is the body of the printer's section in the driver INI (UTF-8 lines of
// "Count", "PresetList%d", its "Name" and "Comment", anything else). The presets module then selects,
// looks names up, checks for repeats, swaps two entries and removes the last one: nothing may read or
// write past a buffer, and the list never counts more than sixteen entries.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "config/driver_lists.h"
#include "config/ini.h"
#include "config/paths.h"
#include "config/stored_list.h"
#include "features/fm_modules.h"
#include "features/fm_presets.h"
#include "kvplat/answer.h"
#include "kvplat/controls.h"
#include "kvplat/file.h"
#include "kvplat/profile.h"
#include "kvplat/text.h"
#include "kvtest/install_printer.h"
#include "kvtest/temp_root.h"
#include "settings/context.h"
#include "settings/item_records.h"

namespace {

struct Harness {
  SETTING_CONTEXT* ctx = nullptr;
  std::string iniHost;
  CONTROL_DESC list{};
};

// One context of a printer of the model, and a list of sixteen rows as the maintenance dialog shows.
Harness& H() {
  static kvtest::TempRoot root;
  static Harness h = [] {
    Harness x;
    HANDLE printer = kvtest::InstallModelPrinter(u"Preset plotter");
    StgInitLibraryLocks();
    x.ctx = printer ? StgCreateContextEx(printer, printer, nullptr, 0, STG_KIND_UI, 0, nullptr) : nullptr;
    if (!x.ctx || kvp::MapPath(CfgGetIniPath(x.ctx), x.iniHost) != 0) std::abort();
    HWND box = CreateWindowExW(0, u"LISTBOX", u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    for (int k = 0; k < FM_MAX_PRESETS; ++k) {
      std::string key = "PresetList" + std::to_string(k);
      std::u16string wide(key.begin(), key.end());
      SendMessageW(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    }
    x.list.controlId = 2139;
    x.list.window = box;
    return x;
  }();
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Harness& h = H();
  SETTING_CONTEXT* ctx = h.ctx;
  const WCHAR* printer = CfgGetPresetSection(ctx);
  {
    std::ofstream ini(h.iniHost, std::ios::binary | std::ios::trunc);
    ini << "[" << kvp::ToUtf8(kvp::WView(printer)) << "]\n";
    ini.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    ini << "\n";
  }
  const int count = FmPresetCount(ctx);
  if (count < 0 || count > FM_MAX_PRESETS) std::abort();
  WCHAR text[1025];
  for (int k = 0; k < count; ++k) {
    FmReadPresetListText(ctx, &h.list, k, 1, text);
    int found = FmFindPresetByName(ctx, text, k);
    if (found >= count) std::abort();  // a name beyond 260 characters finds nothing
    FmReadPresetListText(ctx, &h.list, k, 2, text);
  }
  int repeat = FmFindDuplicatePresetName(ctx);
  if (repeat >= count || repeat == 0) std::abort();
  FmSelectPreset(ctx, size ? data[0] % 18 - 1 : 0);
  // As the maintenance dialog fills its list: a torn list repaired, then its rows' presets noted.
  KvGoOnAfterFailure(CfgRepairStoredList(ctx, CFG_LIST_PRESETS), "a list not repaired is noted as stored");
  FmNoteShownPresets(ctx, &h.list);
  if (count >= 2 && FmSwapPresetEntries(ctx, &h.list, count - 1, count - 2) == CFG_LIST_STORED)
    FmNoteShownPresets(ctx, &h.list);
  if (count >= 1) {
    const int stored = CfgGetPresetCount(ctx);
    if (FmDeletePresetEntry(ctx, &h.list, count - 1) == CFG_LIST_STORED && CfgGetPresetCount(ctx) != stored - 1) std::abort();
  }
  return 0;
}
