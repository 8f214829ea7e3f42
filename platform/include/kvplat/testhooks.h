// Switches for tests: fail the n-th allocation or file write. Counting starts when a switch is armed.
#pragma once
#include <functional>
#include <string>

#include "kvplat/types.h"

namespace kvp::test {

// After FailAllocAt(n), the n-th following GlobalAlloc/LocalAlloc/HeapAlloc fails (n = 1 is the next one);
// 0 disarms. AllocCount() is the number of allocations attempted since the last arm or reset.
void FailAllocAt(unsigned n);
unsigned AllocCount();
// The same for WriteFile and the platform's other writes to files.
void FailWriteAt(unsigned n);
// As a disk that fills: the n-th following write and every one after it fail, until disarmed with 0
// (or FailWriteAt).
void FailWritesFrom(unsigned n);
unsigned WriteCount();
// Internal: each allocation or write asks whether it must fail.
bool ShouldFailAlloc();
bool ShouldFailWrite();

// Makes every process drop its parsed copies of spooler records and of the system profile on the current
// root, as a change through the platform does: for tests that edit those files by hand. (Without it such
// an edit is noticed within a second.)
void NoteOutsideChange();

// The drawing objects programs have made and not yet deleted (pens, brushes, bitmaps, palettes, regions),
// of one kind (OBJ_BITMAP, ...) or of every kind with 0: what a painter that gives back what it creates
// leaves unchanged.
unsigned LiveGdiObjects(DWORD kind);

// A run of text as ExtTextOutW or DrawTextW draws it: its left edge and its whole width in the DC's logical
// units, and the box outside which nothing of it shows (the rectangle the call clips to, within the DC's
// own clipping). A run DrawTextW shortens with an ellipsis is reported whole.
struct DrawnText {
  std::u16string text;
  int left = 0, width = 0;
  RECT clip{};
};
// While a watcher is set, every run drawn is handed to it; an empty function stops. For checks that what
// a control's owner paints fits the cell it paints it in.
void WatchDrawnText(std::function<void(const DrawnText&)> watcher);

}  // namespace kvp::test
