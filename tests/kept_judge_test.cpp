// The judge of every answer the driver keeps between calls: one long process (this test's) makes calls of
// the driver set on 1 to 20 printers, of the model's data and of another data file (conversions of the
// printer's DEVMODE cut to its public part, of its older format and of the driver's default, the
// capability queries, the document sheet and the graphics engine's device, connections of the driver
// API), keeping the libraries loaded between them, while another program changes what those calls read:
// edits that keep sizes and times of every kind of file they read, a store or data folder made a link or
// re-pointed, a folder at any level from the root down moved away and a copy put in its place, the change
// watch's queue lost (told by a test hook, or by a real flood of events) while a folder is replaced, an
// edit made through another name of a file (a hard link beside it or in a folder nothing watches), an
// edited copy mounted over a file or a folder read (where this process may mount), a file removed (also
// while a call runs, and put back), a source touched with its bytes kept, printed jobs and large files left
// in the folders read. After each call its answer and the whole machine
// root equal what a new process answers and leaves, making the same call on a copy of the root as it was
// before the call (tests/judge/kept_call.cpp).
//
// What the root comparison leaves out: the sync folder (the locks and change counters the processes on one
// root share while they run, each root its own), the lock files, the stand-ins' call logs (which calls one
// process made of the stand-ins of the maker's outside libraries), and the compiled images of the data
// files (".BCS"), a pure cache that whichever process finds it stale writes again; a printer record's data log
// is taken as its reader takes it, the tokens that tie the record to its log and to its add (drawn anew at
// each rewrite and each add) aside. Files are
// compared by their bytes, links by where they lead, folders by being there; times are not compared (every
// write has its own).
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <rapidcheck.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "driverdata/dfc_image.h"
#include "kvplat/digest.h"
#include "kvplat/registry.h"
#include "kvplat/root.h"
#include "kvplat/testhooks.h"
#include "kvtest/install_printer.h"
#include "kvtest/kept_calls.h"
#include "kvtest/property.h"
#include "kvtest/root_image.h"
#include "kvtest/write_enumeration.h"
#include "kvtest/shell.h"
#include "kvsetup/driver_set.h"

namespace {

namespace fs = std::filesystem;
using kvtest::KeptAnswer;
using kvtest::KeptCall;
using kvtest::KeptInput;
using kvtest::KeptRoad;

// ---- the printers ----------------------------------------------------------------------------------------

constexpr int kMostPrinters = 20;
constexpr char16_t kOffersDriver[] = u"Offers driver";
constexpr char16_t kOffersDataPath[] = u"C:\\data\\offers.dat";

// Every fourth printer from the second on is of the driver installed with the "Offers" data file; the
// others of the model's driver and data.
bool OffersPrinter(int i) { return i % 4 == 1; }
std::u16string PrinterName(int i) {
  return kvp::FromUtf8((OffersPrinter(i) ? "Offers " : "Plotter ") + std::to_string(i + 1));
}
std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return s;
}

// ---- another program's edits -----------------------------------------------------------------------------

// An edit that keeps the file's size and times: in the file at `path` (relative to the root; "%P" stands for
// the printer's name, "%U" for it upper-cased, "%D" for its driver's name upper-cased), in the section
// `section` ("" for the whole file), on the line that starts with `prefix`, the `a.size()` characters
// `offset` past the prefix become `b` when they are `a` and `a` when they are `b`.
enum EditKind {
  kCustomSize,     // the custom sizes the printers share, in the user's driver INI
  kStoredLists,    // a printer's section of the user's driver INI: a preset's name
  kPreset,         // a preset's file
  kPresetCopy,     // the user's copy of a preset, the printer's section
  kQuality,        // a quality entry's file
  kQualityCopy,    // the user's copy of a quality entry, the printer's section
  kUserDefaults,   // the printer's display unit in the user's defaults
  kDriverIni,      // a printer's section of the user's driver INI: its job actions
  kModelIni,       // the model INI: the print rate
  kModelDatabase,  // the models' database of the system folder: a version
  kModelData,      // the model's data file (a paper's length), and its record written anew for the new bytes
  kModelDataAlone, // the model's data file alone: its record no longer matches
  kOffersData,     // the "Offers" data file, and its record written anew
  kPrinterRecord,  // the printer's spooler record: its DEVMODE's orientation
  kPrinterData,    // the printer's spooler record: a value of its printer data
  kDriverRecord,   // the spooler's record of the printer's driver: its help file (the interface's language)
  kMachineHive,    // the machine hive: a companion program installed or not
  kUserHive,       // the user's hive: the driver settings switch
  kCodePage,       // the system profile: the ANSI code page
  kLocale,         // the system profile: the user's locale
  kAdministrator,  // the system profile: the user an administrator or not
  kEditKinds
};
struct EditSpec {
  const char* name;
  const char* path;
  const char* section;
  const char* prefix;
  size_t offset;
  const char* a;
  const char* b;
};
const EditSpec kEdits[kEditKinds] = {
    {"kCustomSize", "c/_zarn/kvdrvset.ini", "[FreeSize0us]", "wdmFreeSizeWidth=3973", 0, "2", "3"},
    {"kStoredLists", "c/_zarn/kvdrvset.ini", "[%P]", "PresetList0Name=St", 0, "a", "e"},
    {"kPreset", "c/_zarn/RTGGMC00.rsd", "[us]", "rdmMediaType=30", 0, "1", "2"},
    {"kPresetCopy", "c/_zarn/RTGGMC00.rsr", "[%P]", "dmCopies=", 0, "1", "2"},
    {"kQuality", "c/_zarn/RTGGMC10.rsq", "[us]", "dmPrintQuality=", 0, "600", "300"},
    {"kQualityCopy", "c/_zarn/RTGGMC10.rsr", "[%P]", "rdmBrightness=", 0, "0", "5"},
    {"kUserDefaults", "c/_zarn/kvuserdef.ini", "[%P]", "DefUnit=", 0, "1", "0"},
    {"kDriverIni", "c/_zarn/kvdrvset.ini", "[%P]", "rdmAction=", 0, "8", "0"},
    {"kModelIni", "c/Windows/System32/spool/drivers/x64/3/kvdrvmod.ini", "[KAVRO Lumeta QT M8350 ZARN]", "PPM=", 0, "4",
     "5"},
    {"kModelDatabase", "c/Windows/System32/kavdb.ini", "[Lumeta QT M8350]", "Version=8.6", 0, "3", "4"},
    {"kModelData", "c/Windows/System32/spool/drivers/x64/3/kvdrvdat", "", "*PageMMValue Size IDS_PAPERSIZE_A3: \"2970 42",
     0, "00", "10"},
    {"kModelDataAlone", "c/Windows/System32/spool/drivers/x64/3/kvdrvdat", "",
     "*PageMMValue Size IDS_PAPERSIZE_A2: \"4200 59", 0, "40", "50"},
    {"kOffersData", "c/data/offers.dat", "", "*PageMMValue Size IDS_PAPERSIZE_A3: \"2970 42", 0, "00", "10"},
    // dmOrientation: byte 76 of the DEVMODE, the 153rd hex digit.
    {"kPrinterRecord", "spool/printers/%U.prn", "", "DevMode=", 152, "01", "02"},
    {"kPrinterData", "spool/printers/%U.prn", "", "Data=PrinterDriverData|BidiFlag|3|", 0, "00", "01"},
    {"kDriverRecord", "spool/drivers/%D.drv", "", "HelpFile=C:\\Windows\\System32\\spool\\drivers\\x64\\3\\KV8350", 0,
     "us", "jp"},
    {"kMachineHive", "registry/HKLM.txt", "[Software\\KAVRO\\TaskBlend\\JobBinder]", "\"INSTALL_COUNT\" = dword 0x0000000",
     0, "0", "1"},
    {"kUserHive", "registry/HKCU.txt", "[SOFTWARE\\KAVRO\\DRIVER\\SETTINGS]", "\"Enabled\" = dword 0x0000000", 0, "0", "1"},
    {"kCodePage", "machine.ini", "[System]", "ACP=125", 0, "2", "0"},
    {"kLocale", "machine.ini", "[System]", "UserLocale=0x04", 0, "09", "11"},
    {"kAdministrator", "machine.ini", "[System]", "Administrator=", 0, "1", "0"},
};
static_assert(sizeof kEdits / sizeof kEdits[0] == kEditKinds);

