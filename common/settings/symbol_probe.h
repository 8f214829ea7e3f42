// For tests: how many slots of the name indexes a look-up of an enumeration name inspects. A look-up,
// found or not, stays within a few slots of each index whatever the name.
#pragma once

int StgEnumNameProbes(const char* name);
