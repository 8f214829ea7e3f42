// Device capabilities.
#include "ui_caps.h"

#include <cstring>
#include <vector>

#include "config/free_size.h"
#include "config/ini.h"
#include "config/resource_strings.h"
#include "driverdata/img_caps.h"
#include "driverdata/rule_lists.h"
#include "kvplat/codepage.h"
#include "kvplat/drvcontract.h"
#include "kvplat/error.h"
#include "kvplat/kept.h"
#include "kvplat/spooler.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/devmode.h"
#include "settings/model_tables.h"
#include "settings/modules.h"
#include "settings/platform_queries.h"
#include "settings/setting_ids.h"
#include "settings/units.h"
#include "ui_access.h"
#include "ui_caps_cache.h"
#include "ui_frame.h"
#include "ui_paths.h"
#include "ui_printer_data.h"
#include "ui_workers.h"

namespace {

// The -1 of the contract, held in an unsigned number. It passes a test such as count > 0, so code
// that sizes a buffer from an answer must compare with this value first.
constexpr DWORD kFail = 0xFFFFFFFFu;
constexpr int kMediaTrays = 32;
constexpr int kNameChars = 64;
constexpr WORD kPaperSetting = 8;

// A list answer: the count without an output, else exactly that many entries written.
template <typename Fill>
DWORD List(void* output, Fill fill) {
  // The caller's buffer comes without a length, so the first pass counts and its count is the
  // limit of the second. No more entries are written than a call without output would have
  // announced.
  int n = fill(nullptr, 0);
  if (n < 0) return kFail;
  if (!output || n == 0) return DWORD(n);
  int written = fill(output, n);
  return written < 0 ? kFail : DWORD(written);
}

BYTE LockByte(HANDLE printer, WORD id) {
  BYTE b = 0;
  // A failed read counts as no bit set, so callers go on as for an unlocked printer.
  return UiReadLockBits(printer, &b, id) ? b : 0;
}

DWORD Answer(SETTING_CONTEXT* ctx, WORD capability, void* output) {
  switch (capability) {
    case DC_FIELDS:
      // These are the fields of the context's store after the merge, not the ones the caller
      // passed in.
      return ctx->store ? reinterpret_cast<const DEVMODEW*>(ctx->store->bytes)->dmFields : kFail;
    case DC_PAPERS:
      return List(output, [&](void* o, int cap) { return ImgListPaperIds(ctx, static_cast<WORD*>(o), kPaperSetting, cap); });
    case DC_PAPERSIZE:
      return List(output, [&](void* o, int cap) { return ImgListPaperSizes(ctx, static_cast<LONG*>(o), kPaperSetting, cap); });
    case DC_BINS:
      return List(output, [&](void* o, int cap) { return ImgListInputBins(ctx, static_cast<WORD*>(o), cap); });
    case DC_BINNAMES:
      // A bin name field is 24 characters by the contract, against 64 for a paper name;
      // DC_BINNAMES_ENTRY has to agree with it.
      return List(output, [&](void* o, int cap) { return ImgListInputBinNames(ctx, static_cast<WCHAR*>(o), 24, cap); });
    case DC_ENUMRESOLUTIONS:
      return List(output, [&](void* o, int cap) { return ImgListResolutions(ctx, static_cast<LONG*>(o), 0, cap); });
    case DC_PAPERNAMES:
      return List(output, [&](void* o, int cap) {
        return ImgListPaperNames(ctx, static_cast<WCHAR*>(o), kNameChars, kPaperSetting, cap);
      });
    case DC_TRUETYPE:
      return DWORD(UiCapsTrueType(ctx));
    case DC_COLLATE:
      return DWORD(UiCapsCollate(ctx));
    case DC_MEDIAREADY:
      return DWORD(UiCapsMediaReady(ctx, output));
    case DC_STAPLE:
      return DWORD(UiCapsStaple(ctx));
    default:  // DC_BINADJUST, DC_EMF_COMPLIANT, DC_DATATYPE_PRODUCED: not answered by this driver, and said so
      // AnswerWhole picks this error up, and UiCapsFromContext sets it again after the context is
      // closed, also when the answer comes straight from a new context.
      SetLastError(ERROR_NOT_SUPPORTED);
      return kFail;
  }
}

}  // namespace

