// Work kept while the stored files it read are unchanged.
#include "ui_kept_work.h"

#include <new>

bool UiKeptWork::Unchanged(std::u16string_view key) {
  if (key.empty()) return false;
  std::lock_guard<std::mutex> g(mu_);
  for (const Kept& k : kept_)
    if (k.key == key) return k.record->Unchanged();
  return false;
}

void UiKeptWork::Keep(std::u16string_view key, std::unique_ptr<kvp::StoredFilesRecord> record) {
  if (key.empty()) return;
  std::lock_guard<std::mutex> g(mu_);
  for (size_t i = 0; i < kept_.size(); ++i)
    if (kept_[i].key == key) {
      kept_.erase(kept_.begin() + std::ptrdiff_t(i));
      break;
    }
  if (!record) return;
  try {
    if (kept_.size() >= most_) kept_.erase(kept_.begin());
    kept_.push_back(Kept{std::u16string(key), std::move(record)});
  } catch (const std::bad_alloc&) {
    // Not kept: the work runs again next time.
  }
}
