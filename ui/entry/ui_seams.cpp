// Least bodies of the workers and steps of the printer interface library that are built elsewhere.
// Each is weak: the real definition takes its place once linked in. A worker here refuses as the
// platform does for a request it does not serve (ERROR_NOT_SUPPORTED and the failure value of its
// contract) and touches nothing of the caller's; a step answers what lets the frame run.
#include "inst_batch.h"
#include "inst_default_presets.h"
#include "ui_device_query.h"
#include "ui_settings_file.h"
#include "inst_bundles.h"
#include "inst_defaults.h"
#include "inst_install_state.h"
#include "inst_lists.h"
#include "inst_model_files.h"
#include "inst_remote.h"
#include "kvplat/error.h"
#include "inst_data_folder.h"
#include "sheets/dlg_sheets.h"
#include "ui_printer_data.h"
#include "ui_remote.h"
#include "ui_paths.h"
#include "kvseam.h"
#include "sheets/dlg_language.h"
#include "sheets/dlg_values.h"
#include "ui_user_code.h"
#include "ui_workers.h"

namespace {
template <typename T>
T NotSupported(T value) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return value;
}
}  // namespace

// ---- Batch installation: no batch file, nothing recorded.




// ---- Pack installation and the device settings file: nothing installed or written.



// ---- User code handed back to its provider: the switch is off.

