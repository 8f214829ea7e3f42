// A program's changes to the machine root, kept so that they can be given back: an operator's command that
// fails after it changed files of the machine puts every one back as it was, so that a failed command has
// changed nothing. Between ChangesBegin and ChangesEnd every file or folder of the root that this process is
// about to create, write, replace or remove is noted first, once: that it was not there, that it was a
// folder, or a file with its bytes as they were (kept by a second name when it is replaced or removed
// whole, by a copy when it is written in place or small). The root's sync folder (locks and change
// counters, no stored state) is left out, and so is everything outside the root.
//
// Giving back takes renames and removals only, so a disk that filled up does not stop it. What another
// process changed meanwhile in a file this process changed too is given back with it: the changes of a
// command that fails are undone as a whole, not merged.
#pragma once
#include <string>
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
};
// Ends the change set. With giveBack every noted file and folder that changed is put back as it was, and
// the copies this and other processes keep of stored files are dropped; without it the kept bytes go.
[[nodiscard]] ChangesEnded ChangesEnd(bool giveBack);

// Called by every writer of the platform (and by the installer) before it creates, writes, replaces or
// removes the host path `host`: notes what is there now when a change set is open and the path lies in
// the root and has not been noted yet (its missing parent folders too). `inPlace`: the file's own bytes
// are about to be written, so its bytes are copied rather than kept by a second name.
void ChangesNote(const std::string& host, bool inPlace = false);

}  // namespace kvp
