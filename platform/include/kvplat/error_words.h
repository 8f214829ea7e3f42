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

// The platform's error code of a host system error number (errno), as the platform's own file calls
// answer it: a read-only file system is not a matter of rights, a full disk not a failed device.
// ENOENT is ERROR_FILE_NOT_FOUND (a file call tells a missing folder apart by its path); a number
// without a row is ERROR_GEN_FAILURE.
DWORD ErrorOfErrno(int number);

// The cause of a host system error number in the table's words ("the file system is read-only"): the
// words of ErrorOfErrno's code, so that a host program's own file calls name a cause as the platform's
// do, never in the C library's words.
const char* ErrnoCauseWords(int number);

}  // namespace kvp
