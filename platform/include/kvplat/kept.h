// Kept answers. An answer a process keeps between calls (a context, a capability answer, a spared set-up,
// a compiled image, a parsed copy of a stored file) stands on what its computation read, and on nothing
// chosen by hand: the computation runs under a Recording, which notes every read the platform makes for
// it as the platform resolved it (each folder on the way and each link with where it leads, a file's bytes,
// size, attributes and times, an entry's absence, a folder's listing) and every change it makes. The
// ReadRecord it leaves tells later whether all of that would read the same now.
//
// One kernel change watch per process (inotify) on the folders the records name tells "changed since?"
// without reading a file: a change by anyone (this process, another process of the driver, another
// program, an edit that keeps sizes and times) is queued by the kernel as it is made and seen by the next
// question. Where the watch cannot vouch for a read (no watch could be had: the kernel's limits reached, a
// file system that sends no events, the watch switched off by a test), the record holds a 128-bit digest
// of what was read instead, and the question reads and compares it again. What no watch sees: a change
// written through a shared mapping of a file (never made by this driver), and a change made on another
// machine to a network file system (whose folders are therefore read and compared every time); the queue
// overflowing makes every record made before it stale.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvp {

namespace rec {
struct RecordData;
}

// What one computation read through the platform. Copies share one immutable record.
class ReadRecord {
 public:
  ReadRecord() = default;

  // Whether an answer made under this record stands: every read recorded would answer the same now, and
  // nothing it read changed while the computation ran, by anyone. An empty record never stands. When the
  // watch vouches for every read this costs one look at the watch's queue, and reads no file.
  [[nodiscard]] bool Stands() const;
  // Stands(), and when it does, what this record read becomes a read of every record the calling thread is
  // making now: a kept answer used inside another computation is a read of that computation.
  [[nodiscard]] bool Reuse() const;

  // The computation changed a file, a folder or a store through the platform.
  bool Wrote() const;
  // The computation started another program, whose reads no record sees.
  bool StartedProgram() const;
  // An answer worth keeping: recorded, and its computation neither changed anything nor started a program
  // (a computation that changed what it read, or left something behind, must run again to be judged).
  bool Keepable() const;

  // The host paths of the entries and folders read, each once, in the order first read (tests, words).
  std::vector<std::string> Paths() const;

  explicit operator bool() const { return data_ != nullptr; }

 private:
  friend class Recording;
  std::shared_ptr<const rec::RecordData> data_;
};

// While it lives, the platform notes the calling thread's reads and changes in the record it makes.
// Recordings nest: what an inner one notes is the outer one's too.
class Recording {
 public:
  Recording();
  // A recording whose reads are its own alone: what it notes is no read of the recordings around it. For a
  // copy the platform keeps for its own look-ups, whose callers note what they asked of it themselves.
  struct Detached {};
  explicit Recording(Detached);
  ~Recording();
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;
  // Ends the recording and answers its record; a second call answers an empty record.
  ReadRecord Finish();

 private:
  rec::RecordData* data_;
  bool done_ = false;
};

// Whether the calling thread is making a record now.
bool IsRecording();

// A read made outside the platform's calls, by a stand-in library that reads a file of the machine root by
// its host path: noted in the calling thread's records as the platform notes its own reads. Called before
// the read (and again at each use of what was read, which costs nothing once noted).
void NoteHostRead(const std::string& host);

}  // namespace kvp