// The folders another program makes a link or re-points: the user's store (presets, quality entries and
// their copies, the user's driver INI), the driver folder and the folder of the "Offers" data file.
enum FolderKind { kStoreFolder, kDriverFolder, kDataFolder, kFolderKinds };
const char* const kFolderNames[kFolderKinds] = {"kStoreFolder", "kDriverFolder", "kDataFolder"};
const char* const kFolders[kFolderKinds] = {"c/_zarn", "c/Windows/System32/spool/drivers/x64/3", "c/data"};
// Where a large file is left: beside the presets, in the driver folder, beside the "Offers" data file, and in
// the folder of the spooler's output.
// And where the driver reads a profile file that is not there: the user's bidirectional settings and the
// system's profile of the print stream.
enum LargeKind { kLargePreset, kLargeDriverFile, kLargeData, kLargeSpool, kLargeBidiIni, kLargeSystemIni, kLargeKinds };
const char* const kLargeNames[kLargeKinds] = {"kLargePreset",  "kLargeDriverFile", "kLargeData",
                                              "kLargeSpool",   "kLargeBidiIni",    "kLargeSystemIni"};
const char* const kLargeFiles[kLargeKinds] = {"c/_zarn/left.rsd",
                                              "c/Windows/System32/spool/drivers/x64/3/left.ini",
                                              "c/data/left.dat",
                                              "spool/output/left.zarn",
                                              "c/_zarn/kvbidi.ini",
                                              "c/Windows/System32/ZARN.ini"};

// The folders another program moves away with a copy put in their place (a restore from a backup): every
// level from the root down to the driver's, the store's and the "Offers" data file's folders.
enum AncestorKind { kRootFolder, kDriveFolder, kWindowsFolder, kSpoolFolder, kDriverAncestor, kDataAncestor,
                    kStoreAncestor, kAncestorKinds };
const char* const kAncestorNames[kAncestorKinds] = {"kRootFolder",    "kDriveFolder",   "kWindowsFolder",
                                                    "kSpoolFolder",   "kDriverAncestor", "kDataAncestor",
                                                    "kStoreAncestor"};
const char* const kAncestors[kAncestorKinds] = {"", "c", "c/Windows", "spool", "c/Windows/System32/spool/drivers/x64/3",
                                                "c/data", "c/_zarn"};
// The files the calls only read, which a mount may lie over (a file the driver writes is put in place by a
// rename, which a mount point refuses, for a fresh process on the same machine as much as for a long one).

// ---- steps ----------------------------------------------------------------------------------------------

enum Act {
  kCall,     // a call of the long process, judged
  kEdit,     // an edit keeping size and times (`what`: the EditKind)
  kTouch,    // the file of an edit's kind touched, its bytes kept
  kRemove,   // the file of an edit's kind removed
  kLink,     // a folder (`what`) made a link to where its files went
  kRepoint,  // a folder's link (made first when it is none) re-pointed to a copy with an edit (`how`) made in it
  kJob,      // a job printed by another program (kvhost) and left in the printer's queue
  kLarge,    // a large file left in a folder read (`what`: the LargeKind)
  kInsideEdit,  // during the next call: at its `what`-th noted read the edit `how` is made
  kInside,   // during the next call: at its `what`-th noted read the file read is removed, and put back
             // `how` reads later (or once the call returns)
  kReplace,  // a folder (`what`: the AncestorKind) moved away and a copy of it put in its place
  kOverflow, // the watch's queue lost (`what` 0: told by the test hook, 1: a real flood of events) while a folder
             // is replaced (`how` < kAncestorKinds: that AncestorKind) or re-pointed (the FolderKind
             // `how` - kAncestorKinds)
  kNameEdit, // an edit (`what`) made through another name of its file: a hard link beside it (`how` 0) or in a
             // folder nothing watches (`how` 1)
  kMount,    // an edited copy mounted over a file the calls read (`how` 0: the edit `what`'s file) or over a
             // folder (the FolderKind `what`, with the edit `how` - 1 made in the copy)
};

struct Step {
  Act act = kCall;
  KeptRoad road = kvtest::kDocProps;
  KeptInput input = kvtest::kDriverDefault;
  int printer = 0;
  int what = 0;
  int how = 0;
  std::vector<Step> also;  // a call's: the calls other threads of the long process make at once with it
};
Step Call(KeptRoad road, KeptInput input, int printer) { return {kCall, road, input, printer, 0, 0, {}}; }
// Calls made at once, each from a thread of its own.
[[maybe_unused]] Step Together(std::vector<Step> calls) {
  Step first = calls.front();
  first.also.assign(calls.begin() + 1, calls.end());
  return first;
}
[[maybe_unused]] Step Edit(EditKind kind, int printer = 0) { return {kEdit, {}, {}, printer, kind, 0, {}}; }
[[maybe_unused]] Step Touch(EditKind kind, int printer = 0) { return {kTouch, {}, {}, printer, kind, 0, {}}; }
[[maybe_unused]] Step Remove(EditKind kind, int printer = 0) { return {kRemove, {}, {}, printer, kind, 0, {}}; }
[[maybe_unused]] Step Link(FolderKind folder) { return {kLink, {}, {}, 0, folder, 0, {}}; }
[[maybe_unused]] Step Repoint(FolderKind folder, EditKind edit, int printer = 0) { return {kRepoint, {}, {}, printer, folder, edit, {}}; }
[[maybe_unused]] Step Job(int printer) { return {kJob, {}, {}, printer, 0, 0, {}}; }
[[maybe_unused]] Step Large(LargeKind kind) { return {kLarge, {}, {}, 0, kind, 0, {}}; }
[[maybe_unused]] Step Inside(int at, int later) { return {kInside, {}, {}, 0, at, later, {}}; }
[[maybe_unused]] Step InsideEdit(int at, EditKind edit, int printer = 0) { return {kInsideEdit, {}, {}, printer, at, edit, {}}; }
[[maybe_unused]] Step Replace(AncestorKind folder) { return {kReplace, {}, {}, 0, folder, 0, {}}; }
[[maybe_unused]] Step Overflow(bool flood, int how) { return {kOverflow, {}, {}, 0, flood ? 1 : 0, how, {}}; }
[[maybe_unused]] Step NameEdit(EditKind kind, bool elsewhere, int printer = 0) {
  return {kNameEdit, {}, {}, printer, kind, elsewhere ? 1 : 0, {}};
}
[[maybe_unused]] Step MountFile(EditKind kind, int printer = 0) { return {kMount, {}, {}, printer, kind, 0, {}}; }
[[maybe_unused]] Step MountFolder(FolderKind folder, EditKind edit, int printer = 0) {
  return {kMount, {}, {}, printer, folder, 1 + edit, {}};
}

// A step as the row of a table writes it.
std::string Show(const Step& s);
std::string Show(const Step& s) {
  static const char* const roads[] = {"kDocProps", "kConvert", "kCaps", "kSheet", "kEngine", "kApi"};
  static const char* const inputs[] = {"kDriverDefault", "kPublicOnly", "kOlderFormat"};
  const std::string p = std::to_string(s.printer);
  switch (s.act) {
    case kCall: {
      const std::string one = std::string("Call(") + roads[s.road] + ", " + inputs[s.input] + ", " + p + ")";
      if (s.also.empty()) return one;
      std::string all = "Together({" + one;
      for (const Step& a : s.also) all += ", " + Show(a);
      return all + "})";
    }
    case kEdit: return std::string("Edit(") + kEdits[s.what].name + ", " + p + ")";
    case kTouch: return std::string("Touch(") + kEdits[s.what].name + ", " + p + ")";
    case kRemove: return std::string("Remove(") + kEdits[s.what].name + ", " + p + ")";
    case kLink: return std::string("Link(") + kFolderNames[s.what] + ")";
    case kRepoint: return std::string("Repoint(") + kFolderNames[s.what] + ", " + kEdits[s.how].name + ", " + p + ")";
    case kJob: return "Job(" + p + ")";
    case kLarge: return std::string("Large(") + kLargeNames[s.what] + ")";
    case kInside: return "Inside(" + std::to_string(s.what) + ", " + std::to_string(s.how) + ")";
    case kInsideEdit:
      return "InsideEdit(" + std::to_string(s.what) + ", " + kEdits[s.how].name + ", " + p + ")";
    case kReplace: return std::string("Replace(") + kAncestorNames[s.what] + ")";
    case kOverflow:
      return std::string("Overflow(") + (s.what ? "true" : "false") + ", " +
             (s.how < kAncestorKinds ? std::string(kAncestorNames[s.how])
                                     : std::string("kAncestorKinds + ") + kFolderNames[s.how - kAncestorKinds]) +
             ")";
    case kNameEdit:
      return std::string("NameEdit(") + kEdits[s.what].name + ", " + (s.how ? "true" : "false") + ", " + p + ")";
    case kMount:
      return s.how ? std::string("MountFolder(") + kFolderNames[s.what] + ", " + kEdits[s.how - 1].name + ", " + p + ")"
                   : std::string("MountFile(") + kEdits[s.what].name + ", " + p + ")";
  }
  return "?";
}