int UiIsSettingSelectable(SETTING_CONTEXT* ctx, WORD id) {
  DWORD count = 0;
  int r = RuleListSelectableValues(ctx, id, 0, nullptr, &count, 1);
  // Results other than 0 and 1 are taken as failure, and an accepted one still needs a value
  // counted.
  return (r == 0 || r == 1) && count > 0 ? 1 : 0;
}

int UiCapsTrueType(SETTING_CONTEXT* ctx) {
  // Bit 0 of the setting adds the substitution of device fonts to printing TrueType as graphics:
  // the answer is 5 with it and 1 without.
  return (StgGetValue(ctx, sid::rdmFrontFunc, nullptr) & 1) ? DCTT_BITMAP | DCTT_SUBDEV : DCTT_BITMAP;
}

int UiCapsCollate(SETTING_CONTEXT* ctx) { return StgIsSortTypeSelectable(ctx) ? 1 : 0; }

int UiCapsStaple(SETTING_CONTEXT* ctx) { return UiIsSettingSelectable(ctx, sid::rdmStapleType); }

int UiCapsPersonality(void* output) {
  if (output) {
    auto* text = static_cast<WCHAR*>(output);
    // The conversion writes five characters, terminator included, so the rest of the entry is
    // cleared beforehand. The return value is the number of entries and is the same without an
    // output.
    std::memset(text, 0, DC_PERSONALITY_ENTRY);
    MultiByteToWideChar(0, 0, "ZARN", -1, text, 32);
  }
  return 1;
}

int UiCapsMediaReady(SETTING_CONTEXT* ctx, void* output) {
  DWORD papers[kMediaTrays];
  DWORD stringIds[kMediaTrays];
  int n = 0;
  // A tray counts when both its field and its paper are non-zero in their low 16 bits. Trays
  // holding 9, 0, 9 and 1 give the papers 9 and 1, in tray order, and n = 2. n cannot pass
  // kMediaTrays, so both arrays hold the worst case.
  for (int j = 0; j < kMediaTrays; ++j) {
    DWORD field = DWORD(StgGetValue(ctx, WORD(sid::rdmTrayField0 + j), nullptr)) & 0xFFFF;
    DWORD paper = DWORD(StgGetValue(ctx, WORD(sid::rdmTray1Paper + j), nullptr)) & 0xFFFF;
    if (!field || !paper) continue;
    bool listed = false;
    for (int k = 0; k < n; ++k) listed = listed || papers[k] == paper;
    if (listed) continue;
    papers[n] = paper;
    // The string id comes from the first tray with this paper, and later trays with the same paper
    // are skipped above.
    stringIds[n] = StgGetOptionValue(ctx, WORD(sid::rdmTray1Paper + j), nullptr);
    ++n;
  }
  // A count needs no names, so it returns before strings or custom sizes are loaded.
  if (!output) return n;
  bool slotsLoaded = false;
  auto* names = static_cast<WCHAR*>(output);
  for (int k = 0; k < n; ++k, names += kNameChars) {
    // Clearing the field first leaves an empty name, rather than old buffer contents, when no slot
    // matches below. The entry is still counted, so names and count stay in step.
    std::memset(names, 0, kNameChars * sizeof(WCHAR));
    if (CfgIsFreeSizePaperCode(papers[k])) {
      // The slots are loaded at most once per call, on the first custom paper, and before the code
      // is turned into a slot index.
      if (!slotsLoaded) CfgLoadAllFreeSizes(ctx);
      slotsLoaded = true;
      int slot = CfgFreeSizePaperToIndex(papers[k], ctx);
      // The slot's name as the lists show it.
      if (slot >= 0 && slot < CFG_FREE_SIZE_SLOTS) CfgGetFreeSizeSlotName(ctx, slot, names, kNameChars);
    } else {
      CfgLoadString(ctx, stringIds[k], names, kNameChars, 0);
    }
  }
  return n;
}

