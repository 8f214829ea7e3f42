// Work whose result stays right while the stored files it read stay as they are: run once under a record
// of those files (kvp::StoredFilesRecord), then skipped while the record says that nothing it read has
// changed since, in this process or another. A set-up that writes only values already stored, or a
// walk that gives files a security rule they were given already, is such work.
#pragma once
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kvplat/stored_files.h"

class UiKeptWork {
 public:
  // At most `most` keys are kept; the oldest goes first.
  explicit UiKeptWork(size_t most) : most_(most) {}
  UiKeptWork(const UiKeptWork&) = delete;
  UiKeptWork& operator=(const UiKeptWork&) = delete;

  // Runs `work` (returning a BOOL or bool) for `key` unless its last successful run read files that are
  // all as it left them, in which case it answers TRUE without running. A run that fails, or whose
  // record could not be taken, is not kept. An empty key is never kept. The caller holds what keeps
  // other writers out between the run and the record's look at the files (the shared-files lock).
  template <class Work>
  int Run(std::u16string_view key, Work&& work) {
    if (Unchanged(key)) return 1;
    std::unique_ptr<kvp::StoredFilesRecord> record;
    if (!key.empty()) {
      record.reset(new (std::nothrow) kvp::StoredFilesRecord());
      if (record) record->Start();
    }
    const bool ok = static_cast<bool>(work());
    if (record) record->Stop();
    Keep(key, ok ? std::move(record) : nullptr);
    return ok ? 1 : 0;
  }
  // Forgets the key's last run: the next Run runs the work.
  void Forget(std::u16string_view key) { Keep(key, nullptr); }

 private:
  struct Kept {
    std::u16string key;
    std::unique_ptr<kvp::StoredFilesRecord> record;
  };
  bool Unchanged(std::u16string_view key);
  // Keeps the record for the key, or forgets the key when there is none.
  void Keep(std::u16string_view key, std::unique_ptr<kvp::StoredFilesRecord> record);

  const size_t most_;
  std::mutex mu_;
  std::vector<Kept> kept_;
};
