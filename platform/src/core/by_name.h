// Calls on an entry by its machine path with the fewest look-ups on disk. Internal to the platform library.
#pragma once
#include <cerrno>
#include <string>
#include <string_view>

#include "kvplat/error.h"
#include "kvplat/root.h"
#include "kvplat/types.h"

namespace kvp {

// MapPath for a path whose spelling a call has just found missing (ENOENT or ENOTDIR): the same answer
// without looking the spelling up again. *missing is set when the entry's folder exists as spelled and
// holds no entry of the name in any case: the answer is then the spelling, and no entry is there.
DWORD MapPathAfterMiss(std::u16string_view winPath, std::string& hostOut, bool* missing);

// How a call by name ended.
struct NameCall {
  DWORD mapError = ERROR_SUCCESS;  // the name could not be mapped (no call made, or none after the first)
  int error = 0;                   // 0: the call succeeded; else the errno of the last call made
  bool missing = false;            // no entry of the name in any case, in a folder that exists (ENOENT)
};

// Makes `call(host)` (true on success, errno set on failure) on the entry a name maps to, with one
// look-up in the common case: on the name as spelled first (`spelled(host)`, the mapping that asks the
// disk nothing), since an exact spelling is what the matching without case answers whenever it exists.
// Only when that call finds nothing there (ENOENT, ENOTDIR) is the name matched against the disk
// (`afterMiss(host, &missing)`), and the call made again when that names another entry. A name the
// spelling alone does not map, or a call refused for another reason, goes the general way
// (`general(host)`, then the call), which gives the answer and its error. `host` ends as the entry's
// host path (the spelling, when no entry matched).
template <class Spelled, class AfterMiss, class General, class Call>
NameCall CallByName(Spelled spelled, AfterMiss afterMiss, General general, std::string& host, Call call) {
  NameCall r;
  if (spelled(host) == ERROR_SUCCESS) {
    if (call(host)) return r;
    r.error = errno;
    if (r.error == ENOENT || r.error == ENOTDIR) {
      std::string resolved;
      if ((r.mapError = afterMiss(resolved, &r.missing)) != ERROR_SUCCESS || r.missing || resolved == host) return r;
      host = std::move(resolved);
      r.error = call(host) ? 0 : errno;
      return r;
    }
  }
  r = NameCall();
  if ((r.mapError = general(host)) != ERROR_SUCCESS) return r;
  r.error = call(host) ? 0 : errno;
  return r;
}

// CallByName on a machine path as MapPath maps it.
template <class Call>
NameCall CallByMachinePath(std::u16string_view path, std::string& host, Call call) {
  return CallByName([&](std::string& h) { return MapPathAsSpelled(path, h); },
                    [&](std::string& h, bool* missing) { return MapPathAfterMiss(path, h, missing); },
                    [&](std::string& h) { return MapPath(path, h); }, host, call);
}

}  // namespace kvp
