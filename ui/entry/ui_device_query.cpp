// The interface library's side of the device query. The library's answers are outside input: sizes are
// bounded, texts end inside their settings, and a failed call changes nothing.
#include "ui_device_query.h"

#include <cstring>
#include <string>
#include <vector>

#include "config/bidi_state.h"
#include "config/driver_lists.h"
#include "config/ini.h"
#include "config/paths.h"
#include "devlink/bidi_query.h"
#include "kvplat/answer.h"
#include "kvplat/error.h"
#include "kvplat/spooler.h"
#include "kvplat/text.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/item_records.h"
#include "settings/modules.h"
#include "settings/platform_queries.h"
#include "settings/setting_ids.h"
#include "settings/store.h"
#include "settings/units.h"
#include "sheets/dlg_messages.h"

namespace {

// Moves device answers into the settings and decides whether a sheet needs a live query at all.
// The readers prepare the status set on a bidi channel, then copy single items from it into the
// context. The query functions choose between stored results, a direct light query and an event to
// the settings modules. The tray functions share one taken-over flag, held in the bidi INI or in
// printer data: default trays are copied while it is clear, and setting it is a separate call that
// has to come afterwards.
constexpr WORD kStatusSet = BIDI_STATUS_SET;
constexpr DWORD kChannelUsable = 102;  // last error after entries 2 and 3: the channel can be used
constexpr DWORD kSizeReturned = 5;     // last error after a size query of entry 7: the size was given
constexpr DWORD kMaxAnswer = 64 * 1024;
constexpr DWORD kEventQueryDevice = 17;
constexpr DWORD kEventAskRequery = 65;

// Gets the address of the caller's channel variable, so the reads that follow use whatever handle
// the call leaves there. A false return still counts as ready when the last error is 102.
bool PrepareStatusSet(const BIDI_API* api, HANDLE device, HANDLE* channel) {
  if (!api || !api->addQuerySet) return false;
  return api->addQuerySet(device, channel, kStatusSet, 1) || GetLastError() == kChannelUsable;
}

// Reads one text item of the status set into an ANSI text setting, terminated inside it. false when
// the size query fails (the step ends).
bool ReadTextItem(const BIDI_API* api, HANDLE channel, DWORD item, WORD settingId, SETTING_CONTEXT* ctx) {
  DWORD size = 0;
  // First half of a two-step read: no buffer and size 0 ask for the length alone. Error 5 is the
  // expected answer here, so it passes as well as success.
  bool asked = api->readSetItem(channel, kStatusSet, item, nullptr, 0, &size) || GetLastError() == kSizeReturned;
  if (!asked || size == 0) return false;
  if (size > kMaxAnswer) return false;
  ITEM_DESC* row = StgFindItem(ctx, settingId);
  // A setting without a row returns true, not false, so the caller still goes on to its next item.
  if (!row) return true;
  DWORD length = StgTypeLength(row->type);
  // Sized for the larger of answer and setting and zero-filled, so a short answer is padded over
  // the setting's whole length. With an answer of 40 bytes and a setting of 32, the buffer has 41
  // bytes and the text is cut at index 31, keeping 31 characters.
  std::vector<char> answer((size > length ? size : length) + 1, 0);
  DWORD got = 0;
  if (!api->readSetItem(channel, kStatusSet, item, answer.data(), size, &got)) return true;
  if (length == 0) return true;
  answer[length - 1] = 0;  // the text ends inside the setting
  // The text travels as an address inside the 64-bit value; the buffer behind it ends with this
  // function.
  StgWriteValue(ctx, row, uint64_t(uintptr_t(answer.data())));
  return true;
}

// The bidi INI's flag stands for printer data unless the printer is reached through a server.
bool IniHoldsFlag(SETTING_CONTEXT* ctx) {
  // Server-client mode 1 ends the test before the INI is looked at, which sends the callers to
  // printer data instead.
  return StgGetValue(ctx, sid::rdmServerClientMode, nullptr) != 1 && BidiIniHasFlag(ctx);
}

// Tests bit 0 alone: 3 counts as set, 2 does not. The value starts at 0, so data shorter than four
// bytes leaves the remaining bytes 0, and a failed read counts as not taken over.
bool ExFlagSet(SETTING_CONTEXT* ctx) {
  DWORD type = 0, value = 0, needed = 0;
  if (GetPrinterDataW(ctx->printer, const_cast<LPWSTR>(u"BidiExFlag"), &type, reinterpret_cast<BYTE*>(&value),
                      sizeof value, &needed) != 0)
    return false;
  return value & 1;
}

// Must pick its store by the same test as UiBidiMarkTraysApplied; otherwise the mark would be
// written to one place and looked for in the other.
bool TakenOver(SETTING_CONTEXT* ctx) { return IniHoldsFlag(ctx) ? BidiIniFlagSet(ctx) : ExFlagSet(ctx); }

// Handed to the modules by address. The result starts at 0, so an event that no module answers
// reads as a failed query.
struct QUERY_EVENT_ARG {
  HWND owner;
  uint64_t result;
};

}  // namespace