int UiGetPrinterDevmode(HANDLE printer, DEVMODEW* dst) {
  auto* info = static_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(printer, 2));
  int got = 0;
  // A DEVMODE of another size (a foreign or truncated one) is not this driver's: counted as none rather
  // than copied past its end.
  if (info && info->pDevMode &&
      size_t(info->pDevMode->dmSize) + info->pDevMode->dmDriverExtra == STG_DEVMODE_SIZE) {
    // dst must have room for STG_DEVMODE_SIZE bytes. The copy is made before info is released,
    // because the DEVMODE is reached through it.
    std::memcpy(dst, info->pDevMode, STG_DEVMODE_SIZE);
    got = 1;
  }
  StgFree(info);
  return got;
}

std::vector<BYTE> UiRecordPublicPart(HANDLE printer) {
  std::vector<BYTE> part;
  auto* info = static_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(printer, 2));
  const DEVMODEW* dm = info ? info->pDevMode : nullptr;
  // Size alone does not make it this driver's: a DEVMODE of the right size but another layout goes
  // on to the format test below.
  const bool own = dm && size_t(dm->dmSize) + dm->dmDriverExtra == STG_DEVMODE_SIZE && StgIsSameLayoutDevmode(dm);
  if (dm && !own && StgIsKnownFormatDevmode(dm)) {
    const BYTE* from = reinterpret_cast<const BYTE*>(dm);
    part.assign(from, from + dm->dmSize);
    // Just dmSize bytes were copied. With the old dmDriverExtra left in, a reader would look for a
    // private part past the end of the vector.
    reinterpret_cast<DEVMODEW*>(part.data())->dmDriverExtra = 0;
  }
  StgFree(info);
  return part;
}

int UiCapsColorDevice(BYTE lockBits, const DEVMODEW* dm) {
  if (!(StgGetDmMachineTypeBits(dm) & 1)) return 0;
  // The lock bit alone does not take colour away: a printer locked with a colour DEVMODE still
  // answers 1.
  if (StgIsModelFeatureOn(nullptr, 2, 0) && (lockBits & UI_LOCK_COLOR) && StgGetDmColor(dm) == DMCOLOR_MONOCHROME)
    return 0;
  return 1;
}

DWORD UiCapsFromPrinterDevmode(HANDLE printer, LPWSTR, WORD) {
  std::vector<BYTE> dm(STG_DEVMODE_SIZE);
  auto* d = reinterpret_cast<DEVMODEW*>(dm.data());
  if (!UiGetPrinterDevmode(printer, d)) return kFail;
  return DWORD(UiCapsColorDevice(LockByte(printer, UI_LOCK_BYTE_001), d));
}

DWORD UiCapsDuplex(HANDLE printer, LPWSTR, WORD capability) {
  if (capability != DC_DUPLEX) return kFail;
  DWORD type = 0, value = 0, needed = 0;
  // The buffer is one DWORD, so a larger stored value fails with ERROR_MORE_DATA and ends as
  // kFail, like a missing one.
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(u"Duplex"), &type, reinterpret_cast<LPBYTE>(&value), sizeof value,
                      &needed) != ERROR_SUCCESS)
    return kFail;
  if (value) return 1;
  // A stored 0 still answers 1 when model feature 2 is on and the duplex lock bit is set.
  return StgIsModelFeatureOn(nullptr, 2, 0) && (LockByte(printer, UI_LOCK_BYTE_000) & UI_LOCK_DUPLEX) ? 1 : 0;
}

int UiCapsNup(HANDLE printer, BYTE lockBits, void* output) {
  DWORD count = 0;
  const NUP_STEP* steps = UiGetNupSteps(&count);
  auto* out = static_cast<DWORD*>(output);
  // Lock bits 0x08 give the filtered list; 0x18 gives the full one, as UI_LOCK_NUP_ALL overrides
  // the kind.
  bool oneKind = StgIsModelFeatureOn(nullptr, 2, 0) && (lockBits & UI_LOCK_NUP_KIND) && !(lockBits & UI_LOCK_NUP_ALL);
  if (!oneKind) {
    for (DWORD i = 0; out && i < count; ++i) out[i] = DWORD(steps[i].pages);
    return int(count);
  }
  std::vector<BYTE> dm(STG_DEVMODE_SIZE);
  auto* d = reinterpret_cast<DEVMODEW*>(dm.data());
  // The locked kind is known only from the printer's DEVMODE; without it the answer is no entries,
  // not kFail.
  if (!UiGetPrinterDevmode(printer, d)) return 0;
  int kind = StgGetDmNupKind(d);
  // The entries of the locked kind and of one page per sheet: the count answered is the count written,
  // so a caller never reads an entry that was not filled.
  int n = 0;
  // Steps with lock keys 0, 1, 1 and 2 under kind 1 give three entries, packed without a gap.
  // Without an output the same loop just counts.
  for (DWORD i = 0; i < count; ++i)
    if (steps[i].lockKey == 0 || steps[i].lockKey == kind) {
      if (out) out[n] = DWORD(steps[i].pages);
      ++n;
    }
  return n;
}

