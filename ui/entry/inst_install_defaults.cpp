// Install defaults ("kvuserdef.ini" of the data folder), the model database ("kavdb.ini" of the system
// folder) and the set-up programs of the model INI's "Expand File" section.
#include "inst_defaults.h"

#include <string>

#include "config/ini.h"
#include "config/paths.h"
#include "config/presets.h"
#include "inst_work.h"
#include "kvplat/answer.h"
#include "kvplat/process.h"
#include "kvplat/sync.h"
#include "kvplat/sysinfo.h"
#include "kvplat/text.h"
#include "kvplat/time.h"
#include "kvplat/window.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/model_tables.h"
#include "settings/paper_geometry.h"
#include "settings/regions.h"
#include "settings/setting_ids.h"
#include "settings/store.h"
#include "settings/units.h"
#include "sheets/dlg_language.h"
#include "ui_paths.h"
#include "ui_user_code.h"

namespace {

constexpr DWORD kPathChars = 260;
constexpr int kAbsent = 32767;
constexpr WORD kLetter = 1, kA4 = 9;
// Numbered model sections and set-up programs read at most; the files are anyone's to edit.
constexpr int kMaxModelSections = 64;
constexpr int kMaxPrograms = 64;
constexpr WCHAR kDefaultsFile[] = u"kvuserdef.ini";
constexpr WCHAR kDatabaseFile[] = u"kavdb.ini";

std::u16string Decimal(long n) {
  std::string d = std::to_string(n);
  return std::u16string(d.begin(), d.end());
}

struct LOCALE_DEFAULTS {
  WORD paper, unit, country;
};

// The locale rule: Letter and inches for a country whose code has a class (starts with 1, 2 or 5).
LOCALE_DEFAULTS LocaleRule() {
  WCHAR code[7] = {};
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, code, 7);
  long n = 0;
  for (const WCHAR* c = code; *c >= u'0' && *c <= u'9' && n < 0x10000; ++c) n = n * 10 + (*c - u'0');
  if (!StgCountryClassOf(DWORD(n))) return {kA4, 0, 0};
  return {kLetter, 1, WORD(n < 0x10000 ? n : 0)};
}

bool DefaultsPath(WCHAR (&path)[kPathChars], SETTING_CONTEXT* ctx) {
  path[0] = 0;
  return CfgMakeDataFilePath(path, kPathChars, kDefaultsFile, ctx) && path[0];
}


// ---- Model database.

struct DATABASE_PATHS {
  WCHAR database[kPathChars];
  const WCHAR* installer;
  const WCHAR* modelIni;
  const WCHAR* driver;
  const WCHAR* statusLib;
};

bool DatabasePaths(SETTING_CONTEXT* ctx, DATABASE_PATHS& p) {
  if (!ctx || !ctx->work || !ctx->model) return false;
  p.database[0] = 0;
  if (!CfgMakeSystemDirPath(p.database, kPathChars, kDatabaseFile) || !p.database[0]) return false;
  p.statusLib = ctx->model->statusLibName;
  p.modelIni = CfgGetModelIniPath(ctx);
  p.driver = CfgGetDriverName(ctx);
  // The installer INI path lives in a shared buffer of the work area: keep a copy.
  return p.modelIni && p.driver;
}

// The model name of section "Models<i>" (leading blanks skipped); false when the key is missing.
bool NumberedModelName(const DATABASE_PATHS& p, int i, WCHAR (&name)[33]) {
  std::u16string section = u"Models" + Decimal(i);
  WCHAR raw[33] = {};
  CfgIniGetString(section.c_str(), p.driver, u"", raw, 33, p.modelIni);
  const WCHAR* s = raw;
  while (*s == u' ') ++s;
  kvp::WCopy(name, 33, s);
  return raw[0] != 0;
}

const WCHAR* InstallerIni(SETTING_CONTEXT* ctx, WCHAR (&copy)[kPathChars]) {
  copy[0] = 0;
  if (const WCHAR* s = InstGetInstallerIniPath(ctx)) kvp::WCopy(copy, kPathChars, s);
  return copy;
}

// false when the value could not be written (nothing to write is no failure).
bool WriteIfSet(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* ini) {
  return !value || !value[0] || CfgIniWriteString(section, key, value, ini);
}

