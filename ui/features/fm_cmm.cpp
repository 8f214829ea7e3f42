// Colour matching: the check a profile file passes before the user may add it. The file is opened by
// its wide path, so names outside the code page and long names are checked as they are.
#include "features/fm_cmm.h"

#include "kvplat/file.h"

namespace {

struct PROFILE_CHECK {
  DWORD offset;
  char bytes[4];
};
constexpr PROFILE_CHECK kProfileCheck[] = {
    {4, {'K', 'V', 'M', 'S'}}, {12, {'p', 'r', 't', 'r'}}, {20, {'R', 'G', 'B', ' '}},
    {36, {'a', 'c', 's', 'p'}}, {48, {'K', 'A', 'V', 'R'}},
};

}  // namespace

int FmCheckColorProfile(const WCHAR* path) {
  if (!path || !path[0]) return 0;
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 0;
  int ok = 1;
  for (const PROFILE_CHECK& row : kProfileCheck) {
    char got[4] = {};
    DWORD read = 0;
    if (SetFilePointer(f, (LONG)row.offset, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !ReadFile(f, got, 4, &read, nullptr))
      read = 0;
    for (int i = 0; i < 4; ++i)
      if ((i < (int)read ? got[i] : 0) != row.bytes[i]) ok = 0;
    if (!ok) break;
  }
  CloseHandle(f);
  return ok;
}
