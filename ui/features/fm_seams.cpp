// Least bodies of the feature-dialog services the sheets call, until the feature dialogs are built:
// no preset is stored, nothing is loaded or written, and nothing is found.
#include "features/fm_modules.h"
#include "kvseam.h"
#include "settings/feature_modules.h"

// Until the interface's own forms exist, these rows keep the common handlers this library used before.
