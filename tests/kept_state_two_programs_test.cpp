// Two real programs on one machine root at the same moment, neither knowing of the other: what one of
// them was told is stored is there after the other failed and gave back its own changes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "kvplat/text.h"
#include "kvsetup/driver_set.h"
#include "kvtest/root_image.h"
#include "kvtest/shell.h"
#include "kvtest/temp_root.h"

namespace {

using kvtest::Quote;
using kvtest::ReadAll;
using kvtest::Shell;

// The page setup's size dialog of the model's printer renaming custom size 2 in the list the driver's
// printers share, and beside it a printer add whose disk fills from its 40th write (it fails and gives
// back what it wrote). Each round starts the add a little later after the dialog than the round before,
// so that the dialog's store falls after the add's writes, among them, during the give-back and before
// the add began. Whenever the dialog said "accepted", the name it stored is in the driver INI afterwards.
TEST(TwoProgramsAtOnce, AFailedPrinterAddLeavesTheSizeAnotherProgramStored) {
  constexpr int kRounds = 8;
  constexpr int kFirstMs = 1000, kStepMs = 400;  // the add's start after the dialog's, round by round
  kvtest::TempRoot dir;
  const std::string root = dir.path() + "/machine", model = kvp::ToUtf8(kvsetup::kModelDriverName);
  const std::string kvhost = std::string(KV_BINARY_DIR) + "/bin/kvhost --root " + Quote(root) + " ";
  ASSERT_EQ(Shell(kvhost + "setup").code, 0);
  kvtest::RootImage image(root);
  const std::string ini = root + "/c/_zarn/kvdrvset.ini";
  const std::string add = dir.path() + "/add.txt", dialog = dir.path() + "/dialog.txt", sizes = dir.path() + "/size.txt";
  int accepted = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    image.Restore();
    const std::string name = "Kept size " + std::to_string(round);
    std::string script = "select 2364 2\nkey 2365 END\n";
    for (int i = 0; i < 40; ++i) script += "key 2365 BACK\n";
    std::ofstream(sizes) << script << "type 2365 " << name << "\nok\n";
    const int ms = kFirstMs + round * kStepMs;
    const std::string delay = std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100);
    // Both programs run at once, each a process of its own; the shell waits for both.
    const kvtest::Outcome both =
        Shell("env -u KV_FAIL_WRITES_FROM -u KV_FAIL_WRITE_AT " + kvhost + "ui dialog " + Quote(model) + " 1017 --script " +
              Quote(sizes) + " >" + Quote(dialog) + " 2>&1 & sleep " + delay + "; KV_FAIL_WRITES_FROM=40 " + kvhost +
              "printer add Second --driver " + Quote(model) + " >" + Quote(add) + " 2>&1; wait");
    ASSERT_EQ(both.code, 0) << both.out;
    const std::string added = ReadAll(add), told = ReadAll(dialog);
    EXPECT_NE(added.find("adding printer 'Second' failed"), std::string::npos) << added;
    if (told.find(", accepted") == std::string::npos) continue;
    ++accepted;
    EXPECT_NE(ReadAll(ini).find("=" + name + "\r\n"), std::string::npos)
        << "the dialog said:\n" << told << "the add said:\n" << added;
  }
  // The rounds judged: those in which the dialog's store went through.
  EXPECT_GT(accepted, 0);
}

}  // namespace
