// Files a road keeps as they stood so that it can put them back, and the temporary names the driver's
// writers leave beside the files they write.
//
// A road that writes several files one after the other (the administrator's locks: the driver INI and
// every preset and quality entry file) keeps each file's bytes before its first write; when a later
// write fails, it puts every kept file back as it was, so that a road answering failure has changed
// nothing.
//
// The driver writes a file whole under a hidden name beside it and renames it into place:
// ".NAME<kind>PID-N", the kind one of ".new-" (a rewrite of one section), ".save-" (a settings file being
// saved), ".back-" (a kept file being put back), ".bundle-" (a settings bundle's folder being made),
// ".convert-" (a file being converted from an older version's), ".intent-" (a save's note of the files it
// changes, CfgSaveNote), PID the writer's process id and N a number
// no other call of that process takes, so that two threads of one process writing beside the same file
// never write, rename or remove each other's temporary (an earlier version named the process alone,
// ".NAME<kind>PID": such names are still known as temporaries); a rewrite of a file under such a name
// nests ("..NAME.save-PID-N.new-PID-M"). A writer killed between
// its write and its rename leaves that name behind: the next write of the driver in the folder removes
// every such name whose writer no longer runs (CfgRemoveLeftTemporaries).
#pragma once
#include <string>
#include <vector>

#include "kvplat/digest.h"
#include "kvplat/types.h"

// The bytes of files as they stood, and putting them back.
class CfgFilesKept {
 public:
  // Keeps the bytes of `path` as they stand now (a file that is not there is kept as not there); a file
  // kept already keeps its first bytes. False (the last error says why) when it could not be read.
  [[nodiscard]] bool Keep(const WCHAR* path);
  // Puts every kept file back where it differs now: its old bytes written aside and renamed into place,
  // or the file removed where there was none. True when every one is as kept; false (the last error
  // says why) when one could not be put back, the others put back all the same.
  [[nodiscard]] bool PutBack() const;
  size_t Count() const { return files_.size(); }

 private:
  struct Kept {
    std::u16string path;
    bool there = false;
    std::string bytes;
  };
  std::vector<Kept> files_;
};

// What a file held when a writer took its copy aside: whether it was there, and the digest of its bytes.
// A writer that replaces a file by a copy it changed compares the file's state just before the rename with
// the state it copied: our own programs change such files only under the shared-files lock the writer
// holds, but another program may have changed the file meanwhile (a mark, another printer's section), and
// the copy renamed over it would drop that change.
struct CfgFileState {
  bool present = false;
  kvp::Digest128 digest{};
  bool operator==(const CfgFileState&) const = default;
};
// The file's state now; false (the last error says why) when it is there but cannot be read. The file is
// read as it stands, not as a read scope of the caller (one call into the library) first read it: the
// state is compared with the copy's to find another program's change made meanwhile.
[[nodiscard]] bool CfgStateOfFile(const WCHAR* path, CfgFileState* state);
// A write whose file another program changed while the copy was being written is made again from the file
// as it then stands, this many times at most before it is refused (ERROR_SHARING_VIOLATION).
constexpr int kCfgChangedFileAttempts = 4;

// Removes, in the folder of `path` (a file's machine path), every temporary name of the kinds above whose
// writer no longer runs: files, and bundle folders with what they hold. Every write of the driver in a
// folder calls it first. Nothing is answered: a name that could not be removed is tried again at the
// next write.
void CfgRemoveLeftTemporaries(const WCHAR* path);
// Removes a temporary folder (a machine path) with the files it holds: true when it is gone. A link in its
// place goes alone, never what it leads to.
bool CfgRemoveTemporaryFolder(const std::u16string& folder);

// The writer's part of a temporary name: "PID-N", the process id and a number drawn anew at each call.
std::u16string CfgTemporaryMark();

// Whether `name` (a folder entry's name) is a temporary name of the kinds above, and the id of the process
// that writes it (the last one of a nested name) into *writer.
bool CfgIsTemporaryName(std::u16string_view name, DWORD* writer);