std::ostream& operator<<(std::ostream& os, const Step& s) { return os << Show(s); }

// The edits of files the calls only read, which a mount may lie over: a file the driver writes is put in
// place by a rename, which a mount point refuses (for a fresh process on a machine with the same mount as
// much as for a long one).
const int kMountableEdits[] = {kModelIni, kModelData, kModelDataAlone, kOffersData, kDriverRecord};

// The edits whose file lies in a folder (for a re-pointing).
std::vector<int> EditsIn(FolderKind folder) {
  std::vector<int> in;
  const std::string f = std::string(kFolders[folder]) + "/";
  for (int e = 0; e < kEditKinds; ++e)
    if (std::string(kEdits[e].path).rfind(f, 0) == 0) in.push_back(e);
  return in;
}

// ---- trees copied with their times ------------------------------------------------------------------------

struct Stamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  long long mtime = 0, ctime = 0;
  mode_t mode = 0;
  bool operator==(const Stamp&) const = default;
};
Stamp StampOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
          st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec, st.st_mode};
}

// The entries of a tree by their paths in it, as lstat finds them, but its sync folder.
std::map<std::string, struct stat> Entries(const std::string& root) {
  std::map<std::string, struct stat> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string rel = it->path().lexically_relative(root).string();
    if (rel == "sync") {
      it.disable_recursion_pending();
      continue;
    }
    struct stat st;
    if (lstat(it->path().c_str(), &st) == 0) out[rel] = st;
  }
  return out;
}

bool CopyBytes(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
  return bool(out.flush());
}

void SetTimes(const std::string& path, const struct stat& st) {
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Makes the tree `to` as the tree `from` is, but for their sync folders: every folder, link (its text) and
// file (its bytes, its permission bits and its times), nothing more. A file copied before and changed in
// neither tree since is not copied again.
class TreeCopy {
 public:
  TreeCopy(std::string from, std::string to) : from_(std::move(from)), to_(std::move(to)) {}
  void Sync() {
    std::error_code ec;
    fs::create_directories(to_, ec);
    const auto src = Entries(from_), dst = Entries(to_);
    for (const auto& [rel, st] : dst) {
      const auto s = src.find(rel);
      if (s != src.end() && (s->second.st_mode & S_IFMT) == (st.st_mode & S_IFMT)) continue;
      fs::remove_all(to_ + "/" + rel, ec);
      copied_.erase(rel);
    }
    for (const auto& [rel, st] : src) {
      const std::string f = from_ + "/" + rel, t = to_ + "/" + rel;
      struct stat now;
      const bool there = lstat(t.c_str(), &now) == 0;
      if (S_ISDIR(st.st_mode)) {
        if (!there) fs::create_directory(t, ec);
        chmod(t.c_str(), st.st_mode & 07777);
      } else if (S_ISLNK(st.st_mode)) {
        const fs::path target = fs::read_symlink(f, ec);
        if (there && fs::read_symlink(t, ec) == target) continue;
        fs::remove(t, ec);
        fs::create_symlink(target, t, ec);
      } else if (S_ISREG(st.st_mode)) {
        const auto memo = copied_.find(rel);
        if (there && memo != copied_.end() && memo->second.first == StampOf(st) && memo->second.second == StampOf(now))
          continue;
        // A file of the same bytes is left in place (a library may be loaded from it); another is replaced
        // whole, so that whoever maps the old one keeps its bytes.
        const bool write = !there || now.st_size != st.st_size || kvtest::detail::ReadWhole(f) != kvtest::detail::ReadWhole(t);
        if (write) {
          const std::string made = t + ".kvcopy";
          CopyBytes(f, made);
          std::rename(made.c_str(), t.c_str());
        }
        if (write || (now.st_mode & 07777) != (st.st_mode & 07777)) chmod(t.c_str(), st.st_mode & 07777);
        if (write || now.st_mtim.tv_sec != st.st_mtim.tv_sec || now.st_mtim.tv_nsec != st.st_mtim.tv_nsec) SetTimes(t, st);
        if (lstat(t.c_str(), &now) == 0) copied_[rel] = {StampOf(st), StampOf(now)};
      }
    }
    // Folder times last, the deepest first: every entry made or removed in a folder above moved its time.
    for (auto it = src.rbegin(); it != src.rend(); ++it)
      if (S_ISDIR(it->second.st_mode) || S_ISLNK(it->second.st_mode)) SetTimes(to_ + "/" + it->first, it->second);
    struct stat top;
    if (stat(from_.c_str(), &top) == 0) SetTimes(to_, top);
  }

 private:
  std::string from_, to_;
  std::map<std::string, std::pair<Stamp, Stamp>> copied_;
};

// ---- the root's picture --------------------------------------------------------------------------------

// The root as its next reader finds it (kvtest::PictureOfRoot, whose large files are pictured by their
// identity in the root: here by their bytes' digest, as the two roots hold copies), with the stand-ins'
// folder, which that picture leaves out, but for their call logs.
class Pictures {
 public:
  // A stand-in's log of the calls its process made ("kvtse.log", and the one before it, ".log.old"): what
  // one process called, not what the machine keeps.
  static bool CallLog(const std::string& rel) {
    auto ends = [&](const std::string& e) { return rel.size() >= e.size() && rel.compare(rel.size() - e.size(), e.size(), e) == 0; };
    return rel.find('/') == std::string::npos && (ends(".log") || ends(".log.old"));
  }
  kvtest::RootPicture Of(const std::string& root) {
    kvtest::RootPicture p = kvtest::PictureOfRoot(root);
    for (auto& [rel, v] : p) {
      if (v.find(" bytes, file ") == std::string::npos || v.size() > 64) continue;
      const std::string path = root + "/" + rel;
      struct stat st;
      if (lstat(path.c_str(), &st) != 0) continue;
      auto& memo = digests_[path];
      if (!(memo.first == StampOf(st))) {
        const std::string bytes = kvtest::detail::ReadWhole(path);
        const kvp::Digest128 d = kvp::Hash128(bytes.data(), bytes.size());
        char hex[40];
        std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(d.high),
                      static_cast<unsigned long long>(d.low));
        memo = {StampOf(st), std::to_string(bytes.size()) + " bytes, digest " + hex};
      }
      v = memo.second;
    }
    const std::string companions = root + "/companions";
    std::error_code ec;
    if (fs::is_directory(companions, ec)) {
      p["companions"] = "folder";
      for (const auto& [rel, st] : Entries(companions)) {
        const std::string path = companions + "/" + rel;
        if (CallLog(rel)) continue;
        p["companions/" + rel] = S_ISDIR(st.st_mode)   ? "folder"
                                 : S_ISLNK(st.st_mode) ? "link to " + fs::read_symlink(path, ec).string()
                                                       : kvtest::detail::ReadWhole(path);
      }
    }
    return p;
  }

 private:
  std::map<std::string, std::pair<Stamp, std::string>> digests_;
};

// ---- the file read when a call reads: removed, then put back ----------------------------------------------

// Or, in place of the removal, an edit made at that read.
struct InsideChange {
  std::string root, aside;
  int at = 0, later = 0, seen = 0, backAt = 0;
  std::function<void()> edit;
  std::string moved;  // what was removed, or edited
  bool back = false;

