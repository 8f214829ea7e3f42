// The user code of the install-defaults INI, loaded into a context during the settings merge.
#include "config/user_code.h"

#include "config/ini.h"
#include "config/paths.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/model_tables.h"
#include "settings/platform_queries.h"
#include "settings/setting_ids.h"
#include "kvplat/answer.h"

namespace {

constexpr DWORD kTextChars = 260;
constexpr const WCHAR* kMruSection = u"KAVRO UserCode";

void SetText(SETTING_CONTEXT* ctx, WORD id, const WCHAR* text) {
  if (ITEM_DESC* row = StgFindItem(ctx, id)) StgSetString(ctx, row, text);
}

}  // namespace

int CfgLoadUserCodeIfEnabled(SETTING_CONTEXT* ctx) {
  if (!StgIsServerLogCheckOn()) return 1;
  return CfgLoadUserCodeChecked(ctx);
}

// The server setting is looked at only for a remote printer; a local one loads whatever it holds.
int CfgLoadUserCodeChecked(SETTING_CONTEXT* ctx) {
  if (StgIsRemotePrinter(ctx) && StgGetValue(ctx, sid::rdmServerLogCode, nullptr) != 0) return 1;
  return CfgLoadUserCode(ctx);
}

int CfgLoadUserCode(SETTING_CONTEXT* ctx) {
  if (!ctx) return 0;
  // One zeroed block holds the three texts of 260 characters each. The zeros matter: when no
  // branch reads a code, it is stored as empty text.
  auto* texts = static_cast<WCHAR*>(StgAllocZero(3 * kTextChars * sizeof(WCHAR)));
  if (!texts) return 0;
  WCHAR* path = texts;
  WCHAR* entry = texts + kTextChars;
  WCHAR* code = texts + 2 * kTextChars;
  CfgMakeDataFilePath(path, kTextChars, u"kvuserdef.ini", ctx);
  const WCHAR* printer = CfgGetPrinterName(ctx);
  if (!printer) printer = u"";
  int use = 0;
  if (path[0] && CfgFileExists(path)) {
    // Read as text first, because as a number a missing key and a stored 0 look alike. UserCode=0
    // is an existing entry; a missing or empty value takes the other branch, even if
    // UserCodeString is there.
    CfgIniGetString(printer, u"UserCode", u"", entry, kTextChars, path);
    if (entry[0]) {
      use = CfgIniGetInt(printer, u"UserCode", 0, path);
      CfgIniGetString(printer, u"UserCodeString", u"", code, kTextChars, path);
    } else {
      // No entry yet: it starts unused with the most recently used code.
      CfgIniGetString(kMruSection, u"MRUUserCode", u"", code, kTextChars, path);
      CfgIniWrites writes;
      // Agrees with use, still 0, so the next load reads the same state back: with
      // MRUUserCode=4711, unused and 4711 both times.
      writes.Add(printer, u"UserCode", u"0");
      writes.Add(printer, u"UserCodeString", code);
      KvGoOnAfterFailure(writes.Write(path), "the entry starts unused in the context as it would read; one that "
                                             "cannot be written now is written by the next load");
    }
  } else if (path[0]) {
    // Once this is written, later loads find UserCode=0 and no longer consult MRUUserCode for this
    // printer.
    CfgIniWrites writes;
    writes.Add(printer, u"UserCode", u"0");
    writes.Add(printer, u"UserCodeString", u"");
    writes.Add(kMruSection, u"MRUUserCode", u"");
    KvGoOnAfterFailure(writes.Write(path), "the entry starts unused in the context as it would read; one that "
                                           "cannot be written now is written by the next load");
  }
  // Neither branch above writes this key, so a newly created file gives 0.
  int fixed = path[0] ? CfgIniGetInt(printer, u"UserCodeFIX", 0, path) : 0;
  StgSetValue(ctx, sid::rdmLogCodeUse, DWORD(use));
  SetText(ctx, sid::rdmLogCode, code);
  SetText(ctx, sid::rdmDllLogCode, code);
  StgSetValue(ctx, sid::rdmUserCodeFIX, DWORD(fixed));
  // The code text lies in this block, so it is freed only after both SetText calls.
  StgFree(texts);
  return 1;
}
