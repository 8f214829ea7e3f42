// A printer whose driver takes another data file and then the model's own again, as an operator switches
// them with `printer add --data` and `setup`: the printer keeps nothing of the other data but the choices
// the model's data still offers.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "kvplat/root.h"
#include "kvplat/spooler.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "kvtest/setup_machine.h"
#include "kvtest/shell.h"

namespace {

namespace fs = std::filesystem;
using kvtest::Outcome;
using kvtest::Quote;

const std::string kModel = "KAVRO Lumeta QT M8350 ZARN";

class SetUpAfterOtherData : public kvtest::SetUpMachine {
 protected:
  Outcome KvhostOn(const std::string& root, const std::string& args) {
    return kvtest::Shell(std::string(KV_BINARY_DIR) + "/bin/kvhost --root " + Quote(root) + " " + args);
  }
  // The printer's DEVMODE as the spooler keeps it on `root`; empty when it cannot be read.
  static std::vector<BYTE> StoredDevmode(const std::string& root) {
    kvp::SetMachineRoot(root);
    kvp::test::NoteOutsideChange();
    std::u16string name = kvp::FromUtf8(kModel);
    HANDLE h = nullptr;
    std::vector<BYTE> devmode;
    if (!OpenPrinterW(name.data(), &h, nullptr)) return devmode;
    DWORD need = 0;
    GetPrinterW(h, 2, nullptr, 0, &need);
    std::vector<BYTE> info(need ? need : 1);
    if (GetPrinterW(h, 2, info.data(), need, &need))
      if (const DEVMODEW* dm = reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pDevMode)
        devmode.assign(reinterpret_cast<const BYTE*>(dm), reinterpret_cast<const BYTE*>(dm) + dm->dmSize + dm->dmDriverExtra);
    ClosePrinter(h);
    return devmode;
  }
  // Stores a DEVMODE file as the printer's default DEVMODE on `root`, as a program that saves the printer's
  // printing defaults does.
  static bool StoreDevmode(const std::string& root, const std::string& file) {
    kvp::SetMachineRoot(root);
    kvp::test::NoteOutsideChange();
    std::string bytes = kvtest::ReadAll(file);
    if (bytes.size() < sizeof(DEVMODEW)) return false;
    std::u16string name = kvp::FromUtf8(kModel);
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(name.data(), &h, &all)) return false;
    DWORD need = 0;
    GetPrinterW(h, 2, nullptr, 0, &need);
    std::vector<BYTE> info(need ? need : 1);
    bool stored = false;
    if (GetPrinterW(h, 2, info.data(), need, &need)) {
      auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
      pi->pDevMode = reinterpret_cast<DEVMODEW*>(bytes.data());
      stored = SetPrinterW(h, 2, info.data(), 0) != FALSE;
    }
    ClosePrinter(h);
    return stored;
  }
};

}  // namespace

// The offers data chose a sort, a punch, covers, a fold, a copy guard and more by default, which the model's
// data does not offer at all or offers with a node of no type; the printer's defaults saved under it (A1
// paper, landscape) keep them. Back on the model's data the printer's stored DEVMODE is a fresh root's with
// the same defaults saved, byte for byte, and its sheet offers the pages a fresh root's does (no sort
// dialog).
TEST_F(SetUpAfterOtherData, ThePrinterKeepsNothingOfTheOtherDataButTheChoicesTheModelOffers) {
  const std::string fresh = dir_.path() + "/fresh";
  Outcome set = KvhostOn(fresh, "setup");
  ASSERT_EQ(set.code, 0) << set.out;
  fs::create_directories(root_ + "/c/Data");
  fs::copy_file(std::string(KV_SOURCE_DIR) + "/api/tests/data/kvdrvdat_offers", root_ + "/c/Data/kvoffers.dat");
  Outcome add = Kvhost("printer add 'Plotter C' --driver " + Quote(kModel) + " --data 'C:\\Data\\kvoffers.dat'");
  ASSERT_EQ(add.code, 0) << add.out;

  // The same choices saved on both roots, each made by the driver of its data.
  for (const std::string* root : {static_cast<const std::string*>(&root_), &fresh}) {
    const std::string file = dir_.path() + "/defaults.dm";
    Outcome made = KvhostOn(*root, "docprops " + Quote(kModel) + " --paper A1 --orientation landscape --out " + Quote(file));
    ASSERT_EQ(made.code, 0) << made.out;
    ASSERT_TRUE(StoreDevmode(*root, file)) << *root;
    fs::remove(file);
  }
  const std::vector<BYTE> other = StoredDevmode(root_), model = StoredDevmode(fresh);
  ASSERT_EQ(other.size(), model.size());
  ASSERT_NE(other, model) << "the offers data chooses nothing the model's does not";

  Outcome back = Kvhost("setup");
  ASSERT_EQ(back.code, 0) << back.out;
  EXPECT_NE(back.out.find("printer upgraded: " + kModel), std::string::npos) << back.out;
  const std::vector<BYTE> now = StoredDevmode(root_);
  ASSERT_EQ(now.size(), model.size());
  std::string differ;
  for (size_t i = 0; i < now.size(); ++i)
    if (now[i] != model[i])
      differ += " " + std::to_string(i) + ":" + std::to_string(now[i]) + "/" + std::to_string(model[i]);
  EXPECT_EQ(differ, "") << "bytes of the stored DEVMODE (offset:switched/fresh)";
  const auto* dm = reinterpret_cast<const DEVMODEW*>(now.data());
  EXPECT_EQ(dm->dmPaperSize, 268) << "A1, chosen under the offers data, is the model's too";
  EXPECT_EQ(dm->dmOrientation, DMORIENT_LANDSCAPE);
  // The pages and dialogs offered, each a line: those of one root's answer the other's lacks.
  const std::string offered = Kvhost("ui names " + Quote(kModel)).out,
                    freshOffered = KvhostOn(fresh, "ui names " + Quote(kModel)).out;
  ASSERT_NE(freshOffered.find("1014 QDV_IDD_DIALOG_SORT -\n"), std::string::npos) << freshOffered;
  auto linesNotIn = [](const std::string& text, const std::string& other) {
    std::string missing;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
      if (other.find(line + "\n") == std::string::npos) missing += line + "\n";
    return missing;
  };
  EXPECT_EQ(linesNotIn(offered, freshOffered), "");
  EXPECT_EQ(linesNotIn(freshOffered, offered), "");
}
