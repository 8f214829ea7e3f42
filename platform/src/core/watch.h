// The notes the platform's areas make for the calling thread's recordings (kvplat/kept.h): each call that
// reads something for a caller names what it read, each call that changes something names it. All are
// cheap when the thread records nothing. Internal to the platform library.
#pragma once
#include <cstdint>
#include <string>

namespace kvp::rec {

// Whether the calling thread is making a record (a thread-local look-up).
bool Active();

// The entry at the host path was looked at or read: whether it exists, its kind, size, attributes and
// times, its bytes, and when it is a link, where that leads (the entry behind it with it). Called before
// the read, so that a change made after the note is seen.
void NoteEntry(const std::string& host);
// The folder at the host path was listed: its entries' names and kinds, and, `withSizes`, their sizes,
// attributes and times too.
void NoteListing(const std::string& dir, bool withSizes);
// The entry at the host path was changed by this thread (`host` may be empty: something was changed).
void NoteWrite(const std::string& host);
// This thread started another program.
void NoteProgramStart();
// This thread took a lock other processes take to change what it reads: what they changed before they let
// it go is seen by the next question, within a read scope too.
void NoteLockTaken();

// A library loaded from the host path: judged by its identity, size and times, never by its bytes, where
// no watch vouches for it.
void NoteModule(const std::string& host);
// While one lives on a thread, the entries it notes are libraries the loader looks for.
struct ModuleReads {
  ModuleReads();
  ~ModuleReads();
  ModuleReads(const ModuleReads&) = delete;
  ModuleReads& operator=(const ModuleReads&) = delete;
};
// What the questions of this process asked of the host's files where no watch vouched (tests): the calls
// made, and the bytes read.
uint64_t CheckCalls();
uint64_t CheckBytes();
// The next take of the queue finds it overflowed (tests).
void OverflowQueue();

// How many times this process has taken the change watch's queue (tests: a read scope takes it once).
uint64_t QueueTakes();

// Every kept answer of this process is taken as stale from now on (another program's change a test
// announces, a root taken away).
void DropAll();

}  // namespace kvp::rec
