// Fuzz target: the input is a settings file. The first byte picks the kind of transfer (its bit 7: through
// the interface library's builds of the transfer, the header check and the locked-settings test, as the
// sheets read files); the rest is the file. It is restored into a full context, offered to the admission tests and converted into a
// second file; afterwards the context must still hold this model's store under its own printer name.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "config/driver_lists.h"
#include "config/paths.h"
#include "config/settings_file.h"
#include "kvplat/answer.h"
#include "kvplat/root.h"
#include "kvplat/spooler.h"
#include "kvplat/text.h"
#include "kvtest/install_printer.h"
#include "kvtest/model_context.h"
#include "kvtest/temp_root.h"
#include "settings/context.h"
#include "settings/library_hooks.h"
#include "settings/store.h"
#include "ui_builds.h"

namespace {

constexpr char16_t kPrinter[] = u"Fuzz plotter";
constexpr char16_t kFile[] = u"C:\\fuzz.rsr";
constexpr char16_t kTarget[] = u"C:\\fuzz-converted.rsr";

SETTING_CONTEXT* Context() { return kvtest::ModelContextOnce(kPrinter); }

// Full restores, presets, quality entries, stamps, free-size slots, the bidi exchange, a conversion
// read, the region section and the default section's exact read.
const DWORD kFlags[] = {0, 0x8000, 0x8004, 0x1010, 0x20, 0x80, 0x200, 0x100, 0x2004, 0x8, 0x800, 0x1, 0x20000};

}  // namespace

// Why the fuzzer goes on after a store refused its input.
constexpr const char kAnyAnswer[] =
    "the fuzzer looks for crashes, leaks and broken bounds; a refusal is a right answer for some inputs";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SETTING_CONTEXT* ctx = Context();
  if (!ctx || size == 0) return 0;
  if (data[0] & 0x80) UiFillLibraryHooks();
  else StgResetLibraryHooks();
  DWORD flags = kFlags[(data[0] & 0x7F) % (sizeof(kFlags) / sizeof(kFlags[0]))];
  std::string host;
  if (kvp::MapPath(kFile, host) != 0) std::abort();
  {
    std::ofstream f(host, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  if (flags == 0x1)
    KvGoOnAfterFailure(CfgTransferSettingsFile(ctx->printer, kFile, flags, ctx), kAnyAnswer);
  else
    CfgReadSettingsFile(ctx->printer, kFile, flags, ctx);
  CfgIsFileEnabledForDriver(kFile, ctx);
  CfgCheckFileConditions(kFile, ctx);
  CfgCheckFileFeatureKey(kFile, ctx);
  CfgHasRstVersion(kFile, ctx);
  KvGoOnAfterFailure(CfgConvertSettingsFile(kTarget, kFile, CFG_TRANSFER_PRESET, ctx), kAnyAnswer);

  WORD offsets[3];
  std::memcpy(offsets, ctx->store->bytes + PDM_OFF_BLOCK_OFFSETS, 6);
  if (offsets[1] != STG_DEVMODE_SIZE || offsets[2] != STG_DEVMODE_SIZE + STG_DEVICE_BLOCK_SIZE) std::abort();
  if (kvp::WView(CfgGetPrinterName(ctx)) != kPrinter) std::abort();
  return 0;
}
