// A settings bundle a deletion left out of its place when it was stopped, given back.
#pragma once
#include <string>

#include "kvplat/types.h"

// `folder` (a machine path ending in a backslash) holds `name`, the hidden name a bundle folder takes
// while it is made or removed, of a writer that no longer runs. Where the settings file the bundle was
// made for is still there and its file list still names the bundle's place, which is empty, the writer
// was stopped before it took the file and its list away (or after it made the bundle whole): the folder
// is moved back into its place, and true is answered. Where the settings file is gone, the deletion is
// finished: the list that still names the bundle's place goes. False otherwise: the temporary is then
// removed as any other.
bool CfgGiveBackLeftBundle(const std::u16string& folder, const std::u16string& name);
