// The agreement of a DEVMODE the driver hands out: its header (sizes, versions, the printer it names, the
// private header of this model), its public fields (paper code, length and width, form name, orientation,
// scale, print quality and resolution, copies, tray, colour, collate, duplex, media type and the dmFields
// bits) against the driver's own fields in its private part and against the data's limits, and the stamp,
// preset and quality entry it names against the lists. An application takes its page from the public fields
// and the driver prints from the private ones; where they disagree, the two print different pages. Lengths
// agree by the one rule of paper lengths (paper_geometry.h), with no tolerance beside it.
#pragma once
#include <cstdint>

#include "kvplat/types.h"
#include "settings/devmode.h"

struct SETTING_CONTEXT;

// The first disagreement found: the public field, its value, and what the driver's own field or the data's
// limit holds (the text names which).
struct STG_DEVMODE_DISAGREEMENT {
  const char* field;   // the public field ("dmPaperLength", "dmFields", ...)
  int64_t value;       // its value in the DEVMODE
  const char* other;   // the private field or the limit it disagrees with
  int64_t otherValue;  // that field's value, or the limit
};

// 1 and the first disagreement when the DEVMODE `dm` disagrees with itself or with the data of the
// context's printer; 0 when it agrees, and for none given. `dm` is read within its own dmSize and
// dmDriverExtra; a private part it does not carry is the context's. The context is left as it was.
int StgFindDevmodeDisagreement(SETTING_CONTEXT* ctx, const DEVMODEW* dm, STG_DEVMODE_DISAGREEMENT* out);

// The check at every place a DEVMODE leaves the driver (`road` names the place). In the sanitized build a
// disagreement ends the process with a message naming the road, the field and both values, so that every
// test, sample script, enumeration and fuzz replay checks what it is handed; in other builds it is nothing.
// A process whose environment names a file in STG_DEVMODE_FINDINGS_VARIABLE has the message appended there
// and goes on: a test that judges every disagreement itself.
constexpr const char* STG_DEVMODE_FINDINGS_VARIABLE = "KV_DEVMODE_FINDINGS";
#if defined(KV_CHECK_HANDED_DEVMODES)
void StgCheckHandedDevmode(SETTING_CONTEXT* ctx, const DEVMODEW* dm, const char* road);
#else
inline void StgCheckHandedDevmode(SETTING_CONTEXT*, const DEVMODEW*, const char*) {}
#endif
