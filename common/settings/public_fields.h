// The public part of the DEVMODE (dmDeviceName ... dmPanningHeight): the check that brings every field
// to a value the compiled image accepts, the merge of a caller's DEVMODE field by field, the second
// pass that carries the public fields into the private settings that depend on them, and the refresh
// of the derived settings.
#pragma once
#include <cstdint>

#include "kvplat/devmode.h"
#include "kvplat/types.h"
#include "settings/devmode.h"

struct SETTING_CONTEXT;
struct ITEM_DESC;
struct _PRINTER_INFO_2W;

// Record of module event 32 (a value the rules refused): a module may change `value`, which is then
// taken.
struct STG_VALUE_REJECTED_ARG {
  DEVMODEW* dm;
  ITEM_DESC* item;
  uint64_t value;
};

// The dmDeviceName field of a DEVMODE made for `name`: the name cut to the field's 31 characters (a cut
// that would split a surrogate pair falls before the pair) and terminated, the rest of the field zeroed.
void StgDeviceNameField(const WCHAR* name, WCHAR (&field)[CCHDEVICENAME]);
// The same for the printer of the context: false (the field empty) when the context knows no printer name.
bool StgPrinterDeviceName(SETTING_CONTEXT* ctx, WCHAR (&field)[CCHDEVICENAME]);

// The dmDeviceName of a DEVMODE taken from the printer's record `info` (level 2): the printer's name as the
// record gives it now. The spooler keeps the DEVMODE it was given, so one stored before the printer was
// renamed names the old printer; the context's own name is not asked, as it may stand lent to a settings
// file's section while a store is made. A record without a name leaves the field as it is.
void StgNamePrinterOfRecord(DEVMODEW* dm, const _PRINTER_INFO_2W* info);

// Mode 1 only: checks the public fields of the context's store (StgCheckPublicFields).
void StgSetPublicDefaults(DEVMODEW* dm, int mode, SETTING_CONTEXT* ctx);
// Brings each public field of the context's store to an accepted value, field by field in DEVMODE
// order; a field the image does not accept takes the model default. No result.
void StgCheckPublicFields(int mode, SETTING_CONTEXT* ctx);
// The finishing steps of a default store: private settings validated (mode 1), the derived settings
// refreshed (kind 1), private header texts written.
void StgFinishStoreDefaults(DEVMODEW* dm, SETTING_CONTEXT* ctx);
// The private header's texts: driver INI name and the two version texts (ANSI, 16 bytes each), the
// mark emptied, its version byte 0, the request and capability blocks zeroed.
void StgWritePrivateTexts(SETTING_CONTEXT* ctx);
// Takes the public fields the incoming DEVMODE claims in dmFields into the store's DEVMODE, each
// checked and replaced by its default when not acceptable. `incoming` is a full store-layout copy.
// Nothing happens when either is absent.
void StgMergePublicFields(DEVMODEW* store, const DEVMODEW* incoming, SETTING_CONTEXT* ctx);
// The merge with the paper kept in the page's orientation (`pageOriented`): an explicit size or a custom
// paper code with a size is taken as given and, like a custom slot's size, lies landscape (length and
// width exchanged) under orientation 2; the free-size settings follow in 1200-dpi dots.
void StgMergePublicFieldsWith(DEVMODEW* store, const DEVMODEW* incoming, SETTING_CONTEXT* ctx, bool pageOriented);
// A caller's DEVMODE (a merge's working copy of it) whose form name alone names its paper, without a paper
// code or both lengths, is its caller's choice of that paper: the paper's code goes in, claimed, so that the
// public fields and every setting that follows the paper (its source dots among them) take it in one pass.
// Only a paper the name tells apart is named so: the custom codes (the one-off size, the stored sizes, the
// custom print size) share one form name that tells no size, and a name of theirs alone chooses nothing.
void StgClaimPaperOfFormName(DEVMODEW* incoming, SETTING_CONTEXT* ctx);
// The print-quality step of the merge (platform quality codes replaced, a refused quality offered to
// the modules, the resolution setting checked, user macro and forced quality applied).
void StgMergePrintQuality(DEVMODEW* store, const DEVMODEW* incoming, SETTING_CONTEXT* ctx);
// The second pass of the merge: duplex binding, media type, stamp and user macro, automatic output
// paper of a custom size, resolution, source and output geometry, state bytes, private validation.
// Nothing happens when either DEVMODE is absent.
void StgMergeDependentSettings(DEVMODEW* store, const DEVMODEW* incoming, SETTING_CONTEXT* ctx);
// StgRefreshGeometryAndState, then dmDuplex and dmMediaType written back from the private settings.
// Kinds: 0 settings file transferred, 1 store created or defaulted, 2 merge, 3 and 4 programming and
// interface calls.
void StgRefreshDerivedSettings(DEVMODEW* dm, SETTING_CONTEXT* ctx, int kind);
// Resolution from the destination setting, source and output geometry, state bytes, identification
// text (kinds 1, 3, 4), module event 53, EMF spooling on.
void StgRefreshGeometryAndState(DEVMODEW* dm, SETTING_CONTEXT* ctx, int kind);
// Validates every private setting (mode 1 defaults, 2 merge).
void StgValidateAllItems(DEVMODEW* dm, SETTING_CONTEXT* ctx, int mode);
// Empty operations of the check table for fields that keep their value.
void StgNoDefault(DEVMODEW* dm, SETTING_CONTEXT* ctx);
void StgNoFieldDefault(DEVMODEW* dm, SETTING_CONTEXT* ctx);

// The range the merge holds dmCopies to: the field's Numeric node's when it has one, else the model's.
void StgGetCopiesRange(SETTING_CONTEXT* ctx, LONG* lo, LONG* hi);

// The form name of paper `code`: the name the printer knows it by, its value in the driver data ("A4",
// "LETTER", "CUSTOM"), the same in every language, into `name` of `chars` characters, cut and terminated.
// 1, or 0 (empty) for a paper the data does not list.
int StgGetPaperFormName(SETTING_CONTEXT* ctx, DWORD code, WCHAR* name, int chars);
// dmFormName := the form name of the DEVMODE's paper, with DM_FORMNAME; nothing for a paper without one.
void StgWritePaperFormName(SETTING_CONTEXT* ctx, DEVMODEW* dm);

// Width and length (tenths of a millimetre) of user custom slot `code` (384-393) loaded from the
// driver INI; 0 for any other code.
int StgGetUserSlotSize(SETTING_CONTEXT* ctx, DWORD code, LONG* width, LONG* length);
