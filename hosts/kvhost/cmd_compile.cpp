// kvhost compile FILE [OUT]: compiles a driver data file and writes its compiled image (".BCS" beside the
// file unless OUT is given). kvhost compile --dump FILE|IMAGE: prints the header and a listing of the
// nodes, rules and command trees of a data file or of an image file. kvhost compile --check FILE: the
// author's check of a data file (every statement the compiler skips, and why).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "command.h"
#include "driverdata/dfc_check.h"
#include "driverdata/dfc_compiler.h"
#include "driverdata/dfc_internal.h"
#include "driverdata/img_image.h"
#include "kvplat/heap.h"
#include "kvsetup/replace_file.h"

namespace {

// The image file beside a data file: the text after the last '.' becomes "BCS".
std::string ImagePathOf(const std::string& data) {
  size_t slash = data.find_last_of("/\\");
  size_t dot = data.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return data + ".BCS";
  return data.substr(0, dot + 1) + "BCS";
}

const BYTE* Bytes(const std::string& s) { return reinterpret_cast<const BYTE*>(s.data()); }

bool LooksLikeImage(const std::string& b) {
  return b.size() >= dfc::kHeaderSize && dfc::Get<uint32_t>(Bytes(b), 32) == b.size();
}


// Prints the findings; done when there is none, failed when there are.
int Check(const std::string& path, const std::string& bytes) {
  bool ok = false;
  std::vector<dfc::CheckFinding> found = dfc::DfcCheckDataFile(Bytes(bytes), bytes.size(), &ok);
  if (!ok) return kvhost::Failed(path + ": out of memory while checking");
  size_t warnings = 0;
  for (auto& x : found) {
    const char* tag = x.warning ? "warning: " : "";
    warnings += x.warning;
    if (x.line > 0)
      std::printf("%s:%d: %s%s\n    %s\n", path.c_str(), x.line, tag, x.reason.c_str(), x.statement.c_str());
    else
      std::printf("%s: %s%s\n", path.c_str(), tag, x.reason.c_str());
  }
  size_t skipped = found.size() - warnings;
  std::printf("%s: %zu skipped %s, %zu %s\n", path.c_str(), skipped, skipped == 1 ? "item" : "items", warnings,
              warnings == 1 ? "warning" : "warnings");
  // A copy cut short compiles: the compiler takes what it can read. The driver refuses it, so the author
  // hears that it ends early, whether the cut fell inside a statement or a feature or between two
  // statements before what every job needs.
  dfc::COMPILE_RECORD* rec = dfc::DfcParseDataBytes(bytes.data(), bytes.size(), nullptr);
  if (!rec) return kvhost::Failed(path + ": out of memory while checking");
  std::string early;
  if (rec->featureOpen) early = "inside the feature " + rec->openFeature + " (it has no CloseUI)";
  else if (rec->cutShort) early = "inside its last statement";
  else if (ImgLacksJobParts(*rec))
    early = "before what every job needs (the job's start and end command groups, their command texts or the "
            "paper feature are missing)";
  dfc::DfcFreeCompileRecord(rec);
  if (!early.empty()) std::printf("%s: the file ends early, %s: a copy cut short?\n", path.c_str(), early.c_str());
  return found.empty() && early.empty() ? kvhost::kExitDone : kvhost::kExitFailed;
}

int RunCompile(const std::vector<std::string>& args) {
  std::string mode = !args.empty() && (args[0] == "--dump" || args[0] == "--check") ? args[0] : "";
  size_t first = mode.empty() ? 0 : 1;
  if (args.size() < first + 1 || args.size() > first + (mode.empty() ? 2 : 1) ||
      (args[first].rfind("--", 0) == 0))
    return kvhost::UsageError(kvhost::Usage("compile"));
  const std::string& in = args[first];
  if (mode.empty()) {
    // The image beside the data file it is compiled from is that file's own: compiling the installed
    // data file writes the driver's image of it, as set-up does. Any other output in the root's own
    // folders is refused.
    const std::string out = args.size() > 1 ? args[1] : ImagePathOf(in);
    std::string outHost, besideHost;
    std::error_code ec;
    const bool beside = kvhost::HostPathOf(out, &outHost) && kvhost::HostPathOf(ImagePathOf(in), &besideHost) &&
                        std::filesystem::weakly_canonical(std::filesystem::absolute(outHost), ec) ==
                            std::filesystem::weakly_canonical(std::filesystem::absolute(besideHost), ec);
    if (int rc = kvhost::RefuseOutputOverInput("compile", out, {in}, !beside)) return rc;
  }
  std::string bytes, error;
  if (!kvhost::ReadHostFile(in, kvhost::kDataFileInput, &bytes, &error)) return kvhost::Failed(error);
  if (mode == "--dump" && LooksLikeImage(bytes)) {
    auto emit = [](void*, const char* t) { std::fputs(t, stdout); };
    dfc::DfcDumpImage(Bytes(bytes), bytes.size(), emit, nullptr);
    if (dfc::ImgCheckImage(Bytes(bytes), bytes.size())) return kvhost::kExitDone;
    return kvhost::Failed(in + " is a damaged compiled image");
  }
  if (int rc = kvhost::RefuseNonDataFile(in, bytes)) return rc;
  if (mode == "--check") return Check(in, bytes);
  dfc::COMPILE_RECORD* rec = dfc::DfcParseDataBytes(bytes.data(), bytes.size(), nullptr);
  if (!rec) return kvhost::Failed(in + " could not be compiled (out of memory)");
  // An image is written only of a file the driver takes; the listing shows any file as it compiles.
  if (mode.empty())
    if (int rc = kvhost::RefuseRepeatedRules(in, bytes, rec)) {
      dfc::DfcFreeCompileRecord(rec);
      return rc;
    }
  // The image written keeps the record of the bytes it was compiled from, so the driver takes it beside
  // a data file that holds them; a listing shows the compile alone.
  const DATA_FILE_RECORD source = dfc::DfcRecordOfBytes(bytes.data(), bytes.size());
  uint32_t length = 0;
  BYTE* image = dfc::DfcAssembleImage(rec, &length, mode.empty() ? &source : nullptr);  // frees the record
  if (!image) return kvhost::Failed(in + " could not be compiled (out of memory or too large)");
  int rc = kvhost::kExitDone;
  if (mode == "--dump") {
    auto emit = [](void*, const char* t) { std::fputs(t, stdout); };
    dfc::DfcDumpImage(image, length, emit, nullptr);
  } else {
    std::string out = args.size() > 1 ? args[1] : ImagePathOf(in), host, why = "it cannot be placed on this root";
    if (!kvhost::HostPathOf(out, &host) ||
        !kvsetup::WriteFileReplacing(host, std::string_view(reinterpret_cast<const char*>(image), length), &why))
      rc = kvhost::Failed("cannot write " + out + ": " + why);
    else std::printf("%s: %u bytes\n", out.c_str(), length);
  }
  GlobalFree(image);
  return rc;
}

}  // namespace

