// The writes of a road that changes stored lists, enumerated as database engines test theirs: the road
// run plainly, then ended at each of its writes and made to fail at each of them, the machine root put
// back before every run. After each run the lists read back are the old ones or the new ones, never
// anything in between. A failed write keeps the change out: the run tells its user so and does not show
// the change as made. A run that went past its failed write fails the row, whether it then told a
// failure over lists it had changed or showed the change as made without a word.
//
// Every run is judged by the whole machine root besides (kvtest::PictureOfRoot): a run whose write failed
// and that answered "done" left the root as the plain run leaves it, one that answered a failure left it
// byte for byte as before; a run ended at a write left every file as before or as the plain run leaves
// it. A file otherwise fails the row by its name.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kvplat/root.h"
#include "kvplat/testhooks.h"
#include "kvtest/child_run.h"
#include "kvtest/root_image.h"
#include "kvtest/shell.h"
#include "kvtest/temp_root.h"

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
  // The files the road makes or drops follow the lists: after a run ended at a write (and `reopen`), with
  // the old lists read back no file the plain run made stands, and with the new ones none it dropped.
  // Each such file is one no entry names (or one an entry named and no longer does), which nobody would
  // ever remove.
  bool filesFollowLists = false;
  // The machine root the road changes, judged whole after every run; empty: the current root.
  std::string root = {};
  // Files (by their path in the root) that a run answered failed is known to leave new through a fault
  // still open in another part of the driver, each with that fault in words: printed, not failed, until
  // its mend is in and the entry goes. Every other file is judged.
  std::vector<std::pair<std::string, std::string>> leftByOpenFault = {};
};

// Whether the path is a copy a writer makes aside before it puts it in place, which a writer killed
// before that leaves behind and nobody reads: a hidden temporary of the platform (".kvtmp-..."), of the
// common library or the installer (".NAME.save-PID-N", ".NAME.new-PID-N", ".NAME.part-PID", a save's note
// ".NAME.intent-PID-N", ...), or a file's
// fixed copy aside ("NAME.new" beside NAME). The next write in its folder, or of its file, removes it.
inline bool CopyAsideOfAWriter(const std::string& path, const RootPicture& before, const RootPicture& after) {
  const std::string leaf = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  if (leaf.rfind(".kvtmp-", 0) == 0) return true;
  if (leaf.size() > 4 && leaf.compare(leaf.size() - 4, 4, ".new") == 0) {
    const std::string of = path.substr(0, path.size() - 4);
    return before.count(of) || after.count(of);
  }
  if (leaf[0] != '.') return false;
  for (const char* kind : {".new-", ".save-", ".back-", ".bundle-", ".part-", ".intent-"}) {
    const size_t at = leaf.rfind(kind);
    if (at == std::string::npos || at < 1) continue;
    // The writer's process id, and the call's number after a dash (none in an earlier version's names).
    std::string digits = leaf.substr(at + std::string(kind).size());
    if (const size_t dash = digits.find('-'); dash != std::string::npos && dash + 1 < digits.size() &&
                                              digits.find_first_not_of("0123456789", dash + 1) == std::string::npos)
      digits.resize(dash);
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos) return true;
  }
  return false;
}

