// Entries of the driver INI's lists as a test lays them out: a stamp stored at a number of the list.
#pragma once
#include "config/driver_lists.h"
#include "config/stored_list.h"

namespace kvtest {

// Stores the context's watermark settings as stamp n: over the stamp stored there now (named by its
// identity) or, from the list's end on, as the list's next stamp. 1 stored, 0 not.
inline int SaveStampAt(SETTING_CONTEXT* ctx, int n) {
  if (n < CfgGetStampCount(ctx)) return CfgSaveStampById(ctx, CfgListEntrySerial(ctx, CFG_LIST_STAMPS, n)) == CFG_LIST_STORED ? 1 : 0;
  return CfgAppendStamp(ctx, CFG_LIST_STAMPS.most) >= 0 ? 1 : 0;
}

// The identity of entry n of a list as stored now (0: none).
inline DWORD EntryId(SETTING_CONTEXT* ctx, const CFG_STORED_LIST& list, int n) { return CfgListEntrySerial(ctx, list, n); }

}  // namespace kvtest
