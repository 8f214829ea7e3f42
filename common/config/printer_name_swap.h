// A context's section name swapped for one load: the settings-file loader reads the section named like
// the printer, so a read of another section puts that name in its place for a while.
#pragma once
#include "kvplat/types.h"

struct SETTING_CONTEXT;

// The context's printer name replaced by another section name for the scope's life and put back at its
// end: the settings-file loader reads the section named like the printer. A name that does not fit is
// cut to the room.
class CfgPrinterNameSwap {
 public:
  CfgPrinterNameSwap(SETTING_CONTEXT* ctx, const WCHAR* section);
  ~CfgPrinterNameSwap();
  CfgPrinterNameSwap(const CfgPrinterNameSwap&) = delete;
  CfgPrinterNameSwap& operator=(const CfgPrinterNameSwap&) = delete;
  static constexpr unsigned kChars = 261;

 private:
  SETTING_CONTEXT* ctx_;
  WCHAR kept_[kChars];
};
