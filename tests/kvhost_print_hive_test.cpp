// Two roads judged by the whole machine root: a print refused at its start (a disk full from an early
// write on) leaves the root byte for byte as before, its job id not spent; and the roads that need the
// driver's data folder (setup, docprops, print, api) on a machine whose registry file cannot be read,
// where the folder the registry names cannot be known, refuse in the registry's words and write nothing,
// while a registry that is whole but names no folder still means the drive's folder without a word.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "kvtest/root_image.h"
#include "kvtest/shell.h"
#include "kvtest/temp_root.h"

namespace {

namespace fs = std::filesystem;
using kvtest::PictureDifferences;
using kvtest::PictureOfRoot;
using kvtest::Quote;
using kvtest::ReadAll;
using kvtest::Shell;

const std::string kKvhost = std::string(KV_BINARY_DIR) + "/bin/kvhost";
const std::string kModel = "KAVRO Lumeta QT M8350 ZARN";

// A machine whose registry names a data folder of its own, C:\shared\_zarn, set up with it.
class PrintAndHive : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new kvtest::TempRoot();
    root_ = new std::string(dir_->path() + "/machine");
    const kvtest::Outcome init = Shell(kKvhost + " machine init " + Quote(*root_));
    std::ofstream(Hive(), std::ios::binary | std::ios::trunc)
        << "; registry hive: one [key] line, then its values\n[Software]\n[Software\\KAVRO]\n"
           "[Software\\KAVRO\\ZarnDrv]\n\"_ZARNDirectory\" = sz \"C:\\\\shared\\\\_zarn\"\n";
    fs::create_directories(*root_ + "/c/shared");
    const kvtest::Outcome setup = Shell(Kvhost("setup"));
    ready_ = new std::string(init.code ? init.out : setup.code ? setup.out : "");
    if (ready_->empty()) image_ = new kvtest::RootImage(*root_);
  }
  static void TearDownTestSuite() {
    delete image_;
    delete ready_;
    delete root_;
    delete dir_;
  }
  void SetUp() override {
    ASSERT_EQ(*ready_, "") << "the machine could not be set up";
    ASSERT_TRUE(fs::exists(*root_ + "/c/shared/_zarn/kvdrvset.ini")) << "set-up did not take the registry's folder";
  }
  void TearDown() override {
    if (image_) image_->Restore();
  }

  static std::string Hive() { return *root_ + "/registry/HKLM.txt"; }
  static std::string Kvhost(const std::string& args) { return kKvhost + " --root " + Quote(*root_) + " " + args; }

  static kvtest::TempRoot* dir_;
  static std::string* root_;
  static std::string* ready_;
  static kvtest::RootImage* image_;
};
kvtest::TempRoot* PrintAndHive::dir_ = nullptr;
std::string* PrintAndHive::root_ = nullptr;
std::string* PrintAndHive::ready_ = nullptr;
kvtest::RootImage* PrintAndHive::image_ = nullptr;

// A print refused at its start, on a disk full from its n-th write on (the job counter's, the printer
// record's), leaves the root as it was: the counter is not made or moved on for a job that was not stored,
// on a machine that never printed as on one that did.
TEST_F(PrintAndHive, APrintRefusedAtItsStartLeavesTheRootAsItWas) {
  const std::string p = Quote(kModel);
  for (bool printedBefore : {false, true}) {
    if (printedBefore) {
      ASSERT_EQ(Shell(Kvhost("print " + p)).code, 0);
    }
    const kvtest::RootPicture before = PictureOfRoot(*root_);
    for (int n = 1; n <= 3; ++n) {
      SCOPED_TRACE((printedBefore ? "after a print, " : "first print, ") + std::string("disk full from write ") +
                   std::to_string(n));
      const kvtest::Outcome o = Shell("KV_FAIL_WRITES_FROM=" + std::to_string(n) + " " + Kvhost("print " + p));
      EXPECT_EQ(o.code, 1) << o.out;
      EXPECT_NE(o.out.find("print: the document did not start (error 112: the disk is full)"), std::string::npos)
          << o.out;
      EXPECT_EQ(PictureDifferences(before, PictureOfRoot(*root_)), "");
    }
    // The ids given back are the next print's (the first print, and after it the third).
    const kvtest::Outcome next = Shell(Kvhost("print " + p));
    EXPECT_NE(next.out.find(printedBefore ? "printed job 3 " : "printed job 1 "), std::string::npos) << next.out;
  }
}

// The registry file cut or holding a line no hive holds: the folder its value names cannot be known, so
// no road that needs it takes the drive's folder in its place. Each refuses with the registry's cause and
// its remedy, and the root is byte for byte as before.
TEST_F(PrintAndHive, ARegistryThatCannotBeReadRefusesTheRoadsThatNeedTheDataFolder) {
  const std::string p = Quote(kModel), whole = ReadAll(Hive());
  const struct Damage {
    const char* what;
    std::string text;
    std::string says;
  } damages[] = {
      {"a line no hive holds", whole + "garbage line\n", "unrecognised line); mend it, or remove it"},
      {"cut inside the value", whole.substr(0, whole.find("shared")), "unterminated text); mend it, or remove it"},
  };
  const std::string roads[] = {"setup", "docprops " + p, "print " + p, "api " + p + " init 16 devmode"};
  for (const Damage& d : damages) {
    std::ofstream(Hive(), std::ios::binary | std::ios::trunc) << d.text;
    const kvtest::RootPicture before = PictureOfRoot(*root_);
    for (const std::string& r : roads) {
      SCOPED_TRACE(r + ", the registry file " + d.what);
      const kvtest::Outcome o = Shell(Kvhost(r));
      EXPECT_EQ(PictureDifferences(before, PictureOfRoot(*root_)), "") << o.out;
      EXPECT_EQ(o.code, 1) << o.out;
      EXPECT_NE(o.out.find("(error 1009: the registry file " + Hive() + " is damaged (line "), std::string::npos)
          << o.out;
      EXPECT_NE(o.out.find(d.says), std::string::npos) << o.out;
      EXPECT_EQ(o.out.find("the disk is full"), std::string::npos) << o.out;
    }
  }
}

// A whole registry file without the value means the drive's folder, without a word: the roads that read
// the data folder answer as on any machine.
TEST_F(PrintAndHive, AWholeRegistryWithoutTheValueTakesTheDrivesFolderSilently) {
  std::ofstream(Hive(), std::ios::binary | std::ios::trunc)
      << "; registry hive: one [key] line, then its values\n[Software]\n[Software\\KAVRO]\n[Software\\KAVRO\\ZarnDrv]\n";
  const std::string p = Quote(kModel);
  for (const std::string& args : {"docprops " + p, "print " + p, "api " + p + " init 16 devmode"}) {
    SCOPED_TRACE(args);
    const kvtest::Outcome o = Shell(Kvhost(args));
    EXPECT_EQ(o.code, 0) << o.out;
    EXPECT_EQ(o.out.find("registry"), std::string::npos) << o.out;
  }
}

}  // namespace
