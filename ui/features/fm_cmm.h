// The colour-matching module's profile check.
#pragma once
#include "kvplat/types.h"

// 1 when the file at the wide path carries the twenty bytes a colour profile of this printer has
// ("KVMS" at 4, "prtr" at 12, "RGB " at 20, "acsp" at 36, "KAVR" at 48; a byte past the end counts
// as 0), else 0 (also when it cannot be opened).
int FmCheckColorProfile(const WCHAR* path);
