// One context of the installed model printer for the feature-dialog tests, with typed access.
#pragma once
#include "../../entry/tests/ui_fixture.h"

#include "settings/setting_ids.h"
#include "settings/store.h"

namespace fmtest {

class FeatureTest : public uitest::ModelPrinterTest {
 protected:
  void SetUp() override {
    ModelPrinterTest::SetUp();
    ctx_ = Open(0x100);
    ASSERT_NE(ctx_, nullptr);
  }
  void TearDown() override {
    if (ctx_) StgReleaseContext(ctx_, STG_RELEASE_FREE);
    ModelPrinterTest::TearDown();
  }
  DWORD V(WORD id) { return (DWORD)StgGetValue(ctx_, id, nullptr); }
  void Set(WORD id, DWORD v) { StgSetValue(ctx_, id, v); }
  DEVMODEW* Dm() { return StgGetDevmode(ctx_); }
  SETTING_CONTEXT* ctx_ = nullptr;
};

}  // namespace fmtest
