// The answers of the capability context kept per printer.
#include "ui_caps_cache.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "driverdata/dfc_compiler.h"
#include "kvplat/heap.h"
#include "settings/context.h"
#include "settings/devmode.h"
#include "settings/model_tables.h"
#include "settings/platform_queries.h"
#include "ui_frame.h"

namespace {

struct KEPT_ANSWER {
  UI_CAPS_KEY key;
  DWORD count = 0;
  DWORD written = 0;
  std::vector<BYTE> entries;
  bool used = false;
};

// A handful of printers, each with its dialog's lists and a few DEVMODEs of its callers.
constexpr size_t kKeptAnswers = 48;

struct KEPT_ANSWERS {
  std::mutex guard;
  KEPT_ANSWER rows[kKeptAnswers];
  size_t next = 0;
};

KEPT_ANSWERS& Kept() {
  // Never destroyed: the library's unload empties it, and a process that exits with the library still
  // loaded runs that unload after its static destructors.
  alignas(KEPT_ANSWERS) static unsigned char storage[sizeof(KEPT_ANSWERS)];
  static KEPT_ANSWERS* kept = new (storage) KEPT_ANSWERS();
  return *kept;
}

// Everything but the stamp: the answer of the same question, kept at another moment.
bool SameQuestion(const UI_CAPS_KEY& a, const UI_CAPS_KEY& b) {
  return a.capability == b.capability && a.withDevmode == b.withDevmode && a.printer == b.printer &&
         a.devmode == b.devmode;
}

}  // namespace

bool UiCapsKeyOf(HANDLE printer, WORD capability, const DEVMODEW* devmode, UI_CAPS_KEY* key) {
  if (!key || UiIsSetupRunning()) return false;
  // The stamp is taken before the spooler is asked: a change made in between shows in the next stamp.
  kvp::SplAnswerStamp stamp;
  if (!kvp::SplGetAnswerStamp(printer, &stamp)) return false;
  stamp.open = 0;
  if (devmode && !StgIsReadableDevmode(devmode)) return false;
  auto* info = static_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(printer, 2));
  if (!info || !info->pPrinterName) {
    StgFree(info);
    return false;
  }
  key->printer.assign(info->pPrinterName);
  StgFree(info);
  // The data file's text: a file the spooler cannot name, or that cannot be read, keys no answer.
  LPWSTR data = dfc::DfcGetDataFilePath(printer);
  key->data = data ? kvp::GetProfileStamp(data) : kvp::ProfileStamp{};
  GlobalFree(data);
  if (!key->data.exists) return false;
  key->stamp = stamp;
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
  for (const KEPT_ANSWER& k : all.rows) {
    if (!k.used || !(k.key.stamp == key.stamp) || !(k.key.data == key.data) || !SameQuestion(k.key, key)) continue;
    if (output && !k.entries.empty()) std::memcpy(output, k.entries.data(), k.entries.size());
    *answer = output ? k.written : k.count;
    return true;
  }
  return false;
}

void UiCapsCacheKeep(const UI_CAPS_KEY& key, DWORD count, DWORD written, std::vector<BYTE> entries) {
  KEPT_ANSWERS& all = Kept();
  std::lock_guard<std::mutex> g(all.guard);
  KEPT_ANSWER* slot = nullptr;
  for (KEPT_ANSWER& k : all.rows)
    if (k.used && SameQuestion(k.key, key)) slot = &k;
  if (!slot) {
    slot = &all.rows[all.next];
    all.next = (all.next + 1) % kKeptAnswers;
  }
  slot->key = key;
  slot->count = count;
  slot->written = written;
  slot->entries = std::move(entries);
  slot->used = true;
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
  all.next = 0;
}
