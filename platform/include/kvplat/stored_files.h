// What a piece of work read from the machine's stored files, kept so that a caller who keeps the work's
// result can tell later, at the cost of a look at each file, that nothing the work depends on changed.
#pragma once
#include <memory>
#include <string>

namespace kvp {

// Notes, between Start and Stop on the calling thread, every stored file the platform is asked to find
// (opens, attribute look-ups, folder listings, profile files) and every file named to NoteStoredFile;
// Stop then takes what each of them is, with the change counters of the platform's own stores (spooler,
// registry, system profile). Unchanged answers whether all of it is still so, whoever changed it since:
// this process or another. Records nest: a file is noted by every record started on the thread.
class StoredFilesRecord {
 public:
  StoredFilesRecord();
  ~StoredFilesRecord();
  StoredFilesRecord(const StoredFilesRecord&) = delete;
  StoredFilesRecord& operator=(const StoredFilesRecord&) = delete;

  // Forgets what was taken before and starts noting.
  void Start();
  // Ends the noting and takes the files' stamps. A file changed within the last tenth of a second is
  // not taken as known (another change in the same clock tick could leave its stamp as it is): such a
  // record, like one that ran out of memory, answers false from Unchanged.
  void Stop();
  // True when Stop took the record and every noted file and store is as it was then.
  bool Unchanged() const;

  struct Impl;  // the platform's own

 private:
  std::unique_ptr<Impl> impl_;
};

// Names a file read by its host path, not through the platform, to the records noting on this thread.
void NoteStoredFile(const std::string& hostPath);

}  // namespace kvp
