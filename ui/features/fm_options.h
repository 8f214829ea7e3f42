// The device options page: the printer's installable options, which the settings summary lists too.
#pragma once
#include "kvplat/types.h"
#include "settings/feature_modules.h"

struct SETTING_CONTEXT;
struct DIALOG_DESC;
struct CONTROL_DESC;

// A setting and a value it is compared with or given.
struct OPTION_SETTING_VALUE {
  WORD setting;  // 0 ends a list
  int32_t value;
};
struct OPTION_REQUIREMENT {
  WORD marker;  // 0 ends the list
  WORD optionKey;
};

// One installable option; a row with name 0 ends the table.
struct INSTALLABLE_OPTION_ROW {
  WORD name;  // option name string, also its key in the check list
  WORD setting;
  int32_t onValue;
  WORD secondSetting;  // 0 for none
  int32_t secondValue;
  const OPTION_SETTING_VALUE* disableWhen;  // greyed while the setting holds the value; may be none
  const OPTION_REQUIREMENT* requiresList;     // may be none
  const OPTION_SETTING_VALUE* onList;       // applied when switched on; may be none
  const OPTION_SETTING_VALUE* offList;      // applied when switched off; may be none
  DWORD relistTrays;
  DWORD repaint;
};

// The table of installable options (ended by a row with name 0).
const INSTALLABLE_OPTION_ROW* FmInstallableOptions();
// The row of that option name, none when none. The model code is taken and not used.
const INSTALLABLE_OPTION_ROW* FmFindInstallableOption(WORD name, DWORD modelCode);
// 1 when the row's option is switched on (its setting, and its second setting when it names one, hold
// their values).
int FmIsOptionInstalled(SETTING_CONTEXT* ctx, const INSTALLABLE_OPTION_ROW* row);
// Switches the row's option on with its follow-ups and what it requires; the bits of
// FmResolveOptionRequirements.
DWORD FmInstallOption(SETTING_CONTEXT* ctx, const INSTALLABLE_OPTION_ROW* row);
// Switches on, for each option that is on and requires others, the first (or, when that is the row just
// toggled or not in the table, the second) required option when none of them is on, then marks the trays
// the options now leave present (FmDeriveTrayFields). Bits: 1 the tray list is to be rebuilt, 2 the check
// list repainted.
DWORD FmResolveOptionRequirements(SETTING_CONTEXT* ctx, const INSTALLABLE_OPTION_ROW* toggled);
// Marks each tray of the device options' tray list present (its tray field 1) that the printer's
// installed options leave, and each one they exclude absent (0), as the printer's set-up and every change
// of its options do; the fields of trays the list does not name stay as they are. The number of fields
// changed (0 for none, or without a context).
int FmDeriveTrayFields(SETTING_CONTEXT* ctx);
// The tray-code row of a tray option value; the table's end row when the value is not listed.
const TRAY_CODE_ROW* FmGetTrayCodeRow(DWORD trayOption);
// The feed picture of a tray in the tray list: 6194 when the tray's feed orientation is turned the way
// the machine's feed type turns it, else 6193.
WORD FmTrayFeedPicture(SETTING_CONTEXT* ctx, DWORD trayCode);
// The device options page (dialog 1011): the check list of installable options, the tray list and the
// edit controls of the selected tray. Non-zero when handled.
int FmOptionPageMessage(SETTING_CONTEXT* ctx, DIALOG_DESC* page, CONTROL_DESC* control, UINT message,
                        UINT_PTR wParam, LONG_PTR lParam);
