// The machine root: one host folder that stands for the whole machine (drives, registry, spooler,
// system profile). Every process that sets the same root sees the same machine.
#pragma once
#include <string>
#include <string_view>
#include "kvplat/types.h"

namespace kvp {

// The current machine root: set by SetMachineRoot, else $KV_MACHINE_ROOT, else ./machine.
std::string MachineRoot();
// Selects another root for this process and drops every cached view of the previous one.
void SetMachineRoot(const std::string& hostDir);
// Creates the folders and default files of a new machine root (idempotent); the system profile it writes
// is read back before it is taken as written. Returns ERROR_SUCCESS or the cause: ERROR_DIRECTORY for a
// file where the root or one of its folders must be (its host path in *inTheWay when asked),
// ERROR_WRITE_PROTECT, ERROR_DISK_FULL and the others a file system gives.
DWORD InitMachineRoot(const std::string& hostDir, std::string* inTheWay = nullptr);

// Maps a machine path ("C:\X\Y", "\\server\share\Y", forward slashes allowed) onto a host path under the
// root. Existing components are matched case-insensitively; missing ones keep the given spelling.
// Fails (returns the error code, out untouched) for null/empty/relative paths, invalid characters,
// ".." climbing above the drive or share, drives without a folder under the root, and over-long paths.
DWORD MapPath(std::u16string_view winPath, std::string& hostOut);
// The host path of a machine path exactly as spelled, after the same checks and with no look-up on disk:
// what MapPath answers whenever an entry of that spelling exists. For a caller whose next step (an open)
// finds out whether it does.
DWORD MapPathAsSpelled(std::u16string_view winPath, std::string& hostOut);

// Called by areas that cache machine state, so SetMachineRoot can drop it.
using RootChangedFn = void (*)();
void OnRootChanged(RootChangedFn fn);

}  // namespace kvp
