// The driver's kept state over several printers, held against a small model of it: each printer's presets
// and quality entries, the stamps, colour profiles and custom sizes the printers share, and the files the
// entries name.
// A step is one change or pick a user makes through the functions the dialogs use, on one printer, with
// a context of its own as a dialog opens one (a settings file saved, loaded, deleted or listed as a
// preset; a printer added, with or without a data file of its own, or removed, through `kvhost`); it may
// fail at one of its writes, and another program (a second context of this process) may make a change
// of its own where the step takes the shared-files lock or just before one of its reads of a stored file.
// After every step the machine and the model
// agree: every entry is there with its settings in its file, each answer is the one the model gives, and
// nothing the other program stored is gone.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "config/driver_lists.h"
#include "config/settings_file.h"
#include "entry/inst_bundles.h"
#include "entry/ui_settings_file.h"
#include "sheets/dlg_prepare.h"
#include "sheets/dlg_subdialog.h"
#include "config/free_size.h"
#include "config/ini.h"
#include "config/paths.h"
#include "config/stored_list.h"
#include "config/resource_strings.h"
#include "features/fm_modules.h"
#include "features/fm_presets.h"
#include "kvplat/dialog.h"
#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/root.h"
#include "kvplat/spooler.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "kvplat/uiscript.h"
#include "kvplat/window.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/feature_modules.h"
#include "settings/setting_ids.h"
#include "settings/units.h"
#include "kvtest/shell.h"

namespace keptstate {

// What a step does.
enum class Kind {
  AddPreset,     // the settings stored as a new preset (the preset sheet's save)
  SavePreset,    // a preset takes the settings, renamed or not (the maintenance dialog's save)
  MovePreset,    // a preset exchanges places with the one above it
  DeletePreset,  // a preset goes
  PickPreset,    // a preset chosen: its settings are loaded
  StoreQuality,  // the quality settings stored into an entry, or as a new one
  PickQuality,   // a quality entry chosen
  AddStamp,      // a text stamp added
  EditStamp,     // a stamp's text (and name) changed
  DeleteStamp,   // a stamp goes
  PickStamp,     // a stamp chosen
  StoreSize,     // a custom size stored into its slot, renamed or not (the custom sizes dialog)
  PickSize,      // a custom size chosen: its slot loaded as the paper lists show it
  AddProfile,    // a colour profile added (the profile list's add)
  EditProfile,   // a colour profile's name and file changed (the profile list's edit)
  DeleteProfile, // a colour profile goes
  PickProfile,   // a colour profile chosen
  SaveFile,      // the settings saved as a new settings file (the file dialog's save)
  LoadFile,      // a settings file loaded (the file dialog's load)
  DeleteFile,    // a settings file deleted (the file dialog's delete), unless an entry names it
  AddPresetFile, // a settings file listed as a preset (the maintenance dialog's load of preset files)
  AddPrinter,    // the third printer added: `kvhost printer add`, with a data file of its own when renamed
  RemovePrinter, // the third printer removed: `kvhost printer remove`
  ApiSet,        // an outside program's set through the driver API (`kvhost api`): a settings file as the
                 // preset (status 1), the API's own watermark (16) or its own quality entry, as `tag` says
  Printer,       // the third printer added when it is not there (AddPrinter), else removed (RemovePrinter):
                 // a search that knows nothing of the state makes every such step one that changes it
  SerialBound,   // a list's next serial set at its largest value (2147483647) or one below it (renamed), as a
                 // machine that has given every other serial leaves it: the list of `tag` % 5 (the presets
                 // or quality entries of the printer, the stamps, colour profiles or custom sizes)
};

inline const char* NameOf(Kind k) {
  static const char* const names[] = {"AddPreset",   "SavePreset",  "MovePreset",    "DeletePreset", "PickPreset",
                                      "StoreQuality", "PickQuality", "AddStamp",      "EditStamp",    "DeleteStamp",
                                      "PickStamp",   "StoreSize",   "PickSize",      "AddProfile",    "EditProfile",  "DeleteProfile",
                                      "PickProfile", "SaveFile",      "LoadFile",     "DeleteFile",
                                      "AddPresetFile", "AddPrinter", "RemovePrinter", "ApiSet", "Printer",
                                      "SerialBound"};
  return names[int(k)];
}

// Whether a step changes what the printers keep (and so may be another program's change).
inline bool Changes(Kind k) {
  return k != Kind::PickPreset && k != Kind::PickQuality && k != Kind::PickStamp && k != Kind::PickProfile &&
         k != Kind::PickSize && k != Kind::LoadFile && k != Kind::SerialBound;
}
// Whether a step runs as a program of its own (kvhost), where no other program's change falls within it.
inline bool Outside(Kind k) {
  return k == Kind::AddPrinter || k == Kind::RemovePrinter || k == Kind::ApiSet || k == Kind::Printer;
}

// One step of a user: on printer `printer`, the entry `at` of the list as the dialog shows it (taken
// modulo the list's length; a new quality entry when negative), storing settings `tag`, under a new name
// when `rename`; the `failAt`-th write of the step fails (0: none).
struct Op {
  Kind kind = Kind::PickPreset;
  int printer = 0;
  int at = 0;
  int tag = 0;
  bool rename = false;
  int failAt = 0;
};

// A step with, optionally, another program's change made where the step takes the shared-files lock
// for the `otherAt`-th time (after the step when it takes it fewer times), or, `atRead`, where the step
// has read a settings file it is about to write (as a program that heeds no lock, such as a file manager,
// may change it there; after the step when it writes none), or, `otherAtRead` N > 0, just before the
// step's N-th read of a stored file (kvp::test::AtRead); a program that heeds the lock cannot change the
// files while the step holds it, and so makes its change at the first read after the step gives the lock
// up (after the step when it reads no more).
struct Step {
  Op op;
  std::optional<Op> other;
  int otherAt = 1;
  bool atRead = false;
  int otherAtRead = 0;
};

inline std::string Show(const Op& o) {
  std::ostringstream s;
  s << "{Kind::" << NameOf(o.kind) << ", " << o.printer << ", " << o.at << ", " << o.tag << ", "
    << (o.rename ? "true" : "false") << ", " << o.failAt << "}";
  return s.str();
}

inline std::string Show(const Step& st) {
  std::string s = "{" + Show(st.op);
  if (st.other)
    s += ", " + Show(*st.other) + ", " + std::to_string(st.otherAt) +
         (st.atRead || st.otherAtRead ? std::string(st.atRead ? ", true" : ", false") : std::string()) +
         (st.otherAtRead ? ", " + std::to_string(st.otherAtRead) : std::string());
  return s + "}";
}

// An entry as the model keeps it: the name it is listed under and what its settings hold (a preset's
// and a quality entry's as their file holds them, a stamp's text, a custom size's width).
// The model knows each entry by an identity of its own (`id`, 0 for an empty slot), which follows the entry
// through renames and moves as the machine's serial does; the machine is compared by name and holdings.
struct Entry {
  std::u16string name, held;
  int id = 0;
  std::u16string file = {};  // a settings file the entry names (AddPresetFile), not compared
  bool operator==(const Entry& o) const { return name == o.name && held == o.held; }
};
using List = std::vector<Entry>;

// The kept state: each printer's presets and quality entries, the shared stamps, colour profiles (a
// profile's name and the file it names) and the ten custom sizes (an empty slot: an entry without a name).
// The settings files the steps saved: each an entry named by its path, held "there" or "gone".
// Printers that are not there hold no lists; the lists of a printer removed stay in the driver INI and
// still name their files (`lingering`, not compared).
// The serials a list has left to give, by the list ("presets 0", "stamps", ...), where a step set its next
// serial at a bound (not compared: told by the answers).
struct Kept {
  std::vector<List> presets, quality;
  std::vector<bool> there;
  List stamps, profiles, sizes, files;
  std::vector<List> lingering;
  std::map<std::string, int> serialsLeft;
  bool operator==(const Kept& o) const {
    return presets == o.presets && quality == o.quality && there == o.there && stamps == o.stamps &&
           profiles == o.profiles && sizes == o.sizes && files == o.files;
  }
};

inline std::string Utf8(const std::u16string& s) { return kvp::ToUtf8(s); }

inline std::string ShowList(const List& l) {
  std::string out;
  for (const Entry& e : l) out += " [" + Utf8(e.name) + " " + Utf8(e.held) + "]";
  return out;
}

// The lines in which two states differ, for a message.
inline std::string Differences(const Kept& got, const Kept& want) {
  std::string out;
  auto one = [&](const std::string& what, const List& g, const List& w) {
    if (g != w || want.stamps.empty()) out += "  " + what + ":\n    machine" + ShowList(g) + "\n    model  " + ShowList(w) + "\n";
  };
  for (size_t p = 0; p < got.presets.size(); ++p) {
    if (p >= want.presets.size()) {
      one("presets of printer " + std::to_string(p), got.presets[p], {});
      one("quality entries of printer " + std::to_string(p), got.quality[p], {});
      continue;
    }
    one("presets of printer " + std::to_string(p), got.presets[p], want.presets[p]);
    one("quality entries of printer " + std::to_string(p), got.quality[p], want.quality[p]);
  }
  one("stamps", got.stamps, want.stamps);
  one("colour profiles", got.profiles, want.profiles);
  one("custom sizes", got.sizes, want.sizes);
  one("settings files", got.files, want.files);
  if (got.there != want.there) {
    out += "  printers there:";
    for (size_t p = 0; p < got.there.size(); ++p) out += std::string(" ") + (got.there[p] ? "yes" : "no");
    out += ", in the model:";
    for (size_t p = 0; p < want.there.size(); ++p) out += std::string(" ") + (want.there[p] ? "yes" : "no");
    out += "\n";
  }
  return out;
}

// The serial one below the largest a key holds: the last a list gives.
constexpr DWORD kBelowLastSerial = 2147483646;

// What a step answered.
enum class Answer { Stored, Gone, Full, Failed, Loaded, Skipped, Refused };

inline const char* NameOf(Answer a) {
  static const char* const names[] = {"stored", "gone", "full", "failed", "loaded", "skipped", "refused"};
  return names[int(a)];
}

// The most entries the dialogs let a list hold.
constexpr size_t kMostPresets = CFG_PRESET_SLOTS, kMostQuality = 8, kMostStamps = 32;
// The keys of a colour profile's section.
inline constexpr char16_t kProfileName[] = u"rdmColorMatchingMode", kProfilePath[] = u"wdmColorProfilePath";

// The settings a step stores, as its entry's file or section then holds them.
inline std::u16string Num(long long n) { return kvp::FromUtf8(std::to_string(n)); }
inline int PresetScale(int tag) { return 101 + tag % 150; }
inline int QualityBrightness(int tag) { return 1 + tag % 90; }
inline std::u16string StampText(int tag) { return u"T" + Num(tag); }
inline int SizeWidth(int tag) { return 2200 + 10 * (tag % 600); }
inline std::u16string ProfilePath(int tag) { return u"C:\\profiles\\P" + Num(tag) + u".kcm"; }

// What a preset's file holds for a printer that has no section in it.
inline constexpr char16_t kNotThisPrinters[] = u"(not this printer's)";

// A printer of the machine: its name, the driver it is added with (and the data file of that driver, when
// it has one of its own), and whether it is there when the machine starts.
struct PrinterSlot {
  std::u16string name, driver, data;
};

// The machine: the printers of one machine root, the model of what they keep, and the steps run on them.
class Machine {
 public:
  // `slots`: the printers, each there when its handle is given; `kvhost`: the host program on `root`.
  Machine(std::vector<PrinterSlot> slots, const std::vector<HANDLE>& handles, std::string root, std::string kvhost)
      : slots_(std::move(slots)), root_(std::move(root)), kvhost_(std::move(kvhost)) {
    handles_.assign(slots_.size(), nullptr);
    for (const PrinterSlot& slot : slots_) drivers_.push_back(slot.driver);
    readers_.assign(slots_.size(), nullptr);
    for (size_t p = 0; p < slots_.size() && p < handles.size(); ++p) handles_[p] = handles[p];
    owned_.assign(slots_.size(), false);
    for (size_t p = 0; p < slots_.size(); ++p) Reopen(p);
    kept = Read();
    if (readers_.front()) mostProfiles_ = size_t(StgGetCmmMax(readers_.front()));
    for (List* l : Lists(kept))
      for (Entry& e : *l)
        if (!e.name.empty() || !e.held.empty()) e.id = ++ids_;
  }
  ~Machine() {
    for (size_t p = 0; p < slots_.size(); ++p) Close(p);
  }
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  bool Ready() const { return readers_.front() != nullptr; }

