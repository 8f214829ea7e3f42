// The driver's kept state over several printers, held against a small model of it: each printer's presets
// and quality entries, the stamps and custom sizes the printers share, and the files the entries name.
// A step is one change or pick a user makes through the functions the dialogs use, on one printer, with
// a context of its own as a dialog opens one; it may fail at one of its writes, and another program (a
// second context of this process) may make a change of its own where the step takes the shared-files
// lock. After every step the machine and the model agree: every entry is there with its settings in its
// file, each answer is the one the model gives, and nothing the other program stored is gone.
#pragma once
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "config/driver_lists.h"
#include "config/free_size.h"
#include "config/ini.h"
#include "config/paths.h"
#include "config/stored_list.h"
#include "features/fm_modules.h"
#include "kvplat/error.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "kvplat/uiscript.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/setting_ids.h"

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
};

inline const char* NameOf(Kind k) {
  static const char* const names[] = {"AddPreset", "SavePreset",  "MovePreset",  "DeletePreset",
                                      "PickPreset", "StoreQuality", "PickQuality", "AddStamp",
                                      "EditStamp",  "DeleteStamp",  "PickStamp",   "StoreSize"};
  return names[int(k)];
}

// Whether a step changes a list (and so may be another program's change).
inline bool Changes(Kind k) { return k != Kind::PickPreset && k != Kind::PickQuality && k != Kind::PickStamp; }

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
// for the `otherAt`-th time (after the step when it takes it fewer times).
struct Step {
  Op op;
  std::optional<Op> other;
  int otherAt = 1;
};

inline std::string Show(const Op& o) {
  std::ostringstream s;
  s << "{Kind::" << NameOf(o.kind) << ", " << o.printer << ", " << o.at << ", " << o.tag << ", "
    << (o.rename ? "true" : "false") << ", " << o.failAt << "}";
  return s.str();
}

inline std::string Show(const Step& st) {
  std::string s = "{" + Show(st.op);
  if (st.other) s += ", " + Show(*st.other) + ", " + std::to_string(st.otherAt);
  return s + "}";
}

// An entry as the model keeps it: the name it is listed under and what its settings hold (a preset's
// and a quality entry's as their file holds them, a stamp's text, a custom size's width).
// The model knows each entry by an identity of its own (`id`, 0 for an empty slot), which follows the entry
// through renames and moves as the machine's serial does; the machine is compared by name and holdings.
struct Entry {
  std::u16string name, held;
  int id = 0;
  bool operator==(const Entry& o) const { return name == o.name && held == o.held; }
};
using List = std::vector<Entry>;

// The kept state: each printer's presets and quality entries, the shared stamps and the ten custom sizes
// (an empty slot: an entry without a name).
struct Kept {
  std::vector<List> presets, quality;
  List stamps, sizes;
  bool operator==(const Kept& o) const = default;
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
  one("custom sizes", got.sizes, want.sizes);
  return out;
}

// What a step answered.
enum class Answer { Stored, Gone, Full, Failed, Loaded, Skipped };

inline const char* NameOf(Answer a) {
  static const char* const names[] = {"stored", "gone", "full", "failed", "loaded", "skipped"};
  return names[int(a)];
}

// The most entries the dialogs let a list hold.
constexpr size_t kMostPresets = CFG_PRESET_SLOTS, kMostQuality = 8, kMostStamps = 32;

// The settings a step stores, as its entry's file or section then holds them.
inline std::u16string Num(long long n) { return kvp::FromUtf8(std::to_string(n)); }
inline int PresetScale(int tag) { return 101 + tag % 150; }
inline int QualityBrightness(int tag) { return 1 + tag % 90; }
inline std::u16string StampText(int tag) { return u"T" + Num(tag); }
inline int SizeWidth(int tag) { return 2200 + 10 * (tag % 600); }

// The machine: the printers of one machine root, the model of what they keep, and the steps run on them.
class Machine {
 public:
  Machine(std::vector<HANDLE> printers) : printers_(std::move(printers)) {
    for (HANDLE h : printers_) readers_.push_back(Open(h));
    kept = Read();
    for (List* l : Lists(kept))
      for (Entry& e : *l)
        if (!e.name.empty() || !e.held.empty()) e.id = ++ids_;
  }
  ~Machine() {
    for (SETTING_CONTEXT* c : readers_)
      if (c) StgReleaseContext(c, STG_RELEASE_FREE);
  }
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  bool Ready() const {
    return std::all_of(readers_.begin(), readers_.end(), [](SETTING_CONTEXT* c) { return c != nullptr; });
  }