int UiGetPagesPerMinute(HANDLE printer) {
  WCHAR driver[260] = {}, ini[260] = {};
  InstGetDriverNameOfPrinter(printer, driver, nullptr);
  InstGetModelIniPathForPrinter(printer, ini, nullptr);
  // Without an INI path the answer is 0, the same as for a missing "PPM".
  if (!ini[0]) return 0;
  return CfgIniGetInt(driver, u"PPM", 0, ini);
}

namespace {

// The bytes of one entry of a list answer; 0 for the answers that are a single number.
size_t EntryBytes(WORD capability) {
  switch (capability) {
    case DC_PAPERS: return DC_PAPERS_ENTRY;
    case DC_PAPERSIZE: return DC_PAPERSIZE_ENTRY;
    case DC_BINS: return DC_BINS_ENTRY;
    case DC_BINNAMES: return DC_BINNAMES_ENTRY;
    case DC_ENUMRESOLUTIONS: return DC_ENUMRESOLUTIONS_ENTRY;
    case DC_PAPERNAMES: return DC_PAPERNAMES_ENTRY;
    case DC_MEDIAREADY: return DC_MEDIAREADY_ENTRY;
    default: return 0;
  }
}

// The whole answer of a merged context: the count, and for a list its entries, so that the count and the
// list a caller asks next are both answered from what is kept, without a context.
struct WHOLE_ANSWER {
  DWORD count = kFail;
  DWORD written = kFail;
  DWORD error = ERROR_SUCCESS;  // the last error a failed answer left
  std::vector<BYTE> entries;
};

WHOLE_ANSWER AnswerWhole(SETTING_CONTEXT* ctx, WORD capability) {
  WHOLE_ANSWER a;
  const size_t entry = EntryBytes(capability);
  a.count = Answer(ctx, capability, nullptr);
  a.written = a.count;
  if (entry && a.count != kFail && a.count > 0) {
    // Twelve papers of DC_PAPERS, one WORD each, take 24 bytes. The buffer fits because the second
    // call lists from the same context that was just counted.
    a.entries.resize(size_t(a.count) * entry);
    a.written = Answer(ctx, capability, a.entries.data());
    // Cut to what was really written; a failed list leaves no entries, so nothing is copied to the
    // caller later.
    a.entries.resize(a.written == kFail ? 0 : size_t(a.written) * entry);
  }
  // Taken before the context is closed, which could replace it. It has a meaning only when the
  // answer is kFail.
  a.error = GetLastError();
  return a;
}

}  // namespace