  // The state as the next reader finds it.
  Kept Read() {
    Kept k;
    k.lingering.assign(slots_.size(), {});
    for (size_t p = 0; p < slots_.size(); ++p) {
      SETTING_CONTEXT* ctx = readers_[p];
      k.there.push_back(ctx != nullptr);
      k.presets.push_back(ctx ? ReadFiled(ctx, CFG_LIST_PRESETS) : List());
      k.quality.push_back(ctx ? ReadFiled(ctx, CFG_LIST_QUALITY) : List());
    }
    SETTING_CONTEXT* ctx = readers_.front();
    k.stamps = ReadSections(ctx, CFG_LIST_STAMPS, sid::wdmWmCharName, sid::wdmWmChar);
    k.profiles = ReadSections(ctx, CFG_LIST_CMM, kProfileName, kProfilePath);
    k.sizes = ReadSections(ctx, CFG_LIST_FREE_SIZES, sid::wdmFreeSizeName, sid::wdmFreeSizeWidth);
    for (const SavedFile& f : files_) k.files.push_back({f.path, CfgFileExists(f.path.c_str()) ? u"there" : u"gone"});
    return k;
  }

  // Runs a step, checks the machine against the model and takes the model on; the disagreement in
  // words, or nothing.
  std::string Run(const Step& step) {
    const auto began = std::chrono::steady_clock::now();
    kvp::ui::ScriptReset();
    kvp::ui::ClearLogs();
    const Op& op = step.op;
    Prepared main = Prepare(op);
    std::optional<Prepared> other;
    // Another program's change comes within a step of this process (a step of kvhost runs alone).
    if (step.other && Changes(step.other->kind) && !Outside(step.other->kind) && !Outside(op.kind))
      other = Prepare(*step.other);
    // The other program's change, made once, with no write of it failing.
    bool otherDone = false;
    Answer otherAnswer = Answer::Skipped;
    auto interleave = [&] {
      if (otherDone || !other) return;
      otherDone = true;
      const unsigned counted = kvp::test::WriteCount();
      kvp::test::FailWriteAt(0);
      otherAnswer = Do(*other, nullptr);
      if (op.failAt > 0 && counted < unsigned(op.failAt)) kvp::test::FailWriteAt(unsigned(op.failAt) - counted);
    };
    int taken = 0;
    std::function<void()> atLock = [&] {
      if (++taken == step.otherAt) return interleave();
      kvp::test::AtPoint("shared files", atLock);
    };
    // At a read: where the step holds the shared-files lock, the other program waits for it and comes at
    // the first read after.
    std::function<void()> atRead = [&] {
      if (StgHoldsSharedFiles()) return kvp::test::AtRead(1, atRead);
      interleave();
    };
    // A pick reads the list the model holds before the other program's change, which comes after it.
    if (other && step.atRead) kvp::test::AtPoint("settings file read", interleave);
    else if (other && step.otherAtRead > 0 && Changes(op.kind) && !Outside(op.kind))
      kvp::test::AtRead(unsigned(step.otherAtRead), atRead);
    else if (other && Changes(op.kind) && !Outside(op.kind)) kvp::test::AtPoint("shared files", atLock);
    if (!Outside(op.kind)) kvp::test::FailWriteAt(unsigned(op.failAt));
    bool outsideFailed = false;
    const Answer answer = Do(main, &outsideFailed);
    const bool failed = Outside(op.kind) ? outsideFailed
                                         : op.failAt > 0 && kvp::test::WriteCount() >= unsigned(op.failAt);
    kvp::test::FailWriteAt(0);
    kvp::test::AtPoint("shared files", nullptr);
    kvp::test::AtPoint("settings file read", nullptr);
    kvp::test::AtRead(0, nullptr);
    const bool interleaved = otherDone;
    interleave();
    Release(main);
    if (other) Release(*other);

    const Kept now = Read();
    if (std::getenv("KV_MODEL_TRACE"))
      std::fprintf(stderr, "%s -> %s (%lld ms)\n%s", Show(step).c_str(), NameOf(answer),
                   static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - began).count()),
                   Differences(now, Kept{}).c_str());
    std::string why = "step " + Show(step) + " answered " + NameOf(answer) +
                      (other ? std::string(", the other program's change ") + NameOf(otherAnswer) +
                                   (interleaved ? " within the step" : " after it")
                             : std::string()) +
                      (failed ? ", its failing write reached" : "") + "\n";
    // What an outside program said is told when the machine disagrees; a pick's finding at once.
    const std::string told = (op.kind == Kind::ApiSet ? main.looked : std::string()) + main.told;
    if (!main.looked.empty() && op.kind != Kind::ApiSet) return why + main.looked;
    if (!told.empty()) why += "it said:\n" + told;
    // The orders the step and the other program's change can have had, each with the step's change
    // made or (its write failed) not.
    struct Candidate {
      Kept kept;
      Answer answer, other;
      bool made;
    };
    std::vector<Candidate> candidates;
    auto add = [&](bool otherFirst, bool made) {
      Kept k = kept;
      Answer o = Answer::Skipped;
      if (other && otherFirst) o = Expect(*other, k, true);
      const Answer a = Expect(main, k, made, &now);
      if (other && !otherFirst) o = Expect(*other, k, true);
      // A change kept out by its failed write is answered as a failure.
      candidates.push_back({std::move(k), made || a != Answer::Stored ? a : Answer::Failed, o, made});
    };
    for (bool made : {true, false}) {
      if (other && interleaved) add(true, made);
      add(false, made);
    }
    for (const Candidate& c : candidates) {
      if (c.kept != now || (other && c.other != otherAnswer)) continue;
      // A failure is answered only where a write failed, and then the step stored nothing: a step that
      // failed before it could tell that its entry was gone, or the list full, leaves it as it was too.
      const bool agrees = answer == Answer::Failed ? (c.made && c.answer == Answer::Failed) || (failed && !c.made)
                                                   : c.answer == answer;
      if (!agrees) continue;
      kept = c.kept;
      return {};
    }
    std::string out = why + "the machine agrees with no order of the changes:\n";
    for (const Candidate& c : candidates) {
      out += " as the model answers " + std::string(NameOf(c.answer)) +
             (other ? std::string(" (the other program ") + NameOf(c.other) + ")" : std::string()) + ":\n" +
             Differences(now, c.kept);
    }
    kept = now;
    return out;
  }

  Kept kept;

 private:
  // A settings file a step saved (or tried to): its path, the printer whose section it holds, the name
  // and the scale it holds.
  struct SavedFile {
    std::u16string path;
    std::u16string section;  // a settings file keeps its settings under its driver's name
    std::u16string name;
    int scale = 0;
  };

  // The printer's handle and reader, opened when the printer is there, closed when it is not.
  void Reopen(size_t p) {
    if (!handles_[p]) {
      PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
      HANDLE h = nullptr;
      if (OpenPrinterW(slots_[p].name.data(), &h, &all) && h) {
        handles_[p] = h;
        owned_[p] = true;
      }
    }
    if (handles_[p] && !readers_[p]) readers_[p] = Open(handles_[p]);
  }
  void Close(size_t p) {
    if (readers_[p]) StgReleaseContext(readers_[p], STG_RELEASE_FREE);
    readers_[p] = nullptr;
    if (handles_[p] && owned_[p]) ClosePrinter(handles_[p]);
    handles_[p] = nullptr;
    owned_[p] = false;
  }
  // Runs kvhost on the machine root, its `failAt`-th write failing (0: none); whether it exited 0, and
  // *failedWrite whether it ended otherwise with a write made to fail.
  bool Kvhost(const std::string& args, int failAt, bool* failedWrite, std::string* said) {
    const std::string env = failAt > 0 ? "KV_FAIL_WRITE_AT=" + std::to_string(failAt) + " " : "";
    const kvtest::Outcome o = kvtest::Shell(env + kvhost_ + " --root " + kvtest::Quote(root_) + " " + args);
    // What the other process changed is read afresh by this one.
    kvp::test::NoteOutsideChange();
    StgPurgeContextCache(1);
    if (failedWrite) *failedWrite = o.code != 0 && failAt > 0;
    if (said) *said = o.out;
    return o.code == 0;
  }

  // A step made ready as its dialog shows the list: the entry chosen (by its identity), the names it
  // gives, and what a pick found.
  struct Prepared {
    Op op;
    bool skip = false;       // not run: it would show a fault still open elsewhere
    int file = -1;           // the settings file of a file step (files_)
    SETTING_CONTEXT* ctx = nullptr;
    int index = -1;          // the entry as shown
    DWORD serial = 0;        // its identity
    std::u16string chosen;   // its name when shown
    int chosenId = 0;        // its identity in the model
    int aboveId = 0;         // MovePreset: the entry shown above it
    DWORD aboveSerial = 0;   // and its identity
    std::u16string name;     // the name the step stores
    int newId = 0;           // the identity of an entry the step adds
    std::string looked;      // what a pick found that the model does not say
    std::string told;        // what the step's dialog said, told when the machine disagrees
    bool lastTaken = false;  // SerialBound: the serial one below the largest is not the list's to give (an
                             // entry holds it or a serial above it, or the mark of its number)
  };

  static SETTING_CONTEXT* Open(HANDLE h) {
    SETTING_CONTEXT* ctx = StgCreateContextEx(h, h, nullptr, 0, STG_KIND_UI, 0, nullptr);
    if (ctx) StgSetValue(ctx, sid::rdmLanguageID, 1);
    return ctx;
  }
  static void Release(Prepared& p) {
    if (p.ctx) StgReleaseContext(p.ctx, STG_RELEASE_FREE);
    p.ctx = nullptr;
  }
  static void SetText(SETTING_CONTEXT* ctx, WORD id, const std::u16string& text) {
    if (ITEM_DESC* row = StgFindItem(ctx, id)) StgSetString(ctx, row, text.c_str());
  }
  // What a pick showed where the model's entry holds otherwise, in words.
  static std::string PickDiffers(const char* what, std::u16string_view name, std::u16string_view held, const Entry& e) {
    return "the pick showed " + kvp::ToUtf8(name) + " " + kvp::ToUtf8(held) + ", the model's " + what + " is " +
           Utf8(e.name) + " " + Utf8(e.held) + "\n";
  }
  // The profile dialog's name and file fields (the settings the sheets bind to them).
  static void SetProfileFields(SETTING_CONTEXT* ctx, const std::u16string& name, const std::u16string& path) {
    for (auto [control, text] : {std::pair{StgGetCmmModeControl(ctx), &name}, std::pair{StgGetCmmPathControl(ctx), &path}})
      if (control && control->item) SetText(ctx, WORD(control->item->id), *text);
  }
  static std::u16string Text(SETTING_CONTEXT* ctx, WORD id) {
    ITEM_DESC* row = StgFindItem(ctx, id);
    if (!row) return {};
    std::u16string out(StgTypeLength(row->type) + 1, u'\0');
    StgGetString(ctx, row, out.data());
    return std::u16string(kvp::WView(out.c_str()));
  }
  static std::u16string Value(const WCHAR* file, const WCHAR* section, const WCHAR* key) {
    WCHAR buf[512] = {};
    CfgIniGetString(section, key, u"", buf, 512, file);
    return buf;
  }

  // A list of key entries whose entries name files: each entry's name, and what its file holds in the
  // printer's section (its name there and the setting the steps store), or that the file is missing.
  static List ReadFiled(SETTING_CONTEXT* ctx, const CFG_STORED_LIST& list) {
    List out;
    const bool presets = &list == &CFG_LIST_PRESETS;
    const std::u16string section(kvp::WView(CfgGetPresetSection(ctx)));
    for (const CFG_STORED_ENTRY& e : CfgReadStoredList(ctx, list)) {
      Entry entry;
      if (const std::u16string* n = e.Find(u"Name")) entry.name = *n;
      const std::u16string* file = e.Find(u"");
      if (!file || file->empty()) entry.held = u"(no file)";
      else if (!CfgFileExists(file->c_str())) entry.held = u"(missing)";
      else if (presets) {
        entry.held = Value(file->c_str(), section.c_str(), u"wdmPresetName") + u"/" +
                     Value(file->c_str(), section.c_str(), u"rdmScaleH");
        if (entry.held == u"/") entry.held = kNotThisPrinters;
      }
      else
        entry.held = Value(file->c_str(), section.c_str(), u"rdmBrightness");
      out.push_back(entry);
    }
    return out;
  }

  // A list of section entries: each entry's name and one setting it holds, by the settings' ids or their keys.
  static List ReadSections(SETTING_CONTEXT* ctx, const CFG_STORED_LIST& list, WORD nameId, WORD heldId) {
    return ReadSections(ctx, list, kvp::WView(StgGetItemName(ctx, nameId)), kvp::WView(StgGetItemName(ctx, heldId)));
  }
  static List ReadSections(SETTING_CONTEXT* ctx, const CFG_STORED_LIST& list, std::u16string_view nameKey,
                           std::u16string_view heldKey) {
    List out;
    for (const CFG_STORED_ENTRY& e : CfgReadStoredList(ctx, list)) {
      Entry entry;
      if (const std::u16string* n = e.Find(nameKey)) entry.name = *n;
      if (const std::u16string* h = e.Find(heldKey)) entry.held = *h;
      out.push_back(entry);
    }
    return out;
  }

  std::u16string NewName() { return u"N" + Num(++names_); }

  static std::vector<List*> Lists(Kept& k) {
    std::vector<List*> out;
    for (List& l : k.presets) out.push_back(&l);
    for (List& l : k.quality) out.push_back(&l);
    out.push_back(&k.stamps);
    out.push_back(&k.profiles);
    out.push_back(&k.sizes);
    return out;
  }

  // The list of the model a step works on.
  List& ListOf(Kept& k, const Op& op) const {
    switch (op.kind) {
      case Kind::AddPreset: case Kind::SavePreset: case Kind::MovePreset: case Kind::DeletePreset:
      case Kind::PickPreset:
        return k.presets[size_t(op.printer)];
      case Kind::StoreQuality: case Kind::PickQuality:
        return k.quality[size_t(op.printer)];
      case Kind::AddStamp: case Kind::EditStamp: case Kind::DeleteStamp: case Kind::PickStamp:
        return k.stamps;
      case Kind::StoreSize: case Kind::PickSize:
        return k.sizes;
      case Kind::AddProfile: case Kind::EditProfile: case Kind::DeleteProfile: case Kind::PickProfile:
        return k.profiles;
      case Kind::AddPresetFile:
        return k.presets[size_t(op.printer)];
      case Kind::SaveFile: case Kind::LoadFile: case Kind::DeleteFile:
        return k.files;
      case Kind::AddPrinter: case Kind::RemovePrinter: case Kind::ApiSet: case Kind::Printer: case Kind::SerialBound:
        return k.presets[size_t(op.printer)];
    }
    return k.stamps;
  }
  const CFG_STORED_LIST& StoredOf(const Op& op) const {
    switch (op.kind) {
      case Kind::AddPreset: case Kind::SavePreset: case Kind::MovePreset: case Kind::DeletePreset:
      case Kind::PickPreset:
        return CFG_LIST_PRESETS;
      case Kind::StoreQuality: case Kind::PickQuality:
        return CFG_LIST_QUALITY;
      case Kind::StoreSize: case Kind::PickSize:
        return CFG_LIST_FREE_SIZES;
      case Kind::AddProfile: case Kind::EditProfile: case Kind::DeleteProfile: case Kind::PickProfile:
        return CFG_LIST_CMM;
      default:
        return CFG_LIST_STAMPS;
    }
  }

  // The step made ready: its context opened, its entry chosen from the list as the model holds it (which
  // the machine holds too), its names given.
  Prepared Prepare(const Op& op) {
    Prepared p;
    p.op = op;
    // The printer among those there; the printer steps are the third printer's.
    std::vector<int> there;
    for (size_t s = 0; s < kept.there.size(); ++s)
      if (kept.there[s]) there.push_back(int(s));
    const bool printerStep = op.kind == Kind::AddPrinter || op.kind == Kind::RemovePrinter || op.kind == Kind::Printer;
    p.op.printer = printerStep ? int(slots_.size()) - 1 : there[size_t(op.printer) % there.size()];
    if (op.kind == Kind::Printer) p.op.kind = kept.there[size_t(p.op.printer)] ? Kind::RemovePrinter : Kind::AddPrinter;
    // The lists of the first two printers, which stay: a printer removed and added again starts lists anew.
    if (op.kind == Kind::SerialBound && size_t(p.op.printer) + 1 == slots_.size()) p.op.printer = 0;
    if (op.kind == Kind::ApiSet) {
      std::vector<int> saved;
      for (size_t f = 0; f < kept.files.size(); ++f)
        if (kept.files[f].held == u"there") saved.push_back(int(f));
      if (op.tag % 3 == 0 && !saved.empty()) p.file = saved[size_t(op.at < 0 ? -op.at : op.at) % saved.size()];
    }
    if (Outside(op.kind)) return p;
    p.ctx = Open(handles_[size_t(p.op.printer)]);
    // The profile dialog's add and edit work on the fields the sheets bind: the context is made ready as
    // the sheets open it.
    if (p.ctx && (op.kind == Kind::AddProfile || op.kind == Kind::EditProfile || op.kind == Kind::DeleteFile))
      DlgPrepareUi(p.ctx, nullptr);
    if (op.kind == Kind::SerialBound) {
      std::string name;
      if (p.ctx)
        for (const DWORD serial : CfgReadStoredListIds(p.ctx, BoundList(p.op, &name)))
          p.lastTaken = p.lastTaken || serial >= kBelowLastSerial || CfgSerialMark(serial) == CfgSerialMark(kBelowLastSerial);
      return p;
    }
    if (op.kind == Kind::SaveFile) {
      p.name = u"F" + Num(++names_);
      p.file = int(files_.size());
      files_.push_back({u"C:\\sets\\" + p.name + u".rst", drivers_[size_t(p.op.printer)], p.name, PresetScale(op.tag)});
      p.newId = ++ids_;
      return p;
    }
    if (op.kind == Kind::LoadFile || op.kind == Kind::DeleteFile || op.kind == Kind::AddPresetFile) {
      std::vector<int> saved;
      for (size_t f = 0; f < kept.files.size(); ++f)
        if (kept.files[f].held == u"there") saved.push_back(int(f));
      if (!saved.empty()) p.file = saved[size_t(op.at < 0 ? -op.at : op.at) % saved.size()];
      p.newId = ++ids_;
      if (p.file >= 0 && op.kind == Kind::AddPresetFile) {
        const SavedFile& f = files_[size_t(p.file)];
        p.name = f.name;  // its name in the printer's section, or its file name: the same
      }
      return p;
    }
    const List& list = ListOf(kept, p.op);
    const int n = int(list.size());
    // Entry 0 of the presets is the standard settings: saved over, moved or deleted by no dialog; a
    // preset moves up over another, never over it.
    const int first = op.kind == Kind::MovePreset ? 2 : op.kind == Kind::SavePreset || op.kind == Kind::DeletePreset ? 1 : 0;
    if (op.kind == Kind::StoreQuality && (op.at < 0 || n == 0) && size_t(n) < kMostQuality) {
      p.index = -1;
    } else if (n > first) {
      p.index = op.at >= first && op.at < n ? op.at : first + (op.at < 0 ? -op.at : op.at) % (n - first);
      p.chosen = list[size_t(p.index)].name;
      p.chosenId = list[size_t(p.index)].id;
      if (p.index > 0) p.aboveId = list[size_t(p.index - 1)].id;
      if (p.ctx) p.serial = CfgListEntrySerial(p.ctx, StoredOf(p.op), p.index);
      if (p.ctx && p.index > 0) p.aboveSerial = CfgListEntrySerial(p.ctx, StoredOf(p.op), p.index - 1);
    }
    const bool adds = op.kind == Kind::AddPreset || op.kind == Kind::AddStamp || op.kind == Kind::AddProfile || p.index < 0;
    p.name = adds || op.rename || p.chosen.empty() ? NewName() : p.chosen;
    p.newId = ++ids_;
    return p;
  }

  // The list a SerialBound step sets (CFG_LIST_*), and its name in Kept::serialsLeft.
  static const CFG_STORED_LIST& BoundList(const Op& op, std::string* name) {
    static const CFG_STORED_LIST* const lists[] = {&CFG_LIST_PRESETS, &CFG_LIST_QUALITY, &CFG_LIST_STAMPS, &CFG_LIST_CMM,
                                                   &CFG_LIST_FREE_SIZES};
    const CFG_STORED_LIST& list = *lists[op.tag % 5];
    *name = ListName(list, op.printer);
    return list;
  }
  static std::string ListName(const CFG_STORED_LIST& list, int printer) {
    return std::string(list.name) + (list.section == CfgListSection::Printer ? " " + std::to_string(printer) : "");
  }
  // A new entry of the list takes a serial: false when the list has none left (the change is refused);
  // the last one taken when made.
  static bool TakeSerial(Kept& k, const std::string& list, bool made) {
    const auto left = k.serialsLeft.find(list);
    if (left == k.serialsLeft.end()) return true;
    if (left->second == 0) return false;
    if (made) --left->second;
    return true;
  }

  // Whether an entry of the model names a settings file: of any printer (there or removed, its lists
  // still in the driver INI).
  static bool NamedBy(const Kept& k, const std::u16string& path) {
    auto names = [&](const List& l) {
      return std::any_of(l.begin(), l.end(), [&](const Entry& e) { return e.file == path; });
    };
    for (size_t p = 0; p < k.presets.size(); ++p)
      if (names(k.presets[p]) || names(k.quality[p]) || (p < k.lingering.size() && names(k.lingering[p]))) return true;
    return false;
  }

  // Runs a prepared step on the machine; its answer. *outsideFailed: a kvhost step ended with a write made
  // to fail.
  Answer Do(Prepared& p, bool* outsideFailed) {
    SETTING_CONTEXT* ctx = p.ctx;
    const Op& op = p.op;
    if (p.skip) return Answer::Skipped;
    if (Outside(op.kind)) {
      const size_t slot = size_t(op.printer);
      const PrinterSlot& printer = slots_[slot];
      std::string said;
      if (op.kind == Kind::ApiSet) {
        // The API's own watermark and quality entry are kept where no list shows them; a settings file
        // set as the preset is loaded as a load takes it.
        std::string call;
        if (p.file >= 0) call = "set 1 path=" + kvtest::Quote(Utf8(files_[size_t(p.file)].path));
        else if (op.tag % 3 == 1)
          call = "set 16 kind=1 text=API" + std::to_string(op.tag) +
                 " font='DejaVu Sans' size=72 angle=0 position=0 set 17 number=256 on=1";
        else call = "save-quality";
        const bool done = Kvhost("api " + kvtest::Quote(Utf8(printer.name)) + " init 16 " + call, op.failAt, outsideFailed, &said);
        p.looked = said;  // told only when the machine disagrees
        return done ? Answer::Stored : *outsideFailed ? Answer::Failed : Answer::Refused;
      }
      if (op.kind == Kind::AddPrinter) {
        if (kept.there[slot]) return Answer::Skipped;
        // Renamed: added with a data file of its own, under a driver of its own.
        const std::string args = "printer add " + kvtest::Quote(Utf8(printer.name)) + " --driver " +
                                 kvtest::Quote(Utf8(op.rename ? printer.driver : slots_.front().driver)) +
                                 (op.rename ? " --data " + kvtest::Quote(Utf8(printer.data)) : std::string());
        const bool done = Kvhost(args, op.failAt, outsideFailed, &said);
        if (done) drivers_[slot] = op.rename ? printer.driver : slots_.front().driver;
        Reopen(slot);
        if (!done && !*outsideFailed) p.looked = "kvhost " + args + " answered:\n" + said;
        return done ? Answer::Stored : Answer::Failed;
      }
      if (!kept.there[slot]) return Answer::Skipped;
      Close(slot);
      const bool done = Kvhost("printer remove " + kvtest::Quote(Utf8(printer.name)), op.failAt, outsideFailed, &said);
      Reopen(slot);
      if (!done && !*outsideFailed) p.looked = "kvhost printer remove answered:\n" + said;
      return done ? Answer::Stored : Answer::Failed;
    }
    if (!ctx) return Answer::Failed;
    // A change refused because its list has no serial left says so in its cause.
    auto refusedOr = [](Answer a) { return a == Answer::Failed && GetLastError() == ERROR_ARITHMETIC_OVERFLOW ? Answer::Refused : a; };
    if (op.kind == Kind::SerialBound) {
      // As a machine that has given every other serial leaves the key: written as it stands, failing at no
      // write. Such a machine's next serial only goes up: one at the bound or past the value stays.
      kvp::test::FailWriteAt(0);
      std::string name;
      const CFG_STORED_LIST& list = BoundList(op, &name);
      const WCHAR* section = list.section == CfgListSection::Printer ? CfgGetPresetSection(ctx) : CfgGetRegionSection(ctx);
      const DWORD bound = op.rename ? kBelowLastSerial : kBelowLastSerial + 1;
      if (DWORD(CfgIniGetInt(section, list.nextKey, 0, CfgGetIniPath(ctx))) >= bound) return Answer::Stored;
      return CfgIniWriteString(section, list.nextKey, Num(bound).c_str(), CfgGetIniPath(ctx)) ? Answer::Stored
                                                                                              : Answer::Failed;
    }
    if (op.kind == Kind::SaveFile || op.kind == Kind::LoadFile || op.kind == Kind::DeleteFile ||
        op.kind == Kind::AddPresetFile) {
      if (p.file < 0) return Answer::Skipped;
      const SavedFile& f = files_[size_t(p.file)];
      switch (op.kind) {
        case Kind::SaveFile:
          // The scale in effect, so that a load takes it as it is.
          StgSetValue(ctx, sid::rdmFuncSelectScale, 1);
          StgSetValue(ctx, sid::rdmScaleH, uint64_t(f.scale));
          SetText(ctx, sid::wdmPresetName, f.name);
          return CfgWriteSettingsFile(ctx->printer, f.path.c_str(), 0, ctx) == 1 ? Answer::Stored : Answer::Failed;
        case Kind::LoadFile: {
          StgSetLastError(ctx, CFG_FILE_OK);
          InstLoadSettingsFile(ctx->printer, f.path.c_str(), 0, ctx);
          if (StgGetLastError(ctx) != CFG_FILE_OK) return Answer::Refused;
          const long scale = long(StgGetValue(ctx, sid::rdmScaleH, nullptr));
          if (scale != f.scale) p.looked = "the load took the scale " + std::to_string(scale) + ", the file holds " +
                                           std::to_string(f.scale) + "\n";
          return Answer::Loaded;
        }
        case Kind::DeleteFile:
        {
          // Another program's delete: the file dialog's, a file an entry of any printer names refused, else
          // gone with its bundle.
          if (!outsideFailed) {
            const int deleted = DlgDeleteSettingsFile(ctx, f.path.c_str());
            return deleted < 0 ? Answer::Refused : deleted ? Answer::Stored : Answer::Failed;
          }
          // The step's own: the settings file dialog as the user drives it, the name typed, the delete
          // button pressed and every box it shows answered OK (the question, or what it says instead); a
          // dialog left open is cancelled.
          const std::u16string printerName(kvp::WView(CfgGetPrinterName(ctx)));
          int boxes = 0;
          std::function<void()> respond = [&] {
            WCHAR title[256] = {};
            GetWindowTextW(GetActiveWindow(), title, 256);
            if (kvp::WView(title) != printerName || ++boxes > 6) return kvp::ui::ScriptPressCancel();
            kvp::ui::ScriptPressOk();
            kvp::ui::ScriptCall(respond);
          };
          const std::u16string path = f.path;
          kvp::ui::ScriptCall([path] { SetDlgItemTextW(GetActiveWindow(), 1152, path.c_str()); });
          kvp::ui::ScriptClick(DLG_FILE_DELETE);
          kvp::ui::ScriptCall(respond);
          const int r = DlgOpenSubDialog(ctx, 4, 4002, nullptr);
          kvp::ui::ScriptReset();
          if (r == 1) return Answer::Stored;
          WCHAR inUse[1025] = {};
          CfgLoadString(ctx, 375, inUse, 1025, 1);
          for (const kvp::ui::MessageBoxRecord& m : kvp::ui::MessageBoxLog())
            if (m.text == inUse) return Answer::Refused;
          std::string told;
          for (const kvp::ui::MessageBoxRecord& m : kvp::ui::MessageBoxLog()) told += " \"" + Utf8(m.text) + "\"";
          p.told = "the delete dialog ended " + std::to_string(r) + (told.empty() ? ", saying nothing" : ", saying" + told) + "\n";
          return Answer::Failed;
        }
        default: {
          // As the maintenance dialog's load of a preset file; no further file once the list holds its most.
          if (kept.presets[size_t(op.printer)].size() >= kMostPresets) return Answer::Skipped;
          SetLastError(ERROR_SUCCESS);
          // As the maintenance dialog lists the one file its load chose.
          const int listed = FmListPresetFile(ctx, f.path.c_str(), FM_LIST_FILE_ONE);
          if (listed == 1) return Answer::Stored;
          if (listed == CFG_ADD_FULL) return Answer::Full;
          // A file gone by the time the list would name it is refused as gone.
          const DWORD error = GetLastError();
          return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Answer::Gone : refusedOr(Answer::Failed);
        }
      }
    }
    const bool chosen = p.index >= 0 && p.serial != 0;
    auto listAnswer = [](int r) {
      return r == CFG_LIST_STORED ? Answer::Stored : r == CFG_LIST_GONE ? Answer::Gone
                                                   : r == CFG_LIST_FULL ? Answer::Full
                                                                        : Answer::Failed;
    };
    switch (op.kind) {
      case Kind::AddPreset: {
        StgSetValue(ctx, sid::rdmScaleH, uint64_t(PresetScale(op.tag)));
        SetText(ctx, sid::wdmPresetName, p.name);
        SetText(ctx, sid::wdmPresetComment, u"");
        // As the preset sheet's save: entry 0 is the standard settings, for which no file is written.
        const int r = CfgAddPreset(ctx, p.name.c_str(), u"", FmNewPresetFileName, [](SETTING_CONTEXT* c, int index, const WCHAR* file) {
          return index == 0 ? 1 : FmSavePresetInto(c, file);
        });
        return r >= 0 ? Answer::Stored : r == CFG_ADD_FULL ? Answer::Full : refusedOr(Answer::Failed);
      }
      case Kind::SavePreset:
        if (!chosen) return Answer::Skipped;
        StgSetValue(ctx, sid::rdmScaleH, uint64_t(PresetScale(op.tag)));
        SetText(ctx, sid::wdmPresetName, p.name);
        SetText(ctx, sid::wdmPresetComment, u"");
        return listAnswer(FmSavePresetById(ctx, p.serial));
      case Kind::MovePreset: {
        if (!chosen || p.index < 2) return Answer::Skipped;
        return listAnswer(CfgSwapPresetsById(ctx, p.serial, p.aboveSerial));
      }
      case Kind::DeletePreset:
        if (!chosen) return Answer::Skipped;
        return listAnswer(CfgDeletePresetById(ctx, p.serial));
      case Kind::PickPreset: {
        if (p.index < 0) return Answer::Skipped;
        FmSelectPreset(ctx, p.index);
        const Entry& e = kept.presets[size_t(op.printer)][size_t(p.index)];
        const std::u16string held =
            Text(ctx, sid::wdmPresetName) + u"/" + Num(long(StgGetValue(ctx, sid::rdmScaleH, nullptr)));
        // A preset of the user's holds its name in its file; an installed one's file holds its settings
        // for every printer, not in a printer's section.
        const bool own = e.held.rfind(e.name + u"/", 0) == 0;
        // A file that holds no section of this printer does not fit it: the pick says so.
        const bool fits = e.held != kNotThisPrinters;
        if (kvp::ui::MessageBoxLog().empty() != fits)
          p.looked = fits ? "the pick showed \"" + Utf8(kvp::ui::MessageBoxLog().front().text) + "\"\n"
                          : "the pick of a file that does not fit this printer said nothing\n";
        else if (own && held != e.held)
          p.looked = "the pick loaded " + Utf8(held) + ", the model's preset holds " + Utf8(e.held) + "\n";
        return Answer::Loaded;
      }
      case Kind::StoreQuality: {
        StgSetValue(ctx, sid::rdmBrightness, uint64_t(QualityBrightness(op.tag)));
        SetText(ctx, sid::wdmUserSetName, p.name);
        if (p.index >= 0 && !chosen) return Answer::Skipped;
        SetLastError(ERROR_SUCCESS);
        if (CfgSaveQualityEntryById(ctx, p.index < 0 ? 0 : p.serial)) return Answer::Stored;
        return GetLastError() == ERROR_NO_MORE_ITEMS ? Answer::Gone : refusedOr(Answer::Failed);
      }
      case Kind::PickQuality: {
        if (p.index < 0) return Answer::Skipped;
        const Entry& e = kept.quality[size_t(op.printer)][size_t(p.index)];
        const int r = CfgLoadQualityByIndex(ctx, p.index);
        const std::u16string held = Num(long(StgGetValue(ctx, sid::rdmBrightness, nullptr)));
        if (e.held.size() && e.held[0] != u'(' && (r != 1 || held != e.held || Text(ctx, sid::wdmUserSetName) != e.name))
          p.looked = "the pick answered " + std::to_string(r) + " and loaded " + Utf8(Text(ctx, sid::wdmUserSetName)) + " " +
                     Utf8(held) + ", the model's entry is " + Utf8(e.name) + " " + Utf8(e.held) + "\n";
        return Answer::Loaded;
      }
      case Kind::AddStamp: {
        StgSetValue(ctx, sid::rdmWmKind, 1);
        SetText(ctx, sid::wdmWmCharName, p.name);
        SetText(ctx, sid::wdmWmChar, StampText(op.tag));
        const int r = CfgAppendStamp(ctx, int(kMostStamps));
        return r >= 0 ? Answer::Stored : r == CFG_ADD_FULL ? Answer::Full : refusedOr(Answer::Failed);
      }
      case Kind::EditStamp:
        if (!chosen) return Answer::Skipped;
        // The dialog shows the stamp, the user changes its text (and name), and saves it.
        CfgLoadStamp(ctx, p.index);
        SetText(ctx, sid::wdmWmCharName, p.name);
        SetText(ctx, sid::wdmWmChar, StampText(op.tag));
        return listAnswer(CfgSaveStampById(ctx, p.serial));
      case Kind::DeleteStamp:
        if (!chosen) return Answer::Skipped;
        return listAnswer(CfgDeleteStampById(ctx, p.serial));
      case Kind::PickStamp: {
        if (p.index < 0) return Answer::Skipped;
        const Entry& e = kept.stamps[size_t(p.index)];
        const int r = CfgLoadStamp(ctx, p.index);
        if (r != 1 || Text(ctx, sid::wdmWmChar) != e.held || Text(ctx, sid::wdmWmCharName) != e.name)
          p.looked = "the pick answered " + std::to_string(r) + " and loaded " + Utf8(Text(ctx, sid::wdmWmCharName)) + " " +
                     Utf8(Text(ctx, sid::wdmWmChar)) + ", the model's stamp is " + Utf8(e.name) + " " + Utf8(e.held) + "\n";
        return Answer::Loaded;
      }
      case Kind::StoreSize: {
        if (p.index < 0) return Answer::Skipped;
        // The dialog loads the ten sizes, the user edits one slot and closes it with OK.
        CfgLoadAllFreeSizes(ctx);
        CfgSelectFreeSizeSlot(ctx, p.index);
        SetText(ctx, sid::wdmFreeSizeName, p.name);
        StgSetValue(ctx, sid::wdmFreeSizeWidth, uint64_t(SizeWidth(op.tag)));
        CfgStoreFreeSizeSlot(ctx, p.index);
        return refusedOr(listAnswer(FmStoreCustomSizes(ctx)));
      }
      case Kind::PickSize: {
        if (p.index < 0) return Answer::Skipped;
        const Entry& e = kept.sizes[size_t(p.index)];
        CfgLoadAllFreeSizes(ctx);
        WCHAR name[64] = {};
        const bool named = CfgGetFreeSizeSlotName(ctx, p.index, name, 64) == 1;
        FREE_SIZE_SLOT slot = {};
        // A slot the user stored shows its name and holds its width; an empty one or a size the model
        // installs is shown as the model's data says.
        if (!e.name.empty() && e.held.size() &&
            (!CfgReadFreeSizeSlot(ctx, p.index, &slot) || !named || kvp::WView(name) != e.name || Num(slot.width) != e.held))
          p.looked = PickDiffers("size", name, Num(slot.width), e);
        return Answer::Loaded;
      }
      case Kind::AddProfile: {
        // The profile dialog's name and file fields, as the user fills them, then its add.
        SetProfileFields(ctx, p.name, ProfilePath(op.tag));
        const int r = StgAddCmmProfile(ctx);
        return r >= 0 ? Answer::Stored : r == CFG_LIST_FULL ? Answer::Full : refusedOr(Answer::Failed);
      }
      case Kind::EditProfile:
        if (!chosen) return Answer::Skipped;
        // The dialog shows the profile, the user changes its name and file, and saves it.
        StgLoadCmmProfileToDialog(ctx, p.index);
        SetProfileFields(ctx, p.name, ProfilePath(op.tag));
        return listAnswer(StgSaveCmmProfileById(ctx, p.serial));
      case Kind::DeleteProfile:
        if (!chosen) return Answer::Skipped;
        return listAnswer(StgDeleteCmmProfileById(ctx, p.serial));
      case Kind::PickProfile: {
        if (p.index < 0) return Answer::Skipped;
        const Entry& e = kept.profiles[size_t(p.index)];
        WCHAR mode[STG_CMM_TEXT_CHARS], path[STG_CMM_TEXT_CHARS];
        StgReadCmmProfile(ctx, p.index, mode, path);
        if (kvp::WView(mode) != e.name || kvp::WView(path) != e.held)
          p.looked = PickDiffers("profile", mode, path, e);
        return Answer::Loaded;
      }
      default:
        break;
    }
    return Answer::Skipped;
  }

  // The step's change applied to the model `k` (made: as stored; else as a failed write leaves it); the
  // answer the model gives. The step names its entry by identity: gone from `k`, nothing changes.
  Answer Expect(const Prepared& p, Kept& k, bool made, const Kept* now = nullptr) const {
    const Op& op = p.op;
    const size_t slot = size_t(op.printer);
    if (p.skip) return Answer::Skipped;
    if (op.kind == Kind::AddPrinter) {
      if (k.there[slot]) return Answer::Skipped;
      if (!made || !now) return Answer::Stored;
      // A printer added has the lists its set-up gives it; the model takes them as they are.
      k.there[slot] = true;
      k.presets[slot] = now->presets[slot];
      k.quality[slot] = now->quality[slot];
      k.lingering[slot].clear();
      return Answer::Stored;
    }
    if (op.kind == Kind::SerialBound) {
      // One serial is left below the bound, unless the list gave it already (or a serial above it, or
      // one of its mark): a list that used it up, or had none left, has none left now either.
      std::string name;
      BoundList(op, &name);
      const int left = op.rename && !p.lastTaken ? 1 : 0;
      const auto had = k.serialsLeft.find(name);
      k.serialsLeft[name] = had == k.serialsLeft.end() ? left : std::min(had->second, left);
      return Answer::Stored;
    }
    if (op.kind == Kind::ApiSet) {
      // A settings file of another model is refused.
      if (p.file >= 0 && files_[size_t(p.file)].section != drivers_[slot]) return Answer::Refused;
      return Answer::Stored;
    }
    if (op.kind == Kind::RemovePrinter) {
      if (!k.there[slot]) return Answer::Skipped;
      if (!made) return Answer::Stored;
      k.there[slot] = false;
      k.lingering[slot] = k.presets[slot];
      k.lingering[slot].insert(k.lingering[slot].end(), k.quality[slot].begin(), k.quality[slot].end());
      k.presets[slot].clear();
      k.quality[slot].clear();
      return Answer::Stored;
    }
    // Every settings file a step saved (or tried to) is a file of the model, there or gone.
    while (k.files.size() < files_.size()) k.files.push_back({files_[k.files.size()].path, u"gone"});
    if (op.kind == Kind::SaveFile) {
      if (made) k.files[size_t(p.file)].held = u"there";
      return Answer::Stored;
    }
    if (op.kind == Kind::LoadFile || op.kind == Kind::DeleteFile || op.kind == Kind::AddPresetFile) {
      if (p.file < 0) return Answer::Skipped;
      if (k.files[size_t(p.file)].held != u"there" && op.kind != Kind::DeleteFile) return Answer::Gone;
      const SavedFile& f = files_[size_t(p.file)];
      // A settings file is saved whole into the section of its printer's driver: a printer of that driver
      // loads it, a printer of other driver data refuses it. Listed as a preset of a printer of its driver,
      // it gets that printer's own section, which a preset load reads; of another printer it holds none.
      const bool fits = slots_[slot].name == f.section || drivers_[slot] == f.section;
      if (op.kind == Kind::LoadFile) return fits ? Answer::Loaded : Answer::Refused;
      if (op.kind == Kind::DeleteFile) {
        if (NamedBy(k, f.path)) return Answer::Refused;
        // Another program deleted it first: the delete finds no file.
        if (k.files[size_t(p.file)].held != u"there") return Answer::Failed;
        if (made) k.files[size_t(p.file)].held = u"gone";
        return Answer::Stored;
      }
      List& presets = k.presets[slot];
      if (presets.size() >= kMostPresets) return Answer::Skipped;
      if (!TakeSerial(k, ListName(CFG_LIST_PRESETS, op.printer), made)) return Answer::Refused;
      if (made)
        presets.push_back({p.name, fits ? f.name + u"/" + Num(f.scale) : std::u16string(kNotThisPrinters), p.newId, f.path});
      return Answer::Stored;
    }
    List& list = ListOf(k, op);
    auto find = [&](int id) { return std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.id == id; }); };
    if (!Changes(op.kind)) return p.index < 0 ? Answer::Skipped : Answer::Loaded;
    const bool adds = op.kind == Kind::AddPreset || op.kind == Kind::AddStamp || op.kind == Kind::AddProfile ||
                      (op.kind == Kind::StoreQuality && p.index < 0);
    if (!adds && (p.index < 0 || (!p.serial && op.kind != Kind::StoreSize))) return Answer::Skipped;
    if (op.kind == Kind::MovePreset && p.index < 2) return Answer::Skipped;
    // A custom size is a slot: the one shown, gone only when another program filled it while it was
    // shown empty (its identity is then another one).
    const auto at = op.kind == Kind::StoreSize ? list.begin() + p.index : find(p.chosenId);
    if (op.kind == Kind::StoreSize && at->id != p.chosenId) return Answer::Gone;
    if (!adds && at == list.end()) return Answer::Gone;
    switch (op.kind) {
      case Kind::AddPreset:
        if (list.size() >= kMostPresets) return Answer::Full;
        if (!TakeSerial(k, ListName(CFG_LIST_PRESETS, op.printer), made)) return Answer::Refused;
        if (made) list.push_back({p.name, p.name + u"/" + Num(PresetScale(op.tag)), p.newId});
        break;
      case Kind::SavePreset:
        if (made) *at = {p.name, p.name + u"/" + Num(PresetScale(op.tag)), at->id};
        break;
      case Kind::MovePreset: {
        const auto above = find(p.aboveId);
        if (above == list.end()) return Answer::Gone;
        if (made) std::iter_swap(at, above);
        break;
      }
      case Kind::DeletePreset: case Kind::DeleteStamp: case Kind::DeleteProfile:
        if (made) list.erase(at);
        break;
      case Kind::StoreQuality:
        if (adds && !TakeSerial(k, ListName(CFG_LIST_QUALITY, op.printer), made)) return Answer::Refused;
        if (made) {
          if (adds) list.push_back({p.name, Num(QualityBrightness(op.tag)), p.newId});
          else *at = {p.name, Num(QualityBrightness(op.tag)), at->id};
        }
        break;
      // A stamp holds its text, a colour profile the file it names.
      case Kind::AddStamp: case Kind::AddProfile:
        if (list.size() >= (op.kind == Kind::AddStamp ? kMostStamps : mostProfiles_)) return Answer::Full;
        if (!TakeSerial(k, ListName(op.kind == Kind::AddStamp ? CFG_LIST_STAMPS : CFG_LIST_CMM, 0), made))
          return Answer::Refused;
        if (made) list.push_back({p.name, op.kind == Kind::AddStamp ? StampText(op.tag) : ProfilePath(op.tag), p.newId});
        break;
      case Kind::EditStamp: case Kind::EditProfile:
        if (made) *at = {p.name, op.kind == Kind::EditStamp ? StampText(op.tag) : ProfilePath(op.tag), at->id};
        break;
      case Kind::StoreSize:
        // A slot first filled becomes an entry of its own; a size stored over keeps its identity.
        if (!at->id && !TakeSerial(k, ListName(CFG_LIST_FREE_SIZES, 0), made)) return Answer::Refused;
        if (made) *at = {p.name, Num(SizeWidth(op.tag)), at->id ? at->id : p.newId};
        break;
      default:
        break;
    }
    return Answer::Stored;
  }

  std::vector<PrinterSlot> slots_;
  std::vector<HANDLE> handles_;
  std::vector<bool> owned_;
  std::vector<SETTING_CONTEXT*> readers_;
  std::vector<SavedFile> files_;
  std::vector<std::u16string> drivers_;  // the driver each printer was added with
  std::string root_, kvhost_;
  int names_ = 0, ids_ = 0;
  size_t mostProfiles_ = 0;  // the colour profiles the list holds at most
};

}  // namespace keptstate