  // The state as the next reader finds it.
  Kept Read() {
    Kept k;
    for (SETTING_CONTEXT* ctx : readers_) {
      k.presets.push_back(ReadFiled(ctx, CFG_LIST_PRESETS));
      k.quality.push_back(ReadFiled(ctx, CFG_LIST_QUALITY));
    }
    SETTING_CONTEXT* ctx = readers_.front();
    k.stamps = ReadSections(ctx, CFG_LIST_STAMPS, sid::wdmWmCharName, sid::wdmWmChar);
    k.sizes = ReadSections(ctx, CFG_LIST_FREE_SIZES, sid::wdmFreeSizeName, sid::wdmFreeSizeWidth);
    return k;
  }

  // Runs a step, checks the machine against the model and takes the model on; the disagreement in
  // words, or nothing.
  std::string Run(const Step& step) {
    kvp::ui::ScriptReset();
    kvp::ui::ClearLogs();
    const Op& op = step.op;
    Prepared main = Prepare(op);
    std::optional<Prepared> other;
    if (step.other && Changes(step.other->kind)) other = Prepare(*step.other);
    // The other program's change, made once, with no write of it failing.
    bool otherDone = false;
    Answer otherAnswer = Answer::Skipped;
    auto interleave = [&] {
      if (otherDone || !other) return;
      otherDone = true;
      const unsigned counted = kvp::test::WriteCount();
      kvp::test::FailWriteAt(0);
      otherAnswer = Do(*other);
      if (op.failAt > 0 && counted < unsigned(op.failAt)) kvp::test::FailWriteAt(unsigned(op.failAt) - counted);
    };
    int taken = 0;
    std::function<void()> atLock = [&] {
      if (++taken == step.otherAt) return interleave();
      kvp::test::AtPoint("shared files", atLock);
    };
    // A pick reads the list the model holds before the other program's change, which comes after it.
    if (other && Changes(op.kind)) kvp::test::AtPoint("shared files", atLock);
    kvp::test::FailWriteAt(unsigned(op.failAt));
    const Answer answer = Do(main);
    const bool failed = op.failAt > 0 && kvp::test::WriteCount() >= unsigned(op.failAt);
    kvp::test::FailWriteAt(0);
    kvp::test::AtPoint("shared files", nullptr);
    const bool interleaved = otherDone;
    interleave();
    Release(main);
    if (other) Release(*other);

    const Kept now = Read();
    if (std::getenv("KV_MODEL_TRACE"))
      std::fprintf(stderr, "%s -> %s\n%s", Show(step).c_str(), NameOf(answer), Differences(now, Kept{}).c_str());
    std::string why = "step " + Show(step) + " answered " + NameOf(answer) +
                      (other ? std::string(", the other program's change ") + NameOf(otherAnswer) +
                                   (interleaved ? " within the step" : " after it")
                             : std::string()) +
                      (failed ? ", its failing write reached" : "") + "\n";
    if (!main.looked.empty()) return why + main.looked;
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
      const Answer a = Expect(main, k, made);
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
      const bool agrees = answer == Answer::Failed ? failed && (c.answer == Answer::Failed || !c.made)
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
  // A step made ready as its dialog shows the list: the entry chosen (by its identity), the names it
  // gives, and what a pick found.
  struct Prepared {
    Op op;
    SETTING_CONTEXT* ctx = nullptr;
    int index = -1;          // the entry as shown
    DWORD serial = 0;        // its identity
    std::u16string chosen;   // its name when shown
    int chosenId = 0;        // its identity in the model
    int aboveId = 0;         // MovePreset: the entry shown above it
    std::u16string name;     // the name the step stores
    int newId = 0;           // the identity of an entry the step adds
    std::string looked;      // what a pick found that the model does not say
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
      else if (presets)
        entry.held = Value(file->c_str(), section.c_str(), u"wdmPresetName") + u"/" +
                     Value(file->c_str(), section.c_str(), u"rdmScaleH");
      else
        entry.held = Value(file->c_str(), section.c_str(), u"rdmBrightness");
      out.push_back(entry);
    }
    return out;
  }

