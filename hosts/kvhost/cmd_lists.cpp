// kvhost printer lists PRINTER: the stored lists of a printer's driver INI as the interface library
// keeps them: presets, quality entries, stamps, custom paper sizes, colour-matching profiles and the
// folders the file dialogs remember; with them the lock keys an administrator's locks left in the
// preset and quality files and the stamps' lock sections.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command.h"
#include "shown.h"
#include "kvplat/error.h"
#include "config/driver_lists.h"
#include "config/free_size.h"
#include "config/ini.h"
#include "config/paths.h"
#include "features/fm_modules.h"
#include "kvplat/profile.h"
#include "kvplat/spooler.h"
#include "kvplat/text.h"
#include "settings/context.h"
#include "settings/units.h"
#include "ui_access.h"
#include "ui_builds.h"
#include "ui_frame.h"

namespace kvhost {

namespace {

// The model's list sizes: an edited count never makes the listing run on.
constexpr int kPresets = 16, kQualities = 8, kStamps = 32, kProfiles = 64;

class IniReader {
 public:
  explicit IniReader(const WCHAR* ini) : ini_(ini ? ini : u"") {}
  std::string Text(const std::u16string& section, const std::u16string& key) const {
    WCHAR buf[1025] = {};
    CfgIniGetString(section.c_str(), key.c_str(), u"", buf, 1025, ini_.c_str());
    return kvp::ToUtf8(kvp::WView(buf));
  }
  // The same as a message shows it (its control characters escaped).
  std::string Shown(const std::u16string& section, const std::u16string& key) const {
    return kvhost::Shown(Text(section, key));
  }
  int Number(const std::u16string& section, const std::u16string& key, int most) const {
    int n = CfgIniGetInt(section.c_str(), key.c_str(), 0, ini_.c_str());
    return n < 0 ? 0 : n > most ? most : n;
  }