  // Calls made at once read from several threads: one read is taken at a time.
  static void OnRead(const char* host, void* context) {
    static std::mutex one;
    std::lock_guard<std::mutex> hold(one);
    static_cast<InsideChange*>(context)->Read(host);
  }
  void Read(const char* host) {
    ++seen;
    if (moved.empty()) {
      if (seen < at) return;
      if (edit) {
        edit();
        moved = "(an edit)";
        back = true;
        return;
      }
      const std::string path = host;
      struct stat st;
      if (path.rfind(root + "/", 0) != 0 || path.rfind(root + "/sync/", 0) == 0 || lstat(host, &st) != 0 ||
          !S_ISREG(st.st_mode))
        return;
      if (std::rename(host, aside.c_str()) != 0) return;
      moved = path;
      backAt = seen + later;
      return;
    }
    if (!back && seen >= backAt) PutBack();
  }
  void PutBack() {
    if (moved.empty() || back) return;
    back = std::rename(aside.c_str(), moved.c_str()) == 0;
  }
};

// ---- the property ---------------------------------------------------------------------------------------

// The test's folder: the long process's root, the root of the fresh processes, the root as set up, and what
// a step puts aside.
struct Scratch {
  std::string path;
  Scratch() {
    std::string made = (fs::temp_directory_path() / "kvjudge-XXXXXX").string();
    path = mkdtemp(made.data()) ? made : std::string();
  }
  ~Scratch() {
    kvp::test::NoteOutsideChange();
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

struct Case {
  int printers = 1;
  std::vector<Step> steps;
};
// A case as the row of a table writes it.
std::string Show(const Case& c) {
  std::string out = "{" + std::to_string(c.printers) + ", {";
  for (const Step& s : c.steps) out += (&s == &c.steps.front() ? "" : ", ") + Show(s);
  return out + "}}";
}

class KeptJudge : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new Scratch;
    ASSERT_FALSE(scratch_->path.empty());
    root_ = scratch_->path + "/long";
    mirror_ = scratch_->path + "/fresh";
    base_ = scratch_->path + "/base";
    before_ = scratch_->path + "/before";
    other_ = scratch_->path + "/other";
    for (const std::string& d : {root_, mirror_, base_, before_, other_}) fs::create_directories(d);
    ASSERT_EQ(kvp::InitMachineRoot(root_), 0u);
    kvp::SetMachineRoot(root_);
    Install();
    if (HasFatalFailure()) return;
    TreeCopy(root_, base_).Sync();
    restore_ = new TreeCopy(base_, root_);
    fresh_ = new TreeCopy(root_, mirror_);
    pictures_ = new Pictures;
    caller_ = new kvtest::KeptCaller;
    for (auto*& c : others_) c = new kvtest::KeptCaller;
    keepBefore_ = new TreeCopy(mirror_, before_);
    otherFromBefore_ = new TreeCopy(before_, other_);
    otherFromMirror_ = new TreeCopy(mirror_, other_);
  }
  static void TearDownTestSuite() {
    if (scratch_) Unmount();
    delete caller_;
    caller_ = nullptr;
    for (auto*& c : others_) {
      delete c;
      c = nullptr;
    }
    delete keepBefore_;
    delete otherFromBefore_;
    delete otherFromMirror_;
    keepBefore_ = otherFromBefore_ = otherFromMirror_ = nullptr;
    delete pictures_;
    delete fresh_;
    delete restore_;
    pictures_ = nullptr;
    fresh_ = restore_ = nullptr;
    delete scratch_;
    scratch_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(caller_, nullptr) << "the machine could not be set up";
    kvp::SetMachineRoot(root_);
  }
  void TearDown() override {
    watchOff_ = false;
    kvp::test::SetChangeWatchOff(false);
  }

