// The error a driver call leaves when the printer's installed driver data file is damaged: bytes that
// are not a driver data file, or a copy cut short. Image acquisition (ImgAcquire, DfcCompileDataFile)
// answers null with it, a context creation passes it on, and the callers of the libraries' entries see
// it as their last error; a host names the file and says to install it again.
#pragma once
#include "kvplat/error.h"

#ifndef ERROR_FILE_CORRUPT
#define ERROR_FILE_CORRUPT 1392L  // the system's code: the file is damaged and cannot be read
#endif
