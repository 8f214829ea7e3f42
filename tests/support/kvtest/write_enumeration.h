// The writes of a road that changes stored lists, enumerated as database engines test theirs: the road
// run plainly, then ended at each of its writes and made to fail at each of them, the machine root put
// back before every run. After each run the lists read back are the old ones or the new ones, never
// anything in between. A failed write keeps the change out: the run tells its user so and does not show
// the change as made. A run that went past its failed write fails the row, whether it then told a
// failure over lists it had changed or showed the change as made without a word.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "kvplat/root.h"
#include "kvplat/testhooks.h"
#include "kvtest/child_run.h"
#include "kvtest/shell.h"

namespace kvtest {

// How a run ends the road: plainly, failing the n-th write, or ending the process at it.
enum class WriteRun { Plain, Fail, Crash };

// What one run of a road showed: the writes it attempted (0 where another process made them), how it
// showed its end (a made change shows what a plain run shows; empty when the road shows nothing of it),
// and the texts it told its user.
struct RoadShown {
  unsigned writes = 0;
  std::string ended;
  std::vector<std::string> told;
};

// Arms the write switches as `run` says; counting starts here.
inline void ArmWrites(WriteRun run, unsigned n) {
  if (run == WriteRun::Fail) kvp::test::FailWriteAt(n);
  else if (run == WriteRun::Crash) kvp::test::CrashWriteAt(n);
  else kvp::test::FailWriteAt(0);
}

// Runs a road in a forked child of this process: `body` arms the switches (ArmWrites) once its own
// preparations are made, runs the road and answers what it showed; the writes attempted since the arm are
// counted here. Nothing comes back when the child ended at a write; *exitCode as RunInChild gives it.
inline RoadShown RunRoadInChild(const std::function<RoadShown()>& body, int* exitCode) {
  const std::string said = RunInChild(
      [&] {
        const RoadShown shown = body();
        std::string answer = std::to_string(kvp::test::WriteCount()) + "\n" + shown.ended + "\n";
        kvp::test::FailWriteAt(0);
        for (const std::string& t : shown.told) answer += t + "\x1f";
        return answer;
      },
      exitCode);
  RoadShown shown;
  if (said.empty()) return shown;
  const size_t a = said.find('\n'), b = said.find('\n', a + 1);
  shown.writes = unsigned(std::stoul(said.substr(0, a)));
  shown.ended = said.substr(a + 1, b - a - 1);
  for (size_t at = b + 1; at < said.size();) {
    const size_t e = said.find('\x1f', at);
    shown.told.push_back(said.substr(at, e - at));
    at = e + 1;
  }
  return shown;
}

// A road through kvhost on the test's machine root: `args` with P standing for the printer and SCRIPT for
// a file that holds `script`, armed as `run` says. What it printed, a line a text; it ended "answered
// done" (exit 0) or "answered failed". Its writes are not counted here (EnumerateWrites ends it at each in
// turn to count them).
// The file a kvhost road's script is written to: inside the test's own machine root, so tests running at
// once never play each other's scripts.
inline std::string RoadScriptFile() { return kvp::MachineRoot() + "/road-script.txt"; }

inline RoadShown RunKvhostRoad(std::string args, const std::string& script, const std::string& printer, WriteRun run,
                               unsigned n, int* exitCode) {
  const std::string scriptFile = RoadScriptFile();
  std::ofstream(scriptFile) << script;
  args.replace(args.find(" P ") + 1, 1, Quote(printer));
  if (const size_t at = args.find("SCRIPT"); at != std::string::npos) args.replace(at, 6, Quote(scriptFile));
  const std::string env = run == WriteRun::Fail    ? "KV_FAIL_WRITE_AT=" + std::to_string(n) + " "
                          : run == WriteRun::Crash ? "KV_CRASH_WRITE_AT=" + std::to_string(n) + " "
                                                   : "";
  const Outcome o =
      Shell(env + std::string(KV_BINARY_DIR) + "/bin/kvhost --root " + Quote(kvp::MachineRoot()) + " " + args);
  *exitCode = o.code;
  RoadShown shown;
  shown.ended = o.code == 0 ? "answered done" : "answered failed";
  for (size_t at = 0; at < o.out.size();) {
    size_t e = o.out.find('\n', at);
    if (e == std::string::npos) e = o.out.size();
    shown.told.push_back(o.out.substr(at, e - at));
    at = e + 1;
  }
  return shown;
}

// One road to enumerate: a run of it (`run(how, n, &exitCode)`), the root put back as it was before the
// road (`restore`), and the lists as their next reader finds them (`lists`). A road of another process
// (`inProcess` false) has its writes counted by ending it at each in turn, and answers a failure with its
// exit code. `alsoStored`, when given, reads what the road stores beside the lists in other files: a run
// that shows the change as made must have stored that as its plain run did.
struct EnumeratedRoad {
  std::function<RoadShown(WriteRun, unsigned, int*)> run;
  std::function<void()> restore;
  std::function<std::string()> lists;
  bool inProcess = true;
  std::function<std::string()> alsoStored = nullptr;
  // `reopen`, when given, opens the lists as their next reader does, after every run that failed or ended
  // at a write and before anything is read back: what such an open finishes of a run left half made counts
  // as read. `whole`, when given, reads what the road writes beside the lists in several files: after
  // every such run it is as before the road when the lists are, and as after the plain run when they are.
  std::function<void()> reopen = nullptr;
  std::function<std::string()> whole = nullptr;
  // A road that only repairs what it reads (a torn list): a failed write leaves that to the next read,
  // and the road tells nothing of it.
  bool quietFailure = false;
  // Checks what the plain run stored, or none.
  std::function<void()> checkPlain = nullptr;
};

// The lines of `a` that `b` lacks ("+") and those of `b` that `a` lacks ("-"), each cut to a readable
// width: what two readings of the lists differ in, for a message.
inline std::string DifferingLines(const std::string& a, const std::string& b) {
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    for (size_t at = 0; at < text.size();) {
      size_t e = text.find('\n', at);
      if (e == std::string::npos) e = text.size();
      out.push_back(text.substr(at, e - at));
      at = e + 1;
    }
    return out;
  };
  const std::vector<std::string> la = lines(a), lb = lines(b);
  auto cut = [](const std::string& l) { return l.size() > 160 ? l.substr(0, 160) + "..(" + std::to_string(l.size()) + ")" : l; };
  std::string out;
  for (const std::string& l : la)
    if (std::find(lb.begin(), lb.end(), l) == lb.end()) out += "  + " + cut(l) + "\n";
  for (const std::string& l : lb)
    if (std::find(la.begin(), la.end(), l) == la.end()) out += "  - " + cut(l) + "\n";
  return out.empty() ? "  (the same lines)\n" : out;
}

