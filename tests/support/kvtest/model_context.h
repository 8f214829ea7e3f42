// The fixed settings context a fuzz harness feeds: one full context for a printer of the model, installed
// with the model's files in a machine root of its own, made once per process. Without its compiled image
// no full context exists, and a harness that silently tested nothing would be worse than none: it stops.
#pragma once
#include <cstdlib>
#include <string>

#include "kvtest/install_printer.h"
#include "kvtest/temp_root.h"
#include "settings/context.h"

namespace kvtest {

inline SETTING_CONTEXT* ModelContextOnce(const std::u16string& printerName) {
  static TempRoot root;
  static SETTING_CONTEXT* ctx = [&] {
    HANDLE h = InstallModelPrinter(printerName);
    StgInitLibraryLocks();
    SETTING_CONTEXT* c = h ? StgCreateContextEx(h, h, nullptr, 0, STG_KIND_UI, 0, nullptr) : nullptr;
    if (!c) std::abort();
    return c;
  }();
  return ctx;
}

}  // namespace kvtest
