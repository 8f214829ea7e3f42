// The answers of the capability context kept per printer. Building a capability context and merging the
// caller's DEVMODE into it is most of the price of a list query, and an application asks the same
// questions in a loop while it draws a print dialog. An answer is kept with the record of everything its
// computation read through the platform (the printer's and its driver's spooler records, the driver INI
// with its custom sizes and presets, the data file, the registry, the system profile, the resource
// library), and stands while all of that would read the same: a change by anyone, this process, another
// program or an edit by hand that keeps sizes and times, is a new question. The key holds only what the
// computation takes from memory: the printer (by its name and server, so a handle opened for each query
// still finds it), the index and the bytes of the caller's DEVMODE that the merge reads.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "kvplat/devmode.h"
#include "kvplat/kept.h"
#include "kvplat/types.h"

struct UI_CAPS_KEY {
  std::u16string printer;
  std::u16string server;  // empty for a printer of this machine
  bool withDevmode = false;
  std::vector<BYTE> devmode;
  WORD capability = 0;
  bool operator==(const UI_CAPS_KEY&) const = default;
};

// The key of a query. False when none can be made (not an open printer handle, no printer information, a
// caller's DEVMODE without a readable header, a query made during set-up): such a query is answered afresh.
bool UiCapsKeyOf(HANDLE printer, WORD capability, const DEVMODEW* devmode, UI_CAPS_KEY* key);
// The kept answer of a key whose record still stands: true with the answer in *answer, and, when output is
// given, the kept entries written to it (exactly the number answered); what the answer was made of becomes
// a read of the caller's recordings. False when nothing standing is kept under the key.
bool UiCapsCacheFind(const UI_CAPS_KEY& key, void* output, DWORD* answer);
// Keeps an answer made under `read` (which must be keepable): the count a query without output gets, the
// number of entries written with one, and those entries (written * entry size bytes). An earlier answer
// of the same question is replaced.
void UiCapsCacheKeep(const UI_CAPS_KEY& key, kvp::ReadRecord read, DWORD count, DWORD written,
                     std::vector<BYTE> entries);
// Forgets every kept answer (the library's detach, with the compiled images).
void UiCapsCacheClear();