namespace kvhost {

int RefuseNonDataFile(const std::string& path, const std::string& bytes) {
  if (LooksLikeImage(bytes))
    return kvhost::Failed(path + " is a compiled image, not a driver data file (see compile --dump)");
  switch (dfc::DfcClassifyDataFile(Bytes(bytes), bytes.size())) {
    case dfc::kDataFileBinary:
      return kvhost::Failed(path + " is binary data, not a driver data file (statements are text lines "
                                   "beginning with '*')");
    case dfc::kDataFileNoStatement:
      return kvhost::Failed(path + " holds no statement of the driver data file (no line such as "
                                   "'*OpenUI' or '*Judge'); is it an INI file or another text?");
    default:
      return kvhost::kExitDone;
  }
}

int RefuseRepeatedRules(const std::string& path, const std::string& bytes) {
  dfc::COMPILE_RECORD* rec = dfc::DfcParseDataBytes(bytes.data(), bytes.size(), nullptr);
  const int rc = RefuseRepeatedRules(path, bytes, rec);
  dfc::DfcFreeCompileRecord(rec);
  return rc;
}

int RefuseRepeatedRules(const std::string& path, const std::string& bytes, const dfc::COMPILE_RECORD* rec) {
  int line = 0;
  std::string reason;
  size_t more = 0;
  if (!dfc::DfcFirstRepeat(rec, bytes.data(), bytes.size(), &line, &reason, &more)) return kvhost::kExitDone;
  return kvhost::Failed(path + ":" + std::to_string(line) + ": " + reason +
                        (more ? " (and " + std::to_string(more) + " more; see compile --check)" : "") +
                        "; the driver refuses a data file whose rules repeat a number");
}

}  // namespace kvhost

KVHOST_COMMAND_ROOT("compile", RunCompile, kvhost::RootUse::kNone);
