// A document's references to entries of its printer's lists (the stamp, the preset and the quality entry it
// chose) and another program's changes of those lists while the document is away: for the tests of the
// roads that take a DEVMODE in. The lists are laid out and changed through a context of the printer made
// in the test's own process.
#pragma once
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/driver_lists.h"
#include "config/settings_file.h"
#include "config/stored_list.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/devmode.h"
#include "settings/setting_ids.h"
#include "settings/store.h"
#include "settings/undo.h"
#include "kvplat/file.h"
#include "kvplat/text.h"
#include "kvtest/fixture_answers.h"

namespace kvtest {

// What a DEVMODE's references name: the stamp's number (watermark on), the preset's (rdmPresetNo, 118:
// none) and the quality entry's (rdmUserPrintMacro, with rdmUseUserMacro on).
struct ListReferences {
  bool stampOn = false;
  DWORD stamp = 0;
  DWORD preset = 0;
  bool userQuality = false;
  DWORD quality = 0;
  bool operator==(const ListReferences& o) const {
    return stampOn == o.stampOn && stamp == o.stamp && preset == o.preset && userQuality == o.userQuality &&
           quality == o.quality;
  }
};

inline std::ostream& operator<<(std::ostream& os, const ListReferences& r) {
  return os << "stamp " << (r.stampOn ? std::to_string(r.stamp) : "off") << ", preset " << r.preset << ", quality "
            << (r.userQuality ? std::to_string(r.quality) : "none");
}

// The number of the entry of `list` whose `key` (a stamp's section key, or a key entry's suffix) holds
// `name`; -1 for none.
inline int EntryNamed(SETTING_CONTEXT* ctx, const CFG_STORED_LIST& list, const std::u16string& key,
                      const std::u16string& name) {
  const std::vector<CFG_STORED_ENTRY> entries = CfgReadStoredList(ctx, list);
  for (size_t n = 0; n < entries.size(); ++n)
    if (const std::u16string* v = entries[n].Find(key); v && *v == name) return int(n);
  return -1;
}

class DocumentReferences {
 public:
  explicit DocumentReferences(SETTING_CONTEXT* ctx) : ctx_(ctx) {}

  // Empties the stamps, presets and quality entries, so the entries ChooseB adds are the only ones; false
  // when a list could not be stored.
  bool EmptyLists() {
    for (const CFG_STORED_LIST* list : {&CFG_LIST_STAMPS, &CFG_LIST_PRESETS, &CFG_LIST_QUALITY})
      if (CfgChangeStoredList(ctx_, *list, [](std::vector<CFG_STORED_ENTRY>& e) {
            e.clear();
            return 1;
          }) != CFG_LIST_STORED)
        return false;
    return true;
  }

  // Stamps A and B, presets PA and PB and quality entries QA and QB after those the printer holds, and the
  // document: the context's DEVMODE with B of each chosen.
  std::vector<BYTE> ChooseB() {
    for (const char16_t* name : {u"A", u"B"}) {
      AddStamp(name);
      AddPreset(std::u16string(u"P") + name);
      AddQuality(std::u16string(u"Q") + name);
    }
    const Numbers b = NumbersOf(u"B");
    StgSetValue(ctx_, sid::rdmFuncSelectWaterMark, 1);
    StgSetValue(ctx_, sid::rdmWmID, b.stamp);
    StgSetOptionValue(ctx_, sid::rdmPresetNo, 119 + b.preset);
    StgSetValue(ctx_, sid::rdmUseUserMacro, 1);
    StgSetValue(ctx_, sid::rdmUserPrintMacro, 32 + b.quality);
    // The preset and the quality entry stored with these choices, as a user who chose them stores them.
    SettingsFile(u"PB.rst", CFG_TRANSFER_PRESET);
    SettingsFile(u"QB.rsr", CFG_TRANSFER_QUALITY);
    const BYTE* dm = reinterpret_cast<const BYTE*>(StgGetDevmode(ctx_));
    return std::vector<BYTE>(dm, dm + STG_DEVMODE_SIZE);
  }
  // Another program's change while the document is away: A (or B itself) deleted from each list, then C
  // added at each list's end.
  void DeleteAndAdd(const std::u16string& deleted) {
    Delete(CFG_LIST_STAMPS, StampNameKey(), deleted);
    Delete(CFG_LIST_PRESETS, u"Name", u"P" + deleted);
    Delete(CFG_LIST_QUALITY, u"Name", u"Q" + deleted);
    AddStamp(u"C");
    AddPreset(u"PC");
    AddQuality(u"QC");
  }
  // The references that name B where the lists hold it now, or, B gone, none at all.
  ListReferences NamingB() {
    const Numbers b = NumbersOf(u"B");
    ListReferences r;
    r.stampOn = b.stamp >= 0;
    r.stamp = b.stamp >= 0 ? DWORD(b.stamp) : 0;
    r.preset = b.preset >= 0 ? 119 + DWORD(b.preset) : 118;
    r.userQuality = b.quality >= 0;
    r.quality = b.quality >= 0 ? 32 + DWORD(b.quality) : 0;
    return r;
  }
  // The references a DEVMODE holds, read through the context (whose settings stay as they were).
  ListReferences Read(const void* devmode) {
    ListReferences r;
    if (!devmode || StgPushUndo(ctx_) != 1) return r;
    std::memcpy(StgGetDevmode(ctx_), devmode, STG_DEVMODE_SIZE);
    r.stampOn = StgGetValue(ctx_, sid::rdmFuncSelectWaterMark, nullptr) != 0;
    r.stamp = r.stampOn ? DWORD(StgGetValue(ctx_, sid::rdmWmID, nullptr)) : 0;
    r.preset = StgGetOptionValue(ctx_, sid::rdmPresetNo, nullptr);
    r.userQuality = StgGetValue(ctx_, sid::rdmUseUserMacro, nullptr) == 1;
    r.quality = r.userQuality ? DWORD(StgGetValue(ctx_, sid::rdmUserPrintMacro, nullptr)) : 0;
    StgPopUndo(ctx_, 1);
    return r;
  }

