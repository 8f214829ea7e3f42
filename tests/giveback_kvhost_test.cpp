// An operator's command that fails while another program changes the machine's files: the command gives
// back its own changes and no one else's, and says "the machine root is as it was" only when it is; every
// file it leaves otherwise is named in its words.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kvplat/text.h"
#include "kvsetup/driver_set.h"
#include "kvtest/root_image.h"
#include "kvtest/shell.h"
#include "kvtest/temp_root.h"

namespace {

using kvtest::Quote;
using kvtest::Shell;

const std::string kKvhost = std::string(KV_BINARY_DIR) + "/bin/kvhost";

using kvtest::ReadAll;

// Each row: a command whose n-th write fails (or every write from the n-th on), and the other program's
// step through the shell as the command starts giving back. What the other program's step changes when
// it runs alone is found first. Then, beside the command: the other program's change stays, every other
// path is as it was but for those the words name, and the words say the root is as it was only when so.
TEST(AFailedCommandBesideAnotherProgram, GivesBackItsOwnChangesAloneAndNamesWhatItLeaves) {
  kvtest::TempRoot dir;
  const std::string root = dir.path() + "/machine", model = kvp::ToUtf8(kvsetup::kModelDriverName);
  const std::string on = kKvhost + " --root " + Quote(root) + " ";
  ASSERT_EQ(Shell(on + "setup").code, 0);
  // Custom size 2 renamed "Kept size" in the page setup's size dialog, by a program that fills no disk.
  std::string rename = "select 2364 2\nkey 2365 END\n";
  for (int i = 0; i < 40; ++i) rename += "key 2365 BACK\n";
  std::ofstream(dir.path() + "/size.txt") << rename << "type 2365 Kept size\nok\n";
  const std::string dialog = "env -u KV_FAIL_WRITES_FROM -u KV_FAIL_WRITE_AT " + on + "ui dialog " + Quote(model) +
                             " 1017 --script " + Quote(dir.path() + "/size.txt") + " >/dev/null";
  const std::string line = "OtherProgram=1\r\n";
  const std::string kButForOthers = "the machine root is as it was but for what another program changed in FILE while "
                                    "this command ran, which stays";
  const struct {
    std::string args, env;  // the command and its failing write
    std::string step;       // the other program's step, with FILE for the host path of `file`
    std::string file;       // a file on the root, and what it holds afterwards (BEFORE: what it held before;
                            // ALONE: exactly what the other program's step alone leaves there)
    std::string holds;
    std::string says;  // in the command's words, with FILE for the file's host path
    bool asItWas;      // the words say the machine root is as it was
  } rows[] = {
      // The write of the file fails: the command never changed it, and the other program's line stays.
      {"printer add Third --driver " + Quote(model), "KV_FAIL_WRITES_FROM=2", "printf 'OtherProgram=1\\r\\n' >> FILE",
       "c/_zarn/kvdrvset.ini", "BEFORE" + line, "the machine root is as it was\n", true},
      {"machine set FixedFonts=1 UserName=anna", "KV_FAIL_WRITE_AT=1", "printf 'OtherProgram=1\\r\\n' >> FILE",
       "machine.ini", "BEFORE" + line, "cannot set FixedFonts", false},
      // A switch set twice, then set by the other program to the first value the command set: that value
      // is the other program's now, and stays; the command's other keys go back.
      {"machine set UserName=anna UserName=bob FixedFonts=1", "KV_FAIL_WRITE_AT=5",
       "sed -i s/^UserName=bob/UserName=anna/ FILE", "machine.ini", "UserName=anna\n", kButForOthers, false},
      // The other program changes a key the add wrote, in place, or adds one beside it: either way its
      // change stays, the add's keys go back, and the words are the same.
      {"printer add Third --driver " + Quote(model), "KV_FAIL_WRITE_AT=70",
       "sed -i '/^\\[Third\\]/,/^\\[/ s/^PresetList0Name=Standard/PresetList0Name=Mine/' FILE", "c/_zarn/kvdrvset.ini",
       "[Third]\r\nPresetList0Name=Mine\r\n", kButForOthers, false},
      {"printer add Third --driver " + Quote(model), "KV_FAIL_WRITE_AT=70",
       "sed -i '/^\\[Third\\]/,/^\\[/ s/^PresetList0Name=Standard/PresetList0Name=Standard\\r\\nMine=1/' FILE",
       "c/_zarn/kvdrvset.ini", "[Third]\r\nMine=1\r\n", kButForOthers, false},
      // The other program appends a line to the driver INI, whose last section is the add's new one, and
      // changes a file the add wrote whole: that file is left and named, and the INI is given back key by
      // key and named too. The add's section goes with its header, and the appended line stands where the
      // append alone would have put it.
      {"printer add Third --driver " + Quote(model), "KV_FAIL_WRITE_AT=70",
       "printf 'OtherProgram=1\\r\\n' >> FILE && printf x >> " + Quote(root + "/c/_zarn/RTGGMC00.rsr"),
       "c/_zarn/kvdrvset.ini", "BEFORE" + line,
       "this command's keys in FILE were given back one by one; what another program changed there while this "
       "command ran stays",
       false},
      // Another program renames a custom size in the shared list while an add fills the disk: it waits for
      // the shared-files lock the add holds, and renames as the add gives that lock up, before the add
      // gives its changes back.
      {"printer add Second --driver " + Quote(model), "KV_FAIL_WRITES_FROM=40", dialog, "c/_zarn/kvdrvset.ini",
       "wdmFreeSizeName=Kept size\r\n", kButForOthers, false},
      // ... after the add wrote its printer's section: the section goes, on the full disk too.
      {"printer add 'Plotter C' --driver " + Quote(model), "KV_FAIL_WRITES_FROM=70", dialog, "c/_zarn/kvdrvset.ini",
       "ALONE", kButForOthers, false},
      // The other program is another command on the root, which waits for the turn the failing command
      // holds: it runs once that command has given its changes back, and its change stays.
      {"machine set FixedFonts=1 UserName=anna", "KV_FAIL_WRITE_AT=3",
       "env -u KV_FAIL_WRITES_FROM -u KV_FAIL_WRITE_AT -u KV_AT_GIVE_BACK " + on + "machine set UserName=zed >/dev/null",
       "machine.ini", "UserName=zed\n", "the machine root is as it was\n", true},
  };
  kvtest::RootImage image(root);
  for (const auto& r : rows) {
    SCOPED_TRACE("kvhost " + r.args + " with " + r.env);
    const std::string host = root + "/" + r.file, was = ReadAll(host);
    std::string step = r.step, says = r.says;
    if (step.find("FILE") != std::string::npos) step.replace(step.find("FILE"), 4, Quote(host));
    if (says.find("FILE") != std::string::npos) says.replace(says.find("FILE"), 4, host);
    // The step as a script of its own, so that it keeps its quotes.
    std::ofstream(dir.path() + "/step.sh") << step << "\n";
    const std::string script = "sh " + dir.path() + "/step.sh";
    ASSERT_EQ(Shell(script).code, 0);
    const std::string alone = ReadAll(host);
    const std::vector<std::string> others = image.Changed();
    image.Restore();

    // A command that would wait for its step for ever is ended by the harness, and fails the row.
    const kvtest::Outcome out = Shell(r.env + " KV_AT_GIVE_BACK=" + Quote(script) + " timeout -k 10 600 " + on + r.args);
    EXPECT_EQ(out.code, 1) << out.out;
    const std::string now = ReadAll(host);
    if (r.holds == "ALONE") {
      EXPECT_EQ(now, alone);
    } else if (r.holds.rfind("BEFORE", 0) == 0) {
      EXPECT_EQ(now, was + r.holds.substr(6));
    } else {
      EXPECT_NE(now.find(r.holds), std::string::npos) << now;
    }
    for (const std::string& changed : image.Changed())
      if (std::find(others.begin(), others.end(), changed) == others.end()) {
        EXPECT_NE(out.out.find(changed), std::string::npos) << changed << " is not as it was and is not named\n"
                                                            << out.out;
      }
    EXPECT_NE(out.out.find(says), std::string::npos) << out.out;
    EXPECT_EQ(out.out.find("the machine root is as it was\n") != std::string::npos, r.asItWas) << out.out;
    image.Restore();
  }
}

// A set-up on a new root whose disk fills makes the driver's folder and fails; another program puts a file
// in that folder as the set-up starts giving back. The folder stays with that file and is named; nothing
// else of the set-up is left but the folders that lead to it.
TEST(AFailedCommandBesideAnotherProgram, LeavesAFolderItMadeThatHoldsAnotherProgramsFile) {
  kvtest::TempRoot dir;
  const std::string root = dir.path() + "/machine", folder = root + "/c/_zarn";
  std::ofstream(dir.path() + "/step.sh") << "mkdir -p " << Quote(folder) << " && printf other > "
                                         << Quote(folder + "/other.txt") << "\n";
  const kvtest::Outcome out = Shell("KV_FAIL_WRITES_FROM=20 KV_AT_GIVE_BACK=" + Quote("sh " + dir.path() + "/step.sh") +
                                    " " + kKvhost + " --root " + Quote(root) + " setup");
  EXPECT_EQ(out.code, 1) << out.out;
  EXPECT_EQ(ReadAll(folder + "/other.txt"), "other");
  std::vector<std::string> left;
  std::error_code ec;  // a root given back whole is no more
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec); !ec && it != decltype(it)(); it.increment(ec))
    left.push_back(it->path().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{root + "/c", folder, folder + "/other.txt"})) << out.out;
  EXPECT_NE(out.out.find(folder + " was left as another program changed it"), std::string::npos) << out.out;
  EXPECT_EQ(out.out.find("the machine root is as it was"), std::string::npos) << out.out;
}

