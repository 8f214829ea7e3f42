// Fuzz target: job items as the job-control library answers them. The input scripts the in-process
// library of this target (statuses, claimed sizes, texts, secure transforms; see KvFuzzJcAnswers); the
// graphics library's import at the start of a job and the interface library's item walks (read, write,
// clear) then run against it. Afterwards the context must still hold this model's store under its own
// printer name, and every text setting of an item must end inside its setting.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "config/paths.h"
#include "devlink/job_control.h"
#include "gr_jobctl.h"
#include "kvplat/module.h"
#include "kvplat/root.h"
#include "kvplat/spooler.h"
#include "kvplat/text.h"
#include "kvtest/install_printer.h"
#include "kvtest/temp_root.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/item_records.h"
#include "settings/store.h"
#include "ui_builds.h"
#include "ui_jobctl.h"

namespace {

constexpr char16_t kPrinter[] = u"Fuzz job plotter";
using AnswersFn = void (*)(const uint8_t*, size_t);

struct Machine {
  SETTING_CONTEXT* ctx = nullptr;
  HANDLE printer = nullptr;
  DWORD job = 1;  // no such job: the owner is the current user
  AnswersFn answers = nullptr;
};

// The printer with this target's library in its driver folder under the job-control library's name,
// held loaded so that its answers stay between the driver's own loads and frees.
Machine& Setup() {
  static kvtest::TempRoot root;
  static Machine m = [] {
    Machine s;
    s.printer = kvtest::InstallModelPrinter(kPrinter);
    if (!s.printer) std::abort();
    WCHAR dir[CFG_MAX_PATH] = {};
    CfgGetDriverDirForPrinter(s.printer, dir);
    std::u16string library = std::u16string(kvp::WView(dir)) + u"KAVJC64.DLL";
    std::string host;
    if (kvp::MapPath(library, host) != 0) std::abort();
    std::filesystem::copy_file(std::string(KV_MODULE_DIR) + "/kvfuzzjc.so", host,
                               std::filesystem::copy_options::overwrite_existing);
    HMODULE held = LoadLibraryW(library.c_str());
    s.answers = held ? reinterpret_cast<AnswersFn>(GetProcAddress(held, "KvFuzzJcAnswers")) : nullptr;
    StgInitLibraryLocks();
    UiFillLibraryHooks();
    s.ctx = StgCreateContextEx(s.printer, s.printer, nullptr, 0, STG_KIND_UI, 0, nullptr);
    if (!s.answers || !s.ctx) std::abort();
    return s;
  }();
  return m;
}

// Every text setting of a job item holds its terminator inside the setting.
void CheckTexts(SETTING_CONTEXT* ctx) {
  for (const JC_ITEM_ROW& row : JC_ITEM_TABLE) {
    if (!row.setting) continue;
    ITEM_DESC* item = StgFindItem(ctx, row.setting);
    DWORD code = item ? StgTypeCode(item->type) : 0;
    if (code != STG_TYPE_ANSI && code != STG_TYPE_WIDE) continue;
    BYTE* p = item ? StgGetValuePtr(ctx, item) : nullptr;
    DWORD size = item ? StgTypeLength(item->type) : 0;
    if (!p || !size) continue;
    bool ended = false;
    for (DWORD i = 0; i < size && !ended; ++i) ended = p[i] == 0;
    if (!ended) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Machine& m = Setup();
  m.answers(data, size);
  GrJcImportJobItems(m.ctx, m.printer, m.job, UI_JC_MASK_ALL_ITEMS);
  CheckTexts(m.ctx);
  UiJcOpen(m.ctx);
  UiJcReadItemsIfOn(m.ctx, UI_JC_MASK_ALL_ITEMS);
  CheckTexts(m.ctx);
  UiJcWriteItemsIfOn(m.ctx, UI_JC_MASK_ALL_ITEMS);
  UiJcClearItemsIfOn(m.ctx, UI_JC_MASK_ALL_ITEMS);
  UiJcClose(m.ctx);
  UiJcSyncAtConversion(m.ctx);
  CheckTexts(m.ctx);
  WORD offsets[3];
  std::memcpy(offsets, m.ctx->store->bytes + PDM_OFF_BLOCK_OFFSETS, 6);
  if (offsets[1] != STG_DEVMODE_SIZE || offsets[2] != STG_DEVMODE_SIZE + STG_DEVICE_BLOCK_SIZE) std::abort();
  if (kvp::WView(CfgGetPrinterName(m.ctx)) != kPrinter) std::abort();
  return 0;
}
