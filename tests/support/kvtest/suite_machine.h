// One machine root for a whole suite of tests that drive kvhost as a user does: made by `kvhost setup` and
// whatever the suite's Prepare() adds, pictured once, and put back before every test, so each test starts
// from the same bytes without paying for a set-up of its own. The including test is built with
// KV_BINARY_DIR naming the build tree.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "kvplat/root.h"
#include "kvtest/root_image.h"
#include "kvtest/shell.h"
#include "kvtest/temp_root.h"

namespace kvtest {

inline const std::string& KvhostBinary() {
  static const std::string path = std::string(KV_BINARY_DIR) + "/bin/kvhost";
  return path;
}

// The model's printer, which `kvhost setup` installs.
inline const std::string kModelPrinter = "KAVRO Lumeta QT M8350 ZARN";

// The name field of the settings-file dialog starts with "*.rst": five DELETEs after a typed name take it.
inline const std::string kTakeSettingsFilePattern =
    "key 1152 DELETE\nkey 1152 DELETE\nkey 1152 DELETE\nkey 1152 DELETE\nkey 1152 DELETE\n";

// Suite names the deriving fixture: it may define `static void Prepare()` (asserting as it goes) to add to
// the machine after `setup` and before the picture is taken. Each suite has its own static state.
template <class Suite>
class SuiteMachine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new TempRoot;
    machine_ = root_->path() + "/machine";
    const Outcome s = Shell(KvhostBinary() + " setup --root " + Quote(machine_));
    ASSERT_EQ(s.code, 0) << s.out;
    Suite::Prepare();
    if (::testing::Test::HasFatalFailure()) return;
    image_ = new RootImage(machine_);
  }
  static void TearDownTestSuite() {
    delete image_;
    image_ = nullptr;
    delete root_;
    root_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(image_, nullptr) << "the suite's machine could not be prepared";
    kvp::SetMachineRoot(machine_);
    image_->Restore();
  }
  static void Prepare() {}

  // kvhost on the machine: " P " stands for the model's printer, SCRIPT for a file holding `script`; `env`
  // goes first.
  static Outcome Run(std::string args, const std::string& script = "", const std::string& env = "") {
    const std::string file = root_->path() + "/script.txt";
    std::ofstream(file) << script;
    if (const size_t at = args.find(" P "); at != std::string::npos) args.replace(at + 1, 1, Quote(kModelPrinter));
    if (const size_t at = args.find("SCRIPT"); at != std::string::npos) args.replace(at, 6, Quote(file));
    return Shell(env + " " + KvhostBinary() + " --root " + Quote(machine_) + " " + args);
  }
  static std::string Documents() { return machine_ + "/c/Users/user/Documents"; }
  static std::string Lists() { return Run("printer lists P ").out; }

  static inline TempRoot* root_ = nullptr;
  static inline std::string machine_;
  static inline RootImage* image_ = nullptr;
};

}  // namespace kvtest
