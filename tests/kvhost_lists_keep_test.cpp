// What users store in the driver's shared lists (stamps, custom paper sizes) stays: adding printers and
// upgrading the driver bring in the model's entries without taking the users' away, and several
// processes renaming custom sizes at once each keep their rename.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "kvplat/root.h"
#include "kvtest/setup_machine.h"
#include "kvtest/shell.h"
#include "kvtest/temp_root.h"

namespace {

const std::string kKvhost = std::string(KV_BINARY_DIR) + "/bin/kvhost";
const std::string kModel = "KAVRO Lumeta QT M8350 ZARN";

using kvtest::Outcome;
using kvtest::Quote;
using kvtest::Shell;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class ListsMachine : public kvtest::SetUpMachine {
 protected:
  // Custom size `slot` of dialog 1017 renamed: the proposed name cleared, `name` typed, OK.
  std::string RenameScript(int slot, const std::string& name) {
    std::string text = "select 2364 " + std::to_string(slot) + "\nkey 2365 END\n";
    for (int i = 0; i < 40; ++i) text += "key 2365 BACK\n";
    return text + "type 2365 " + name + "\nok\n";
  }
  std::string Lists() { return Kvhost("printer lists " + Quote(kModel)).out; }
};

// A stamp and a custom-size name stored by the user stay through printers added after the first set-up
// and after an upgrade set-up, and the model's own stamps are neither lost nor doubled.
TEST_F(ListsMachine, AddedPrintersAndUpgradesKeepWhatUsersStored) {
  Outcome stamp = Kvhost("docprops " + Quote(kModel) + " --prompt --script " +
                         Quote(Script("stamp", "page 1003\nclick 2091\ntype 2310 Mine\ntype 2312 MINE\nok\nok\n")));
  ASSERT_EQ(stamp.code, 0) << stamp.out;
  Outcome size = Kvhost("ui dialog " + Quote(kModel) + " 1017 --script " + Quote(Script("size", RenameScript(2, "Kept size"))));
  ASSERT_EQ(size.code, 0) << size.out;
  const std::string before = Lists();
  ASSERT_EQ(Count(before, "\"Mine\""), 1u) << before;
  ASSERT_EQ(Count(before, "Kept size"), 1u) << before;

  struct Step {
    const char* what;
    std::string args;
  } steps[] = {
      {"first added printer", "printer add Another --driver " + Quote(kModel)},
      {"second added printer", "printer add Third --driver " + Quote(kModel)},
      {"upgrade", "setup"},
      {"printer added after the upgrade", "printer add Fourth --driver " + Quote(kModel)},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    Outcome r = Kvhost(s.args);
    ASSERT_EQ(r.code, 0) << r.out;
    const std::string lists = Lists();
    EXPECT_EQ(Count(lists, "\"Mine\""), 1u) << lists;
    EXPECT_EQ(Count(lists, "Kept size"), 1u) << lists;
    EXPECT_EQ(lists.substr(lists.find("stamps:"), 12), before.substr(before.find("stamps:"), 12));
  }
}

// Four processes each rename their own custom size several times at once, every rename answered as
// accepted: the last rename of each stays, none is put back by another process's OK.
TEST_F(ListsMachine, FourProcessesRenamingCustomSizesKeepEachRename) {
  constexpr int kWriters = 4, kRounds = 4;
  for (int w = 0; w < kWriters; ++w)
    for (int r = 1; r <= kRounds; ++r)
      Script("R" + std::to_string(w) + "-" + std::to_string(r),
             RenameScript(w, "Size" + std::to_string(w) + "r" + std::to_string(r)));
  std::string run = kKvhost + " --root " + Quote(root_) + " ui dialog " + Quote(kModel) + " 1017 --script " +
                    Quote(dir_.path()) + "/R$1-$r";
  std::string loops = "run() { for r in";
  for (int r = 1; r <= kRounds; ++r) loops += " " + std::to_string(r);
  loops += "; do " + run + " | grep -q accepted || return 1; done; }; ";
  std::string waits;
  for (int w = 0; w < kWriters; ++w) {
    loops += "run " + std::to_string(w) + " & p" + std::to_string(w) + "=$!; ";
    waits += std::string(w ? " && " : "") + "wait $p" + std::to_string(w);
  }
  Outcome all = Shell(loops + waits);
  ASSERT_EQ(all.code, 0) << all.out;
  const std::string lists = Lists();
  for (int w = 0; w < kWriters; ++w) {
    SCOPED_TRACE(w);
    EXPECT_EQ(Count(lists, "Size" + std::to_string(w) + "r" + std::to_string(kRounds)), 1u) << lists;
  }
}

}  // namespace