// 1 written, 0 when the model INI names no model section (nothing written), -1 when a write failed, with
// the first failed write's cause (every section is still tried).
int WriteModelDatabaseAll(SETTING_CONTEXT* ctx, const DATABASE_PATHS& p) {
  WCHAR installer[kPathChars];
  InstallerIni(ctx, installer);
  DWORD cause = ERROR_SUCCESS;
  auto write = [&](const WCHAR* section, const WCHAR* key, const WCHAR* value) {
    SetLastError(ERROR_SUCCESS);
    if (!WriteIfSet(section, key, value, p.database) && cause == ERROR_SUCCESS) cause = KvStoreFailureCause();
  };
  // The later reads and writes leave their own last error: the answer gives the first failure's back.
  auto answer = [&](int done) {
    if (cause == ERROR_SUCCESS) return done;
    SetLastError(cause);
    return -1;
  };
  for (int i = 1; i <= kMaxModelSections; ++i) {
    WCHAR name[33];
    if (!NumberedModelName(p, i, name)) return i == 1 ? 0 : answer(1);
    if (!p.statusLib || !p.statusLib[0] || !name[0]) continue;
    WCHAR load[kPathChars] = {}, version[kPathChars] = {}, res[kPathChars] = {};
    CfgIniGetString(name, u"LoadDll32", u"", load, kPathChars, installer);
    CfgIniGetString(name, u"Version32", u"", version, kPathChars, installer);
    CfgIniGetString(name, u"ResDll", u"", res, kPathChars, p.modelIni);
    write(name, u"LoadDll", load);
    write(name, u"ResDll", res);
    write(name, u"Version", version);
  }
  return answer(1);
}

// 1 when the database's entry of the model name differs from the installed files.
bool EntryDiffers(const WCHAR* name, const WCHAR* installer, const DATABASE_PATHS& p) {
  WCHAR load32[kPathChars] = {}, version32[kPathChars] = {}, load[kPathChars] = {}, res[kPathChars] = {},
        version[kPathChars] = {};
  // Each file's section is read once for its keys.
  const CfgIniSectionReader installed(name, installer), database(name, p.database);
  installed.GetString(u"LoadDll32", u"", load32, kPathChars);
  installed.GetString(u"Version32", u"", version32, kPathChars);
  database.GetString(u"LoadDll", u"", load, kPathChars);
  database.GetString(u"ResDll", u"", res, kPathChars);
  database.GetString(u"Version", u"", version, kPathChars);
  return !kvp::WEqualI(kvp::WView(load32), kvp::WView(load)) ||
         !kvp::WEqualI(kvp::WView(p.statusLib), kvp::WView(res)) ||
         !kvp::WEqualI(kvp::WView(version32), kvp::WView(version));
}

// ---- Set-up programs.

// A program of "Expand File" must be a file of the driver folder itself: no folder part, no drive.
bool PlainFileName(const WCHAR* s) {
  if (!s[0]) return false;
  for (const WCHAR* c = s; *c; ++c)
    if (*c == u'\\' || *c == u'/' || *c == u':') return false;
  std::u16string_view v(s);
  return v != u"." && v != u"..";
}

void RunProgram(const WCHAR* driverDir, const WCHAR* name, const WCHAR* workDir) {
  std::u16string program = std::u16string(kvp::WView(driverDir)) + std::u16string(kvp::WView(name));
  if (program.size() >= kPathChars) return;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi{};
  WCHAR line[1] = {0};
  if (!CreateProcessW(program.c_str(), line, nullptr, nullptr, FALSE, 0, nullptr, workDir, &si, &pi)) return;
  WaitForSingleObject(pi.hProcess, INFINITE);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

}  // namespace

int InstComputeLocaleDefaults(void*, SETTING_CONTEXT* ctx) {
  INST_WORK* w = InstWork(ctx);
  if (!w) return 1;
  LOCALE_DEFAULTS d = LocaleRule();
  w->defaultPaper = d.paper;
  w->displayUnit = d.unit;
  w->countryNumber = d.country;
  WORD region = DlgUserLanguageIndex();
  w->displayLanguage = region == DLG_NO_REGION ? DlgHelpFileLanguageIndex(ctx) : region;
  return 1;
}

int InstReadInstallDefaults(const WCHAR* printerName, SETTING_CONTEXT* ctx, CfgIniWrites* mark) {
  INST_WORK* w = InstWork(ctx);
  WCHAR ini[kPathChars];
  if (!w || !printerName || !DefaultsPath(ini, ctx) || !CfgIniFileExists(ini)) return 0;
  if (CfgIniGetInt(printerName, u"ZarnInstDone", kAbsent, ini) != 0) return 0;
  if (CfgIniGetInt(printerName, u"DispLang", kAbsent, ini) == kAbsent) return 0;
  w->userCodeUse = BYTE(CfgIniGetInt(printerName, u"UserCode", 0, ini) != 0);
  w->userCodeFixed = BYTE(CfgIniGetInt(printerName, u"UserCodeFIX", 0, ini) != 0);
  CfgIniGetString(printerName, u"UserCodeString", u"", w->userCode, 9, ini);
  w->displayLanguage = WORD(CfgIniGetInt(printerName, u"DispLang", 0, ini));
  // The paper and unit an installer hands over are taken only as the values the driver writes itself.
  int paper = CfgIniGetInt(printerName, u"DefPaper", 0, ini);
  int unit = CfgIniGetInt(printerName, u"DefUnit", 0, ini);
  w->defaultPaper = paper == kLetter ? kLetter : kA4;
  w->displayUnit = unit == 1 ? 1 : 0;
  if (mark) return mark->Add(printerName, u"ZarnInstDone", u"1") ? 1 : 0;
  KvGoOnAfterFailure(CfgIniWriteString(printerName, u"ZarnInstDone", u"1", ini),
                     "the defaults are taken for this context; a mark not written lets the next import take the "
                     "same defaults again");
  return 1;
}

