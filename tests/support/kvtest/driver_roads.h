// The driver set installed on the test's machine root and loaded as its hosts load it, and the roads a
// caller's DEVMODE takes through it in the test's own process: the spooler's and the interface library's
// document properties (with and without the document sheet), the interface library's conversion, the
// graphics engine's device and the settings-and-constraints library's merge.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kvdrvexc.h"
#include "kvplat/devmode.h"
#include "kvplat/dialog.h"
#include "kvplat/drvcontract.h"
#include "kvplat/engine.h"
#include "kvplat/module.h"
#include "kvplat/profile.h"
#include "kvplat/root.h"
#include "kvplat/spooler.h"
#include "kvplat/text.h"
#include "kvplat/uiscript.h"
#include "kvtest/install_printer.h"

namespace kvtest {

class DriverRoads {
 public:
  using DocPropsFn = LONG (*)(HWND, HANDLE, LPWSTR, PDEVMODEW, PDEVMODEW, DWORD);
  using ConvertFn = BOOL (*)(LPWSTR, PDEVMODEW, PDEVMODEW, LONG*, DWORD);

  // Opens the printer `printer` (installed by the caller, this object closes it), loads its interface
  // library and its settings-and-constraints library under the name the model INI gives, opens a driver-API
  // connection of version 16 and reads its default DEVMODE. Fails the current test when any of it cannot be
  // had.
  void Open(HANDLE printer, const std::u16string& name) {
    printer_ = printer;
    name_ = name;
    ASSERT_NE(printer_, nullptr);
    std::vector<BYTE> buf(8192);
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, 3, buf.data(), (DWORD)buf.size(), &needed));
    const auto* info = reinterpret_cast<DRIVER_INFO_3W*>(buf.data());
    ui_ = LoadLibraryW(info->pConfigFile);
    ASSERT_NE(ui_, nullptr);
    std::u16string driverPath = info->pDriverPath;
    std::u16string folder = driverPath.substr(0, driverPath.rfind(u'\\') + 1);
    WCHAR exc[261] = {};
    GetPrivateProfileStringW(u"DriversFileName", u"DriverEDFileName", u"", exc, 261, (folder + u"kvdrvmod.ini").c_str());
    api_ = LoadLibraryW((folder + exc).c_str());
    ASSERT_NE(api_, nullptr);
    handle_ = Api<decltype(&ZARNDrvEnable)>("ZARNDrvEnable")(kvp::ToUtf8(name_).c_str());
    ASSERT_NE(handle_, API_HANDLE{});
    API_INIT_RECORD init{8, 16};
    ASSERT_EQ(Api<decltype(&ZARNDrvInit)>("ZARNDrvInit")(handle_, &init), 1);
    defaults_.assign(1236, 0);
    ASSERT_EQ(Api<decltype(&ZARNDrvGetDevmode)>("ZARNDrvGetDevmode")(handle_, API_DEVMODE_DEFAULTS, defaults_.data()), 1236);
  }
  void Close() {
    if (driverLoaded_) kvp::eng::UnloadDriver(&driver_);
    driverLoaded_ = false;
    if (handle_) Api<decltype(&ZARNDrvDisable)>("ZARNDrvDisable")(handle_);
    handle_ = {};
    if (api_) {
      EXPECT_TRUE(FreeLibrary(api_));
    }
    if (ui_) {
      EXPECT_TRUE(FreeLibrary(ui_));
    }
    api_ = ui_ = nullptr;
    if (printer_) ClosePrinter(printer_);
    printer_ = nullptr;
  }

  template <typename F>
  F Api(const char* name) {
    return reinterpret_cast<F>(GetProcAddress(api_, name));
  }
  template <typename F>
  F Ui(const char* name) {
    return reinterpret_cast<F>(GetProcAddress(ui_, name));
  }
  LPWSTR Name() { return name_.data(); }
  HANDLE Printer() const { return printer_; }
  API_HANDLE Connection() const { return handle_; }

  // DocumentPropertiesW with DM_OUT_BUFFER, and DM_IN_BUFFER when there is an input.
  std::vector<BYTE> DocProps(const DEVMODEW* in) {
    std::vector<BYTE> out(1236, 0);
    DWORD mode = DM_OUT_BUFFER | (in ? DM_IN_BUFFER : 0);
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, Name(), reinterpret_cast<DEVMODEW*>(out.data()),
                                  const_cast<DEVMODEW*>(in), mode),
              IDOK);
    return out;
  }
  // The same with the document sheet shown and closed with OK, nothing touched. The sheet needs the
  // common property sheet service in the machine's system folder (InstallSheetService).
  std::vector<BYTE> DocSheet(const DEVMODEW* in) {
    std::vector<BYTE> out(1236, 0);
    kvp::ui::ScriptReset();
    kvp::ui::ScriptPressOk();
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, Name(), reinterpret_cast<DEVMODEW*>(out.data()),
                                  const_cast<DEVMODEW*>(in), DM_IN_PROMPT | DM_IN_BUFFER | DM_OUT_BUFFER),
              IDOK);
    EXPECT_TRUE(kvp::ui::ScriptErrors().empty());
    kvp::ui::ScriptReset();
    return out;
  }
  static void InstallSheetService() {
    std::string system;
    ASSERT_EQ(kvp::MapPath(u"C:\\Windows\\System32", system), 0u);
    std::filesystem::create_directories(system);
    std::filesystem::copy_file(std::string(KV_MODULE_DIR) + "/compstui.so", system + "/compstui.dll",
                               std::filesystem::copy_options::overwrite_existing);
  }
  // DrvConvertDevMode into a 1236-byte output in the driver's own format, as the spooler gives it: its answer.
  BOOL Convert(const DEVMODEW* in, std::vector<BYTE>& out, DWORD mode) {
    out.assign(1236, 0);
    auto* d = reinterpret_cast<DEVMODEW*>(out.data());
    d->dmSize = 220;
    d->dmDriverExtra = 1016;
    if (defaults_.size() >= sizeof(DEVMODEW)) d->dmDriverVersion = reinterpret_cast<const DEVMODEW*>(defaults_.data())->dmDriverVersion;
    LONG size = LONG(out.size());
    return Ui<ConvertFn>("DrvConvertDevMode")(Name(), const_cast<DEVMODEW*>(in), d, &size, mode);
  }
  // The API merge (flags 8): its answer and the merged DEVMODE.
  int32_t ApiMerge(const DEVMODEW* in, std::vector<BYTE>& out) {
    out.assign(1236, 0);
    return Api<decltype(&ZARNDrvGetDevmodeEx)>("ZARNDrvGetDevmodeEx")(handle_, API_DEVMODE_MERGE, out.data(), in);
  }
  int32_t ApiLastError() { return Api<decltype(&ZARNDrvGetLastError)>("ZARNDrvGetLastError")(handle_); }
  // The graphics engine's device of the printer with the DEVMODE: the answers the graphics library gave
  // (the page's size in dots at its resolution among them). False when the device could not be had.
  bool EngineDevice(const DEVMODEW* in, GDIINFO* gdi) {
    if (!driverLoaded_) driverLoaded_ = kvp::eng::LoadPrinterDriver(printer_, &driver_) == ERROR_SUCCESS;
    if (!driverLoaded_) return false;
    kvp::eng::Device device;
    const bool ok = kvp::eng::EnablePdev(driver_, printer_, Name(), in, &device) == ERROR_SUCCESS;
    if (ok && gdi) *gdi = device.gdiInfo;
    kvp::eng::DisablePdev(&device);
    return ok;
  }

 protected:
  std::u16string name_;
  HANDLE printer_ = nullptr;
  HMODULE ui_ = nullptr;
  HMODULE api_ = nullptr;
  API_HANDLE handle_{};
  std::vector<BYTE> defaults_;
  kvp::eng::Driver driver_;
  bool driverLoaded_ = false;
};

}  // namespace kvtest
