// Fuzz target: the printer's data values as any program with access to the printer may have written
// them. The input is a list of records {value (byte), length (u16, little-endian), bytes}; each is
// stored as a binary value under its name, the others are deleted first. Then the context reads them:
// the lock data and default copy (and the locks noted for the entry files), custom media, the device
// and option font lists, the font substitution table and the bidi state. Afterwards the context must still hold this model's store
// under its own printer name.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/bidi_state.h"
#include "config/device_settings.h"
#include "config/lock_data.h"
#include "config/paths.h"
#include "kvplat/answer.h"
#include "kvplat/spooler.h"
#include "kvplat/text.h"
#include "kvtest/model_context.h"
#include "settings/context.h"
#include "settings/store.h"

namespace {

constexpr char16_t kPrinter[] = u"Data plotter";

const char16_t* const kValues[] = {
    u"LockDefaultData",  u"CustomMediaDataNum", u"CustomMediaData", u"LockTrayData",    u"LockMediaData",
    u"LockPrnMethodData", u"LockColorData",     u"LockNUPPOSTKindData", u"LockNUPTypeData", u"LockDuplexTypeData",
    u"DeviceFontNum",    u"DeviceFont",         u"OptionFontNum",   u"OptionFont",      u"FontTableNum",
    u"TTFontTable1",     u"DevFontTable1",      u"TTFontTable2",    u"DevFontTable2",   u"BidiFlag",
    u"BidiFunc",         u"BidiExFlag",         u"LockEntriesPending",
    u"LockSectionsPending"};
constexpr size_t kValueCount = sizeof(kValues) / sizeof(kValues[0]);

}  // namespace

// Why the fuzzer goes on after a store refused its input.
constexpr const char kAnyAnswer[] =
    "the fuzzer looks for crashes, leaks and broken bounds; a refusal is a right answer for some inputs";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SETTING_CONTEXT* ctx = kvtest::ModelContextOnce(kPrinter);
  HANDLE printer = ctx->printer;
  for (const char16_t* name : kValues)
    KvGoOnAfterFailure(DeletePrinterDataW(printer, const_cast<LPWSTR>(name)),
                       "a value not there is what the reset asks for");
  for (size_t at = 0; at + 3 <= size;) {
    const char16_t* name = kValues[data[at] % kValueCount];
    size_t len = size_t(data[at + 1]) | (size_t(data[at + 2]) << 8);
    at += 3;
    if (len > size - at) len = size - at;
    if (SetPrinterDataW(printer, const_cast<LPWSTR>(name), REG_BINARY, const_cast<LPBYTE>(data + at), DWORD(len)) !=
        ERROR_SUCCESS)
      std::abort();
    at += len;
  }
  CfgLoadLockDefaultData(printer, ctx);
  CfgLoadCustomMedia(printer, ctx);
  CfgLoadLockData(printer, ctx);
  KvGoOnAfterFailure(CfgFinishLockEntries(printer, ctx), kAnyAnswer);
  CfgLoadFontLists(printer, ctx);
  DWORD flag = 0;
  BidiReadFlagValue(printer, &flag, ctx);
  BidiGetPrinterFlag(printer, ctx);

  WORD offsets[3];
  std::memcpy(offsets, ctx->store->bytes + PDM_OFF_BLOCK_OFFSETS, 6);
  if (offsets[1] != STG_DEVMODE_SIZE || offsets[2] != STG_DEVMODE_SIZE + STG_DEVICE_BLOCK_SIZE) std::abort();
  if (kvp::WView(CfgGetPrinterName(ctx)) != kPrinter) std::abort();
  return 0;
}