int InstImportInstallDefaults(const WCHAR* printerName, SETTING_CONTEXT* ctx) {
  INST_WORK* w = InstWork(ctx);
  WCHAR ini[kPathChars];
  if (!w || !ctx->store || !printerName || !DefaultsPath(ini, ctx)) return 1;
  // What the import records for the next one (the defaults it computed, or the mark that it took those
  // handed over) goes into the file in one replacement, after the settings have taken them.
  CfgIniWrites record;
  auto number = [&](const WCHAR* key, DWORD value) { record.Add(printerName, key, Decimal(long(value)).c_str()); };
  // 1.
  if (InstReadInstallDefaults(printerName, ctx, &record)) {
    StgSetValue(ctx, sid::rdmLogCodeUse, w->userCodeUse);
    if (ITEM_DESC* row = StgFindItem(ctx, sid::rdmLogCode)) StgSetString(ctx, row, w->userCode);
    if (w->userCodeFixed) StgSetUserCodeFIXTo1(ctx);
    else StgSetUserCodeFIXTo0(ctx);
    w->countryNumber = LocaleRule().country;
  } else {
    InstComputeLocaleDefaults(nullptr, ctx);
    number(u"DispLang", w->displayLanguage);
    number(u"DefPaper", w->defaultPaper);
    number(u"DefUnit", w->displayUnit);
  }
  // 2. The help file's language wins; one of region 0 resets the defaults as well.
  WORD h = DlgHelpFileLanguageIndex(ctx);
  if (h != w->displayLanguage) {
    w->displayLanguage = h;
    number(u"DispLang", h);
    if (h == 0) {
      w->defaultPaper = kA4;
      w->displayUnit = 0;
      number(u"DefPaper", kA4);
      number(u"DefUnit", 0);
    }
  }
  // 3.
  StgSetValue(ctx, sid::rdmLanguageID, w->displayLanguage);
  StgSetValue(ctx, sid::rdmDspLanguageID, w->displayLanguage);
  // The setting holds the country's class, as every other writer of it does; the work area keeps the number.
  StgSetValue(ctx, sid::rdmLocaleID, StgCountryClassOf(w->countryNumber));
  StgSetValue(ctx, sid::rdmDspUnit, w->displayUnit);
  StgSetOptionValue(ctx, sid::dmPaperSize, w->defaultPaper);
  // The paper's size goes with its code: the DEVMODE handed out as the printer's default must not keep
  // the size of the model's own default paper under the locale's paper code.
  DEVMODEW* dm = StgGetDevmode(ctx);
  StgApplySourcePaper(DWORD(LONG(dm->dmPaperSize)), sid::dmPaperSize, ctx, dm);
  StgApplyOutputPaper(DWORD(StgGetValue(ctx, sid::rdmOutPaperSize, nullptr)), sid::rdmOutPaperSize, ctx, dm);
  // A custom size starts as the locale's paper, not as the model's own default sheet.
  if (dm->dmPaperWidth > 0 && dm->dmPaperLength > 0) {
    StgSetValue(ctx, sid::rdmPaperFreeSizeWidth, StgLengthToDots(STG_UNIT_METRIC, DWORD(dm->dmPaperWidth), 1200));
    StgSetValue(ctx, sid::rdmPaperFreeSizeLength, StgLengthToDots(STG_UNIT_METRIC, DWORD(dm->dmPaperLength), 1200));
  }
  // And upright: the printer's data gives the custom paper and print sizes no orientation, and a size of
  // none is one that the custom size dialog, offering portrait and landscape, does not show.
  for (WORD id : {sid::rdmPaperFreeSizeOrient, sid::rdmPrintFreeSizeOrient})
    if (StgGetValue(ctx, id, nullptr) == 0) StgSetValue(ctx, id, DMORIENT_PORTRAIT);
  return record.Write(ini) ? 1 : 0;
}

