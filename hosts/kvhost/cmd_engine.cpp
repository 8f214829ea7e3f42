// kvhost engine PRINTER [--devmode FILE]: stands in for the graphics engine. It loads the printer's
// graphics library from its driver folder, enables it, creates a device context from the printer's default
// DEVMODE (or the DEVMODE in FILE), prints the device's capability answers readably and releases
// everything again.
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "command.h"
#include "kvplat/engine.h"
#include "kvplat/error.h"
#include "kvplat/spooler.h"
#include "kvplat/text.h"

namespace {

// Brings a printer's graphics library up once without printing a job and shows what it reports
// about the device. Engine settles the arguments, opens the printer, picks the DEVMODE, and then
// loads the library and enables one device, which PrintAnswers only reads. Teardown runs in the
// opposite order: the device is disabled, the library is unloaded, and the Printer holder closes
// the handle last, on whichever return is taken. The DEVMODE bytes sit in a vector owned by
// Engine, and an empty vector stands for having none.
struct Printer {
  HANDLE handle = nullptr;
  ~Printer() {
    if (handle) ClosePrinter(handle);
  }
};

// The printer's default DEVMODE (none when it has none).
std::vector<BYTE> DefaultDevmode(HANDLE printer) {
  // The first call passes no buffer and serves only to learn the size. If needed stays 0, the
  // printer gave nothing to read and the result is empty.
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  if (!needed || !GetPrinterW(printer, 2, info.data(), needed, &needed)) return {};
  // pDevMode points into info, so the bytes have to be copied out before info is destroyed on
  // return.
  const DEVMODEW* dm = reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pDevMode;
  if (!dm) return {};
  const BYTE* b = reinterpret_cast<const BYTE*>(dm);
  // The driver's private data follows the public part, so both lengths count: a dmSize of 220 with
  // a dmDriverExtra of 1000 copies 1220 bytes.
  return std::vector<BYTE>(b, b + dm->dmSize + dm->dmDriverExtra);
}

// Millimetres from a GDIINFO size: positive values are millimetres, negative ones micrometres.
double Millimetres(ULONG size) {
  // The field is unsigned, so the sign shows only after the cast: 4294757296 becomes -210000,
  // which is 210.0 mm, while a plain 210 stays 210.0 mm.
  LONG v = LONG(size);
  return v < 0 ? -v / 1000.0 : double(v);
}

// A format without a case here also reads as "none", so that word does not prove the field was
// zero.
const char* FormatName(ULONG f) {
  switch (f) {
    case BMF_1BPP: return "1 bit per pixel";
    case BMF_4BPP: return "4 bits per pixel";
    case BMF_8BPP: return "8 bits per pixel";
    case BMF_24BPP: return "24 bits per pixel";
    case BMF_32BPP: return "32 bits per pixel";
    default: return "none";
  }
}

void PrintAnswers(const kvp::eng::Device& dev) {
  const GDIINFO& g = dev.gdiInfo;
  const DEVINFO& d = dev.devInfo;
  // A reported resolution of 0 is replaced by 1 to keep the paper size division below finite; the
  // resolution line still prints the reported value.
  double dpiX = g.ulLogPixelsX ? g.ulLogPixelsX : 1, dpiY = g.ulLogPixelsY ? g.ulLogPixelsY : 1;
  std::printf("GDIINFO\n");
  std::printf("  technology          %u%s\n", g.ulTechnology, g.ulTechnology == DT_RASPRINTER ? " (raster printer)" : "");
  std::printf("  resolution          %u x %u dpi\n", g.ulLogPixelsX, g.ulLogPixelsY);
  std::printf("  printable area      %u x %u dots, %.1f x %.1f mm (reported %s)\n", g.ulHorzRes, g.ulVertRes,
              Millimetres(g.ulHorzSize), Millimetres(g.ulVertSize),
              LONG(g.ulHorzSize) < 0 ? "in micrometres" : "in millimetres");
  // The paper size comes in dots and is converted through the resolution: 4960 dots at 600 dpi
  // give 4960 * 25.4 / 600, printed as 210.0 mm.
  std::printf("  paper               %d x %d dots, %.1f x %.1f mm\n", g.szlPhysSize.cx, g.szlPhysSize.cy,
              g.szlPhysSize.cx * 25.4 / dpiX, g.szlPhysSize.cy * 25.4 / dpiY);
  std::printf("  printable offset    %d, %d dots\n", g.ptlPhysOffset.x, g.ptlPhysOffset.y);
  std::printf("  colour depth        %u bits x %u planes, %u colours, %u palette entries\n", g.cBitsPixel,
              g.cPlanes, g.ulNumColors, g.ulNumPalReg);
  std::printf("  text caps           0x%04X\n", g.flTextCaps);
  std::printf("  halftone            pattern %u, output format %u, flags 0x%X, primary order %u\n",
              g.ulHTPatternSize, g.ulHTOutputFormat, g.flHTFlags, g.ulPrimaryOrder);
  std::printf("DEVINFO\n");
  std::printf("  graphics caps       0x%08X\n", d.flGraphicsCaps);
  std::printf("  dither              %s, %u x %u\n", FormatName(d.iDitherFormat), d.cxDither, d.cyDither);
  kvp::eng::PaletteInfo pal;
  if (kvp::eng::DescribePalette(d.hpalDefault, &pal)) {
    if (pal.mode == PAL_INDEXED) {
      std::printf("  palette             indexed, %zu entries:", pal.colors.size());
      for (ULONG c : pal.colors) std::printf(" %06X", c);
      std::printf("\n");
    } else {
      // Only an indexed palette has its entries listed; a mode that is neither indexed, BGR nor
      // RGB is printed as bit fields.
      std::printf("  palette             %s\n", pal.mode == PAL_BGR ? "BGR" : pal.mode == PAL_RGB ? "RGB" : "bit fields");
    }
  } else {
    std::printf("  palette             none\n");
  }
  const LOGFONTW& f = d.lfDefaultFont;
  // A height of 0 is taken as no default font, while a negative height still counts as one.
  if (f.lfHeight)
    std::printf("  default font        \"%s\", height %d, character set %u\n",
                kvp::ToUtf8(kvp::WView(f.lfFaceName)).c_str(), f.lfHeight, f.lfCharSet);
  else
    std::printf("  default font        none (character set %u)\n", f.lfCharSet);
  std::printf("  device fonts        %u\n", d.cFonts);
}

int Engine(const std::vector<std::string>& args) {
  std::string name, devmodeFile;
  for (size_t i = 0; i < args.size(); ++i) {
    // A trailing --devmode without a file fails this test and is refused as unexpected by the next
    // branch, as is a second printer name.
    if (args[i] == "--devmode" && i + 1 < args.size()) {
      devmodeFile = args[++i];
    } else if (args[i].rfind("--", 0) == 0 || !name.empty()) {
      std::fprintf(stderr, "kvhost: engine: unexpected '%s'\n", args[i].c_str());
      return 2;
    } else {
      name = args[i];
    }
  }
  if (name.empty()) {
    return kvhost::UsageError(kvhost::Usage("engine"));
  }
  if (int rc = kvhost::CheckRoot()) return rc;
  std::u16string wname = kvp::FromUtf8(name);
  Printer printer;
  if (!OpenPrinterW(wname.data(), &printer.handle, nullptr)) {
    std::fprintf(stderr, "kvhost: engine: cannot open printer '%s' (%s)\n", name.c_str(),
                 kvhost::PrinterErrorCause(name, GetLastError()).c_str());
    return 1;
  }
  std::vector<BYTE> devmode;
  std::string error;
  if (!devmodeFile.empty() && !kvhost::ReadDevmodeFile(devmodeFile, &devmode, &error)) {
    std::fprintf(stderr, "kvhost: engine: %s\n", error.c_str());
    return 1;
  }
  // A file the driver reads no DEVMODE of is refused as document properties and the merge refuse it: the
  // platform would otherwise hand the graphics library the printer's own and the answers would not be the
  // file's.
  if (!devmodeFile.empty()) {
    if (const std::string notRead = kvhost::DevmodeNotRead(devmodeFile, devmode); !notRead.empty()) {
      kvhost::Failed("engine: " + notRead);
      return 1;
    }
  }
  // The spooler is asked only when no file was named, so a file's settings are never mixed with
  // the printer's own.
  if (devmodeFile.empty()) devmode = DefaultDevmode(printer.handle);

  kvp::eng::Driver driver;
  DWORD r = kvp::eng::LoadPrinterDriver(printer.handle, &driver);
  if (r != ERROR_SUCCESS) {
    std::fprintf(stderr, "kvhost: engine: cannot load the graphics library of '%s' (%s)\n", name.c_str(),
                 kvhost::DriverErrorCause(name, r, kvhost::DriverPart::kGraphics).c_str());
    return 1;
  }
  std::printf("printer             %s\n", name.c_str());
  std::printf("DEVMODE             %s\n", !devmodeFile.empty() ? devmodeFile.c_str()
                                        : devmode.empty()     ? "none (the driver's defaults)"
                                                              : "the printer's default");
  std::printf("driver version      0x%X\n", driver.driverVersion);
  kvp::eng::Device dev;
  // Without a DEVMODE the library gets a null pointer instead of the address of an empty buffer.
  r = kvp::eng::EnablePdev(driver, printer.handle, wname.c_str(),
                           devmode.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(devmode.data()), &dev);
  if (r == ERROR_SUCCESS) {
    PrintAnswers(dev);
    kvp::eng::DisablePdev(&dev);
  } else {
    // A refusal does not return here, because the library loaded above still has to be unloaded; r
    // keeps the result for the exit code.
    kvhost::Failed("engine: the graphics library refused the device context (" +
                   kvhost::DriverErrorCause(name, r, kvhost::DriverPart::kGraphics) + ")");
  }
  kvp::eng::UnloadDriver(&driver);
  return r == ERROR_SUCCESS ? 0 : 1;
}

}  // namespace

// Engine calls CheckRoot itself after reading its arguments, so a usage mistake is reported before
// the root is looked at.
KVHOST_COMMAND_ROOT("engine", Engine, kvhost::RootUse::kChecksItself);
