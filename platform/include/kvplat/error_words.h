// The words of the platform's error codes: one table for every reader, so that a cause is told alike
// wherever it surfaces. Each code the platform sets has two texts there: the system's own message, which
// FormatMessageW answers, and the cause in a few words, which goes after "error N: " on the command line.
// A library's own code (the status library's) has the words alone. Where the table names what stood in
// the way (ErrorCauseText: a folder, a link that cannot be followed, a file in the way of a folder), the
// driver's dialogs and property sheets show those words too, in place of the system's message.
#pragma once
#include <string>

#include "kvplat/error.h"
#include "kvplat/types.h"

namespace kvp {

// The cause of `code` in a few lower-case words ("the disk is full"); null for a code without a row.
const char* ErrorCauseWords(DWORD code);

// The system's message of `code` ("There is not enough space on the disk."), as FormatMessageW gives
// it without its line end; null for a code without a row, and for a library's own code.
const char* ErrorSystemText(DWORD code);

// The number of `code` as a message names it before its words: in decimal for a code of the system ("5"),
// in hex for a code a library defines for itself (APPLICATION_ERROR_MASK set: "0x20000002"), as that
// library's readers know it.
std::string ErrorNumber(DWORD code);

// The platform's error code of a host system error number (errno), as the platform's own file calls
// and stores answer it: a read-only file system is not a matter of rights, a full disk not a failed
// device. ENOENT is ERROR_FILE_NOT_FOUND (a file call tells a missing folder apart by its path). EISDIR
// is ERROR_ACCESS_DENIED, the code a folder opened as a file gets from every file call of this platform,
// and callers test for it; a caller that has the path names the folder in its words. A number without a row is
// `otherwise` (a store names the call that failed: ERROR_WRITE_FAULT, ERROR_READ_FAULT).
DWORD ErrorOfErrno(int number, DWORD otherwise = ERROR_GEN_FAILURE);

// ErrorOfErrno for a call on the host path `host`, as every file call of the platform maps its errno: a
// missing entry is ERROR_FILE_NOT_FOUND, or ERROR_PATH_NOT_FOUND when its folder is missing too, and a file
// on the way where a folder should be (ENOTDIR, or ENOENT below it) is ERROR_DIRECTORY with that file
// noted (FileInTheWay below). A link on the way that leads into a loop (ELOOP) is
// ERROR_CANT_RESOLVE_FILENAME with that link noted (BrokenLinkOnTheWay), for ErrorCauseText to name it.
DWORD ErrorOfErrnoAt(int number, const std::string& host, DWORD otherwise = ERROR_GEN_FAILURE);

// The cause of a host system error number in the table's words ("the file system is read-only"): the
// words of ErrorOfErrno's code, so that a host program's own file calls name a cause as the platform's
// do, never in the C library's words. EISDIR, whose code is a matter of rights, is told as what it is
// (a folder where a file is needed), for a caller that names the path before the words.
const char* ErrnoCauseWords(int number);

// The words of a folder found where a file is needed, after its path ("PATH: it is a folder, ...").
extern const char* const kFolderInTheWayWords;

// A file found where a folder is needed. Every file call of the platform that cannot reach or make a path
// because an entry on its way is a file (ENOTDIR) answers ERROR_DIRECTORY and notes that file, so that
// whoever words the failure names the file, whichever command or dialog met it.
//
// The nearest entry on the way to `host` (`host` itself included) that is there and is not a folder;
// "" when there is none.
std::string FileOnTheWay(const std::string& host);
// ERROR_DIRECTORY when a file lies on the way to `host` (noted for FileInTheWay), else `otherwise`.
DWORD FileInTheWayOr(const std::string& host, DWORD otherwise);
// The file this process last found in the way of a folder, while it is still there and still not a
// folder; "" otherwise, so that a file moved away since is not named as a cause.
std::string FileInTheWay();
// The words of a file in the way: "the file PATH is in the way of a folder the root needs; move or
// remove it".
std::string FileInTheWayWords(const std::string& path);
// A caller that hands out the names of a series for new files (`names`: "user0000.rst to user9999.rst") found
// every one of them taken in the folder `folderHost`: ERROR_CANNOT_MAKE, with the folder noted so that
// ErrorCauseText names it, while it is still a folder, instead of a bare "The file exists."
// of whichever name came last: "the <what> folder PATH has no free name left for a new <what> (<names> are all
// taken); remove <whats> no longer needed".
DWORD NoFreeNameIn(const std::string& folderHost, const std::string& what, const std::string& whats,
                   const std::string& names);
// A folder found where a file is needed (EISDIR) keeps its code, ERROR_ACCESS_DENIED, which callers test
// for; the platform's file calls note the folder, and any denial met later (the file system's, or one the
// platform makes itself: AccessDenied) clears the note, so that the words name the folder only while it is
// the cause. The folder last noted, while it is still a
// folder; "" otherwise.
std::string FolderInTheWay();
// ERROR_ACCESS_DENIED for a call that met the folder `host` where it needs a file, with the folder noted.
DWORD FolderInTheWayOf(const std::string& host);
// ERROR_ACCESS_DENIED for a denial the platform makes itself (a read-only file, a handle without the right,
// a name of its own bookkeeping): nothing stood in the way, so the note of an entry met by an earlier call
// goes, and the words of this denial name no entry.
DWORD AccessDenied();
// ERROR_ACCESS_DENIED for an open, a create or a rename the file system refused this user (EACCES, EPERM) at
// the host path `host`: the path is noted, so that the words of the denial name the file while this user
// still may not have it as asked ("access denied to PATH"), and any other note of an entry goes.
DWORD AccessDeniedAt(const std::string& host);
// The host path of the last denial of the file system (AccessDeniedAt) while this user still may not read
// and write it, or make it in its folder; "" otherwise, and after any denial the platform made itself.
std::string DeniedPath();
// What an entry of the kind `mode` (a stat mode, links followed) is, in words for after its path ("PATH: it is
// a pipe, and a file is needed"), when it is not the regular file a reader needs; "" for a regular file. A
// pipe or a device may never end, and the open of a pipe waits for its writer: the platform reads neither.
std::string NotAFileWords(unsigned mode);
// Where the symbolic link `host` leads when it, or the chain of links it begins, ends at nothing: the host
// path that is not there (a relative link taken from the link's folder); "" when `host` is no link, or its
// file is there.
std::string LinkToNothingTarget(const std::string& host);
// The words of a link to nothing, for a write refused at it: "the link PATH points to TARGET, which is not
// there; remove the link or put its file back".
std::string LinkToNothingWords(const std::string& link, const std::string& target);
// The words of the host path `link` while it is a link that cannot be followed: one to nothing
// (LinkToNothingWords), or one that leads into a loop of links ("the link PATH leads into a loop of links,
// which reaches no file; ..."); "" when it is no link, or its file is there.
std::string BrokenLinkWords(const std::string& link);
// The first entry on the way up from the host path `host` (`host` itself included) that is there, when it
// is a link that cannot be followed (BrokenLinkWords: a folder of the path that leads nowhere, or a link into
// a loop); "" otherwise. A call that meets one answers ERROR_PATH_NOT_FOUND (to nothing) or
// ERROR_CANT_RESOLVE_FILENAME (a loop), which ErrorCauseText then names by the link.
std::string BrokenLinkOnTheWay(const std::string& host);
// The words of that link (BrokenLinkWords of BrokenLinkOnTheWay); "" when there is none.
std::string BrokenLinkOnTheWayWords(const std::string& host);
// ERROR_ACCESS_DENIED for a call that met `host`, an entry of the kind `mode` that is not a regular file,
// where it needs one: noted as a folder is (FolderInTheWayOf), so that ErrorCauseText names it by its kind.
DWORD NotAFileOf(const std::string& host, unsigned mode);
// The same for whatever stands at `host` now (links followed): ERROR_ACCESS_DENIED, noted, when it is a pipe,
// a device or a socket; ERROR_SUCCESS when it holds a file, a folder (which a writer's rename replaces, and
// which callers name in words of their own) or nothing. For a caller that must refuse before it writes.
DWORD NotAFileAt(const std::string& host);
// The cause of `code` in words as a reader shows it: ErrorCauseWords, but ERROR_DIRECTORY names the file
// in the way (FileInTheWayWords) while there is one, ERROR_ACCESS_DENIED and ERROR_READ_FAULT (what a
// reader of the spooler's own files answers for such an entry) the folder, pipe or device in the way
// ("the folder PATH is where a file is needed; move it out of its way") or the link that cannot be followed
// (BrokenLinkWords), ERROR_PATH_NOT_FOUND and ERROR_CANT_RESOLVE_FILENAME the link on the way that cannot be
// followed, ERROR_CANNOT_MAKE the folder without a free name (NoFreeNameIn), and ERROR_BADDB the damaged
// registry file; "" for a code without a row. The driver's dialogs and property sheets show these words in
// place of the system's message, which would name a cause that did not happen ("Access is denied." for a
// folder).
std::string ErrorCauseText(DWORD code);

}  // namespace kvp
