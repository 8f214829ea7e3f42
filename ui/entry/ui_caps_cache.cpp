// The answers of the capability context kept per printer.
#include "ui_caps_cache.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "kvplat/heap.h"
#include "settings/context.h"
#include "settings/devmode.h"
#include "settings/platform_queries.h"
#include "ui_frame.h"

namespace {

struct KEPT_ANSWER {
  UI_CAPS_KEY key;
  kvp::ReadRecord read;  // what the answer was made of
  DWORD count = 0;
  DWORD written = 0;
  DWORD error = 0;  // the last error of a failed answer
  std::vector<BYTE> entries;
  uint64_t used = 0;  // when last asked for, in asks of this process; 0 for a free row
};

// A handful of printers, each with its dialog's lists and a few DEVMODEs of its callers.
constexpr size_t kKeptAnswers = 48;

struct KEPT_ANSWERS {
  std::mutex guard;
  KEPT_ANSWER rows[kKeptAnswers];
  uint64_t asks = 0;
};

KEPT_ANSWERS& Kept() {
  // Never destroyed: the library's unload empties it, and a process that exits with the library still
  // loaded runs that unload after its static destructors.
  alignas(KEPT_ANSWERS) static unsigned char storage[sizeof(KEPT_ANSWERS)];
  static KEPT_ANSWERS* kept = new (storage) KEPT_ANSWERS();
  return *kept;
}

}  // namespace

bool UiCapsKeyOf(HANDLE printer, WORD capability, const DEVMODEW* devmode, UI_CAPS_KEY* key) {
  if (!key || UiIsSetupRunning()) return false;
  if (devmode && !StgIsKnownFormatDevmode(devmode)) return false;
  auto* info = static_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(printer, 2));
  if (!info || !info->pPrinterName) {
    StgFree(info);
    return false;
  }
  key->printer.assign(info->pPrinterName);
  key->server.assign(info->pServerName ? info->pServerName : u"");
  StgFree(info);
  key->capability = capability;
  key->withDevmode = devmode != nullptr;
  key->devmode.clear();
  if (devmode) {
    // The bytes the merge reads of it, and no more: the public part it claims and at most this driver's
    // private part after it.
    size_t bytes = size_t(devmode->dmSize) + std::min<size_t>(devmode->dmDriverExtra, STG_DEVMODE_PRIVATE_SIZE);
    const BYTE* p = reinterpret_cast<const BYTE*>(devmode);
    key->devmode.assign(p, p + bytes);
  }
  return true;
}

bool UiCapsCacheFind(const UI_CAPS_KEY& key, void* output, DWORD* answer) {
  KEPT_ANSWERS& all = Kept();
  std::lock_guard<std::mutex> g(all.guard);
  for (KEPT_ANSWER& k : all.rows) {
    if (!k.used || !(k.key == key)) continue;
    // One row a question: a record that fell says the question must be answered afresh.
    if (!k.read.Reuse()) {
      std::destroy_at(&k);
      std::construct_at(&k);
      return false;
    }
    k.used = ++all.asks;
    if (output && !k.entries.empty()) std::memcpy(output, k.entries.data(), k.entries.size());
    *answer = output ? k.written : k.count;
    if (*answer == DWORD(-1)) SetLastError(k.error);
    return true;
  }
  return false;
}

void UiCapsCacheKeep(const UI_CAPS_KEY& key, kvp::ReadRecord read, DWORD count, DWORD written, DWORD error,
                     std::vector<BYTE> entries) {
  if (!read.Keepable()) return;
  KEPT_ANSWERS& all = Kept();
  std::lock_guard<std::mutex> g(all.guard);
  // The row of the same question, else a free one, else the one asked for least recently.
  KEPT_ANSWER* slot = nullptr;
  for (KEPT_ANSWER& k : all.rows)
    if (k.used && k.key == key) slot = &k;
  if (!slot)
    slot = &*std::min_element(std::begin(all.rows), std::end(all.rows),
                              [](const KEPT_ANSWER& a, const KEPT_ANSWER& b) { return a.used < b.used; });
  slot->key = key;
  slot->read = std::move(read);
  slot->count = count;
  slot->written = written;
  slot->error = error;
  slot->entries = std::move(entries);
  slot->used = ++all.asks;
}

void UiCapsCacheClear() {
  KEPT_ANSWERS& all = Kept();
  std::lock_guard<std::mutex> g(all.guard);
  // Each row made anew: an assignment would let a string keep its buffer, which the unloaded library
  // could no longer reach.
  for (KEPT_ANSWER& k : all.rows) {
    std::destroy_at(&k);
    std::construct_at(&k);
  }
  all.asks = 0;
}