  // A list of section entries: each entry's name and one setting it holds.
  static List ReadSections(SETTING_CONTEXT* ctx, const CFG_STORED_LIST& list, WORD nameId, WORD heldId) {
    List out;
    const std::u16string nameKey(kvp::WView(StgGetItemName(ctx, nameId))), heldKey(kvp::WView(StgGetItemName(ctx, heldId)));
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
      case Kind::StoreSize:
        return k.sizes;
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
      case Kind::StoreSize:
        return CFG_LIST_FREE_SIZES;
      default:
        return CFG_LIST_STAMPS;
    }
  }

  // The step made ready: its context opened, its entry chosen from the list as the model holds it (which
  // the machine holds too), its names given.
  Prepared Prepare(const Op& op) {
    Prepared p;
    p.op = op;
    p.op.printer = op.printer % int(printers_.size());
    p.ctx = Open(printers_[size_t(p.op.printer)]);
    const List& list = ListOf(kept, p.op);
    const int n = int(list.size());
    // Entry 0 of the presets is the standard settings: saved over, moved or deleted by no dialog.
    const int first = (op.kind == Kind::SavePreset || op.kind == Kind::MovePreset || op.kind == Kind::DeletePreset) ? 1 : 0;
    if (op.kind == Kind::StoreQuality && (op.at < 0 || n == 0) && size_t(n) < kMostQuality) {
      p.index = -1;
    } else if (n > first) {
      p.index = op.at >= first && op.at < n ? op.at : first + (op.at < 0 ? -op.at : op.at) % (n - first);
      p.chosen = list[size_t(p.index)].name;
      p.chosenId = list[size_t(p.index)].id;
      if (p.index > 0) p.aboveId = list[size_t(p.index - 1)].id;
      if (p.ctx) p.serial = CfgListEntrySerial(p.ctx, StoredOf(p.op), p.index);
    }
    const bool adds = op.kind == Kind::AddPreset || op.kind == Kind::AddStamp || p.index < 0;
    p.name = adds || op.rename || p.chosen.empty() ? NewName() : p.chosen;
    p.newId = ++ids_;
    return p;
  }

  // Runs a prepared step on the machine; its answer.
  Answer Do(Prepared& p) {
    SETTING_CONTEXT* ctx = p.ctx;
    const Op& op = p.op;
    if (!ctx) return Answer::Failed;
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
        return r >= 0 ? Answer::Stored : r == CFG_ADD_FULL ? Answer::Full : Answer::Failed;
      }
      case Kind::SavePreset:
        if (!chosen) return Answer::Skipped;
        StgSetValue(ctx, sid::rdmScaleH, uint64_t(PresetScale(op.tag)));
        SetText(ctx, sid::wdmPresetName, p.name);
        SetText(ctx, sid::wdmPresetComment, u"");
        return listAnswer(FmSavePresetById(ctx, p.serial));
      case Kind::MovePreset: {
        if (!chosen || p.index < 2) return Answer::Skipped;
        const DWORD above = CfgListEntrySerial(ctx, CFG_LIST_PRESETS, p.index - 1);
        return listAnswer(CfgSwapPresetsById(ctx, p.serial, above));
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
        if (!kvp::ui::MessageBoxLog().empty())
          p.looked = "the pick showed \"" + Utf8(kvp::ui::MessageBoxLog().front().text) + "\"\n";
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
        return GetLastError() == ERROR_NO_MORE_ITEMS ? Answer::Gone : Answer::Failed;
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
        return r >= 0 ? Answer::Stored : r == CFG_ADD_FULL ? Answer::Full : Answer::Failed;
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
        return listAnswer(FmStoreCustomSizes(ctx));
      }
    }
    return Answer::Skipped;
  }

  // The step's change applied to the model `k` (made: as stored; else as a failed write leaves it); the
  // answer the model gives. The step names its entry by identity: gone from `k`, nothing changes.
  Answer Expect(const Prepared& p, Kept& k, bool made) const {
    const Op& op = p.op;
    List& list = ListOf(k, op);
    auto find = [&](int id) { return std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.id == id; }); };
    if (!Changes(op.kind)) return p.index < 0 ? Answer::Skipped : Answer::Loaded;
    const bool adds = op.kind == Kind::AddPreset || op.kind == Kind::AddStamp ||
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
      case Kind::DeletePreset: case Kind::DeleteStamp:
        if (made) list.erase(at);
        break;
      case Kind::StoreQuality:
        if (made) {
          if (adds) list.push_back({p.name, Num(QualityBrightness(op.tag)), p.newId});
          else *at = {p.name, Num(QualityBrightness(op.tag)), at->id};
        }
        break;
      case Kind::AddStamp:
        if (list.size() >= kMostStamps) return Answer::Full;
        if (made) list.push_back({p.name, StampText(op.tag), p.newId});
        break;
      case Kind::EditStamp:
        if (made) *at = {p.name, StampText(op.tag), at->id};
        break;
      case Kind::StoreSize:
        // A slot first filled becomes an entry of its own; a size stored over keeps its identity.
        if (made) *at = {p.name, Num(SizeWidth(op.tag)), at->id ? at->id : p.newId};
        break;
      default:
        break;
    }
    return Answer::Stored;
  }

  std::vector<HANDLE> printers_;
  std::vector<SETTING_CONTEXT*> readers_;
  int names_ = 0, ids_ = 0;
};

}  // namespace keptstate
