// The settings-and-constraints library's own builds of common-library operations: its DEVMODE holds its
// own custom size as the sheet lies, as the interface library's does, so a landscape page turns it where
// the size is asked as the page lies.
#include "api_frame.h"
#include "settings/library_hooks.h"
#include "settings/paper_geometry.h"

namespace {

constexpr LIBRARY_HOOKS kProgrammingInterfaceBuilds = [] {
  LIBRARY_HOOKS h{};
  h.ImgGetCustomPaperSize = StgGetCustomPaperSizeOfSheet;
  return h;
}();

}  // namespace

int ApiFillLibraryHooks() { return StgFillLibraryHooks(&kProgrammingInterfaceBuilds); }
