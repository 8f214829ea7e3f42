// The words of the platform's error codes: one table for every reader, so that a cause is told alike
// wherever it surfaces. Each code the platform sets has two texts there: the system's own message, which
// FormatMessageW answers and the driver's dialogs and property sheets show, and the cause in a few words
// for the command line, which goes after "error N: ".
#pragma once
#include "kvplat/types.h"

namespace kvp {

// The cause of `code` in a few lower-case words ("the disk is full"); null for a code without a row.
const char* ErrorCauseWords(DWORD code);

// The system's message of `code` ("There is not enough space on the disk."), as FormatMessageW gives
// it without its line end; null for a code without a row.
const char* ErrorSystemText(DWORD code);

}  // namespace kvp
