// Answers a long process keeps while other programs change the machine: each one, asked again after the
// change, is what a process that keeps nothing answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "kvplat/drvcontract.h"
#include "kvplat/error.h"
#include "kvplat/module.h"
#include "kvplat/spooler.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "kvtest/shell.h"
#include "kvtest/suite_machine.h"

namespace {

namespace fs = std::filesystem;

using CapsFn = DWORD (*)(HANDLE, LPWSTR, WORD, void*, PDEVMODEW);

class KeptAnswers : public kvtest::SuiteMachine<KeptAnswers> {};

// The interface library of the model's printer loaded in this process as the spooler loads it for an
// application, with the printer open.
class LoadedLibrary {
 public:
  LoadedLibrary() {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    EXPECT_TRUE(OpenPrinterW(name_.data(), &printer_, &defaults)) << GetLastError();
    std::vector<BYTE> buf(8192);
    DWORD needed = 0;
    EXPECT_TRUE(GetPrinterDriverW(printer_, nullptr, 3, buf.data(), DWORD(buf.size()), &needed));
    ui_ = LoadLibraryW(reinterpret_cast<DRIVER_INFO_3W*>(buf.data())->pConfigFile);
    EXPECT_NE(ui_, nullptr);
    caps_ = ui_ ? reinterpret_cast<CapsFn>(GetProcAddress(ui_, "DrvDeviceCapabilities")) : nullptr;
    EXPECT_NE(caps_, nullptr);
  }
  ~LoadedLibrary() {
    if (printer_) ClosePrinter(printer_);
    if (ui_) {
      EXPECT_TRUE(FreeLibrary(ui_));
    }
  }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  // Every index's answer as an application gets it: the count without an output, then what the call writes
  // into a buffer of plenty.
  std::vector<std::string> AskAll() {
    std::vector<std::string> answers;
    if (!caps_) return answers;
    for (WORD index = 1; index < DC_INDEX_END; ++index) {
      const DWORD count = caps_(printer_, name_.data(), index, nullptr, nullptr);
      std::vector<BYTE> out(size_t(64) << 10, 0);
      const DWORD written = caps_(printer_, name_.data(), index, out.data(), nullptr);
      answers.push_back(std::to_string(count) + "/" + std::to_string(written) + "/" +
                        std::string(reinterpret_cast<const char*>(out.data()), out.size()));
    }
    return answers;
  }

 private:
  std::u16string name_ = kvp::FromUtf8(kvtest::kModelPrinter);
  HANDLE printer_ = nullptr;
  HMODULE ui_ = nullptr;
  CapsFn caps_ = nullptr;
};

// Another program's rewrite of a file without the platform, its size and write time kept.
void RewriteKeepingTime(const std::string& host, const std::string& from, const std::string& to) {
  ASSERT_EQ(from.size(), to.size());
  const auto time = fs::last_write_time(host);
  std::string text = kvtest::ReadAll(host);
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  std::ofstream(host, std::ios::binary | std::ios::in | std::ios::out).write(text.data(), std::streamsize(text.size()));
  fs::last_write_time(host, time);
}

// Where two answers first part, in words; empty when they are alike.
std::string FirstDifference(const std::string& a, const std::string& b) {
  if (a == b) return "";
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return "they part at byte " + std::to_string(at) + " of " + std::to_string(a.size());
}

// A long process asks every capability twice, so that it keeps them; another program changes the printer's
// custom sizes; the long process asks again. Each answer is what the library loaded afresh in a process
// that keeps nothing answers, and the change shows in the index it touches.
TEST_F(KeptAnswers, CapabilitiesFollowAChangeOfTheCustomSizes) {
  struct Row {
    const char* what;
    std::function<void()> change;
    WORD shows;  // an index whose answer the change moves
  };
  const Row rows[] = {
      {"the third size renamed in the sizes dialog by another program",
       [] {
         const kvtest::Outcome o = Run("ui dialog P 1017 --script SCRIPT", "select 2364 2\ntype 2365 X\nclick 2680\nok\n");
         ASSERT_EQ(o.code, 0) << o.out;
         ASSERT_NE(o.out.find("accepted"), std::string::npos) << o.out;
       },
       DC_PAPERNAMES},
      {"a width edited by hand in the printer's INI, its size and time kept",
       [] { RewriteKeepingTime(machine_ + "/c/_zarn/kvdrvset.ini", "wdmFreeSizeWidth=39732", "wdmFreeSizeWidth=29732"); },
       DC_PAPERSIZE},
  };
  // With the change watch and without it (no watch could be had: every read is judged by its digest).
  for (const bool watchOff : {false, true})
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SCOPED_TRACE(watchOff ? "without the change watch" : "with the change watch");
    kvp::test::SetChangeWatchOff(watchOff);
    image_->Restore();
    std::vector<std::string> before, kept;
    {
      LoadedLibrary library;
      before = library.AskAll();
      ASSERT_EQ(library.AskAll(), before) << "asked twice";
      row.change();
      if (HasFatalFailure()) return;
      kept = library.AskAll();
    }
    kvp::test::NoteOutsideChange();
    LoadedLibrary fresh;
    const std::vector<std::string> now = fresh.AskAll();
    ASSERT_EQ(now.size(), kept.size());
    for (size_t i = 0; i < now.size(); ++i) EXPECT_EQ(FirstDifference(kept[i], now[i]), "") << "index " << i + 1;
    EXPECT_NE(FirstDifference(before[row.shows - 1], now[row.shows - 1]), "") << "the change shows";
  }
  kvp::test::SetChangeWatchOff(false);
}

}  // namespace
