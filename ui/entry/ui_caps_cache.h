// The answers of the capability context kept per printer. Building a capability context and merging the
// caller's DEVMODE into it is most of the price of a list query, and an application asks the same
// questions in a loop while it draws a print dialog. An answer is kept under everything it is made of:
// the printer (by name, so a handle opened for each query still finds it), the spooler's stamp of the
// printer (it moves whenever a spooler record is saved: the printer's own DEVMODE, its printer data with
// the device settings, the driver record naming the data file; and whenever those records' files hold
// other bytes, an edit by other means included, whatever the files' times say), the text of the driver's
// data file (rewritten by other means, it names no spooler record), the bytes of the caller's DEVMODE that
// the merge reads, and the index.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "kvplat/devmode.h"
#include "kvplat/profile.h"
#include "kvplat/spooler.h"
#include "kvplat/types.h"

struct UI_CAPS_KEY {
  std::u16string printer;
  kvp::SplAnswerStamp stamp;  // its open part cleared: the answer is the printer's, not the handle's
  kvp::ProfileStamp data;     // the data file's text
  bool withDevmode = false;
  std::vector<BYTE> devmode;
  WORD capability = 0;
};

// The key of a query. False when none can be made (not an open printer handle, no printer information, a
// caller's DEVMODE without a readable header, a query made during set-up): such a query is answered afresh.
bool UiCapsKeyOf(HANDLE printer, WORD capability, const DEVMODEW* devmode, UI_CAPS_KEY* key);
// The kept answer of a key: true with the answer in *answer, and, when output is given, the kept entries
// written to it (exactly the number answered). False when nothing is kept under the key.
bool UiCapsCacheFind(const UI_CAPS_KEY& key, void* output, DWORD* answer);
// Keeps an answer: the count a query without output gets, the number of entries written with one, and
// those entries (written * entry size bytes). An earlier answer of the same printer, index and DEVMODE
// is replaced.
void UiCapsCacheKeep(const UI_CAPS_KEY& key, DWORD count, DWORD written, std::vector<BYTE> entries);
// Forgets every kept answer (the library's detach, with the compiled images).
void UiCapsCacheClear();