bool UiBidiQueryDevice(int, DWORD flags, SETTING_CONTEXT* ctx) { return OpenBidiDeviceWith(WORD(flags), ctx, false); }

bool UiOpenBidiDevice(WORD queryFlags, SETTING_CONTEXT* ctx) { return UiBidiQueryDevice(0, queryFlags, ctx); }

int UiBidiReadConfig(const BIDI_API* api, HANDLE device, HANDLE channel, SETTING_CONTEXT* ctx) {
  if (!ctx || !api || !api->readSetItem || !PrepareStatusSet(api, device, &channel)) return 1;
  DWORD memory = 0, got = 0;
  if (api->readSetItem(channel, kStatusSet, BIDI_SET_ITEM_MEMORY_TYPE, &memory, sizeof memory, &got)) {
    // A read that succeeds with no bytes stores 1 and ends the step, while a read that fails
    // leaves the setting as it was and goes on to the texts.
    StgSetValue(ctx, sid::rdmMemoryType, got != 0 && memory == 2 ? 0 : 1);
    if (got == 0) return 1;
  }
  // The second text depends on the first one's size query. A failure while reading the text itself
  // returns true and does not stop it.
  if (ReadTextItem(api, channel, BIDI_SET_ITEM_EMULATION, sid::rdmEmulationVersion, ctx))
    ReadTextItem(api, channel, BIDI_SET_ITEM_OTHER, sid::rdmOther, ctx);
  return 1;
}

int UiBidiReadOptions(const BIDI_API* api, HANDLE device, HANDLE channel, SETTING_CONTEXT* ctx) {
  if (!ctx || !api || !api->readSetItem || !PrepareStatusSet(api, device, &channel)) return 1;
  ReadTextItem(api, channel, BIDI_SET_ITEM_EMULATION, sid::rdmEmulationVersion, ctx);
  return 1;
}

HWND UiShowWaitWindow(SETTING_CONTEXT* ctx, HWND owner) { return DlgShowWaitBox(ctx, owner, UI_MSG_QUERYING_DEVICE); }

void UiCloseWaitWindow(HWND owner, HWND window) { DlgCloseWaitBox(owner, window); }

bool UiQueryDeviceWithProgress(SETTING_CONTEXT* ctx, HWND owner) {
  if (!ctx) return false;
  // Leaves before the clearing below, so an unsupported device keeps its stored versions.
  if (!BidiIsSupported(ctx)) return true;
  bool result = false;
  // The probe runs before the wait window is made, so a device that does not answer it never
  // brings the window up.
  if (StgIsBidiEnabled(ctx) && BidiProbeDevice(ctx, BIDI_QF_LIGHT)) {
    HWND wait = UiShowWaitWindow(ctx, owner);
    result = UiBidiQueryDevice(0, BIDI_QF_LIGHT, ctx);
    if (wait) UiCloseWaitWindow(owner, wait);
  }
  // Also reached when bidi is disabled or the probe failed: both versions are emptied so that no
  // earlier answer is taken for the present one.
  if (!result) {
    StgSetValue(ctx, sid::rdmSystemVersion, 0);
    StgSetValue(ctx, sid::rdmEmulationVersion, 0);
  }
  return result;
}

bool UiBidiQueryByModule(SETTING_CONTEXT* ctx, HWND owner) {
  QUERY_EVENT_ARG arg{owner, 0};
  StgBroadcastModuleEvent(ctx, kEventQueryDevice, &arg);
  return DWORD(arg.result) != 0;
}

int UiBidiAskRequery(SETTING_CONTEXT* ctx) {
  // Zeroed first, so without an answer the result is 0, which UiBidiEnsureQueried takes as no new
  // query wanted.
  DWORD arg[3] = {};
  StgBroadcastModuleEvent(ctx, kEventAskRequery, arg);
  return int(arg[0]);
}

