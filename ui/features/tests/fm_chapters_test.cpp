#include "features/fm_modules.h"
#include "fm_fixture.h"

namespace {

using Chapters = fmtest::FeatureTest;

TEST_F(Chapters, OneSpecialPagesMediaTypeGoesToTheOtherFour) {
  const WORD ids[] = {sid::rdmCoverMediaType, sid::rdmBackCoverMediaType, sid::rdmMPInputMediaType,
                      sid::rdmChapterMediaType, sid::rdmReverseCoverMediaType};
  for (WORD command = 303; command <= 307; ++command) {
    SCOPED_TRACE(command);
    for (WORD id : ids) Set(id, 0);
    Set(ids[command - 303], 0x10005);  // taken as 16 bits
    ASSERT_EQ(FmChapterModuleCommand(ctx_, command, nullptr), 1);
    for (WORD id : ids) EXPECT_EQ(V(id), 5u);
  }
  EXPECT_EQ(FmChapterModuleCommand(ctx_, 308, nullptr), 0);
}

}  // namespace
