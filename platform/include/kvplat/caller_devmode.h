// A caller's DEVMODE as the spooler and the graphics engine take it: by its sizes, when they can be read.
#pragma once
#include <vector>

#include "kvplat/devmode.h"

namespace kvp {

// Whether the system can read a caller's DEVMODE by its sizes: dmSize from the 76-byte header (up to
// dmFields) to the 220 bytes of the largest public record the system knows. A larger dmSize names a
// record the system has not got, so nothing tells how far the caller's block reaches; a smaller one has
// no header to read the sizes from.
bool DevmodeSizesReadable(const DEVMODEW* dm);
// The bytes of such a DEVMODE, public and private part as far as its sizes say; none for none or for a
// DEVMODE that is not readable.
std::vector<BYTE> CallerDevmodeBytes(const DEVMODEW* dm);

}  // namespace kvp
