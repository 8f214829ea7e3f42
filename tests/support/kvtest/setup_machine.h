// A machine root made by `kvhost setup` in a scratch folder of the test's own, for the tests that drive
// the host program as a user does. The including test is built with KV_BINARY_DIR naming the build tree.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "kvplat/root.h"
#include "kvtest/shell.h"
#include "kvtest/temp_root.h"

namespace kvtest {

class SetUpMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path() + "/machine";
    Outcome s = Kvhost("setup");
    ASSERT_EQ(s.code, 0) << s.out;
  }
  void TearDown() override { kvp::SetMachineRoot(dir_.path()); }
  // kvhost run on this machine root.
  Outcome Kvhost(const std::string& args) {
    return Shell(std::string(KV_BINARY_DIR) + "/bin/kvhost --root " + Quote(root_) + " " + args);
  }
  // An input script written into the test's scratch folder; its path.
  std::string Script(const std::string& name, const std::string& text) {
    std::string path = dir_.path() + "/" + name;
    std::ofstream(path) << text;
    return path;
  }

  TempRoot dir_;
  std::string root_;
};

}  // namespace kvtest
