// The rows of the hand-over table the graphics library knows; the texts handed over with them are each
// device context's own (GR_HANDED_TEXTS).
#include "gr_pjl.h"

const STRING_HANDOVER_ROW GR_STRING_TABLE[kStringHandoverRows] = {{731, 15000, {}}, {733, 15001, {}}, {735, 15002, {}}, {0, 0, {}}};
