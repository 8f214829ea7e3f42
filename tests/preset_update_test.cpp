// An installed preset updated by a package that keeps its files' times, as a copy keeping times or an
// unpacked archive leaves them, with the driver set installed and loaded as the spooler loads it: the next
// set-up of the printer brings the update into the user's copy of the preset. The set-up here is the one
// the spooler's conversion of a DEVMODE of an earlier settings generation makes (a conversion of a current
// DEVMODE leaves existing user copies as they are, whatever their installed files hold).
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kvplat/devmode.h"
#include "kvplat/dialog.h"
#include "kvplat/drvcontract.h"
#include "kvplat/module.h"
#include "kvplat/spooler.h"
#include "kvtest/hand_edit.h"
#include "kvtest/install_printer.h"
#include "kvtest/temp_root.h"
#include "settings/devmode.h"

namespace {

namespace fs = std::filesystem;
using ConvertFn = BOOL (*)(LPWSTR, PDEVMODEW, PDEVMODEW, LONG*, DWORD);

std::string ReadHostFile(const std::string& host) {
  std::ifstream in(host, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The files of the machine root whose name is `name` (any case), past the platform's own hidden folders.
std::vector<std::string> FilesNamed(const std::string& root, const std::string& name) {
  auto lower = [](std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  std::vector<std::string> found;
  for (auto e = fs::recursive_directory_iterator(root); e != fs::recursive_directory_iterator(); ++e) {
    if (e->is_directory() && e->path().filename().string().starts_with(".")) e.disable_recursion_pending();
    else if (e->is_regular_file() && lower(e->path().filename().string()) == lower(name)) found.push_back(e->path().string());
  }
  return found;
}

TEST(PresetUpdate, AnUpdateKeepingItsFileTimesReachesTheUserCopy) {
  kvtest::TempRoot root;
  std::u16string name = u"Preset update plotter";
  HANDLE printer = kvtest::InstallModelPrinter(name, kvsetup::kDeliverables | kvsetup::kModelFiles);
  ASSERT_NE(printer, nullptr);
  std::vector<BYTE> info(8192);
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterDriverW(printer, nullptr, 3, info.data(), DWORD(info.size()), &needed));
  HMODULE ui = LoadLibraryW(reinterpret_cast<DRIVER_INFO_3W*>(info.data())->pConfigFile);
  ASSERT_NE(ui, nullptr);
  auto convert = reinterpret_cast<ConvertFn>(GetProcAddress(ui, "DrvConvertDevMode"));
  ASSERT_NE(convert, nullptr);
  std::vector<BYTE> earlier(1236, 0);
  ASSERT_EQ(DocumentPropertiesW(nullptr, printer, name.data(), reinterpret_cast<DEVMODEW*>(earlier.data()), nullptr,
                                DM_OUT_BUFFER),
            IDOK);
  const uint32_t generation = 222;  // the model's settings are of version 322
  std::memcpy(&earlier[PDM_OFF_VERSION], &generation, sizeof generation);
  auto setUpTwice = [&] {
    for (int i = 0; i < 2; ++i) {
      std::vector<BYTE> out(1236, 0);
      auto* d = reinterpret_cast<DEVMODEW*>(out.data());
      d->dmSize = 220;
      d->dmDriverExtra = 1016;
      LONG size = LONG(out.size());
      ASSERT_TRUE(convert(name.data(), reinterpret_cast<DEVMODEW*>(earlier.data()), d, &size, CDM_CONVERT));
    }
  };
  setUpTwice();
  const std::vector<std::string> copies = FilesNamed(root.path(), "RTGGMC00.rsr");
  ASSERT_FALSE(copies.empty()) << "the user copy of the standard preset";
  for (const std::string& copy : copies)
    ASSERT_NE(ReadHostFile(copy).find("rdmMediaType=301\r\n"), std::string::npos) << copy;

  // The package's update, in the driver folder and where set-up placed it, both with their times kept.
  const std::vector<std::string> installed = FilesNamed(root.path(), "RTGGMC00.rsd");
  ASSERT_EQ(installed.size(), 2u);
  for (const std::string& file : installed)
    ASSERT_TRUE(kvtest::EditKeepingTimes(file, [](std::string& text) {
      for (size_t at; (at = text.find("rdmMediaType=301")) != std::string::npos;) text.replace(at + 15, 1, "0");
    }));
  setUpTwice();
  for (const std::string& copy : copies) {
    const std::string text = ReadHostFile(copy);
    EXPECT_NE(text.find("rdmMediaType=300\r\n"), std::string::npos) << copy;
    EXPECT_EQ(text.find("rdmMediaType=301"), std::string::npos) << copy;
  }
  EXPECT_TRUE(FreeLibrary(ui));
  ClosePrinter(printer);
}

}  // namespace