// The lines a run told, one after the other (for a message when a run ended otherwise than it should).
inline std::string ToldLines(const RoadShown& shown) {
  std::string out;
  for (const std::string& t : shown.told) out += "  " + t + "\n";
  return out.empty() ? "  (nothing)\n" : out;
}

// What the enumeration found: the road's count of writes and what its plain run showed.
struct Enumerated {
  unsigned writes = 0;
  RoadShown plain;
};

// Runs the road plainly, then ended and failed at each of its writes, and checks every run; the root is
// put back at the end.
inline Enumerated EnumerateWrites(const EnumeratedRoad& road) {
  Enumerated found;
  const std::string before = road.lists();
  int code = 0;
  const std::string wholeBefore = road.whole ? road.whole() : std::string();
  found.plain = road.run(WriteRun::Plain, 0, &code);
  EXPECT_EQ(code, 0) << "the plain run told:\n" << ToldLines(found.plain);
  const std::string after = road.lists();
  EXPECT_NE(after, before) << "the road changed no list; the plain run told:\n" << ToldLines(found.plain);
  if (road.checkPlain) road.checkPlain();
  const std::string alsoAfter = road.alsoStored ? road.alsoStored() : std::string();
  const std::string wholeAfter = road.whole ? road.whole() : std::string();
  if (road.whole) {
    EXPECT_NE(wholeAfter, wholeBefore) << "the road changed nothing beside the lists";
  }
  // The lists read back (after the next reader's open, when the road names one) are the old ones or the
  // new ones, and so is what the road writes beside them, on the same side.
  auto same = [&](const std::string& how) {
    if (road.reopen) road.reopen();
    const std::string lists = road.lists();
    EXPECT_TRUE(lists == before || lists == after)
        << how << ", the lists read, against those before the road:\n" << DifferingLines(lists, before)
        << "against those after it:\n" << DifferingLines(lists, after);
    if (road.whole) {
      EXPECT_EQ(road.whole(), lists == before ? wholeBefore : wholeAfter) << how << ", beside the lists";
    }
    return lists;
  };
  // Ended at write n: the process ends there and leaves the old lists or the new ones. False when the
  // road ended by itself before its n-th write.
  auto endAt = [&](unsigned n) {
    road.restore();
    road.run(WriteRun::Crash, n, &code);
    if (code != kvp::test::kCrashExitCode) return false;
    same("ended at write " + std::to_string(n));
    return true;
  };
  found.writes = found.plain.writes;
  if (!road.inProcess) {
    for (found.writes = 0; found.writes < 200 && endAt(found.writes + 1);) ++found.writes;
  } else {
    for (unsigned n = 1; n <= found.writes; ++n) EXPECT_TRUE(endAt(n)) << "the road did not reach write " << n;
  }
  EXPECT_GT(found.writes, 0u);
  for (unsigned n = 1; n <= found.writes; ++n) {
    SCOPED_TRACE("failed at write " + std::to_string(n) + " of " + std::to_string(found.writes));
    road.restore();
    const RoadShown failed = road.run(WriteRun::Fail, n, &code);
    if (road.inProcess) {
      EXPECT_EQ(code, 0);  // another process answers a failure with its exit code
    }
    const std::string lists = same("failed");
    if (road.alsoStored && !found.plain.ended.empty() && failed.ended == found.plain.ended) {
      EXPECT_EQ(road.alsoStored(), alsoAfter) << "the road showed the change as made without storing all of it";
    }
    if (road.quietFailure) continue;
    // The failed write kept the change out, and the user is told why in words; a change kept out is not
    // shown as made. A run that changed the lists all the same went past the failed write: it either
    // told a failure that did not keep the change out, or stored with no word of the write it dropped.
    std::vector<std::string> extra;
    for (const std::string& t : failed.told)
      if (!t.empty() && std::find(found.plain.told.begin(), found.plain.told.end(), t) == found.plain.told.end())
        extra.push_back(t);
    if (lists != before) {
      ADD_FAILURE() << (extra.empty() ? "the road went past the failed write: it stored the change with no word of it"
                                      : "the lists changed although the road told a failure")
                    << "; it ended \"" << failed.ended << "\" (the plain run \"" << found.plain.ended << "\") and told:\n"
                    << ToldLines(failed);
      continue;
    }
    EXPECT_FALSE(extra.empty()) << "the failure was not told";
    if (!found.plain.ended.empty()) {
      EXPECT_NE(failed.ended, found.plain.ended) << "the road showed the change as made";
    }
  }
  road.restore();
  return found;
}

}  // namespace kvtest
