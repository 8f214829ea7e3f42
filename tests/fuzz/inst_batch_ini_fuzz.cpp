// Fuzz target: the input is the body of the printer's section of the batch file "ZARN.ini", then a NUL
// byte, then the body of its section of the install-defaults file "kvuserdef.ini" (either may hold
// further sections of its own). Both files are written afresh, and set-up's batch steps and the
// install-defaults import run over them as a new printer's set-up does.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "config/ini.h"
#include "config/paths.h"
#include "inst_batch.h"
#include "inst_bundles.h"
#include "inst_defaults.h"
#include "kvplat/answer.h"
#include "kvplat/profile.h"
#include "kvplat/root.h"
#include "kvtest/install_printer.h"
#include "kvtest/model_context.h"
#include "kvtest/temp_root.h"
#include "settings/context.h"
#include "settings/devmode.h"
#include "settings/store.h"

namespace {

constexpr char16_t kPrinter[] = u"Batch plotter";

SETTING_CONTEXT* Context() { return kvtest::ModelContextOnce(kPrinter); }

// Writes the section header of the printer and the body to the machine path.
void WriteSection(const std::u16string& machine, const uint8_t* body, size_t size) {
  std::string host;
  if (kvp::MapPath(machine, host)) std::abort();
  std::ofstream out(host, std::ios::binary | std::ios::trunc);
  out << "[Batch plotter]\r\n";
  out.write(reinterpret_cast<const char*>(body), (std::streamsize)size);
}

}  // namespace

// Why the fuzzer goes on after a store refused its input.
constexpr const char kAnyAnswer[] =
    "the fuzzer looks for crashes, leaks and broken bounds; a refusal is a right answer for some inputs";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SETTING_CONTEXT* ctx = Context();
  size_t split = 0;
  while (split < size && data[split]) ++split;
  WCHAR batch[260] = {}, defaults[260] = {};
  if (!InstGetBatchIniPathTo(batch, 260) || !CfgMakeDataFilePath(defaults, 260, u"kvuserdef.ini", ctx)) std::abort();
  WriteSection(batch, data, split);
  WriteSection(defaults, data + split + (split < size), size - split - (split < size));

  KvGoOnAfterFailure(InstImportInstallDefaults(kPrinter, ctx), kAnyAnswer);
  if (!InstApplyBatchInstructions(ctx) || !InstRunBatchInstall(0, ctx, 0))
    KvGoOnAfterFailure(InstApplyDefaultBundle(0, 2, ctx), kAnyAnswer);
  KvGoOnAfterFailure(InstApplyBatchDataDirectory(ctx->printer, kPrinter), kAnyAnswer);
  // Whatever the files said, the settings are still this model's.
  if (!StgIsSameLayoutDevmode(StgGetDevmode(ctx))) std::abort();
  return 0;
}