// An add on a tmpfs with a few kilobytes left fails for the full disk, and gives back every change it
// made: the old bytes of a file it replaced are kept by a second name where there is no room for a copy,
// and a file with no room to keep is not written in place. The root is as it was, and the words say so.
TEST(AFailedCommandOnAFullDisk, GivesBackEverythingWithTheRoomLeft) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs takes the superuser";
  kvtest::TempRoot dir;
  const std::string base = dir.path() + "/base", disk = dir.path() + "/disk", root = disk + "/machine";
  ASSERT_EQ(Shell(kKvhost + " --root " + Quote(base) + " setup").code, 0);
  std::filesystem::create_directories(disk);
  const std::string model = kvp::ToUtf8(kvsetup::kModelDriverName);
  for (int freeKb : {8, 12, 16, 20, 24}) {
    SCOPED_TRACE(std::to_string(freeKb) + " KB free");
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=200m") != 0)
      GTEST_SKIP() << "mounting is not allowed here (" << std::strerror(errno) << ")";
    ASSERT_EQ(Shell("cp -a " + Quote(base) + " " + Quote(root)).code, 0);
    kvtest::RootImage image(root);
    ASSERT_EQ(Shell("fallocate -l $(( $(df -B1 --output=avail " + Quote(disk) + " | tail -1) - " +
                    std::to_string(freeKb * 1024) + " )) " + Quote(disk + "/fill"))
                  .code,
              0);
    const kvtest::Outcome out = Shell(kKvhost + " --root " + Quote(root) + " printer add 'Plotter C' --driver " + Quote(model));
    std::filesystem::remove(disk + "/fill");
    const std::vector<std::string> changed = image.Changed();
    umount2(disk.c_str(), MNT_DETACH);
    EXPECT_EQ(out.code, 1) << out.out;
    EXPECT_NE(out.out.find("(error 112: the disk is full)"), std::string::npos) << out.out;
    EXPECT_EQ(changed, std::vector<std::string>{}) << out.out;
    EXPECT_NE(out.out.find("the machine root is as it was\n"), std::string::npos) << out.out;
  }
}

}  // namespace
