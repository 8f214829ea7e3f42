// Fuzz target: a settings bundle file as set-up meets it. Byte 0 picks the import flags; the rest is the
// file, written afresh. Its settings, device ranges, presets and quality files, custom sizes and stamps
// are loaded into the printer's context as a bundle install does; afterwards the settings must still be
// this model's.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/paths.h"
#include "inst_bundles.h"
#include "kvplat/profile.h"
#include "kvplat/root.h"
#include "kvtest/model_context.h"
#include "settings/context.h"
#include "settings/devmode.h"
#include "settings/store.h"

namespace {

constexpr char16_t kPrinter[] = u"Bundle plotter";
constexpr char16_t kFile[] = u"C:\\bundle\\settings.rst";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SETTING_CONTEXT* ctx = kvtest::ModelContextOnce(kPrinter);
  if (size == 0) return 0;
  std::string host;
  if (kvp::MapPath(kFile, host)) std::abort();
  {
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
  }
  const WCHAR* region = CfgGetRsdSection(ctx);
  if (!region) region = u"Region";
  const DWORD flags = data[0] & 0x0F;
  InstLoadBundleSettings(kFile, 0, ctx);
  InstLoadBundle(kFile, region, flags, ctx);
  InstLoadBundleFreeSizes(kFile, region, ctx);
  InstLoadBundleStamps(kFile, region, ctx);
  if (!StgIsSameLayoutDevmode(StgGetDevmode(ctx))) std::abort();
  return 0;
}