namespace detail {

// Waits for the workers of an enumeration: each must end well, and what one found wrong fails the test.
inline void FinishWorkers(const std::vector<StartedChild>& started) {
  for (size_t w = 0; w < started.size(); ++w) {
    int code = 0;
    const std::string wrong = FinishChild(started[w], &code);
    EXPECT_EQ(code, 0) << "worker " << w;
    if (!wrong.empty()) ADD_FAILURE() << "worker " << w << " found:\n" << wrong;
  }
}
// The spooler's driver folder of a machine root, by its path in the root: what an installation puts
// there (the driver libraries, tens of megabytes each, and the model's files) only an installation writes.
inline const char* const kDriverFolder = "c/Windows/System32/spool/drivers";

// `count` copies of the machine root, each in a temporary folder of its own, their paths added to `roots`:
// the roots an enumeration's forked workers run on side by side. With `linkDriverFolder` (for roads that
// install nothing) the files of the spooler's driver folder are hard links to the root's instead of
// copies: a worker's copy then costs a few kilobytes of the memory folder rather than the libraries'
// hundred megabytes, and the runs load the same files. The caller checks that the root's files stayed as
// they were (a run that wrote into a linked file would have written into the root's).
inline std::vector<std::unique_ptr<TempRoot>> CopiesOfRoot(const std::string& root, int count,
                                                           std::vector<std::string>* roots,
                                                           bool linkDriverFolder = false) {
  namespace fs = std::filesystem;
  std::vector<std::unique_ptr<TempRoot>> copies;
  const fs::path drivers = fs::path(root) / kDriverFolder;
  for (int i = 0; i < count; ++i) {
    copies.push_back(std::make_unique<TempRoot>());
    const fs::path to = copies.back()->path();
    if (!linkDriverFolder || !fs::is_directory(drivers)) {
      fs::copy(root, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    } else {
      for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path rel = it->path().lexically_relative(root), at = to / rel;
        const bool linked = rel.string().rfind(kDriverFolder, 0) == 0;
        // A link is copied as what it leads to, as the whole root's copy takes it.
        if (it->is_symlink()) fs::copy(it->path(), at, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        else if (it->is_directory()) fs::create_directories(at);
        else if (linked) fs::create_hard_link(it->path(), at);
        else fs::copy_file(it->path(), at, fs::copy_options::overwrite_existing);
      }
    }
    roots->push_back(copies.back()->path());
  }
  return copies;
}

// An INI file's text with its sections sorted by their header line, each section's lines as they are: the
// file as its reader takes it, which finds a key by its section wherever the section stands.
inline std::string IniSectionsSorted(const std::string& text) {
  std::vector<std::string> sections(1);
  for (const std::string& line : TextLines(text)) {
    if (!line.empty() && line[0] == '[') sections.emplace_back();
    sections.back() += line + "\n";
  }
  std::sort(sections.begin() + 1, sections.end());
  std::string out;
  for (const std::string& section : sections) out += section;
  return out;
}

inline bool IsIniFile(const std::string& path) {
  if (path.size() < 4) return false;
  std::string end = path.substr(path.size() - 4);
  std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return end == ".ini";
}
}  // namespace detail

// The files of `picture` that are neither as in `before` nor as in `after`, a line each with what they
// hold against each (empty when every file is one or the other): what a run ended at a write left half
// made. A writer's copy aside, left by the kill, is no such file; nor is an INI file that holds the
// sections of one or the other in another order (between two writes of a road into one file its sections
// may stand otherwise than after the last; a reader finds the same keys).
inline std::string NeitherOldNorNew(const RootPicture& picture, const RootPicture& before, const RootPicture& after) {
  std::string out;
  auto held = [](const RootPicture& p, const std::string& path) {
    auto it = p.find(path);
    return it == p.end() ? std::string("\x01(none)") : it->second;
  };
  std::set<std::string> paths;
  for (const RootPicture* p : {&picture, &before, &after})
    for (const auto& [path, bytes] : *p) paths.insert(path);
  for (const std::string& path : paths) {
    const std::string now = held(picture, path), was = held(before, path), is = held(after, path);
    if (now == was || now == is) continue;
    if (detail::IsIniFile(path) && (detail::IniSectionsSorted(now) == detail::IniSectionsSorted(was) ||
                                    detail::IniSectionsSorted(now) == detail::IniSectionsSorted(is)))
      continue;
    if (!before.count(path) && !after.count(path) && CopyAsideOfAWriter(path, before, after)) continue;
    out += "  " + path + (now == "\x01(none)" ? " (gone)" : "") + "\n";
    if (now != "\x01(none)" && was != "\x01(none)") out += "    against before:\n" + detail::ChangedLines(was, now);
    if (now != "\x01(none)" && is != "\x01(none)") out += "    against the plain run:\n" + detail::ChangedLines(is, now);
  }
  return out;
}

// The lines of `a` that `b` lacks ("+") and those of `b` that `a` lacks ("-"), each cut to a readable
// width: what two readings of the lists differ in, for a message.
inline std::string DifferingLines(const std::string& a, const std::string& b) {
  const std::vector<std::string> la = detail::TextLines(a), lb = detail::TextLines(b);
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
  const std::string root = road.root.empty() ? kvp::MachineRoot() : road.root;
  // The root as pictured, but for the script a kvhost road plays (the test's, written before each run).
  auto picture = [&root] {
    RootPicture taken = kvtest::PictureOfRoot(root);
    taken.erase(std::filesystem::path(RoadScriptFile()).lexically_relative(root).string());
    return taken;
  };
  const RootPicture rootBefore = picture();
  const std::string before = road.lists();
  int code = 0;
  const std::string wholeBefore = road.whole ? road.whole() : std::string();
  found.plain = road.run(WriteRun::Plain, 0, &code);
  const RootPicture rootAfter = picture();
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
    const std::string lists = same("ended at write " + std::to_string(n));
    const RootPicture now = picture();
    const std::string half = NeitherOldNorNew(now, rootBefore, rootAfter);
    EXPECT_EQ(half, "") << "ended at write " << n << ", files neither as before nor as after the plain run:\n" << half;
    if (road.filesFollowLists) {
      std::string unnamed;
      auto left = [&](const RootPicture& has, const RootPicture& lacks, const char* how) {
        for (const auto& [path, bytes] : has)
          if (!lacks.count(path) && now.count(path) && !CopyAsideOfAWriter(path, rootBefore, rootAfter))
            unnamed += "  " + path + " (" + how + ")\n";
      };
      if (lists == before) left(rootAfter, rootBefore, "the plain run made it; the lists are the old ones");
      if (lists == after) left(rootBefore, rootAfter, "the plain run dropped it; the lists are the new ones");
      EXPECT_EQ(unnamed, "") << "ended at write " << n << ", files the lists read back do not account for:\n" << unnamed;
    }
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
    std::vector<std::string> extra;
    for (const std::string& t : failed.told)
      if (!t.empty() && std::find(found.plain.told.begin(), found.plain.told.end(), t) == found.plain.told.end())
        extra.push_back(t);
    // The whole root: a run that answered "done" (it ended as the plain run, or with nothing to show its
    // end, told no failure) changed it as the plain run does; one that answered a failure left it as it
    // was. A read that only repairs may leave its repair to the next read without a word.
    const RootPicture rootNow = picture();
    const bool answeredDone = found.plain.ended.empty() ? extra.empty() : failed.ended == found.plain.ended;
    // A write that only takes a writer's own temporary away once the change is whole (a save's note of the
    // files it changes) loses nothing when it fails: the change stands as the plain run made it, and the
    // next write in the folder removes what stayed. Nothing is told of it, and nothing need be.
    if (answeredDone && lists == after && !road.quietFailure) {
      RootPicture cleaned = rootNow;
      for (auto it = cleaned.begin(); it != cleaned.end();)
        it = !rootAfter.count(it->first) && CopyAsideOfAWriter(it->first, rootBefore, rootAfter) ? cleaned.erase(it)
                                                                                                 : std::next(it);
      if (cleaned == rootAfter) continue;
    }
    if (road.quietFailure) {
      EXPECT_TRUE(rootNow == rootBefore || rootNow == rootAfter)
          << "the root is neither as before nor as after the repair:\n" << NeitherOldNorNew(rootNow, rootBefore, rootAfter);
      continue;
    }
    if (answeredDone) {
      EXPECT_EQ(PictureDifferences(rootAfter, rootNow), "")
          << "the road answered done (it ended \"" << failed.ended << "\"), and the root differs from the plain run's "
          << "in these files; it told:\n" << ToldLines(failed);
    } else {
      RootPicture judged = rootNow;
      for (const auto& [path, fault] : road.leftByOpenFault)
        if (!rootBefore.count(path) && judged.erase(path))
          std::printf("failed at write %u: %s left new by a fault still open: %s\n", n, path.c_str(), fault.c_str());
      EXPECT_EQ(PictureDifferences(rootBefore, judged), "")
          << "the road answered a failure (it ended \"" << failed.ended << "\"), and the root differs from before in "
          << "these files; it told:\n" << ToldLines(failed);
    }
    // The failed write kept the change out, and the user is told why in words; a change kept out is not
    // shown as made. A run that changed the lists all the same went past the failed write: it either
    // told a failure that did not keep the change out, or stored with no word of the write it dropped.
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

// ---- a command of kvhost at every write, on the whole root --------------------------------------------

// A kvhost command that changes the machine (set-up, a printer added), run plainly, then ended at each of
// its writes and made to fail at each of them. Each run is judged by the whole root: a failed write
// answered done left the root as the plain run leaves it, one answered failed (exit 1) left it byte for
// byte as before. A kill at any write leaves a root that works: what `afterKill` checks of it holds, and
// the files named in `whole` are as before or as after the plain run, never between.
struct CommandRoad {
  const char* name;
  std::string args;  // kvhost's arguments after "--root ROOT"
  // What must work after a kill at any write, checked on the root the kill left: what does not, in words,
  // or "".
  std::function<std::string(const std::string& root)> afterKill = nullptr;
  std::vector<std::string> whole = {};  // paths in the root
  // The writes enumerated: the first `upTo`, where the command then goes on as a road enumerated on its
  // own (0: every write).
  unsigned upTo = 0;
};

// kvhost run on `root` with `args`, the environment's switches `env` before it ("NAME=VALUE ...").
inline Outcome RunCommand(const std::string& root, const std::string& args, const std::string& env) {
  return Shell(env + std::string(KV_BINARY_DIR) + "/bin/kvhost --root " + Quote(root) + " " + args);
}

namespace detail {

// One run of the command on `root` (put back as it was before), judged; what was found wrong, a line or
// more each, or "".
inline std::string JudgedCommandRun(const CommandRoad& road, const std::string& root, WriteRun how, unsigned n,
                                    const RootPicture& before, const RootPicture& after) {
  const std::string at = std::string(how == WriteRun::Crash ? "ended" : "failed") + " at write " + std::to_string(n);
  const Outcome o = RunCommand(root, road.args, (how == WriteRun::Crash ? "KV_CRASH_WRITE_AT=" : "KV_FAIL_WRITE_AT=") +
                                                    std::to_string(n) + " ");
  const RootPicture now = PictureOfRoot(root);
  std::string wrong;
  if (how == WriteRun::Fail) {
    if (o.code == 0 && !PictureDifferences(after, now).empty())
      wrong += at + ": answered done, and the root differs from the plain run's:\n" + PictureDifferences(after, now);
    else if (o.code == 1 && !PictureDifferences(before, now).empty())
      wrong += at + ": answered failed, and the root differs from before:\n" + PictureDifferences(before, now);
    else if (o.code != 0 && o.code != 1)
      wrong += at + ": ended with " + std::to_string(o.code) + "\n";
    if (!wrong.empty()) wrong += "  it told:\n" + o.out;
    return wrong;
  }
  if (o.code != kvp::test::kCrashExitCode) return at + ": the command did not reach the write (exit " + std::to_string(o.code) + ")\n";
  for (const std::string& file : road.whole) {
    auto held = [&](const RootPicture& p) { return p.count(file) ? p.at(file) : std::string("(none)"); };
    if (held(now) != held(before) && held(now) != held(after))
      wrong += at + ": " + file + " is neither as before nor as after the plain run:\n" +
               NeitherOldNorNew({{file, held(now)}}, {{file, held(before)}}, {{file, held(after)}});
  }
  if (road.afterKill)
    if (const std::string broken = road.afterKill(root); !broken.empty()) wrong += at + ": " + broken + "\n";
  return wrong;
}

}  // namespace detail

// Enumerates the command's writes on the current machine root, the runs shared among `workers` forked
// workers, each on its own copy of the root; the root is put back at the end. The command's count of
// writes; what was found wrong fails the test.
inline unsigned EnumerateCommandWrites(const CommandRoad& road, int workers = 3) {
  SCOPED_TRACE(road.name);
  const std::string root = kvp::MachineRoot();
  RootImage image(root);
  const RootPicture before = PictureOfRoot(root);
  const Outcome plain = RunCommand(root, road.args, "");
  EXPECT_EQ(plain.code, 0) << plain.out;
  const RootPicture after = PictureOfRoot(root);
  EXPECT_NE(PictureDifferences(before, after), "") << "the command changed nothing";
  // Its writes: the first write it does not reach, found by halves.
  unsigned reached = road.upTo, beyond = road.upTo ? road.upTo + 1 : 1024;
  while (beyond - reached > 1) {
    const unsigned mid = (reached + beyond) / 2;
    image.Restore();
    (RunCommand(root, road.args, "KV_CRASH_WRITE_AT=" + std::to_string(mid) + " ").code ==
             kvp::test::kCrashExitCode
         ? reached
         : beyond) = mid;
  }
  image.Restore();
  const unsigned writes = reached;
  EXPECT_GT(writes, 0u);
  // A copy of the root for each further worker.
  std::vector<std::string> roots{root};
  const std::vector<std::unique_ptr<TempRoot>> copies = detail::CopiesOfRoot(root, workers - 1, &roots);
  kvp::SetMachineRoot(root);
  std::vector<StartedChild> started;
  for (int w = 0; w < workers; ++w)
    started.push_back(StartInChild([&, w] {
      kvp::SetMachineRoot(roots[size_t(w)]);
      RootImage own(roots[size_t(w)]);
      // The worker's root as before and as the plain run leaves it: a copy's files are its own (a large
      // library is pictured by its identity), but for those the plain run changed.
      const RootPicture ownBefore = PictureOfRoot(roots[size_t(w)]);
      const RootPicture ownAfter = AsChangedBy(ownBefore, before, after);
      std::string wrong;
      for (unsigned run = unsigned(w); run < 2 * writes; run += unsigned(workers)) {
        own.Restore();
        wrong += detail::JudgedCommandRun(road, roots[size_t(w)], run % 2 ? WriteRun::Fail : WriteRun::Crash,
                                          run / 2 + 1, ownBefore, ownAfter);
      }
      return wrong;
    }));
  detail::FinishWorkers(started);
  image.Restore();
  return writes;
}

}  // namespace kvtest
