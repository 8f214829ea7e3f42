// How a test's own set-up hears the answers of the calls that store, delete or make what it needs: a
// removal of what may not be there, or a folder that may be there already, is done when the machine then
// looks as the test wants it.
#pragma once
#include "kvplat/error.h"
#include "kvplat/types.h"

namespace kvtest {

// A file, folder or printer-data value removed, or not there to begin with.
inline bool Gone(BOOL removed) {
  return removed || GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
}
inline bool Gone(DWORD answer) { return answer == ERROR_SUCCESS || answer == ERROR_FILE_NOT_FOUND; }

// A folder made, or there already.
inline bool Made(BOOL made) { return made || GetLastError() == ERROR_ALREADY_EXISTS; }

}  // namespace kvtest
