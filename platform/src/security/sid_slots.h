// The slots the SIDs made by AllocateAndInitializeSid live in (sid_slots.cpp).
#pragma once
#include "kvplat/types.h"

namespace kvp::sec {

// A zero-filled slot for one SID (up to 8 sub-authorities) at an address no SID had before; none when
// memory cannot be had.
BYTE* SidSlotTake();
// Frees a slot SidSlotTake handed out and that is still live: true; anything else (a freed SID, a
// SID made elsewhere, any other pointer) is left alone: false.
bool SidSlotGive(void* sid);

}  // namespace kvp::sec
