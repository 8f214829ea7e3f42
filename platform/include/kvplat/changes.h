// A program's changes to the machine root, kept so that they can be given back: an operator's command that
// fails after it changed files of the machine puts every one back as it was, so that a failed command has
// changed nothing. Between ChangesBegin and ChangesEnd every file or folder of the root that this process is
// about to create, write, replace or remove is noted first, once: that it was not there, that it was a
// folder, or a file with its bytes as they were (kept by a second name when it is replaced or removed
// whole, by a copy when it is written in place or small). The root's sync folder (locks and change
// counters, no stored state) is left out, and so is everything outside the root.
//
// Giving back takes renames and removals only, and writes into room it kept beforehand, so a disk that filled up
// does not stop it. Files are shared with other programs (profiles, the spooler's records, registry hives), which
// may change one while this process runs: giving back undoes this process's own bytes and no one else's. A file is
// given back only while it holds exactly what this process last left there. Each writer says what that is
// (ChangesWritten, a digest of the bytes is kept) right after its write; a write that says nothing (it failed) left
// the path as the writer's note found it, which the note read. A path another program changed after this process
// last wrote it, or between two writes of this process, is left as it is and named. A profile whose keys alone this
// process changed is given back key by key over the other program's change instead (ChangesKeysWritten): each key
// once, only while it holds this process's last value of it. A folder this process made goes only when nothing is
// left in it once this process's own files in it are given back.
//
// Each file is looked at and put back under the lock its profile writers take (the platform's lock of
// that file), so a writer that takes it never falls between the check and the giving back. The old bytes
// are put in place by an exchange of names, and what the exchange took out is read again: a writer without
// that lock which replaced or rewrote the file after the check has its file put back in place. What such
// a writer writes through a handle it opened before the exchange, into the file taken out, is lost.
#pragma once
#include <functional>
#include <optional>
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
  // Files and folders that differ from what was noted and that this process changed: a path that only
  // another program changed while the set was open is not counted, nor named below.
  size_t changed = 0;
  std::vector<std::string> notGivenBack;  // host paths that could not be put back (giving back only)
  // Host paths another program changed after this process last wrote them, left as they are, and folders
  // this process made that hold another program's files (giving back only); a folder this process made
  // for one of them stays with it, named by it.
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
// removes the host path `host`, under the file's lock if it takes one: when a change set is open and the
// path lies in the root, notes what is there now, once: the first time (with its missing parent folders)
// to be given back, each time as what the write leaves should it fail and say nothing. `inPlace`: the
// file's own bytes are about to be written, so its bytes are copied rather than kept by a second name (a
// file replaced whole is kept by a second name where the disk has no room for a copy). False when the
// path is a file whose old bytes could not be kept: a writer in place then leaves it as it is, with a full
// disk as its cause, since a change that could not be given back is not made.
bool ChangesNote(const std::string& host, bool inPlace = false);

// Called by a writer right after it created, wrote, replaced or removed the noted host path `host`, while
// it still holds the file's lock if it takes one: what is there now is this process's last write to it,
// which the path must still hold to be given back. With `bytes`, the file's whole content as the writer
// wrote it (no read back); without, the path as it is now. A writer that changed the path says so even
// when its write failed part of the way; one whose failed write left the path as it was need not.
void ChangesWritten(const std::string& host);
void ChangesWritten(const std::string& host, std::string_view bytes);
// The digest ChangesWritten keeps of a file's bytes, made by a writer from the bytes it writes as they
// pass: given them in order, in blocks of kBlock bytes (the last one may be shorter).
struct ChangesDigest {
  static constexpr size_t kBlock = size_t(1) << 16;
  unsigned long long sum = 0xcbf29ce484222325ULL;
  unsigned long long size = 0;
  void Add(std::string_view block);
};
// ChangesWritten for a writer that made the digest of what it wrote, the file's whole content.
void ChangesWritten(const std::string& host, const ChangesDigest& digest);
// Called by a writer right after it renamed the noted host path `from` to the noted path `to`: `from` is
// gone, and `to` holds what `from` held when its note was taken, with no read back of the bytes.
void ChangesMoved(const std::string& from, const std::string& to);

// Whether a change set is open in this process: a writer asks before it gathers what ChangesKeysWritten takes.
bool ChangesOpen();

// One key of a file of keys (a profile) as a write of this process changed it.
struct KeyChange {
  std::string key;     // the key as the writer spelled it (with its section, in the writer's own form)
  std::string folded;  // the same for every spelling of the key that the file's readers take as this one
  std::optional<std::string> was, wrote;  // its value before and after the write; none: no such key
};
// Puts keys back over the file's bytes as they then stand (`now`), into `back`: each key that still holds
// `wrote` gets `was`, one that holds `was` already is left, one that holds neither is another program's
// and is left too (its change, which stays as a key another program added does). False when `now` cannot
// be taken as the writer's file of keys (the file is then left as it stands). The change set puts `back`
// in place itself, into room it kept when this process wrote the file: the disk that filled up and failed
// the command has no room for a file written anew, and giving back needs none.
using KeysGiveBack = std::function<bool(std::string_view now, const std::vector<KeyChange>& keys, std::string* back)>;

// Called by a writer of keys right after a write of the file `host` that changed these keys and nothing
// else went through (after its ChangesWritten). Should another program change the file too, the file is
// given back by `giveBack` (the last one told), under the file's lock, once, with every key this process
// changed in it: its value before this process's first write of it and after its last (a key another
// program changed between two writes of this process goes back to that program's value). Room for the
// file as this write left it is kept from here on, for the giving back to write in.
void ChangesKeysWritten(const std::string& host, std::vector<KeyChange> keys, KeysGiveBack giveBack);

}  // namespace kvp