bool UiBidiEnsureQueried(SETTING_CONTEXT* ctx, HWND owner) {
  if (!ctx) return false;
  if (!BidiIsSupported(ctx)) return true;
  // When the INI holds the flag it decides alone, and printer data is not consulted.
  if (IniHoldsFlag(ctx))
    return BidiIniFlagSet(ctx) ? BidiSetStateFromSupport(ctx) != 0 : UiBidiQueryByModule(ctx, owner);
  // The modules are asked about a new query just when the printer flag is set; a clear flag goes
  // straight to the query.
  if (!BidiGetPrinterFlag(ctx->printer, ctx) || UiBidiAskRequery(ctx) != 0) return UiBidiQueryByModule(ctx, owner);
  bool result = BidiSetStateFromSupport(ctx) != 0;
  BYTE func = 0;  // a value that cannot be read counts as no function
  UiBidiReadFuncByte(ctx->printer, &func, ctx);
  StgSetBidiFunc(ctx, func);
  return result;
}

bool UiBidiQueryNoWait(SETTING_CONTEXT* ctx) { return BidiRunQuery(ctx, nullptr, 4); }

int UiShowDeviceQueryMessage(SETTING_CONTEXT* ctx, HWND owner) { return DlgWarnOk(ctx, owner, UI_MSG_QUERY_FAILED); }

bool UiBidiTraysApplied(SETTING_CONTEXT* ctx) {
  if (!ctx) return true;
  if (TakenOver(ctx)) return true;
  // Without the right to change printer data nothing could be marked: count it as taken over.
  return !BidiTouchFlag(ctx);
}

bool UiBidiMarkTraysApplied(SETTING_CONTEXT* ctx) {
  if (!ctx) return false;
  if (IniHoldsFlag(ctx)) return BidiIniWriteFlag(ctx, true) != 0;
  // Replaces the whole value with a four-byte 1, which sets the bit ExFlagSet tests.
  DWORD one = 1;
  return SetPrinterDataW(ctx->printer, const_cast<LPWSTR>(u"BidiExFlag"), REG_BINARY, reinterpret_cast<BYTE*>(&one),
                         sizeof one) == 0;
}

void UiBidiSetTrayDefault(WORD settingId, WORD value, SETTING_CONTEXT* ctx) {
  // The flag is tested again on every call, so marking the trays as applied before the last
  // default is set would turn the remaining calls into no-ops.
  if (!ctx || TakenOver(ctx)) return;
  StgSetValue(ctx, settingId, value);
}

void UiBidiApplyDefaultTrays(SETTING_CONTEXT* ctx) {
  if (!ctx || UiBidiTraysApplied(ctx)) return;
  auto value = [&](WORD id) { return WORD(StgGetValue(ctx, id, nullptr)); };
  UiBidiSetTrayDefault(sid::rdmCoverInputTray, value(sid::rdmCoverDefTray), ctx);
  UiBidiSetTrayDefault(sid::rdmBackCoverInputTray, value(sid::rdmCoverDefTray), ctx);
  UiBidiSetTrayDefault(sid::rdmMPInputTray, value(sid::rdmMPDefTray), ctx);
  UiBidiSetTrayDefault(sid::rdmReverseCoverInputTray, value(sid::rdmReverseCoverDefTray), ctx);
  const uint64_t chapter = StgGetValue(ctx, sid::rdmChapterDefTray1, nullptr);
  // Stored without UiBidiSetTrayDefault and without cutting to 16 bits, because the same number is
  // also written to the INI below.
  StgSetValue(ctx, sid::wdmChapterTray, chapter);
  const WCHAR* name = StgGetItemName(ctx, sid::wdmChapterTray);
  const WCHAR* ini = CfgGetIniPath(ctx);
  const WCHAR* section = CfgGetPresetSection(ctx);
  if (name && name[0] && ini && section) {
    // Written as signed decimal: 3 becomes "3", and a value with all 64 bits set becomes "-1".
    std::u16string text = kvp::FromUtf8(std::to_string(int64_t(chapter)));
    KvGoOnAfterFailure(CfgIniWriteString(section, name, text.c_str(), ini),
                       "the tray is in the context, and the sheet's commit writes its key again with the other "
                       "settings the driver INI keeps, answering then");
  }
}

bool UiBidiReadFuncByte(HANDLE printer, BYTE* out, SETTING_CONTEXT*) {
  if (!out) return false;
  DWORD type = 0, needed = 0;
  // Read into a local first, so *out is untouched on failure; UiBidiEnsureQueried relies on that
  // to keep its 0. Data longer than one byte does not fit and counts as a failure.
  BYTE value = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(u"BidiFunc"), &type, &value, 1, &needed) != 0) return false;
  *out = value;
  return true;
}
