// Which of the DEVMODE's settings a driver data file governs, kept by a printer for the data its stored
// settings were made under, and the settings a change to other data leaves without a node.
//
// A setting the rules describe (its row has a UI item key) is checked against its node whenever a DEVMODE
// is taken in; one the data gives no node, or a node of no known type, is taken as it comes. So a printer
// whose driver changes to a data file that lacks a feature would keep the earlier data's choice of it (a
// sort, a punch, a cover tray) and the pages that show it. The record says which settings the earlier
// data governed: those the new data no longer governs take the new data's defaults, and every other
// setting is left to the intake's own checks, so a choice the new data still offers is kept and the
// driver's own state (the paper-derived sizes, the display unit), which no data file governs, is left as
// it is.
#pragma once
#include <cstddef>

#include "kvplat/types.h"

struct SETTING_CONTEXT;
struct _devicemodeW;
typedef struct _devicemodeW DEVMODEW;

// The last setting of the DEVMODE's block (its state bytes end it).
constexpr WORD STG_DEVMODE_LAST_SETTING = 722;

// The settings of the DEVMODE that a data file gives a node of a known type, among those the rules
// describe: bit (id % 8) of governed[id / 8] for setting id. Kept in printer data as these bytes.
struct STG_DATA_SETTINGS {
  DWORD size;         // sizeof(STG_DATA_SETTINGS): a record of another layout is not taken
  DWORD lastId;       // STG_DEVMODE_LAST_SETTING
  BYTE governed[92];  // ids 0 .. 735
};
static_assert(sizeof(STG_DATA_SETTINGS) == 100 && offsetof(STG_DATA_SETTINGS, lastId) == 4 &&
              offsetof(STG_DATA_SETTINGS, governed) == 8);
static_assert(STG_DEVMODE_LAST_SETTING / 8 < sizeof(STG_DATA_SETTINGS::governed));

// The printer-data value (REG_BINARY) that holds the record of the data file a printer's stored settings
// were last made under or brought over to.
inline constexpr WCHAR kDataFileSettingsValue[] = u"DataFileSettings";

// *out := the settings the context's data file governs. false (*out all zero) without a context or an
// image.
bool StgGetDataSettings(SETTING_CONTEXT* ctx, STG_DATA_SETTINGS* out);
// Whether `size` bytes read from printer data are a record of this layout.
bool StgIsDataSettingsRecord(const void* bytes, size_t size);
// Whether the record names setting `id` as governed.
bool StgDataGoverns(const STG_DATA_SETTINGS& s, WORD id);
// In `dm` (a whole DEVMODE of the store's layout), each setting that `before` governs and `now` does not
// takes its value from `defaults` (the DEVMODE the data of `now` gives a printer by default). The number
// of settings whose value changed.
int StgTakeDefaultsOfSettingsLeft(SETTING_CONTEXT* ctx, const STG_DATA_SETTINGS& before, const STG_DATA_SETTINGS& now,
                                  const DEVMODEW* defaults, DEVMODEW* dm);
