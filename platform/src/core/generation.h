// Change counters shared by every process on a machine root: one page of the file <root>/sync/generations,
// mapped once per process and root. A platform call that replaces a stored file (spooler records, the
// system profile, a registry hive) bumps its area's counter after the file is in place; a process that keeps
// a parsed copy of such a file compares one counter within a read scope instead of reading the file again
// (see store_file.h), and still sees another process's change at its next call. Internal to the platform
// library.
#pragma once
#include <cstdint>

namespace kvp::gen {

// The registry has one counter per hive file (its changes are made under that file's lock).
enum Area : unsigned { kSpooler = 0, kSystemProfile = 1, kRegistryHive = 2, kAreaCount = 5 };

// The area's counter on the current root. When the page cannot be mapped (no root folder yet, an
// unwritable root) every call answers a new value, so a copy compared against it is never reused.
uint64_t Current(Area area);

// Marks a change of the area's stored files; every process sees a new Current() from now on. Answers the
// new value (an odd one, never seen on the page, when the page cannot be mapped).
uint64_t Bump(Area area);

}  // namespace kvp::gen
