// A caller's DEVMODE read by its sizes (kvplat/caller_devmode.h).
#include <cstddef>
#include <vector>

#include "kvplat/caller_devmode.h"

namespace kvp {

bool DevmodeSizesReadable(const DEVMODEW* dm) {
  return dm && dm->dmSize >= offsetof(DEVMODEW, dmFields) + sizeof(DWORD) && dm->dmSize <= sizeof(DEVMODEW);
}

std::vector<BYTE> CallerDevmodeBytes(const DEVMODEW* dm) {
  if (!DevmodeSizesReadable(dm)) return {};
  const BYTE* b = reinterpret_cast<const BYTE*>(dm);
  return std::vector<BYTE>(b, b + dm->dmSize + dm->dmDriverExtra);
}

}  // namespace kvp