int InstWriteInstallDefaults(const WCHAR* printerName, SETTING_CONTEXT* ctx) {
  WCHAR ini[kPathChars];
  if (!InstWork(ctx) || !ctx->store || !printerName || !DefaultsPath(ini, ctx)) return 1;
  // The entries go into the file in one replacement; reading them back takes it over at once.
  CfgIniWrites writes;
  writes.Add(printerName, u"DispLang", Decimal(long(DWORD(StgGetValue(ctx, sid::rdmLanguageID, nullptr)))).c_str());
  // A class, or the whole country code (52, 55 ...) of a printer set up earlier: both read as their class.
  const bool letter = StgCountryClassOf(DWORD(StgGetValue(ctx, sid::rdmLocaleID, nullptr))) != 0;
  writes.Add(printerName, u"DefPaper", Decimal(letter ? kLetter : kA4).c_str());
  writes.Add(printerName, u"DefUnit", Decimal(long(DWORD(StgGetValue(ctx, sid::rdmDspUnit, nullptr)))).c_str());
  InstCollectUserCodeDefaults(0, ctx, writes);
  writes.Add(printerName, u"ZarnInstDone", u"0");
  if (!writes.Write(ini)) return 0;
  // Taken over at once: the mark that they were, in a replacement of its own (cut before it, the next
  // import takes them over).
  CfgIniWrites mark;
  InstReadInstallDefaults(printerName, ctx, &mark);
  return mark.Write(ini) ? 1 : 0;
}

int InstWriteModelDatabase(SETTING_CONTEXT* ctx) {
  DATABASE_PATHS p{};
  // Without paths or a model name there is nothing to write, which is no failure.
  if (!DatabasePaths(ctx, p)) return 1;
  // 1.
  if (const int all = WriteModelDatabaseAll(ctx, p)) return all > 0 ? 1 : 0;
  // 2.
  const WCHAR* model = CfgGetModelNameFromModelIni(ctx);
  if (!model) return 1;
  WCHAR name[33];
  kvp::WCopy(name, 33, model);
  if (p.statusLib && p.statusLib[0]) {
    WCHAR installer[kPathChars], load[kPathChars] = {}, version[kPathChars] = {};
    InstallerIni(ctx, installer);
    CfgIniGetString(name, u"LoadDll32", u"", load, kPathChars, installer);
    CfgIniGetString(name, u"Version32", u"", version, kPathChars, installer);
    const bool loadWritten = WriteIfSet(name, u"LoadDll", load, p.database);
    const bool resWritten = CfgIniWriteString(name, u"ResDll", p.statusLib, p.database) != FALSE;
    if (!WriteIfSet(name, u"Version", version, p.database) || !loadWritten || !resWritten) return 0;
  }
  return 1;
}

int InstCheckModelDatabase(SETTING_CONTEXT* ctx) {
  DATABASE_PATHS p{};
  if (!DatabasePaths(ctx, p)) return 1;
  WCHAR installer[kPathChars];
  InstallerIni(ctx, installer);
  // 1. One rewrite covers every model name, so the first difference ends the walk.
  WCHAR name[33];
  if (NumberedModelName(p, 1, name)) {
    for (int i = 1;;) {
      if (EntryDiffers(name, installer, p)) return InstWriteModelDatabase(ctx);
      if (++i > kMaxModelSections || !NumberedModelName(p, i, name)) return 1;
    }
  }
  // 2.
  const WCHAR* model = CfgGetModelNameFromModelIni(ctx);
  if (!model) return 1;
  kvp::WCopy(name, 33, model);
  return EntryDiffers(name, installer, p) ? InstWriteModelDatabase(ctx) : 1;
}

void InstRunExpandPrograms(SETTING_CONTEXT* ctx) {
  if (!ctx || !ctx->work) return;
  const WCHAR* modelIni = CfgGetModelIniPath(ctx);
  if (!modelIni || !modelIni[0]) return;
  int systemCount = CfgIniGetInt(u"Expand File", u"SystemDirfiles", 0, modelIni);
  int driverCount = CfgIniGetInt(u"Expand File", u"DriverDirfiles", 0, modelIni);
  if (systemCount <= 0 && driverCount <= 0) return;
  WCHAR driverDir[kPathChars] = {}, systemDir[kPathChars] = {};
  if (const WCHAR* d = CfgGetDriverDir(ctx)) kvp::WCopy(driverDir, kPathChars, d);
  if (!driverDir[0] || !CfgGetSystemDir(systemDir, kPathChars, ctx)) return;
  struct {
    const WCHAR* key;
    int count;
    const WCHAR* workDir;
  } lists[] = {{u"SystemDir", systemCount, systemDir}, {u"DriverDir", driverCount, driverDir}};
  for (const auto& l : lists) {
    for (int n = 1; n <= l.count && n <= kMaxPrograms; ++n) {
      std::u16string key = std::u16string(l.key) + Decimal(n);
      WCHAR name[kPathChars + 1] = {};
      CfgIniGetString(u"Expand File", key.c_str(), u"", name, kPathChars + 1, modelIni);
      if (PlainFileName(name)) RunProgram(driverDir, name, l.workDir);
    }
  }
}
