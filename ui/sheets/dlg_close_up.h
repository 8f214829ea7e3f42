// Closing up a page around its hidden controls: the controls shown in a column take the place of the
// hidden ones above them, group boxes shrink to what they still show, and a dialog of its own loses the
// height nothing uses any more.
#pragma once
#include "kvplat/window.h"

// The window a child of the page follows (an information mark follows its control), or none.
using PG_COMPANION_OF = HWND (*)(void* cookie, HWND child);

// Places the page's children from their template places and their hidden states: in each column of the
// page or of a group box, a row whose controls are all hidden gives up its height to the rows below it,
// and what stands in a group box not shown gives up the box's indent to its left edge. Controls never
// leave their column, never move down and never come over one another; a control shown
// again goes back to its place. Controls inside a tab control stay where they are. Run again whenever
// hidden states change; a child moved by anyone else keeps the place it was given as its own.
void PgCloseUpHidden(HWND page, PG_COMPANION_OF companionOf = nullptr, void* cookie = nullptr);
