// The clipboard: one process-wide text, opened by one owner at a time. Text goes on it as
// CF_UNICODETEXT and comes off it in either form; CF_TEXT is the text in the active code page
// (double-byte pages included). The edits' cut, copy and paste use it too.
#pragma once
#include "kvplat/types.h"
#include "kvplat/window.h"

#define CF_TEXT 1
#define CF_UNICODETEXT 13

// FALSE when another owner holds it open (or a test made it fail).
KVAPI BOOL OpenClipboard(HWND owner);
KVAPI BOOL CloseClipboard(void);
// Empties the clipboard (it must be open).
KVAPI BOOL EmptyClipboard(void);
// The text in the asked form while the clipboard is open; the block stays the clipboard's (lock it with
// GlobalLock, never free it) until the clipboard changes. Null when it is not open, holds no text or the
// form is neither CF_TEXT nor CF_UNICODETEXT.
KVAPI HANDLE GetClipboardData(UINT format);
// Takes a global block holding a terminated text of that form; the clipboard owns it afterwards.
KVAPI HANDLE SetClipboardData(UINT format, HANDLE data);

namespace kvp::test {
// While on, OpenClipboard fails.
void FailOpenClipboard(bool on);
}  // namespace kvp::test