 private:
  struct Numbers {
    int stamp, preset, quality;
  };
  std::u16string StampNameKey() { return std::u16string(kvp::WView(StgGetItemName(ctx_, sid::wdmWmCharName))); }
  Numbers NumbersOf(const std::u16string& name) {
    return {EntryNamed(ctx_, CFG_LIST_STAMPS, StampNameKey(), name), EntryNamed(ctx_, CFG_LIST_PRESETS, u"Name", u"P" + name),
            EntryNamed(ctx_, CFG_LIST_QUALITY, u"Name", u"Q" + name)};
  }
  void AddStamp(const std::u16string& name) {
    StgPushUndo(ctx_);
    StgSetValue(ctx_, sid::rdmWmKind, 1);
    StgSetString(ctx_, StgFindItem(ctx_, sid::wdmWmCharName), name.c_str());
    StgSetString(ctx_, StgFindItem(ctx_, sid::wdmWmChar), name.c_str());
    EXPECT_GE(CfgAppendStamp(ctx_, CFG_LIST_STAMPS.most), 0);
    StgPopUndo(ctx_, 1);
  }
  // An entry naming a settings file of the context's settings, as a save leaves it.
  void AddPreset(const std::u16string& name) {
    const std::u16string file = SettingsFile(name + u".rst", CFG_TRANSFER_PRESET);
    EXPECT_GE(CfgAppendPresetListEntry(ctx_, file.c_str(), name.c_str(), u""), 0);
  }
  void AddQuality(const std::u16string& name) {
    const std::u16string file = SettingsFile(name + u".rsr", CFG_TRANSFER_QUALITY);
    EXPECT_GE(CfgSetQualityEntryById(ctx_, 0, file.c_str(), name.c_str()), 0);
  }
  std::u16string SettingsFile(const std::u16string& name, DWORD flags) {
    EXPECT_TRUE(Made(CreateDirectoryW(u"C:\\sets", nullptr)));
    const std::u16string file = u"C:\\sets\\" + name;
    EXPECT_TRUE(CfgWriteSettingsFileLocked(ctx_->printer, file.c_str(), flags, ctx_));
    return file;
  }
  void Delete(const CFG_STORED_LIST& list, const std::u16string& key, const std::u16string& name) {
    EXPECT_NE(CfgChangeStoredList(ctx_, list,
                                  [&](std::vector<CFG_STORED_ENTRY>& entries) {
                                    for (size_t n = 0; n < entries.size(); ++n)
                                      if (const std::u16string* v = entries[n].Find(key); v && *v == name) {
                                        entries.erase(entries.begin() + long(n));
                                        return 1;
                                      }
                                    return CFG_LIST_GONE;
                                  }),
              CFG_LIST_FAILED);
  }

  SETTING_CONTEXT* ctx_;
};

}  // namespace kvtest
