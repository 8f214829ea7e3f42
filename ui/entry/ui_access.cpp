// Accessors the printer interface library adds to the settings family, and its small switches.
#include "ui_access.h"

#include <cstring>

#include "kvplat/devmode.h"
#include "settings/devmode.h"
#include "settings/store.h"

namespace {

constexpr size_t kMachineTypeBits = 810;
constexpr size_t kNupKind = 446;
// StgGetDmColor bounds its read with this offset, so a different structure layout must stop the
// build.
static_assert(offsetof(DEVMODEW, dmColor) == 92);

constexpr NUP_STEP kNupSteps[] = {{0, 1}, {1, 2}, {2, 4}, {3, 9}, {4, 16}};
// Ties the table to the count of 5 that UiGetNupSteps reports; a new row needs both changed.
static_assert(sizeof(kNupSteps) / sizeof(kNupSteps[0]) == 5);

}  // namespace

void StgSetCallSrcTo0(SETTING_CONTEXT* ctx) { StgSetCallSrc(ctx, 0); }
void StgSetBatchInstTo0(SETTING_CONTEXT* ctx) { StgSetBatchInst(ctx, 0); }
void StgSetPrintLogTo1(SETTING_CONTEXT* ctx) { StgSetPrintLog(ctx, 1); }
void StgSetNoPermissionTo1(SETTING_CONTEXT* ctx) { StgSetNoPermission(ctx, 1); }
void StgSetUserCodeGetTo1(SETTING_CONTEXT* ctx) { StgSetUserCodeGet(ctx, 1); }
void StgSetPropertyTypeTo1(SETTING_CONTEXT* ctx) { StgSetPropertyType(ctx, 1); }
void StgSetUserCodeDLLTo1(SETTING_CONTEXT* ctx) { StgSetUserCodeDLL(ctx, 1); }

BYTE* StgGetDmPrivatePart(DEVMODEW* dm) { return const_cast<BYTE*>(StgGetDmPrivateField(dm, PDM_OFF, 1)); }

BYTE StgGetDmMachineTypeBits(const DEVMODEW* dm) {
  // A null pointer means the DEVMODE does not reach the byte, so callers cannot tell a missing
  // field from a stored 0.
  const BYTE* p = StgGetDmPrivateField(dm, kMachineTypeBits, 1);
  return p ? *p : 0;
}

BYTE StgGetDmNupKind(const DEVMODEW* dm) {
  const BYTE* p = StgGetDmPrivateField(dm, kNupKind, 1);
  return p ? *p : 0;
}

SHORT StgGetDmColor(const DEVMODEW* dm) {
  // Readability is tested before dmSize is touched. Both bytes of the field must lie inside the
  // public part, so dmSize has to be at least 94.
  return StgIsReadableDevmode(dm) && dm->dmSize >= offsetof(DEVMODEW, dmColor) + 2 ? dm->dmColor : 0;
}

const NUP_STEP* UiGetNupSteps(DWORD* count) {
  if (count) *count = 5;
  return kNupSteps;
}

// The range test comes first because shifting a 32-bit value by 32 or more is undefined.
int UiTestBit(DWORD value, DWORD bit) { return bit < 8 ? (int)((value >> bit) & 1u) : 0; }

int UiIsNot1020Or1025(DWORD dialogId) {
  // The high word is dropped: 0x000103FC has the low word 1020 and answers 0.
  WORD id = (WORD)(dialogId & 0xFFFF);
  return id == 1020 || id == 1025 ? 0 : 1;
}

int UiSwitchOff() { return 0; }