DWORD UiCapsFromContext(HANDLE printer, LPWSTR, WORD capability, void* output, PDEVMODEW devmode) {
  bool merge = capability != DC_TRUETYPE && capability != DC_DATATYPE_PRODUCED;
  // A DEVMODE that is not merged is not read either, not even for the key.
  UI_CAPS_KEY key;
  // Leaving an unmerged DEVMODE out of the key lets callers with different DEVMODEs share one kept
  // answer. Without a key the question is answered anew and not kept.
  bool keyed = UiCapsKeyOf(printer, capability, merge ? devmode : nullptr, &key);
  DWORD answer = kFail;
  if (keyed && UiCapsCacheFind(key, output, &answer)) return answer;
  // Everything the answer is made of is read under the record it is kept with, the context's release into
  // the cache included.
  kvp::Recording recording;
  UI_FRAME frame;
  // Nothing is kept on this path or after a refused merge below, so the next call tries again.
  if (!UiFrameOpen(&frame, UI_WORKER_CAPS, printer, 0)) return kFail;
  WHOLE_ANSWER whole;
  const bool taken = !merge || UiFrameTakeDevmode(&frame, devmode, 0);
  // Read at once, since closing the frame may change the last error before it is handed back.
  const DWORD refusal = taken ? 0 : GetLastError();
  if (taken) whole = AnswerWhole(frame.ctx, capability);
  UiFrameClose(&frame);
  if (!taken) {
    SetLastError(refusal);
    return kFail;
  }
  // The copy comes before the entries are moved into the cache, which would leave the vector
  // without them.
  if (output && !whole.entries.empty()) std::memcpy(output, whole.entries.data(), whole.entries.size());
  answer = output ? whole.written : whole.count;
  // Both numbers are kept, so a later call gets the right one with or without an output. A failed
  // answer is kept as well, together with its error.
  if (keyed) UiCapsCacheKeep(key, recording.Finish(), whole.count, whole.written, whole.error, std::move(whole.entries));
  // Set last, after the cache calls, which might otherwise overwrite it.
  if (answer == kFail) SetLastError(whole.error);
  return answer;
}

DWORD UiDeviceCapabilities(HANDLE printer, LPWSTR deviceName, WORD capability, void* output, PDEVMODEW devmode) {
  const MODEL_BLOCK* model = StgGetModelBlock();
  switch (capability) {
    case DC_FIELDS:
    case DC_PAPERS:
    case DC_PAPERSIZE:
    case DC_BINS:
    case DC_BINNAMES:
    case DC_ENUMRESOLUTIONS:
    case DC_TRUETYPE:
    case DC_PAPERNAMES:
    case DC_BINADJUST:
    case DC_EMF_COMPLIANT:
    case DC_DATATYPE_PRODUCED:
    case DC_COLLATE:
    case DC_MEDIAREADY:
    case DC_STAPLE:
      return UiCapsFromContext(printer, deviceName, capability, output, devmode);
    case DC_MINEXTENT:
    case DC_MAXEXTENT:
      // The extents come from the template context, so neither the printer nor the caller's
      // DEVMODE has a part in them and no frame is opened.
      return ImgGetPaperExtent(StgGetTemplateContext(), static_cast<SHORT*>(output), capability);
    case DC_DUPLEX:
      return UiCapsDuplex(printer, deviceName, capability);
    case DC_SIZE:
      return DWORD(STG_DEVMODE_PUBLIC_SIZE);
    case DC_EXTRA:
      // Together with DC_SIZE this adds up to STG_DEVMODE_SIZE, the size UiGetPrinterDevmode
      // insists on.
      return DWORD(STG_DEVMODE_SIZE - STG_DEVMODE_PUBLIC_SIZE);
    case DC_VERSION:
      return DWORD(model->specVersion);
    case DC_DRIVER:
      return DWORD(model->driverVersion);
    case DC_FILEDEPENDENCIES:
      return 0;
    case DC_ORIENTATION:
      return DWORD(ImgGetLandscapeAngle(StgGetTemplateContext()));
    case DC_COPIES:
      return DWORD(model->maxCopies);
    case DC_PERSONALITY:
      return DWORD(UiCapsPersonality(output));
    case DC_PRINTRATE:
    case DC_PRINTRATEPPM:
      // Both rates give the same number because DC_PRINTRATEUNIT names pages per minute as the
      // unit.
      return DWORD(UiGetPagesPerMinute(printer));
    case DC_PRINTRATEUNIT:
      return PRINTRATEUNIT_PPM;
    case DC_COLORDEVICE:
      return UiCapsFromPrinterDevmode(printer, deviceName, capability);
    case DC_NUP:
      return DWORD(UiCapsNup(printer, LockByte(printer, UI_LOCK_BYTE_000), output));
    default:  // 0, DC_MANUFACTURER, DC_MODEL, DC_PRINTERMEM, 34 and above
      // No last error is set here, unlike for the unsupported indexes that go through Answer.
      return kFail;
  }
}
