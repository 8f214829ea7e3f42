// What a writer stopped half way through a change of several files left under a hidden name, given back
// or finished by the next write of the driver in its folder: a settings bundle a deletion moved out of
// its place, and a save's note of the file it was making for a list entry.
#pragma once
#include <string>

#include "kvplat/types.h"

// `folder` (a machine path ending in a backslash) holds `name`, the hidden name a bundle folder takes
// while it is made or removed, of a writer that no longer runs. Where the settings file the bundle was
// made for is still there and its file list still names the bundle's place, which is empty, the writer
// was stopped before it took the file and its list away (or after it made the bundle whole): the folder
// is moved back into its place, and true is answered. Where the settings file is gone, the deletion is
// finished: the list that still names the bundle's place goes. False otherwise: the temporary is then
// removed as any other.
bool CfgGiveBackLeftBundle(const std::u16string& folder, const std::u16string& name);

// A save of a list entry into a file of its own writes the file, then names it in the entry of the driver
// INI, then drops the file the entry named before: three changes of two files that no one write makes
// together. The save notes them first, beside the new file under a hidden name of its own
// (".NAME.intent-PID-N": the INI, the new file and the old file to drop), and removes the note once the
// last is made or the save has put back what it wrote. A writer killed between leaves the note, which the
// next write of the driver in the folder finishes (CfgFinishLeftSave): no file is left that no entry
// names, and none an entry names is taken away.
class CfgSaveNote {
 public:
  CfgSaveNote() = default;
  CfgSaveNote(const CfgSaveNote&) = delete;
  CfgSaveNote& operator=(const CfgSaveNote&) = delete;
  // The note stays when the save could not drop the old file: the next write in the folder after this
  // process drops it then.
  ~CfgSaveNote();
  // Notes the save of `file` (none stands there yet) into an entry of `ini`, the entry's old file `old`
  // to drop once the entry names `file` and no other entry names `old` (none: nothing to drop). False,
  // the last error saying why, when the note could not be written: the save must not go on.
  [[nodiscard]] bool Write(const WCHAR* ini, const WCHAR* file, const WCHAR* old);
  // The old file, dropped as the note says: false (the last error saying why) when it is named by no
  // entry and stays all the same, and the note is kept for the next write in the folder.
  bool DropOld();

 private:
  std::u16string note_, ini_, old_;
  bool keep_ = false;
};

// `folder` (a machine path ending in a backslash) holds `name`, a save's note (CfgSaveNote) of a writer
// that no longer runs. Where the INI it names now names the new file, the save is finished: the old file
// goes when no entry names it; otherwise the save is undone: the new file goes. The note goes with it, and
// true is answered; true also when the INI could not be read, the note then kept for a later write. False
// for a name that is no note: it is removed as any other temporary.
bool CfgFinishLeftSave(const std::u16string& folder, const std::u16string& name);