  // The driver set with every part, the model's printer and the others of both drivers, and the registry
  // values the driver reads set, so that an edit can change them in place.
  static void Install() {
    kvsetup::Request q;
    q.moduleDir = KV_MODULE_DIR;
    q.parts = kvsetup::kAllFiles;
    q.printerName = PrinterName(0);
    kvsetup::Result r = kvsetup::Install(q);
    ASSERT_NE(r.printer, nullptr) << r.message;
    ClosePrinter(r.printer);
    std::ifstream offers(std::string(KV_SOURCE_DIR) + "/api/tests/data/kvdrvdat_offers", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(offers), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(text.empty());
    ASSERT_FALSE(kvtest::WriteMachineFile(kOffersDataPath, text).empty());
    bool offersInstalled = false;
    for (int i = 1; i < kMostPrinters; ++i) {
      kvsetup::Request p;
      p.parts = kvsetup::kNoFiles;
      p.printerName = PrinterName(i);
      if (OffersPrinter(i)) {
        p.driverName = kOffersDriver;
        p.dataFile = kOffersDataPath;
      }
      kvsetup::Result added;
      // A driver is registered with its first printer; the others are added to it (registering it again
      // would upgrade every printer of it, a cost that grows with their number).
      if (OffersPrinter(i) && !offersInstalled) {
        added = kvsetup::Install(p);
        offersInstalled = true;
      } else {
        kvsetup::detail::AddPrinter(p, added);
      }
      ASSERT_NE(added.printer, nullptr) << kvp::ToUtf8(p.printerName) << ": " << added.message;
      ClosePrinter(added.printer);
    }
    auto set = [](HKEY hive, const char16_t* key, const char16_t* value) {
      HKEY k = nullptr;
      ASSERT_EQ(RegCreateKeyExW(hive, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
      DWORD zero = 0;
      EXPECT_EQ(RegSetValueExW(k, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof zero), ERROR_SUCCESS);
      RegCloseKey(k);
    };
    set(HKEY_LOCAL_MACHINE, u"Software\\KAVRO\\TaskBlend\\JobBinder", u"INSTALL_COUNT");
    set(HKEY_LOCAL_MACHINE, u"Software\\KAVRO\\TaskBlend\\Preview", u"VERSION");
    set(HKEY_CURRENT_USER, u"SOFTWARE\\KAVRO\\DRIVER\\SETTINGS", u"Enabled");
  }

  // ---- another program's changes, made on the host's files ----

  // The host path of an edit's file for a printer.
  static std::string EditPath(const EditSpec& e, int printer) {
    std::string path = e.path;
    const std::string name = kvp::ToUtf8(PrinterName(printer));
    const std::string driver = Upper(kvp::ToUtf8(OffersPrinter(printer) ? std::u16string(kOffersDriver)
                                                                         : std::u16string(kvsetup::kModelDriverName)));
    for (auto [mark, by] : {std::pair<const char*, std::string>{"%U", Upper(name)}, {"%D", driver}}) {
      const size_t at = path.find(mark);
      if (at != std::string::npos) path.replace(at, 2, by);
    }
    return path;
  }
  static std::string Section(const EditSpec& e, int printer) {
    std::string s = e.section;
    const size_t at = s.find("%P");
    if (at != std::string::npos) s.replace(at, 2, kvp::ToUtf8(PrinterName(printer)));
    return s;
  }

  // The edit made in the file at `host` in place, its size and times kept: "" when made, else why not.
  static std::string EditFile(const std::string& host, const EditSpec& e, const std::string& section) {
    struct stat st;
    if (lstat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "no file " + host;
    const std::string bytes = kvtest::detail::ReadWhole(host);
    size_t from = 0;
    if (!section.empty()) {
      from = bytes.find(section);
      while (from != std::string::npos && from > 0 && bytes[from - 1] != '\n') from = bytes.find(section, from + 1);
      if (from == std::string::npos) return "no section " + section;
    }
    size_t line = from;
    for (;;) {
      line = bytes.find(e.prefix, line);
      if (line == std::string::npos) return std::string("no line ") + e.prefix;
      if (line == 0 || bytes[line - 1] == '\n') break;
      ++line;
    }
    if (!section.empty()) {
      const size_t next = bytes.find("\n[", from + 1);
      if (next != std::string::npos && next < line) return std::string("no line ") + e.prefix + " in " + section;
    }
    const size_t at = line + std::strlen(e.prefix) + e.offset;
    const std::string a = e.a, b = e.b;
    const std::string now = bytes.substr(at, a.size());
    const std::string to = now == a ? b : now == b ? a : std::string();
    if (to.empty()) return "found \"" + now + "\" in " + host;
    const int fd = open(host.c_str(), O_WRONLY);
    if (fd < 0) return "cannot open " + host;
    const bool written = pwrite(fd, to.data(), to.size(), off_t(at)) == ssize_t(to.size());
    close(fd);
    SetTimes(host, st);
    return written ? "" : "cannot write " + host;
  }
  // The data file's record written anew for its bytes, in place, its times kept.
  static std::string Record(const std::string& dataHost) {
    const std::string record = dataHost.substr(0, dataHost.rfind('.') > dataHost.rfind('/') ? dataHost.rfind('.')
                                                                                               : dataHost.size()) +
                               ".SUM";
    struct stat st;
    if (lstat(record.c_str(), &st) != 0) return "no record " + record;
    const std::string bytes = kvtest::detail::ReadWhole(dataHost);
    const DATA_FILE_RECORD r = dfc::DfcRecordOfBytes(bytes.data(), bytes.size());
    const int fd = open(record.c_str(), O_WRONLY);
    if (fd < 0) return "cannot open " + record;
    const bool written = pwrite(fd, &r, sizeof r, 0) == ssize_t(sizeof r);
    close(fd);
    SetTimes(record, st);
    return written ? "" : "cannot write " + record;
  }
  static std::string EditRoot(const std::string& root, int kind, int printer) {
    const EditSpec& e = kEdits[kind];
    const std::string host = root + "/" + EditPath(e, printer);
    std::string why = EditFile(host, e, Section(e, printer));
    if (why.empty() && (kind == kModelData || kind == kOffersData)) why = Record(host);
    return why;
  }

  // The number of the next store folder another program makes ("c/kvstore/N").
  static std::string NextStore() {
    const std::string stores = root_ + "/c/kvstore";
    std::error_code ec;
    fs::create_directories(stores, ec);
    int n = 1;
    while (fs::exists(stores + "/" + std::to_string(n), ec) || fs::is_symlink(stores + "/" + std::to_string(n), ec)) ++n;
    return stores + "/" + std::to_string(n);
  }
  // A link at `at` to `target`, by its path relative to the link's folder, put in place of what is there
  // in one rename.
  static bool PlaceLink(const std::string& at, const std::string& target) {
    const std::string made = at + ".link";
    std::error_code ec;
    fs::remove(made, ec);
    fs::create_symlink(fs::path(target).lexically_relative(fs::path(at).parent_path()), made, ec);
    return !ec && std::rename(made.c_str(), at.c_str()) == 0;
  }
  static std::string MakeLink(FolderKind folder) {
    const std::string at = root_ + "/" + kFolders[folder];
    std::error_code ec;
    if (Mounted(at)) return "";  // a mount would move with it
    if (fs::is_symlink(at, ec)) return "";
    if (!fs::is_directory(at, ec)) return "no folder " + at;
    const std::string store = NextStore();
    if (std::rename(at.c_str(), store.c_str()) != 0) return "cannot move " + at;
    fs::create_directory_symlink(fs::path(store).lexically_relative(fs::path(at).parent_path()), at, ec);
    return ec ? "cannot link " + at : "";
  }
  static std::string RepointFolder(FolderKind folder, int edit, int printer) {
    if (Mounted(root_ + "/" + kFolders[folder])) return "";
    if (std::string why = MakeLink(folder); !why.empty()) return why;
    const std::string at = root_ + "/" + kFolders[folder];
    std::error_code ec;
    const std::string was = fs::canonical(at, ec).string();
    if (ec) return "the link " + at + " leads nowhere";
    const std::string store = NextStore();
    TreeCopy(was, store).Sync();
    // The edit in the copy: its path with the folder's part put for the copy's.
    const EditSpec& e = kEdits[edit];
    const std::string rel = EditPath(e, printer).substr(std::strlen(kFolders[folder]));
    std::string why = EditFile(store + rel, e, Section(e, printer));
    if (why.empty() && (edit == kModelData || edit == kOffersData)) why = Record(store + rel);
    if (!PlaceLink(at, store)) return "cannot re-point " + at;
    return why.rfind("cannot", 0) == 0 ? why : "";
  }
  static std::string TouchFile(int kind, int printer) {
    const std::string host = root_ + "/" + EditPath(kEdits[kind], printer);
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return "";
    st.st_mtim.tv_sec += 2;
    SetTimes(host, st);
    return "";
  }
  static std::string LeaveLarge(LargeKind kind) {
    const std::string host = root_ + "/" + kLargeFiles[kind];
    std::error_code ec;
    fs::create_directories(fs::path(host).parent_path(), ec);
    std::string text = "; left behind by another program\r\n[us]\r\nsetname=Left\r\n";
    const std::string line = "; " + std::string(76, '.') + "\r\n";
    while (text.size() < (5u << 20)) text += line;
    std::ofstream(host, std::ios::binary | std::ios::trunc) << text;
    return "";
  }
  // A job printed by another program, which the printer's queue keeps.
  static std::string PrintJob(int printer) {
    const kvtest::Outcome o = kvtest::Shell(std::string(KV_BINARY_DIR) + "/bin/kvhost --root " + kvtest::Quote(root_) +
                                            " print " + kvtest::Quote(kvp::ToUtf8(PrinterName(printer))) + " --pages 1");
    // A job the driver refuses (its data file edited, say) is another program's failure: the queue keeps it.
    (void)o;
    return "";
  }

  // ---- folders moved and replaced, queues lost, other names, mounts ----

  // Whether a mount made by a step lies at `host` or below it: moving it would move the mount along.
  static bool Mounted(const std::string& host) {
    std::error_code ec;
    const std::string real = fs::weakly_canonical(host, ec).string();
    for (const std::string& m : mounts_)
      if (m == real || m.rfind(real + "/", 0) == 0) return true;
    return false;
  }
  // The folder at `rel` of the root ("" the root itself) moved away and a copy of it, with its links, modes
  // and times, put in its place.
  static std::string ReplaceFolder(const std::string& rel) {
    const std::string at = rel.empty() ? root_ : root_ + "/" + rel;
    struct stat st;
    if (lstat(at.c_str(), &st) != 0) return "";
    if (Mounted(at)) return "";  // a mount would move with it
    // The folder put aside is kept, as a backup is, until the case ends.
    static int made = 0;
    const std::string aside = scratch_->path + "/aside/" + std::to_string(++made);
    std::error_code ec;
    fs::create_directories(scratch_->path + "/aside", ec);
    if (std::rename(at.c_str(), aside.c_str()) != 0) return "cannot move " + at;
    const kvtest::Outcome o = kvtest::Shell("cp -a " + kvtest::Quote(aside) + " " + kvtest::Quote(at));
    if (o.code != 0) return "cannot copy " + aside + ": " + o.out;
    return "";
  }
  // Names made and removed in the root's folder, more than the kernel queues between two questions.
  static void Flood() {
    std::ifstream limit("/proc/sys/fs/inotify/max_queued_events");
    long queued = 16384;
    limit >> queued;
    const std::string noise = root_ + "/.kvflood";
    for (long i = 0; i <= queued / 2 + 8; ++i)
      if (mkdir(noise.c_str(), 0700) != 0 || rmdir(noise.c_str()) != 0) break;
  }
  static std::string OverflowWith(const Step& s) {
    if (s.what) {
      Flood();
    } else {
      kvp::test::OverflowChangeQueue();
    }
    if (s.how < kAncestorKinds) return ReplaceFolder(kAncestors[s.how]);
    const FolderKind folder = FolderKind(s.how - kAncestorKinds);
    const std::vector<int> edits = EditsIn(folder);
    if (Mounted(root_ + "/" + kFolders[folder])) return "";
    return RepointFolder(folder, edits[s.printer % edits.size()], s.printer);
  }
  // The edit made through another name of its file: a hard link beside it, or in a folder of the test's that
  // nothing reads.
  static std::string EditThroughAnotherName(const Step& s) {
    const EditSpec& e = kEdits[s.what];
    const std::string host = root_ + "/" + EditPath(e, s.printer);
    struct stat st;
    if (lstat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
    std::string other;
    if (s.how) {
      const std::string names = scratch_->path + "/names";
      std::error_code ec;
      fs::create_directories(names, ec);
      other = names + "/" + std::to_string(s.what) + "-" + std::to_string(s.printer);
    } else {
      other = host + ".alias";
    }
    struct stat os;
    if (lstat(other.c_str(), &os) != 0 || os.st_ino != st.st_ino || os.st_dev != st.st_dev) {
      std::remove(other.c_str());
      // Not across mounts, a bind mount of the same file system too: nothing is changed then.
      if (link(host.c_str(), other.c_str()) != 0) return errno == EXDEV ? "" : "cannot link " + other;
    }
    std::string why = EditFile(other, e, Section(e, s.printer));
    if (why.empty() && (s.what == kModelData || s.what == kOffersData)) why = Record(host);
    return why.rfind("cannot", 0) == 0 ? why : "";
  }
  // An edited copy bound over a file the calls only read, or over a folder with an edit made in its copy;
  // skipped, once said why, where this process may not mount.
  static std::string MountOver(const Step& s) {
    if (!mountsAllowed_) return "";
    static int made = 0;
    const std::string copy = scratch_->path + "/mounted-" + std::to_string(++made);
    std::string target;
    std::error_code ec;
    fs::remove_all(copy, ec);
    if (s.how == 0) {
      const EditSpec& e = kEdits[s.what];
      target = root_ + "/" + EditPath(e, s.printer);
      struct stat st;
      if (lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || Mounted(target)) return "";
      const kvtest::Outcome o = kvtest::Shell("cp -a " + kvtest::Quote(target) + " " + kvtest::Quote(copy));
      if (o.code != 0) return "cannot copy " + target;
      const std::string why = EditFile(copy, e, Section(e, s.printer));
      if (why.rfind("cannot", 0) == 0) return why;
    } else {
      const FolderKind folder = FolderKind(s.what);
      target = root_ + "/" + kFolders[folder];
      if (!fs::is_directory(target, ec) || Mounted(target)) return "";
      const kvtest::Outcome o = kvtest::Shell("cp -a " + kvtest::Quote(target + "/.") + " " + kvtest::Quote(copy));
      if (o.code != 0) return "cannot copy " + target;
      const EditSpec& e = kEdits[s.how - 1];
      const std::string rel = EditPath(e, s.printer).substr(std::strlen(kFolders[folder]));
      std::string why = EditFile(copy + rel, e, Section(e, s.printer));
      if (why.empty() && (s.how - 1 == kModelData || s.how - 1 == kOffersData)) why = Record(copy + rel);
      if (why.rfind("cannot", 0) == 0) return why;
    }
    const std::string real = fs::canonical(target, ec).string();
    if (ec) return "";
    if (mount(copy.c_str(), real.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      mountsAllowed_ = false;
      std::fprintf(stderr, "KeptJudge: no mount is made: mounting is not allowed here (%s)\n", std::strerror(errno));
      return "";
    }
    mounts_.push_back(real);
    if (s.how == 0 && (s.what == kModelData || s.what == kOffersData)) return Record(real);
    return "";
  }
  // Undoes the mounts of a case, and removes the other names and the folders put aside it made.
  static void Unmount() {
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
    mounts_.clear();
    std::error_code ec;
    fs::remove_all(scratch_->path + "/names", ec);
    fs::remove_all(scratch_->path + "/aside", ec);
  }

  static std::string Change(const Step& s) {
    switch (s.act) {
      case kReplace: return ReplaceFolder(kAncestors[s.what]);
      case kOverflow: return OverflowWith(s);
      case kNameEdit: return EditThroughAnotherName(s);
      case kMount: return MountOver(s);
      case kEdit: {
        const std::string why = EditRoot(root_, s.what, s.printer);
        return why.rfind("cannot", 0) == 0 ? why : "";  // an edit with nothing to edit edits nothing
      }
      case kTouch: return TouchFile(s.what, s.printer);
      case kRemove: {
        std::error_code ec;
        fs::remove(root_ + "/" + EditPath(kEdits[s.what], s.printer), ec);
        return "";
      }
      case kLink: return MakeLink(FolderKind(s.what));
      case kRepoint: return RepointFolder(FolderKind(s.what), s.how, s.printer);
      case kJob: return PrintJob(s.printer);
      case kLarge: return LeaveLarge(LargeKind(s.what));
      default: return "";
    }
  }

  // ---- the judge ----

  // The call made alone by a new process on the fresh root: "" and its answer, or why it has none.
  static std::string Fresh(const KeptCall& call, KeptAnswer* answer, const std::string& root = mirror_) {
    const std::string out = scratch_->path + "/fresh-answer";
    std::remove(out.c_str());
    const kvtest::Outcome o = kvtest::Shell(kvtest::Quote(KV_KEPT_CALL) + " " + kvtest::Quote(root) + " " +
                                            kvtest::Quote(out) + " " + kvtest::Quote(kvtest::KeptCallText(call)));
    if (o.code != 0) return "the fresh process ended with " + std::to_string(o.code) + ":\n" + o.out;
    if (!KeptAnswer::Parse(kvtest::detail::ReadWhole(out), answer)) return "the fresh process's answer cannot be read";
    return "";
  }

  // The call made by the long process and by a new one from the root as it was before it: "" when both
  // answer alike and leave the root alike, else how they differ. A call during which another program
  // removed a file and put it back is not judged: what it read is neither root's.
  static std::string JudgeCall(const Step& s, InsideChange* inside) {
    if (!s.also.empty()) return JudgeTogether(s, inside);
    fresh_->Sync();
    const KeptCall call{s.road, s.input, PrinterName(s.printer)};
    if (inside) kvp::test::SetRecordedReadHook(&InsideChange::OnRead, inside);
    const KeptAnswer got = caller_->Run(call);
    if (inside) {
      kvp::test::SetRecordedReadHook(nullptr, nullptr);
      inside->PutBack();
      if (std::getenv("KV_JUDGE_TRACE") && !inside->moved.empty())
        std::fprintf(stderr, "  %s at read %d%s\n", inside->moved.c_str(), inside->at, inside->back ? "" : ", not put back");
      if (!inside->moved.empty()) return "";
    }
    KeptAnswer fresh;
    if (std::string why = Fresh(call, &fresh); !why.empty()) return why;
    std::string why;
    for (const kvtest::KeptDifference& d : kvtest::KeptAnswerDifferences(got, fresh))
      why += "  " + d.words + "\n";
    if (!why.empty()) why = "answered otherwise than a fresh process:\n" + why;
    const std::string roots = kvtest::PictureDifferences(pictures_->Of(mirror_), pictures_->Of(root_));
    if (!roots.empty())
      why += "left the root otherwise than a fresh process (gone: what only the fresh process left; new: what only "
             "the long process left):\n" + roots;
    return why;
  }

  // The root with every profile-shaped file's sections in one order: threads writing two sections of one
  // file leave them in the order they happened to run, and the fresh processes make them in one order only;
  // a reader finds every key by its section wherever it stands.
  static kvtest::RootPicture SectionsSorted(kvtest::RootPicture picture) {
    for (auto& [path, bytes] : picture)
      if (!bytes.empty() && bytes[0] == '[' && bytes.find(']') < bytes.find('\n'))
        bytes = kvtest::detail::IniSectionsSorted(bytes);
    return picture;
  }

  // Calls made at once, each by a thread of the long process with its own caller (an application's threads
  // each keep their own handles), judged by new processes making them one after another on the root as it
  // was before: each thread's answer is the one its call gets in its place in that order, or, where the
  // threads ran in another order, the one it gets alone before the others or after them all; and the
  // root is left as that order leaves it.
  static std::string JudgeTogether(const Step& s, InsideChange* inside) {
    fresh_->Sync();
    std::vector<KeptCall> calls{{s.road, s.input, PrinterName(s.printer)}};
    for (const Step& a : s.also) calls.push_back({a.road, a.input, PrinterName(a.printer)});
    std::vector<KeptAnswer> got(calls.size());
    if (inside) kvp::test::SetRecordedReadHook(&InsideChange::OnRead, inside);
    {
      std::vector<std::thread> threads;
      for (size_t i = 1; i < calls.size(); ++i)
        threads.emplace_back([&got, &calls, i] { got[i] = others_[i - 1]->Run(calls[i]); });
      got[0] = caller_->Run(calls[0]);
      for (std::thread& t : threads) t.join();
    }
    if (inside) {
      kvp::test::SetRecordedReadHook(nullptr, nullptr);
      inside->PutBack();
      if (!inside->moved.empty()) return "";
    }
    keepBefore_->Sync();
    std::vector<KeptAnswer> inOrder(calls.size());
    for (size_t i = 0; i < calls.size(); ++i)
      if (std::string why = Fresh(calls[i], &inOrder[i]); !why.empty()) return why;
    std::string why;
    for (size_t i = 0; i < calls.size(); ++i) {
      if (kvtest::KeptAnswerDifferences(got[i], inOrder[i]).empty()) continue;
      KeptAnswer alone;
      otherFromBefore_->Sync();
      if (std::string failed = Fresh(calls[i], &alone, other_); !failed.empty()) return failed;
      if (kvtest::KeptAnswerDifferences(got[i], alone).empty()) continue;
      otherFromMirror_->Sync();
      if (std::string failed = Fresh(calls[i], &alone, other_); !failed.empty()) return failed;
      if (kvtest::KeptAnswerDifferences(got[i], alone).empty()) continue;
      why += "thread " + std::to_string(i + 1) + " (" + kvtest::KeptCallText(calls[i]) + ") answered otherwise than a "
             "fresh process in its place:\n";
      for (const kvtest::KeptDifference& d : kvtest::KeptAnswerDifferences(got[i], inOrder[i]))
        why += "  " + d.words + "\n";
    }
    const std::string roots =
        kvtest::PictureDifferences(SectionsSorted(pictures_->Of(mirror_)), SectionsSorted(pictures_->Of(root_)));
    if (!roots.empty())
      why += "left the root otherwise than fresh processes one after another (gone: what only they left; new: what "
             "only the long process left):\n" + roots;
    return why;
  }

  // "" when every call of the case answers and leaves the root as a fresh process does, else the first that
  // does not, and how.
  static std::string RunCase(const Case& c) {
    caller_->Release();
    for (kvtest::KeptCaller* o : others_) o->Release();
    Unmount();
    restore_->Sync();
    kvp::test::NoteOutsideChange();
    kvp::test::SetChangeWatchOff(watchOff_);
    InsideChange inside;
    bool armed = false;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      std::string why;
      if (s.act == kCall) {
        why = JudgeCall(s, armed ? &inside : nullptr);
        armed = false;
      } else if (s.act == kInside) {
        inside = InsideChange{root_, scratch_->path + "/aside", s.what, s.how};
        armed = true;
      } else if (s.act == kInsideEdit) {
        inside = InsideChange{root_, "", s.what, 0};
        inside.edit = [s] { (void)EditRoot(root_, s.how, s.printer); };
        armed = true;
      } else {
        why = Change(s);
      }
      // KV_JUDGE_TRACE=1 tells each step as it is made.
      if (std::getenv("KV_JUDGE_TRACE")) std::fprintf(stderr, "%s%s\n", Show(s).c_str(), why.empty() ? "" : " differs");
      if (!why.empty()) return "step " + std::to_string(i + 1) + " " + Show(s) + ": " + why;
    }
    return "";
  }


  static Scratch* scratch_;
  static bool watchOff_;  // the long process without a change watch, as on a file system that sends no events
  static std::vector<std::string> mounts_;  // made by the steps, in order, by their real paths
  static bool mountsAllowed_;
  static std::string root_, mirror_, base_, before_, other_;
  static kvtest::KeptCaller* others_[3];  // the callers of the threads beside the first
  static TreeCopy* keepBefore_;           // the fresh root as it was before calls made at once
  static TreeCopy* otherFromBefore_;      // a root for a call alone: as it was before them
  static TreeCopy* otherFromMirror_;      // or as they left it
  static TreeCopy* restore_;
  static TreeCopy* fresh_;
  static Pictures* pictures_;
  static kvtest::KeptCaller* caller_;
};
Scratch* KeptJudge::scratch_ = nullptr;
bool KeptJudge::watchOff_ = false;
std::vector<std::string> KeptJudge::mounts_;
bool KeptJudge::mountsAllowed_ = true;
std::string KeptJudge::root_, KeptJudge::mirror_, KeptJudge::base_, KeptJudge::before_, KeptJudge::other_;
kvtest::KeptCaller* KeptJudge::others_[3] = {};
TreeCopy* KeptJudge::keepBefore_ = nullptr;
TreeCopy* KeptJudge::otherFromBefore_ = nullptr;
TreeCopy* KeptJudge::otherFromMirror_ = nullptr;
TreeCopy* KeptJudge::restore_ = nullptr;
TreeCopy* KeptJudge::fresh_ = nullptr;
Pictures* KeptJudge::pictures_ = nullptr;
kvtest::KeptCaller* KeptJudge::caller_ = nullptr;

// The steps of a case on `printers` printers, after the steps `before`: half the calls ask again what a
// call before them asked (what a kept answer would answer), and half the changes are made to what the
// last call read (its printer's files); a case ends with a call, as a change after the last call is
// judged by nothing.
rc::Gen<Step> GenStep(int printers, const std::vector<Step>& before, bool last) {
  return rc::gen::exec([printers, before, last]() {
    std::vector<Step> calls;
    for (const Step& b : before)
      if (b.act == kCall) {
        calls.push_back(b);
        calls.insert(calls.end(), b.also.begin(), b.also.end());
      }
    const int lastPrinter = calls.empty() ? 0 : calls.back().printer;
    Step s;
    s.act = last ? kCall
                 : *rc::gen::weightedElement<Act>({{10, kCall}, {5, kEdit}, {1, kTouch}, {1, kRemove}, {1, kLink}, {1, kRepoint},
                                                   {1, kJob}, {1, kLarge}, {2, kInside}, {2, kInsideEdit}, {2, kReplace},
                                                   {1, kOverflow}, {2, kNameEdit}, {1, kMount}});
    s.printer = calls.empty() || *rc::gen::arbitrary<bool>() ? *rc::gen::inRange(0, printers) : lastPrinter;
    // A call asked anew or again (what a kept answer would answer), made alone or with 1 to 3 others at
    // once, each from a thread of its own, on its printer or another; the document sheet, whose windows
    // run on one thread, by one thread at a time.
    auto call = [&](int printer) {
      if (!calls.empty() && *rc::gen::arbitrary<bool>()) {
        Step again = *rc::gen::elementOf(calls);
        again.also.clear();
        return again;
      }
      Step c = Call(KeptRoad(*rc::gen::inRange(0, int(kvtest::kKeptRoads))),
                    KeptInput(*rc::gen::inRange(0, int(kvtest::kKeptInputs))), printer);
      return c;
    };
    switch (s.act) {
      case kCall: {
        Step first = call(s.printer);
        const int threads = *rc::gen::weightedElement<int>({{4, 1}, {3, 2}, {2, 3}, {2, 4}});
        bool sheet = first.road == kvtest::kSheet;
        for (int t = 1; t < threads; ++t) {
          Step other = call(*rc::gen::arbitrary<bool>() ? first.printer : *rc::gen::inRange(0, printers));
          if (other.road == kvtest::kSheet && sheet) other.road = kvtest::kDocProps;
          sheet = sheet || other.road == kvtest::kSheet;
          first.also.push_back(other);
        }
        return first;
      }
      case kEdit:
      case kTouch:
      case kRemove: s.what = *rc::gen::inRange(0, int(kEditKinds)); break;
      case kLink: s.what = *rc::gen::inRange(0, int(kFolderKinds)); break;
      case kRepoint:
        s.what = *rc::gen::inRange(0, int(kFolderKinds));
        s.how = *rc::gen::elementOf(EditsIn(FolderKind(s.what)));
        break;
      case kLarge: s.what = *rc::gen::inRange(0, int(kLargeKinds)); break;
      case kInside:
        s.what = *rc::gen::inRange(1, 24);
        s.how = *rc::gen::inRange(0, 12);
        break;
      case kInsideEdit:
        s.what = *rc::gen::inRange(1, 24);
        s.how = *rc::gen::inRange(0, int(kEditKinds));
        break;
      case kReplace: s.what = *rc::gen::inRange(0, int(kAncestorKinds)); break;
      case kOverflow:
        // A real flood is slow: one in four.
        s.what = *rc::gen::inRange(0, 4) == 0 ? 1 : 0;
        s.how = *rc::gen::inRange(0, int(kAncestorKinds) + int(kFolderKinds));
        break;
      case kNameEdit:
        s.what = *rc::gen::inRange(0, int(kEditKinds));
        s.how = *rc::gen::inRange(0, 2);
        break;
      case kMount:
        if (*rc::gen::arbitrary<bool>()) {
          s.what = *rc::gen::inRange(0, int(kFolderKinds));
          s.how = 1 + *rc::gen::elementOf(EditsIn(FolderKind(s.what)));
        } else {
          s.what = *rc::gen::elementOf(std::vector<int>(std::begin(kMountableEdits), std::end(kMountableEdits)));
          s.how = 0;
        }
        break;
      default: break;
    }
    return s;
  });
}

// A case the property found, shrunk: what it shows and its order.
struct Row {
  const char* name;
  Case c;
};
void RunRows(const std::vector<Row>& rows, std::string (*run)(const Case&)) {
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + ": " + Show(row.c));
    EXPECT_EQ(run(row.c), "");
  }
}

// The orders the property found a kept answer differing from a fresh process's in, shrunk, whose mends
// have landed.
TEST_F(KeptJudge, OrdersFoundOnce) {
  RunRows({
              {"caps after the data file and its record were edited with their times kept",
               {1, {Call(kvtest::kCaps, kvtest::kDriverDefault, 0), Edit(kModelData), Call(kvtest::kCaps, kvtest::kDriverDefault, 0)}}},
              // The caller held the libraries it had loaded and no longer looked the driver up: its calls went
              // on after the driver's record was gone, where a new caller's lookup fails.
              {"a conversion after the driver's record was removed",
               {1, {Call(kvtest::kConvert, kvtest::kDriverDefault, 0), Remove(kDriverRecord),
                    Call(kvtest::kConvert, kvtest::kDriverDefault, 0)}}},
              {"a device after the driver's record was removed",
               {1, {Call(kvtest::kEngine, kvtest::kDriverDefault, 0), Remove(kDriverRecord),
                    Call(kvtest::kEngine, kvtest::kDriverDefault, 0)}}},
              {"a connection after the driver's record was removed",
               {1, {Call(kvtest::kApi, kvtest::kDriverDefault, 0), Remove(kDriverRecord),
                    Call(kvtest::kApi, kvtest::kDriverDefault, 0)}}},
              // The capabilities the driver does not answer (DC_BINADJUST, DC_EMF_COMPLIANT, DC_DATATYPE_PRODUCED)
              // answered -1 with no last error of their own: the caller saw the one the context's reads left,
              // ERROR_FILE_NOT_FOUND in a fresh process and none where the context was kept.
              {"the last error of a capability the driver does not answer",
               {1, {Call(kvtest::kCaps, kvtest::kDriverDefault, 0), Call(kvtest::kCaps, kvtest::kDriverDefault, 0)}}},
          },
          &RunCase);
}

// The orders of changes the watch did not follow: a folder above what was read moved away and a copy put in
// its place, at any level, and an edit below it later; a queue lost while a folder was replaced; an edit
// made through another name of a file; a mount over a file or a folder read. With and without the watch.
const std::vector<Row>& FollowRows() {
  static const std::vector<Row> rows = {
      {"the spooler's folder restored from a copy, then the driver's record edited below it",
       {1, {Call(kvtest::kConvert, kvtest::kPublicOnly, 0), Replace(kSpoolFolder), Call(kvtest::kConvert, kvtest::kPublicOnly, 0),
            Edit(kDriverRecord), Call(kvtest::kConvert, kvtest::kPublicOnly, 0)}}},
      {"the drive's folder restored from a copy, then the custom sizes edited below it",
       {1, {Call(kvtest::kCaps, kvtest::kDriverDefault, 0), Replace(kDriveFolder), Call(kvtest::kCaps, kvtest::kDriverDefault, 0),
            Edit(kCustomSize), Call(kvtest::kCaps, kvtest::kDriverDefault, 0)}}},
      {"the root restored from a copy, then the driver's record edited below it",
       {1, {Call(kvtest::kConvert, kvtest::kPublicOnly, 0), Replace(kRootFolder), Call(kvtest::kConvert, kvtest::kPublicOnly, 0),
            Edit(kDriverRecord), Call(kvtest::kConvert, kvtest::kPublicOnly, 0)}}},
      {"the queue lost while the driver's folder was replaced, then the data file edited",
       {1, {Call(kvtest::kCaps, kvtest::kDriverDefault, 0), Overflow(false, kDriverAncestor),
            Call(kvtest::kCaps, kvtest::kDriverDefault, 0), Edit(kModelData), Call(kvtest::kCaps, kvtest::kDriverDefault, 0)}}},
      {"the queue lost in a flood of events while the spooler's folder was replaced, then the driver's record edited",
       {1, {Call(kvtest::kConvert, kvtest::kPublicOnly, 0), Overflow(true, kSpoolFolder),
            Call(kvtest::kConvert, kvtest::kPublicOnly, 0), Edit(kDriverRecord), Call(kvtest::kConvert, kvtest::kPublicOnly, 0)}}},
      {"the data file edited through a name beside it",
       {1, {Edit(kCustomSize, 0), Call(kvtest::kDocProps, kvtest::kDriverDefault, 0), NameEdit(kModelDataAlone, false, 0),
            Call(kvtest::kDocProps, kvtest::kDriverDefault, 0)}}},
      {"the printer's record edited through a name in a folder nothing watches",
       {1, {Call(kvtest::kConvert, kvtest::kPublicOnly, 0), NameEdit(kPrinterRecord, true, 0),
            Call(kvtest::kConvert, kvtest::kPublicOnly, 0)}}},
      {"an edited copy of the data file mounted over it",
       {1, {Call(kvtest::kDocProps, kvtest::kDriverDefault, 0), MountFile(kModelDataAlone, 0),
            Call(kvtest::kDocProps, kvtest::kDriverDefault, 0)}}},
      {"an edited copy of the driver's folder mounted over it",
       {1, {Call(kvtest::kCaps, kvtest::kDriverDefault, 0), MountFolder(kDriverFolder, kModelData),
            Call(kvtest::kCaps, kvtest::kDriverDefault, 0)}}},
  };
  return rows;
}
// The orders with calls made at once the property found differing from fresh processes, shrunk, whose mends
// have landed.
TEST_F(KeptJudge, OrdersFoundWithThreads) {
  RunRows({
              // Two printers' set-ups converting the user's copy of the installed preset, which each fills with a
              // section of its own, renamed their copies into place one over the other: a section was lost.
              {"the user's preset copy removed, then two printers converted at once",
               {3, {Remove(kPresetCopy, 0), Replace(kRootFolder),
                    Together({Call(kvtest::kConvert, kvtest::kDriverDefault, 0), Call(kvtest::kConvert, kvtest::kPublicOnly, 1),
                              Call(kvtest::kDocProps, kvtest::kDriverDefault, 0),
                              Call(kvtest::kConvert, kvtest::kPublicOnly, 0)})}}},
          },
          &RunCase);
}

// Two threads of one process convert one printer's DEVMODE cut to its public part (the printer's full set-up
// runs for each) after another program edited both copies of the installed preset, sizes and times kept,
// so that the set-up converts the user's copy again: 200 pairs. Each thread's conversion answers as a new
// process's, and the root is left as new processes leave it.
TEST_F(KeptJudge, TwoThreadsConvertingOnePrinterAfterAChange) {
  Case c{1, {Call(kvtest::kConvert, kvtest::kPublicOnly, 0)}};
  for (int pair = 0; pair < 200; ++pair) {
    c.steps.push_back(Edit(kPreset));
    c.steps.push_back(Edit(kPresetCopy));
    c.steps.push_back(
        Together({Call(kvtest::kConvert, kvtest::kPublicOnly, 0), Call(kvtest::kConvert, kvtest::kPublicOnly, 0)}));
  }
  EXPECT_EQ(RunCase(c), "");
}

TEST_F(KeptJudge, OrdersOfChangesTheWatchDidNotFollow) { RunRows(FollowRows(), &RunCase); }
TEST_F(KeptJudge, OrdersOfChangesTheWatchDidNotFollowWithoutTheWatch) {
  watchOff_ = true;
  RunRows(FollowRows(), &RunCase);
}

// Generates a case and judges it.
void CheckCases(int cases, std::string (*run)(const Case&)) {
  kvtest::CheckProperty(cases, [&]() {
    Case c;
    c.printers = *rc::gen::inRange(1, kMostPrinters + 1);
    const int count = *rc::gen::inRange(2, 12);
    for (int n = 0; n < count; ++n) c.steps.push_back(*GenStep(c.printers, c.steps, n + 1 == count));
    RC_LOG() << Show(c) << "\n";
    const std::string failed = run(c);
    if (!failed.empty()) kvtest::FailCase(failed);
  });
}

TEST_F(KeptJudge, EveryCallAnswersAndLeavesTheRootAsAFreshProcess) { CheckCases(12, &RunCase); }

// The same where the kernel gives the long process no change watch: its kept answers stand on digests of
// what they read, compared again at each use.
TEST_F(KeptJudge, EveryCallAnswersAsAFreshProcessWithoutTheChangeWatch) {
  watchOff_ = true;
  CheckCases(6, &RunCase);
}

}  // namespace
