// The reads of a road enumerated as its writes are (write_enumeration.h): a kvhost command that shows a
// stored list and changes an entry of it, run once for each of its reads of a stored file with another
// program's change made just before that read ($KV_AT_READ, $KV_AT_READ_N; each run one kvhost process,
// the other program a kvhost command of its own). A change the other program cannot make while the road
// holds the shared-files lock is made once the road gives it up.
//
// Each run is judged by the whole machine root and the answer. The road's change hits the entry the user
// chose, wherever the other program moved it, and nothing the other program stored is lost: the root is
// as the other change and then the road's leave it, or the road's and then the other's; or, where the
// other program removed the entry the user chose, the road stored nothing and said so (the root as the
// other change alone leaves it, and the road told a line its plain run does not tell). Anything else fails
// the row with the files that differ.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kvplat/root.h"
#include "kvtest/child_run.h"
#include "kvtest/root_image.h"
#include "kvtest/shell.h"
#include "kvtest/temp_root.h"
#include "kvtest/write_enumeration.h"

namespace kvtest {

// A kvhost command and the user's script it plays: `args` after "--root ROOT", P standing for the printer,
// SCRIPT for the script's file and ROOT for the machine root it runs on (a file the command writes there,
// such as a DEVMODE it answers, is judged with the root). With `shell`, `args` is a whole shell command
// of a program that is no driver's (a file manager renaming a user's file), ROOT standing for the root.
struct ScriptedCommand {
  std::string args;
  std::string script;
  bool shell = false;
};

// A road whose reads are enumerated, and the other program's changes made at each of its reads.
struct ReadRoad {
  const char* name;
  ScriptedCommand road;
  std::vector<std::pair<const char*, ScriptedCommand>> others;
};

namespace detail {

// The root as its next reader finds it, an INI file's sections in one order (two writers of one file in
// either order leave its sections in different places; a reader finds the same keys).
inline RootPicture ReadJudgedPicture(const std::string& root) {
  RootPicture picture = PictureOfRoot(root);
  for (auto& [path, bytes] : picture)
    if (IsIniFile(path)) bytes = IniSectionsSorted(bytes);
  return picture;
}

// The command line of a scripted command on `root`, its script written to `file`.
inline std::string CommandLine(const ScriptedCommand& c, const std::string& root, const std::string& printer,
                               const std::string& file) {
  std::ofstream(file) << c.script;
  std::string args = c.args;
  if (const size_t at = args.find(" P "); at != std::string::npos) args.replace(at + 1, 1, Quote(printer));
  if (const size_t at = args.find("SCRIPT"); at != std::string::npos) args.replace(at, 6, Quote(file));
  const std::string quotedRoot = Quote(root);
  for (size_t at = args.find("ROOT"); at != std::string::npos; at = args.find("ROOT", at + quotedRoot.size()))
    args.replace(at, 4, quotedRoot);
  if (c.shell) return args;
  return std::string(KV_BINARY_DIR) + "/bin/kvhost --root " + Quote(root) + " " + args;
}

// The lines a run told that its plain run did not.
inline std::vector<std::string> ToldBeyond(const std::string& out, const std::string& plain) {
  const std::vector<std::string> had = TextLines(plain);
  std::vector<std::string> extra;
  for (const std::string& line : TextLines(out))
    if (!line.empty() && std::find(had.begin(), had.end(), line) == had.end()) extra.push_back(line);
  return extra;
}

}  // namespace detail

// What the enumeration found: the road's reads.
struct ReadsEnumerated {
  unsigned reads = 0;
};

// Enumerates the road's reads on the current machine root, for each of the other program's changes, the
// runs shared among `workers` forked workers, each on its own copy of the root (more workers than the
// test's processors keep them busy: a run waits on its step and its processes' start much of its time);
// the root is put back at the end. What was found wrong fails the test; the road's count of reads is
// answered.
inline unsigned EnumerateReads(const ReadRoad& road, const std::string& printer, int workers = 3) {
  SCOPED_TRACE(road.name);
  const std::string root = kvp::MachineRoot();
  RootImage image(root);
  TempRoot scratch;  // (a TempRoot makes itself the current root: the root is named again after each)
  kvp::SetMachineRoot(root);
  // Scripts live outside the roots, which are pictured.
  const std::string roadScript = scratch.path() + "/road.txt", otherScript = scratch.path() + "/other.txt";
  auto roadLine = [&](const std::string& on) { return detail::CommandLine(road.road, on, printer, roadScript); };
  const RootPicture before = detail::ReadJudgedPicture(root);
  // The plain run tells its count of reads: every read N it reaches, each enumerated below.
  const std::string count = scratch.path() + "/reads";
  const Outcome plain = Shell("KV_READS_TO=" + Quote(count) + " " + roadLine(root));
  EXPECT_EQ(plain.code, 0) << plain.out;
  const RootPicture roadAlone = detail::ReadJudgedPicture(root);
  EXPECT_NE(PictureDifferences(before, roadAlone), "") << "the road changed nothing:\n" << plain.out;
  const unsigned reached = unsigned(std::strtoul(ReadAll(count).c_str(), nullptr, 10));
  EXPECT_GT(reached, 0u) << "the road reads no stored file";
  // The root as each order of the two changes leaves it, and as the other change alone does: per change of
  // the other program, the same for every read.
  struct Expected {
    RootPicture otherThenRoad, roadThenOther, otherAlone;
  };
  std::vector<Expected> expected;
  for (const auto& [otherName, other] : road.others) {
    SCOPED_TRACE(otherName);
    auto sequence = [&](bool otherFirst, bool withRoad) {
      image.Restore();
      const std::string otherLine = detail::CommandLine(other, root, printer, otherScript);
      Outcome o;
      if (otherFirst) o = Shell(otherLine);
      if (withRoad) {
        EXPECT_EQ(Shell(roadLine(root)).code, 0);
      }
      if (!otherFirst) o = Shell(otherLine);
      EXPECT_EQ(o.code, 0) << "the other program's change failed:\n" << o.out;
      return detail::ReadJudgedPicture(root);
    };
    Expected e;
    e.otherThenRoad = sequence(true, true);
    e.roadThenOther = sequence(false, true);
    e.otherAlone = sequence(true, false);
    expected.push_back(std::move(e));
  }
  image.Restore();
  // Every run of every change of the other program, dealt among the workers in turn, each worker on a
  // copy of the root made once for the road (a worker finishing its share early does not wait for the
  // others before the next change's runs).
  std::vector<std::string> roots;
  const std::vector<std::unique_ptr<TempRoot>> copies = detail::CopiesOfRoot(root, workers, &roots, true);
  kvp::SetMachineRoot(root);
  const unsigned runs = unsigned(road.others.size()) * reached;
  std::vector<StartedChild> started;
  for (int w = 0; w < workers; ++w)
    started.push_back(StartInChild([&, w] {
      const std::string own = roots[size_t(w)];
      RootImage ownImage(own);
      // The pictures of this copy: the same paths and bytes (a large library by its identity) as the
      // root's, but for what the runs changed.
      const RootPicture ownBefore = detail::ReadJudgedPicture(own);
      const std::string ownRoad = scratch.path() + "/road-" + std::to_string(w) + ".txt",
                        ownOther = scratch.path() + "/other-" + std::to_string(w) + ".txt";
      std::string wrong;
      size_t shapesOf = road.others.size();
      RootPicture shapes[3];
      for (unsigned run = unsigned(w); run < runs; run += unsigned(workers)) {
        const size_t which = run / reached;
        const unsigned n = run % reached + 1;
        const auto& [otherName, other] = road.others[which];
        if (shapesOf != which) {
          shapesOf = which;
          shapes[0] = AsChangedBy(ownBefore, before, expected[which].otherThenRoad);
          shapes[1] = AsChangedBy(ownBefore, before, expected[which].roadThenOther);
          shapes[2] = AsChangedBy(ownBefore, before, expected[which].otherAlone);
        }
        ownImage.Restore();
        // The step's command line goes into a file of its own: it quotes the printer's name itself.
        const std::string stepFile = scratch.path() + "/step-" + std::to_string(w) + ".sh";
        std::ofstream(stepFile) << detail::CommandLine(other, own, printer, ownOther) << " >/dev/null 2>&1\n";
        const Outcome o = Shell("KV_AT_READ=" + Quote("sh " + stepFile) + " KV_AT_READ_N=" + std::to_string(n) + " " +
                                detail::CommandLine(road.road, own, printer, ownRoad));
        const RootPicture now = detail::ReadJudgedPicture(own);
        const std::vector<std::string> told = detail::ToldBeyond(o.out, plain.out);
        if (o.code == 0 && (now == shapes[0] || now == shapes[1])) continue;
        if (now == shapes[2] && !told.empty()) continue;
        wrong += std::string(otherName) + ": the other change before read " + std::to_string(n) + " of " +
                 std::to_string(reached) + ": exit " + std::to_string(o.code) +
                 ", the root as no order of the two changes leaves it";
        wrong += now == shapes[2] ? " (the road stored nothing and said nothing of it)\n" : "\n";
        wrong += "  against the other change then the road's:\n" + PictureDifferences(shapes[0], now);
        wrong += "  against the road's change then the other:\n" + PictureDifferences(shapes[1], now);
        wrong += "  it told:\n" + o.out;
      }
      return wrong;
    }));
  detail::FinishWorkers(started);
  // The workers' copies share the driver folder's files with the root: the root is as it was put back.
  EXPECT_EQ(image.Changed(), std::vector<std::string>()) << "a run wrote into a file of the spooler's driver folder";
  kvp::SetMachineRoot(root);
  image.Restore();
  return reached;
}

}  // namespace kvtest
