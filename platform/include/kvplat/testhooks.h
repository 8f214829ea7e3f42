// Switches for tests: fail the n-th allocation or file write, or end the process at the n-th write.
// Counting starts when a switch is armed.
#pragma once
#include <functional>
#include <string>

#include "kvplat/types.h"

namespace kvp::test {

// After FailAllocAt(n), the n-th following GlobalAlloc/LocalAlloc/HeapAlloc fails (n = 1 is the next one);
// 0 disarms. AllocCount() is the number of allocations attempted since the last arm or reset.
void FailAllocAt(unsigned n);
unsigned AllocCount();
// The same for every write that can make a file on the disk differ: WriteFile, each block of a copy,
// both steps of a whole-file replacement (the new content written aside, then put in place), both steps
// of a rewrite in place (its journal, then the file), a printer record's log line, a rename and a delete.
// Whatever the write, it fails with one cause, ERROR_WRITE_FAULT (the device refused the write).
void FailWriteAt(unsigned n);
// As a disk that fills: the n-th following write and every one after it fail, until disarmed with 0
// (or FailWriteAt), each with ERROR_DISK_FULL; renames and deletes, which a full disk still allows, are
// counted but go through.
void FailWritesFrom(unsigned n);
// As a kill: at the n-th following write (counted as the failure switches count) the process ends at once
// with kCrashExitCode, before that write changes anything; 0 disarms. Arming it disarms the failure
// switches and the other way round. For a forked child of a test: nothing is flushed or unwound.
inline constexpr int kCrashExitCode = 86;
void CrashWriteAt(unsigned n);
// The writes attempted since the last arm of any write switch.
unsigned WriteCount();
// Internal: each allocation or write asks whether it must fail. A write is answered with the cause it
// fails with (the armed switch's), or 0 when it goes on: every writer fails with that cause, so that a
// switch tells one cause wherever the write it fails lies.
bool ShouldFailAlloc();
DWORD ShouldFailWrite();
// The same for a rename or a delete: it fails only as the one write FailWriteAt names.
DWORD ShouldFailNameChange();

// A step of another program made where the driver reaches a named point (ReachPoint): after AtPoint(name,
// step) the step runs the next time a driver of this process reaches that point, once, before the driver
// goes on; an empty step disarms. For tests that make another writer's change fall between two steps of
// the driver's, deterministically: nothing waits. The driver reaches "list change" as a change of a
// stored list begins, before it takes the lock and reads the list as stored, and "shared files" as a
// thread takes the shared-files lock it does not hold yet (before every change of a list, and before other
// work on those files), and "settings file read" where the listing of a settings file as a preset has read
// the file and is about to write the printer's section into it (the lock held: only a program that heeds
// no lock changes the file there); the platform reaches "give back" as a change set ends by giving its
// changes back, before it puts back a file.
void AtPoint(const std::string& name, std::function<void()> step);
void ReachPoint(const char* name);

// A step run each time this process gives up a lock another process may be waiting for (a named mutex's
// last release, a change set's turn, the spooler store's lock, a file's write lock), on the thread that
// gave it up, after it is given up; it stays armed until an empty step disarms it. For tests whose other
// program waits for a lock the driver holds: its change is made at the moment the lock is given up, before
// the driver goes on, and not at whatever moment the scheduler picks.
void AtLockGivenUp(std::function<void()> step);
// Internal: the platform has given up such a lock.
void LockGivenUp();

// A step of another program made just before the n-th following read of a stored file (n = 1 is the next
// one): every profile read of an INI file counts (a list of the driver INI, a settings file, a preset, the
// printer INI), whether the platform reads the file's bytes or finds it unchanged since it last read them,
// and so does a section listing a thread finds kept (CfgIniSectionReader) and a settings file's text loaded
// whole (CfgLoadIniText); the files of the spooler's
// driver folder (the model INI and the rest of what an installation puts there, which only an
// installation writes) are no stored files and do not count. The step runs once, on the
// reading thread, before the read looks at the file; 0 or an empty step disarms. For tests that make
// another program's change fall between any two reads of the driver, as FailWriteAt does for its writes.
void AtRead(unsigned n, std::function<void()> step);
// The reads counted since the last arm of AtRead.
unsigned ReadCount();
// Internal: a read of the INI file `file` (as the caller names it; none: win.ini) reaches it. Reads made
// inside a OneRead of the same thread are that one read and count no further.
void ReachRead(const char16_t* file);
class OneRead {
 public:
  explicit OneRead(const char16_t* file);
  ~OneRead();
  OneRead(const OneRead&) = delete;
  OneRead& operator=(const OneRead&) = delete;
};

// Makes this process take every answer it keeps as stale (kvplat/kept.h), as if everything it read had
// changed. (Without it an edit made by hand is seen by the next question all the same: the change watch
// sees it.)
void NoteOutsideChange();

// The change watch's queue taken next is found overflowed, as where more changes came than the kernel
// queues: every event since the last take is lost.
void OverflowChangeQueue();

// While on, the process has no change watch, as where the kernel gives none: every kept answer is judged by
// reading again and comparing what its computation read. Switching drops what the process keeps.
void SetChangeWatchOff(bool off);
// Whether this process holds a change watch now (one is made when first needed): false where it is
// switched off or none could be had (the kernel's limit of watches or instances reached).
bool ChangeWatchHeld();

// While on, a conversion's full set-up of a printer is never spared: it runs again even where everything it
// read the last time stands, as in a driver that keeps no set-up. For benchmarks that weigh what the
// sparing saves. SetUpsSpared() answers whether sparing is allowed (off by default).
void SpareNoSetUp(bool on);
bool SetUpsSpared();

// Calls fn(host path, context) each time a recording notes a read of an entry or a listing, on the
// recording's thread, before the read is made: a test changes a file there to put the change inside a
// computation, between what it has read and what it will read. Null disarms.
void SetRecordedReadHook(void (*fn)(const char* host, void* context), void* context);

// As a volume that keeps write times in whole seconds and no change time (FAT, some network shares): while
// on, every write time the platform reports of a file is cut to the second, so an edit within one second,
// or one whose write time is put back, leaves the file the time it had.
void CoarseFileTimes(bool on);
bool CoarseFileTimesOn();

// The drawing objects programs have made and not yet deleted (pens, brushes, bitmaps, palettes, regions),
// of one kind (OBJ_BITMAP, ...) or of every kind with 0: what a painter that gives back what it creates
// leaves unchanged.
unsigned LiveGdiObjects(DWORD kind);

// A run of text as ExtTextOutW or DrawTextW draws it: its left edge and its whole width in the DC's logical
// units, and the box outside which nothing of it shows (the rectangle the call clips to, within the DC's
// own clipping). A run DrawTextW shortens with an ellipsis is reported whole.
struct DrawnText {
  std::u16string text;
  int left = 0, width = 0;
  RECT clip{};
};
// While a watcher is set, every run drawn is handed to it; an empty function stops. For checks that what
// a control's owner paints fits the cell it paints it in.
void WatchDrawnText(std::function<void(const DrawnText&)> watcher);

}  // namespace kvp::test