 private:
  std::u16string ini_;
};

// The "key=value" lines of an INI section, in file order; none when the file or section is absent.
std::vector<std::u16string> SectionLines(const std::u16string& file, const std::u16string& section) {
  std::vector<std::u16string> lines;
  if (file.empty() || section.empty() || section.size() >= CFG_MAX_SECTION) return lines;
  std::u16string name = section;
  CfgNormalizeSectionName(name.data());
  std::vector<WCHAR> buf(32767);
  DWORD n = GetPrivateProfileSectionW(name.c_str(), buf.data(), DWORD(buf.size()), file.c_str());
  for (size_t at = 0; at < n && at < buf.size() && buf[at];) {
    std::u16string line(kvp::WView(&buf[at]));
    at += line.size() + 1;
    lines.push_back(std::move(line));
  }
  return lines;
}

// The keys ending in "Lock" of an entry file's section, each " key=value"; empty when there are none.
std::string LockKeys(const std::string& file, const std::u16string& section) {
  std::string out;
  for (const std::u16string& line : SectionLines(kvp::FromUtf8(file), section)) {
    std::u16string key = line.substr(0, line.find(u'='));
    if (key.size() > 4 && key.compare(key.size() - 4, 4, u"Lock") == 0) out += " " + kvp::ToUtf8(line);
  }
  return out;
}

void PrintLockKeys(const std::string& file, const std::u16string& section) {
  std::string keys = LockKeys(file, section);
  if (!keys.empty()) std::printf("     lock keys:%s\n", keys.c_str());
}

std::u16string W(int n) {
  std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

// Dots at 1200 dpi in millimetres to a tenth, as the driver answers a paper's size (the length that
// reaches every dot), so this list and the capability answers name one size alike.
std::string Millimetres(const std::string& dots) {
  long n = std::strtol(dots.c_str(), nullptr, 10);
  DWORD tenths = StgDotsToLength(STG_UNIT_METRIC, DWORD(n > 0 ? n : 0), 1200);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

// The words of a driver INI that is there but cannot be read; "" when it reads or is not there.
std::string IniFaultWords(SETTING_CONTEXT* ctx) {
  const WCHAR* ini = CfgGetIniPath(ctx);
  const std::string why = CfgIniReadFault(ini);
  return why.empty() ? why : "the driver's settings file " + kvp::ToUtf8(kvp::WView(ini)) + " cannot be read: " + why;
}

void PrintLists(SETTING_CONTEXT* ctx) {
  // Every list is printed from one reading of each file: a count and its entries, an entry's name and its
  // comment, are never taken from two states of a file another program changes meanwhile.
  kvp::ProfileReadScope oneReadPerFile;
  const std::u16string iniPath = CfgGetIniPath(ctx) ? CfgGetIniPath(ctx) : u"";
  const IniReader ini(iniPath.c_str());
  const std::u16string printer = CfgGetPrinterName(ctx) ? CfgGetPrinterName(ctx) : u"";
  const std::u16string region = CfgGetRegionSection(ctx) ? CfgGetRegionSection(ctx) : u"";
  const std::u16string suffix = CfgGetRegionSuffix(ctx) ? CfgGetRegionSuffix(ctx) : u"";
  std::printf("driver INI: %s\n", kvp::ToUtf8(kvp::WView(CfgGetIniPath(ctx))).c_str());

  int count = ini.Number(printer, u"Count", kPresets);
  std::printf("presets: %d\n", count);
  for (int k = 0; k < count; ++k) {
    std::u16string key = u"PresetList" + W(k);
    std::string file = ini.Text(printer, key);
    std::u16string wfile = kvp::FromUtf8(file);
    std::printf("  %d: \"%s\" \"%s\" file \"%s\"%s\n", k, ini.Shown(printer, key + u"Name").c_str(),
                ini.Shown(printer, key + u"Comment").c_str(), kvhost::Shown(file).c_str(),
                !file.empty() && !FmIsPresetWritable(ctx, wfile.c_str()) ? " read-only" : "");
    PrintLockKeys(file, printer);
  }
  count = ini.Number(printer, u"QualityCount", kQualities);
  std::printf("quality entries: %d\n", count);
  for (int k = 0; k < count; ++k) {
    std::u16string key = u"QualityList" + W(k);
    std::string file = ini.Text(printer, key);
    std::printf("  %d: \"%s\" file \"%s\"\n", k, ini.Shown(printer, key + u"Name").c_str(), kvhost::Shown(file).c_str());
    PrintLockKeys(file, printer);
  }
  count = ini.Number(region, u"StampCount", kStamps);
  std::printf("stamps: %d\n", count);
  for (int k = 0; k < count; ++k) {
    std::u16string section = u"Stamp" + W(k) + suffix;
    std::string name = ini.Text(section, u"wdmWmCharName");
    if (name.empty()) name = ini.Text(section, u"wdmWmImageName");
    std::printf("  %d: kind %s \"%s\"\n", k, ini.Shown(section, u"rdmWmKind").c_str(), kvhost::Shown(name).c_str());
    // The stamp as the default lock keeps it, beside the stamp's own section.
    size_t keys = SectionLines(iniPath, section + u"Lock").size();
    if (keys) std::printf("     lock section \"%s\": %zu keys\n", kvp::ToUtf8(section + u"Lock").c_str(), keys);
  }
  // A slot the file holds no entry for is no custom size: it is not listed as a nameless one of 0 x 0 mm.
  std::vector<int> sizes;
  for (int k = 0; k < CFG_FREE_SIZE_USER_SLOTS; ++k) {
    std::u16string section = u"FreeSize" + W(k) + suffix;
    if (!ini.Text(section, u"wdmFreeSizeName").empty() || !ini.Text(section, u"wdmFreeSizeWidth").empty() ||
        !ini.Text(section, u"wdmFreeSizeLength").empty())
      sizes.push_back(k);
  }
  std::printf("custom sizes: %zu\n", sizes.size());
  for (int k : sizes) {
    std::u16string section = u"FreeSize" + W(k) + suffix;
    std::printf("  %d: \"%s\" %s x %s mm, tray %s, orientation %s\n", k, ini.Shown(section, u"wdmFreeSizeName").c_str(),
                Millimetres(ini.Shown(section, u"wdmFreeSizeWidth")).c_str(),
                Millimetres(ini.Shown(section, u"wdmFreeSizeLength")).c_str(),
                ini.Shown(section, u"wdmFreeSizeTray").c_str(), ini.Shown(section, u"wdmFreeSizeOrient").c_str());
  }
  count = ini.Number(region, u"CmmCount", kProfiles);
  std::printf("colour-matching profiles: %d\n", count);
  for (int k = 0; k < count; ++k) {
    std::u16string section = u"ColorMatching" + W(k) + suffix;
    std::printf("  %d: \"%s\" file \"%s\"\n", k, ini.Shown(section, u"rdmColorMatchingMode").c_str(),
                ini.Shown(section, u"wdmColorProfilePath").c_str());
  }
  std::printf("remembered folders:\n");
  for (const char16_t* key : {u"OpenFilePath", u"SaveFilePath", u"RstSavePath", u"RefFilePath", u"RefFile2Path",
                              u"RporefPath"}) {
    std::string folder = ini.Text(printer, key);
    if (!folder.empty()) std::printf("  %s: %s\n", kvp::ToUtf8(key).c_str(), kvhost::Shown(folder).c_str());
  }
}

}  // namespace

int RunPrinterLists(const std::string& printerName) {
  if (int rc = CheckRoot()) return rc;
  HANDLE printer = nullptr;
  if (int rc = OpenPrinterAsUser(printerName, &printer)) return rc;
  UiFillLibraryHooks();
  SETTING_CONTEXT* ctx = UiOpenContextInfo(printer, printer, nullptr, STG_KIND_UI, nullptr);
  if (!ctx || !ctx->work) {
    const DWORD e = GetLastError();
    if (ctx) UiCloseContext(ctx);
    ClosePrinter(printer);
    return Failed("no settings context for '" + printerName + "'" + RefusalCause(printerName, e));
  }
  // A file that cannot be read would list as the driver's defaults, as if it held no lists.
  const std::string fault = IniFaultWords(ctx);
  if (fault.empty()) PrintLists(ctx);
  UiCloseContext(ctx);
  ClosePrinter(printer);
  if (!fault.empty())
    return Failed("cannot list the lists of '" + printerName + "': " + fault +
                  "; until it can, the driver works with its defaults and can store no list");
  return kExitDone;
}

std::string DriverIniFault(const std::string& printerName) {
  std::u16string name = kvp::FromUtf8(printerName);
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, nullptr)) return "";
  UiFillLibraryHooks();
  std::string fault;
  if (SETTING_CONTEXT* ctx = UiOpenContextInfo(printer, printer, nullptr, STG_KIND_UI, nullptr)) {
    if (ctx->work) fault = IniFaultWords(ctx);
    UiCloseContext(ctx);
  }
  ClosePrinter(printer);
  return fault;
}

}  // namespace kvhost
