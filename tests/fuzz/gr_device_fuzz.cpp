// Fuzz target: the input is the DEVMODE an application's device context hands to the graphics library.
// The engine enables the device with it, then runs a document of one page with a filled rectangle drawn
// through the library's DrvBitBlt, and disables the device. The harness hands the DEVMODE over in a heap
// block of exactly the length it claims (its dmSize and dmDriverExtra; never less than those two fields
// need), the input's bytes first and zeros after them; an empty input enables the device without one.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "gr_hooks.h"
#include "kvplat/engine.h"
#include "kvplat/engine_draw.h"
#include "kvplat/module.h"
#include "kvplat/root.h"
#include "kvtest/install_printer.h"
#include "kvtest/temp_root.h"
#include "settings/context.h"

namespace {

constexpr const char16_t* kPrinter = u"Device plotter";

struct Machine {
  HANDLE printer = nullptr;
  kvp::eng::Driver driver;
};

// One printer of the model installed as set-up installs it, and the library attached and enabled.
Machine& Setup() {
  static Machine* m = [] {
    kvtest::TempRootOnce();
    auto* machine = new Machine;
    DllMain(GetModuleHandleW(nullptr), 1, nullptr);
    machine->printer = kvtest::InstallModelPrinter(kPrinter, kvsetup::kAllFiles);
    if (!machine->printer || kvp::eng::EnableDriver(&DrvEnableDriver, &machine->driver) != 0) std::abort();
    return machine;
  }();
  return *m;
}

void DrawPage(kvp::eng::Device* dev) {
  if (kvp::eng::StartPage(dev) != 0) return;
  if (dev->surfobj) {
    BRUSHOBJ* brush = kvp::eng::CreateSolidBrush(0);
    RECTL r{16, 16, 240, 120};
    POINTL origin{0, 0};
    DrvBitBlt(dev->surfobj, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, brush, &origin, 0xF0F0);
    kvp::eng::DeleteBrush(brush);
  }
  kvp::eng::EndPage(dev);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Machine& m = Setup();
  BYTE* block = nullptr;
  if (size) {
    DEVMODEW head{};
    std::memcpy(&head, data, size < sizeof head ? size : sizeof head);
    size_t claims = size_t(head.dmSize) + head.dmDriverExtra;
    size_t n = claims < offsetof(DEVMODEW, dmFields) ? offsetof(DEVMODEW, dmFields) : claims;
    block = static_cast<BYTE*>(std::calloc(n, 1));
    std::memcpy(block, data, size < n ? size : n);
  }
  kvp::eng::Device dev;
  if (kvp::eng::EnablePdev(m.driver, m.printer, kPrinter, reinterpret_cast<const DEVMODEW*>(block), &dev) == 0) {
    if (kvp::eng::EnableSurface(&dev) == 0 && kvp::eng::StartDoc(&dev, u"fuzz", 1) == 0) {
      DrawPage(&dev);
      kvp::eng::EndDoc(&dev);
    }
    kvp::eng::DisablePdev(&dev);
  }
  std::free(block);
  StgPurgeContextCache(1);
  // The output library's call log grows with every page: it starts again with each input.
  std::error_code ec;
  std::filesystem::remove(std::filesystem::path(kvp::MachineRoot()) / "companions" / "kvdrvspl.log", ec);
  return 0;
}
