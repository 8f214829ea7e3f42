// Records of the stored files a piece of work read, to tell later that none of them changed.
#include "kvplat/stored_files.h"

#include <time.h>

#include <algorithm>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

#include "../profile/store_file.h"
#include "generation.h"
#include "kvplat/root.h"

namespace kvp {

struct StoredFilesRecord::Impl {
  bool noting = false, taken = false, failed = false;
  std::unordered_set<std::string> noted;
  std::string root;
  std::vector<std::pair<std::string, store::FileStamp>> files;
  uint64_t generations[gen::kAreaCount] = {};
};

namespace {

// The records noting on this thread, the one started last at the end.
thread_local std::vector<StoredFilesRecord::Impl*> t_noting;

// A file changed this recently may change again within the same clock tick and keep its stamp.
constexpr long long kSettleNs = 100000000LL;

bool Settled(const store::FileStamp& s) {
  if (!s.exists) return true;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const long long nowNs = now.tv_sec * 1000000000LL + now.tv_nsec;
  return nowNs - std::max(s.mtimeNs, s.ctimeNs) >= kSettleNs;
}

void Unlist(StoredFilesRecord::Impl* r) {
  auto it = std::find(t_noting.begin(), t_noting.end(), r);
  if (it != t_noting.end()) t_noting.erase(it);
}

}  // namespace

void NoteStoredFile(const std::string& hostPath) {
  for (StoredFilesRecord::Impl* r : t_noting) {
    if (r->failed) continue;
    try {
      r->noted.insert(hostPath);
    } catch (const std::bad_alloc&) {
      r->failed = true;
    }
  }
}

StoredFilesRecord::StoredFilesRecord() = default;

StoredFilesRecord::~StoredFilesRecord() {
  // Only a record still noting is listed (records kept until the process ends outlive the thread's list).
  if (impl_ && impl_->noting) Unlist(impl_.get());
}

void StoredFilesRecord::Start() {
  if (!impl_) impl_.reset(new (std::nothrow) Impl);
  if (!impl_) return;
  if (impl_->noting) Unlist(impl_.get());
  Impl& r = *impl_;
  r.taken = r.failed = false;
  r.noted.clear();
  r.files.clear();
  try {
    t_noting.push_back(&r);
    r.noting = true;
  } catch (const std::bad_alloc&) {
    r.failed = true;
  }
}

void StoredFilesRecord::Stop() {
  if (!impl_ || !impl_->noting) return;
  Impl& r = *impl_;
  Unlist(&r);
  r.noting = false;
  if (r.failed) return;
  // The counters first: a change of a store after them makes a later look differ.
  for (unsigned a = 0; a < gen::kAreaCount; ++a) r.generations[a] = gen::Current(gen::Area(a));
  try {
    r.root = MachineRoot();
    r.files.reserve(r.noted.size());
    for (const std::string& host : r.noted) {
      store::FileStamp s = store::StampOf(host);
      if (!Settled(s)) return;
      r.files.emplace_back(host, s);
    }
  } catch (const std::bad_alloc&) {
    return;
  }
  r.noted.clear();
  r.taken = true;
}

bool StoredFilesRecord::Unchanged() const {
  if (!impl_ || !impl_->taken) return false;
  const Impl& r = *impl_;
  for (unsigned a = 0; a < gen::kAreaCount; ++a)
    if (gen::Current(gen::Area(a)) != r.generations[a]) return false;
  if (MachineRoot() != r.root) return false;
  for (const auto& [host, stamp] : r.files)
    if (!(store::StampOf(host) == stamp)) return false;
  return true;
}

}  // namespace kvp
