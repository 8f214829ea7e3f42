// A program's changes to the machine root, kept so that they can be given back: an operator's command that
// fails after it changed files of the machine puts every one back as it was, so that a failed command has
// changed nothing. Between ChangesBegin and ChangesEnd every file or folder of the root that this process is
// about to create, write, replace or remove is noted first, once: that it was not there, that it was a
// folder, or a file with its bytes as they were (kept by a second name when it is replaced or removed
// whole, by a copy when it is written in place or small). The root's sync folder (locks and change
// counters, no stored state) is left out, and so is everything outside the root.
//
// Giving back takes renames and removals only, so a disk that filled up does not stop it. Files are shared
// with other programs (profiles, the spooler's records, registry hives), which may change one while this
// process runs: a file is given back only while it still holds what this process last wrote to it. Its
// writer says what that was (ChangesWritten, a digest of the bytes is kept); one that another program
// changed after that, or between two writes of this process, is left as it is and named, so that no
// program's change is undone by another's failure. A profile whose keys alone this process changed is
// given back key by key over the other program's change instead (ChangesKeyWrite), by a write of its
// own: a full disk refuses it, and the file is left and named. A path whose writer does not say what it
// wrote (a lock file, a spooled job of this process's own, a machine root being made) is given back
// whatever it holds. A program that writes a file between the check and the giving back of that file,
// without the file's own lock, can still lose its change.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kvplat/types.h"

namespace kvp {

// Starts keeping the changes this process makes to the current root. Change sets on one root take turns:
// one of another process or thread is waited for. ERROR_SUCCESS, or ERROR_INVALID_FUNCTION when this thread
// has one open already (whose end then gives back or keeps the changes made within it).
[[nodiscard]] DWORD ChangesBegin();

// What a change set found when it ended.
struct ChangesEnded {
  size_t changed = 0;                   // files and folders that differ from what was noted
  std::vector<std::string> notGivenBack;  // host paths that could not be put back (giving back only)
  // Host paths another program changed after this process last wrote them, left as they are (giving back
  // only); a folder this process made for one of them stays with it.
  std::vector<std::string> leftAsChanged;
  // Files of keys another program changed too, whose keys this process changed were given back one by one
  // over that program's change (giving back only).
  std::vector<std::string> givenBackByKey;
};
// Ends the change set. With giveBack every noted file and folder that changed is put back as it was (but
// for those left as another program changed them), and the copies this and other processes keep of stored
// files are dropped; without it the kept bytes go.
[[nodiscard]] ChangesEnded ChangesEnd(bool giveBack);

// Called by every writer of the platform (and by the installer) before it creates, writes, replaces or
// removes the host path `host`: notes what is there now when a change set is open and the path lies in
// the root and has not been noted yet (its missing parent folders too). `inPlace`: the file's own bytes
// are about to be written, so its bytes are copied rather than kept by a second name.
void ChangesNote(const std::string& host, bool inPlace = false);

// Called by a writer right after it created, wrote, replaced or removed the noted host path `host`: what
// is there now is this process's last write to it, which the path must still hold to be given back. With
// `bytes`, the file's whole content as the writer wrote it (no read back); without, the path as it is now.
void ChangesWritten(const std::string& host);
void ChangesWritten(const std::string& host, std::string_view bytes);

// Whether a change set is open in this process: a writer asks before it gathers what ChangesKeyWrite takes.
bool ChangesOpen();

// Called by a writer of one key of a file of keys (a profile) before it writes the file: `giveBack` puts
// the key back as it was, over the file as it then stands, when it still holds what this process wrote
// (true), or is as it was (true); false when another program changed the key. A file that another
// program changed too, and that this process changed by keys alone, is given back by them.
void ChangesKeyWrite(const std::string& host, std::function<bool()> giveBack);

}  // namespace kvp
