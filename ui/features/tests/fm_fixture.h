// One context of the installed model printer (with the companions) for the feature-dialog tests, with
#pragma once
#include "../../entry/tests/ui_fixture.h"

#include "settings/setting_ids.h"
#include "settings/store.h"

namespace fmtest {

class FeatureTest : public uitest::CompanionPrinterTest {
 protected:
  DWORD V(WORD id) { return (DWORD)StgGetValue(ctx_, id, nullptr); }
  void Set(WORD id, DWORD v) { StgSetValue(ctx_, id, v); }
  DEVMODEW* Dm() { return StgGetDevmode(ctx_); }
};

}  // namespace fmtest
