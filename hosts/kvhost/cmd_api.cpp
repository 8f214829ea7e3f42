// kvhost api PRINTER CALL [ARGS] [CALL [ARGS]]...: stands in for an outside program of the maker. It loads
// the settings-and-constraints library from the printer's driver folder under the name the model INI gives
// ([DriversFileName] DriverEDFileName), looks its exports up by name, opens one connection and runs the calls
// in order, printing each answer.
#include <sys/stat.h>

#include <cstdio>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "api_caps_print.h"
#include "command.h"
#include "kvdrvexc.h"
#include "kvplat/error.h"
#include "kvplat/error_words.h"
#include "kvplat/module.h"
#include "kvplat/profile.h"
#include "kvplat/spooler.h"
#include "kvplat/sysinfo.h"
#include "kvplat/text.h"
#include "setting_text.h"
#include "settings/item_records.h"
#include "settings/paper_geometry.h"
#include "settings/setting_ids.h"
#include "settings/units.h"

namespace {

// Holds the library's entry points after RunApi has looked them up by name. Each member takes its
// type from the declaration in kvdrvexc.h through decltype, so a changed signature there reaches
// the calls here at compile time. RunApi fills all twelve before it calls one, then opens a handle
// with enable, passes that handle to the calls that need a connection, and gives it back with
// disable. The pointers are good only while the library stays loaded.
struct Exports {
  decltype(&ZARNDrvCheckAPIVer) checkVersion;
  decltype(&ZARNDrvEnable) enable;
  decltype(&ZARNDrvInit) init;
  decltype(&ZARNDrvDisable) disable;
  decltype(&ZARNDrvGetLastError) lastError;
  decltype(&ZARNDrvGetDevmode) getDevmode;
  decltype(&ZARNDrvGetDevmodeEx) getDevmodeEx;
  decltype(&ZARNDrvSaveQualityData) saveQuality;
  decltype(&ZARNDrvRestoreQualityData) restoreQuality;
  decltype(&ZARNDrvGetCaps) getCaps;
  decltype(&ZARNDrvSetStatus) setStatus;
  decltype(&ZARNDrvGetStatus) getStatus;
};

// The fields of a status record by name: a u32 at an offset, or an ANSI text of a width.
struct RecordField {
  const char* name;
  int offset;
  int textBytes;  // 0: u32; kI16: a signed 16-bit value
};
// Negative, so it can collide neither with 0 for a u32 nor with a text width. Code that tells the
// kinds apart has to test for it before testing textBytes for non-zero, because -2 is non-zero
// too.
constexpr int kI16 = -2;
// One status record: its id, its size in bytes and its named fields. Offsets start at 4 because
// the first four bytes hold the record version, which RunApi writes and reads itself.
struct RecordLayout {
  uint32_t id;
  int size;
  std::vector<RecordField> fields;
};
// Finds the layout of a status id, or null for an id without one, such as 36. The table is built
// on the first call and not changed afterwards, so the returned pointer stays good for the rest of
// the run.
const RecordLayout* FindLayout(uint32_t id) {
  static const std::vector<RecordLayout> layouts = [] {
    std::vector<RecordLayout> l;
    // Texts lie back to back and their widths include the closing zero: path runs from 4 to 264,
    // name from 264 to 301, comment from 301 to 814. A changed width therefore moves the offsets
    // after it.
    l.push_back({1, (int)sizeof(API_PRESET_FILE_RECORD),
                 {{"path", 4, 260}, {"name", 264, 37}, {"comment", 301, 513}}});
    // Ids 7 and 8 share these four fields. The vectors are built from a pointer pair, so the 4 in
    // both lines below must follow the length of this array.
    RecordField paper[] = {{"code", 4, 0}, {"width", 8, 0}, {"length", 12, 0}, {"orientation", 16, 0}};
    l.push_back({7, 32, {paper, paper + 4}});
    l.push_back({8, 32, {paper, paper + 4}});
    l.push_back({28, 32, {{"rotation", 4, 0}, {"mode", 8, 0}, {"nuplayout", 12, 0}, {"booklayout", 16, 0}}});
    for (uint32_t id : {2, 3, 4, 5, 6, 9, 22, 23, 24, 25, 27, 29, 30, 31, 32, 33, 45})
      l.push_back({id, 32, {{"value", 4, 0}}});
    // The texts are packed without gaps from 12 up to 477, where printsavepassword ends (468 + 9).
    // The next field is a u32 and starts at 480, the next multiple of four. The offsets must agree
    // with API_PRINT_METHOD_RECORD, since nothing here checks them against it.
    l.push_back({10, (int)sizeof(API_PRINT_METHOD_RECORD),
                 {{"method", 4, 0}, {"flags", 8, 0}, {"userid", 12, 9}, {"jobpassword4", 21, 5},
                  {"storedpassword4", 26, 5}, {"owner", 31, 17}, {"document", 48, 17}, {"merge", 65, 65},
                  {"overlay", 130, 260}, {"jobpassword", 390, 9}, {"storedpassword", 399, 9},
                  {"holddocument", 408, 17}, {"savedocument", 425, 17}, {"savepassword", 442, 9},
                  {"printsavedocument", 451, 17}, {"printsavepassword", 468, 9}, {"shared", 480, 0}}});
    l.push_back({26, (int)sizeof(API_USER_ID_RECORD), {{"flags", 8, 0}, {"userid", 12, 9}}});
    for (uint32_t id : {34, 38, 48, 49, 52, 53, 57, 61, 69, 72, 73, 74, 75, 76, 77, 78, 257, 263, 265, 266, 268})
      l.push_back({id, 32, {{"value", 4, 0}}});
    l.push_back({35, 32, {{"cyan", 4, 0}, {"magenta", 8, 0}, {"yellow", 12, 0}, {"black", 16, 0}}});
    for (uint32_t id : {39, 40, 41, 42, 46, 267, 269})
      l.push_back({id, 32, {{"value", 8, kI16}, {"text", 10, kI16}, {"line", 12, kI16}, {"image", 14, kI16}}});
    std::vector<RecordField> balance;
    static const char* const kBalanceNames[] = {"red", "green", "blue", "textred", "textgreen", "textblue",
                                                "linered", "linegreen", "lineblue", "imagered", "imagegreen",
                                                "imageblue"};
    // Twelve signed 16-bit values from offset 8: red at 8, green at 10, and so on to imageblue at
    // 8 + 2 * 11 = 30, which ends exactly at the record's 32 bytes.
    for (int n = 0; n < 12; ++n) balance.push_back({kBalanceNames[n], 8 + 2 * n, kI16});
    l.push_back({43, 32, balance});
    l.push_back({50, (int)sizeof(API_JOB_INFO_RECORD),
                 {{"sub", 4, 0}, {"dataversion", 8, 32}, {"value", 24, 0}, {"size", 28, 0}, {"text", 40, 260}}});
    l.push_back({54, 32, {{"mode", 4, 0}}});
    // Name and comment sit where record 1 has them. The comment ends at 814, so the number follows
    // at the next multiple of four, 816, and reaches to 820.
    l.push_back({56, (int)sizeof(API_PRESET_NUMBER_RECORD), {{"number", 816, 0}, {"name", 264, 37}, {"comment", 301, 513}}});
    l.push_back({59, (int)sizeof(API_AUTH_USER_RECORD), {{"mode", 4, 0}, {"user", 8, 257}, {"password", 265, 257}}});
    l.push_back({60, (int)sizeof(API_AUTH_SECURE_RECORD), {{"mode", 4, 0}, {"key", 8, 33}}});
    l.push_back({63, (int)sizeof(API_TRAY_INFO_RECORD),
                 {{"tray", 4, 0}, {"paper", 8, 0}, {"orientation", 12, 0}, {"media", 16, 0}, {"lock", 20, 0},
                  {"lengthmax", 24, 0}, {"lengthmin", 28, 0}, {"widthmax", 32, 0}, {"widthmin", 36, 0},
                  {"lengthmax2", 40, 0}, {"lengthmin2", 44, 0}, {"widthmax2", 48, 0}, {"widthmin2", 52, 0}}});
    l.push_back({262, 32, {{"printmacro", 4, 0}, {"balancemacro", 8, 0}, {"usermacro", 12, 0}, {"use", 28, 0}}});
    l.push_back({264, 32, {{"value", 4, 0}, {"on", 28, 0}}});
    // Shared by all the ids in the loop below. The on field lies in the last four bytes of the
    // 32-byte record, apart from the values, and the 5 in the loop must follow the length of this
    // array.
    RecordField function[] = {{"type", 4, 0}, {"value2", 8, 0}, {"value3", 12, 0}, {"value4", 16, 0}, {"on", 28, 0}};
    for (uint32_t id : {11, 12, 13, 14, 15, 18, 19, 20, 21, 51, 58, 62, 64, 65, 68, 70, 71, 79})
      l.push_back({id, 32, {function, function + 5}});
    l.push_back({17, 32, {{"number", 4, 0}, {"on", 28, 0}}});
    l.push_back({66, 32, {{"value", 4, 0}}});
    l.push_back({16, (int)sizeof(API_WATERMARK_RECORD),
                 {{"kind", 4, 0}, {"position", 8, 0}, {"opaque", 12, 0}, {"page", 16, 0}, {"style", 20, 0},
                  {"effect", 24, 0}, {"colour", 28, 0}, {"density", 32, 0}, {"size", 36, 0}, {"angle", 40, 0},
                  {"text", 44, 33}, {"font", 77, 32}, {"path", 109, 263}, {"pitch", 372, 0}, {"textpattern", 376, 0},
                  {"tilepattern", 380, 0}, {"tilecolour", 384, 0}, {"tiledensity", 388, 0}, {"tilemask", 392, 0},
                  {"tileflags", 396, 0}, {"secret", 400, 0}, {"twoplanes", 412, 0}, {"order", 416, 0}}});
    l.push_back({47, (int)sizeof(API_HEADER_FOOTER_RECORD),
                 {{"flags", 4, 0}, {"font", 8, 32}, {"size", 40, 0}, {"dateposition", 44, 0}, {"dateform", 48, 0},
                  {"pageposition", 52, 0}, {"pageform", 56, 0}, {"stringposition", 60, 0}, {"stringform", 64, 0},
                  {"string", 68, 33}, {"order", 104, 0}}});
    l.push_back({55, (int)sizeof(API_COPY_PROTECT_RECORD),
                 {{"mode", 4, 0}, {"colour", 8, 0}, {"density", 12, 0}, {"mask", 16, 0}, {"switchpattern", 20, 0},
                  {"text", 24, 65}, {"font", 89, 32}, {"size", 124, 0}, {"style", 128, 0}, {"angle", 132, 0},
                  {"position", 136, 0}, {"pitch", 140, 0}, {"reverse", 144, 0}, {"effect", 148, 0}}});
    l.push_back({67, (int)sizeof(API_CHAPTER_RECORD),
                 {{"on", 4, 0}, {"operation", 8, 0}, {"count", 12, 0}, {"row", 16, 0}, {"first", 20, 0},
                  {"kind", 24, 0}, {"tray", 28, 0}, {"print", 32, 0}, {"last", 36, 0}}});
    return l;
  }();
  for (const RecordLayout& l : layouts)
    if (l.id == id) return &l;
  return nullptr;
}

// Why the settings file `path` of a preset record was refused as a file (API_ERROR_FILE), in the words the
// driver's dialogs use: not there, a folder in its place, unreadable, or damaged (read whole, and no settings
// of the driver in it); "" for a path that is not on the machine.
std::string PresetFileCause(const std::string& path) {
  // The caller asks for this after the driver has already refused the record with API_ERROR_FILE.
  // The checks run from the outermost cause inwards, and the last return rests on that earlier
  // refusal: this function does not look at the file's contents itself.
  std::string host;
  // A path must begin with a drive, as in C:\x, and map to a host path. Otherwise there is nothing
  // to examine, and the empty answer makes the caller print no cause.
  if (path.size() < 3 || path[1] != ':' || !kvhost::HostPathOf(path, &host)) return "";
  struct stat st;
  if (::stat(host.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? "the settings file " + path + " is not there"
                                               : "cannot read " + path + ": " + kvp::ErrnoCauseWords(errno);
  // Tested before the open, because opening a directory for reading can succeed on the host and
  // would then be reported as a damaged file.
  if (S_ISDIR(st.st_mode)) return path + ": " + kvp::kFolderInTheWayWords;
  if (std::ifstream in(host, std::ios::binary); !in) return "cannot read " + path + ": " + kvp::ErrnoCauseWords(errno);
  return "the settings file " + path + " is damaged: it holds no settings of this driver";
}

// The words are printed beside the number, so a code missing from this list still shows its value
// and is merely called "other".
const char* ErrorName(int code) {
  switch (code) {
    case API_ERROR_NONE: return "none";
    case API_ERROR_FLAGS: return "flags not accepted";
    case API_ERROR_UNSUPPORTED: return "not supported";
    case API_ERROR_CAPS_REFUSED: return "capability refused";
    case API_ERROR_NO_INPUT: return "no record or DEVMODE it reads";
    case API_ERROR_VERSION: return "record version";
    case API_ERROR_REFUSED: return "refused";
    case API_ERROR_FONT: return "font not installed";
    case API_ERROR_NO_STAMP: return "no stamp";
    case API_ERROR_FILE: return "file refused";
    case API_ERROR_CHARACTERS: return "characters not allowed";
    case API_ERROR_JOB_SET: return "job information cannot be set";
    case API_ERROR_JOB_GET: return "job information cannot be read";
    case API_ERROR_NOT_ADMIN: return "not an administrator";
    case API_ERROR_COMBINATION: return "combination not valid";
    case API_ERROR_GENERAL: return "general failure";
    case API_ERROR_DEVICE: return "device query failed";
    case API_ERROR_DEVICE_BUSY: return "device query failed: no answer";
    case API_ERROR_DEVICE_ACCESS: return "device query failed: refused";
    case API_ERROR_USER_QUALITY: return "user quality not selected";
    case API_ERROR_PRESET_LOAD: return "settings file of another version";
    case API_ERROR_TERMINAL_SERVER: return "terminal-server mode";
  }
  return "other";
}

// Takes "--NAME N" options of a call from args[i] on; false when one lacks its number.
// The number after option `name` (decimal or 0x hexadecimal) when args[i] is that option; false for a
// missing value, one of another form or one outside [low, high] (never wrapped into the range).
bool TakeNumber(const std::vector<std::string>& args, size_t& i, const char* name, long long low, long long high,
                long long* value) {
  // When args[i] is some other word the function returns true and leaves i and value alone.
  // Callers can therefore chain several options in a row, and false is left to mean a bad or
  // missing number. On false, i has not moved either.
  if (i < args.size() && args[i] == name) {
    if (i + 1 >= args.size()) return false;
    const std::string& text = args[i + 1];
    char* end = nullptr;
    errno = 0;
    // Parsed as long long so that the whole unsigned 32-bit range fits and can be compared with
    // the bounds: 4294967295 is accepted for --version, and 4294967296 is refused instead of
    // becoming 0.
    long long n = std::strtoll(text.c_str(), &end, 0);
    // The empty text needs its own test, since strtoll then stops at the closing zero and *end
    // alone would pass it as 0. A text such as 12x is caught by *end.
    if (text.empty() || *end || errno == ERANGE || n < low || n > high) return false;
    *value = n;
    i += 2;
  }
  return true;
}

// F is deduced from the member passed in, so the cast always matches the declared type of that
// export. A missing export is reported here by name, which is why RunApi adds no message of its
// own when a bind fails.
template <typename F>
bool Bind(HMODULE m, const char* name, F& f) {
  f = reinterpret_cast<F>(GetProcAddress(m, name));
  if (!f) std::fprintf(stderr, "kvhost: %s is not exported by the library\n", name);
  return f != nullptr;
}

// An unlisted size gives an empty text, not an error. PrintDevmode prints the code in front of it,
// so the paper can still be identified.
const char* PaperName(int code) {
  switch (code) {
    case 1: return "Letter";
    case 5: return "Legal";
    case 8: return "A3";
    case 9: return "A4";
    case 12: return "B4";
    case 17: return "11x17";
    case 256: return "custom";
  }
  return "";
}

// A 32-bit setting of the DEVMODE's private part, by the template dictionary; 0 when it has none there.
LONG PrivateLong(const API_DRIVER_DEVMODEW& dm, WORD id) {
  // The template dictionary tells where a setting lives. An id it does not know, or one stored
  // outside the DEVMODE, gives 0, which the caller cannot tell from a stored 0.
  const ITEM_DESC* row = StgDictFindItem(StgGetTemplateDictionary(), id);
  if (!row || StgTypeBlock(row->type) != STG_BLOCK_DEVMODE) return 0;
  const std::vector<BYTE> bytes = kvhost::DevmodeSettingBytes(*row, reinterpret_cast<const BYTE*>(&dm), sizeof dm);
  // A setting of another width is answered with 0, so the copy below neither reads past the bytes
  // nor fills v in part.
  if (bytes.size() != sizeof(int32_t)) return 0;
  int32_t v = 0;
  std::memcpy(&v, bytes.data(), sizeof v);
  return LONG(v);
}

// The paper's sides in tenths of a millimetre: a custom size's public sides as the driver reads them, so a
// side longer than its 16-bit field is shown whole from the private part.
void PaperSides(const API_DRIVER_DEVMODEW& dm, LONG* width, LONG* length) {
  const API_DEVMODEW& p = dm.pub;
  *width = p.dmPaperWidth, *length = p.dmPaperLength;
  // For a standard size the public fields are the answer. Just the custom size goes on to the
  // private part, where the sides are reconciled in dots and then turned back into metric lengths.
  if (p.dmPaperSize != DMPAPER_USER) return;
  LONG w = 0, l = 0;
  StgPublicSidesDots(PrivateLong(dm, sid::rdmPaperFreeSizeWidth), PrivateLong(dm, sid::rdmPaperFreeSizeLength),
                     p.dmPaperWidth, p.dmPaperLength, &w, &l);
  *width = StgSideLength(STG_UNIT_METRIC, w);
  *length = StgSideLength(STG_UNIT_METRIC, l);
}

// Everything but the sides of a custom paper comes from the public part. Sides are in tenths of a
// millimetre, so a width of 2100 prints as 210.0 mm.
void PrintDevmode(const API_DRIVER_DEVMODEW& dm) {
  const API_DEVMODEW& p = dm.pub;
  LONG width = 0, length = 0;
  PaperSides(dm, &width, &length);
  std::printf("  paper       %d %s (%.1f x %.1f mm)\n", p.dmPaperSize, PaperName(p.dmPaperSize), width / 10.0,
              length / 10.0);
  std::printf("  orientation %s\n", p.dmOrientation == 2 ? "landscape" : "portrait");
  std::printf("  copies      %d\n", p.dmCopies);
  std::printf("  source      %d\n", p.dmDefaultSource);
  std::printf("  resolution  %d x %d dpi\n", p.dmPrintQuality, p.dmYResolution);
  std::printf("  colour      %s\n", p.dmColor == 2 ? "colour" : "monochrome");
  std::printf("  collate     %s\n", p.dmCollate ? "on" : "off");
}

// Takes an optional "--out FILE" at args[i].
bool TakeOut(const std::vector<std::string>& args, size_t& i, std::string* out) {
  // A missing --out is no error: the answer is true and out keeps its value, which the caller
  // tests for emptiness. False means that the option stood last without a file name.
  if (i < args.size() && args[i] == "--out") {
    if (i + 1 >= args.size()) return false;
    *out = args[i + 1];
    i += 2;
  }
  return true;
}

// Runs in stages, each undoing the earlier ones when it fails: find and load the library, bind the
// exports, convert the printer name, open the connection. The calls then run from left to right
// over that one connection, so what an earlier call changes can be seen by a later one. Words are
// parsed as they are reached, so a mistake late in the line shows up after the calls before it
// have already run.
int RunApi(const std::vector<std::string>& args) {
  if (args.size() < 2) return kvhost::UsageError(kvhost::Usage("api"));
  const std::string& printerName = args[0];
  // Every output of the line against every DEVMODE file a merge of the line reads.
  if (int refused = kvhost::RefuseLineOutputsOverInputs("api", args, "merge")) return refused;
  std::u16string path;
  std::string error;
  if (!kvhost::SettingsLibraryPath(printerName, &path, &error)) return kvhost::Failed(error);
  HMODULE lib = LoadLibraryW(path.c_str());
  if (!lib) return kvhost::Failed("cannot load " + kvp::ToUtf8(path) + " (run kvhost setup)");
  Exports x{};
  // The chain stops at the first export that is missing, so one name is reported, and the members
  // after it stay null from the initialisation above.
  bool bound = Bind(lib, "ZARNDrvCheckAPIVer", x.checkVersion) && Bind(lib, "ZARNDrvEnable", x.enable) &&
               Bind(lib, "ZARNDrvInit", x.init) && Bind(lib, "ZARNDrvDisable", x.disable) &&
               Bind(lib, "ZARNDrvGetLastError", x.lastError) && Bind(lib, "ZARNDrvGetDevmode", x.getDevmode) &&
               Bind(lib, "ZARNDrvGetDevmodeEx", x.getDevmodeEx) &&
               Bind(lib, "ZARNDrvSaveQualityData", x.saveQuality) &&
               Bind(lib, "ZARNDrvRestoreQualityData", x.restoreQuality) && Bind(lib, "ZARNDrvGetCaps", x.getCaps) &&
               Bind(lib, "ZARNDrvSetStatus", x.setStatus) && Bind(lib, "ZARNDrvGetStatus", x.getStatus);
  if (!bound) {
    FreeLibrary(lib);
    return kvhost::kExitFailed;
  }
  // The library takes the printer's name as an outside program hands it: text of the machine's code page.
  std::string ansiName;
  if (!kvhost::ApiPrinterName(printerName, "cannot open a driver-API connection", &ansiName, &error)) {
    FreeLibrary(lib);
    return kvhost::Failed(error);
  }
  // Cleared first so that the last error read after a refused open does not come from an earlier
  // platform call.
  SetLastError(ERROR_SUCCESS);
  API_HANDLE h = x.enable(ansiName.c_str());
  if (!h) {
    // The open answers why it refused as its last error, in the words every road of the driver uses.
    const DWORD why = GetLastError();
    // The cause was saved before this line because unloading the library may change the last
    // error.
    FreeLibrary(lib);
    return kvhost::Failed("cannot open a driver-API connection on '" + printerName + "'" +
                          kvhost::ApiOpenRefusalCause(printerName, why));
  }
  // Keeps the worst news of the line. A failed call sets it and the loop goes on with the next
  // call; no later success sets it back to kExitDone. A usage error ends the loop, because the
  // words after it can no longer be assigned to calls.
  int rc = kvhost::kExitDone;
  bool statusSet = false;
  // There is no step in the loop header: each call moves i past its own arguments, and a branch
  // that uses continue must already have done so, or its words would be taken as calls.
  for (size_t i = 1; i < args.size() && rc != kvhost::kExitUsage;) {
    const std::string call = args[i++];
    if (call == "version") {
      std::printf("version: %d\n", x.checkVersion(ansiName.c_str()));
    } else if (call == "error") {
      std::printf("last error: %d\n", x.lastError(h));
    } else if (call == "init") {
      if (i >= args.size()) {
        rc = kvhost::UsageError("init needs a version");
        break;
      }
      char* end = nullptr;
      long version = std::strtol(args[i].c_str(), &end, 10);
      // The empty text and trailing characters are refused, and the upper bound keeps the value
      // within the int32_t field of the record.
      if (args[i].empty() || *end || version < 0 || version > 0x7fffffffL) {
        rc = kvhost::UsageError("init needs a version number, not '" + args[i] + "'");
        break;
      }
      API_INIT_RECORD record{sizeof(API_INIT_RECORD), int32_t(version)};
      std::printf("init %s: %d\n", args[i].c_str(), x.init(h, &record));
      ++i;
    } else if (call == "devmode" || call == "merge") {
      // Without a mode word, devmode asks for the defaults, but after a successful set on this
      // line it asks for a refresh, so that the answer is taken after the change.
      int flags = statusSet ? API_DEVMODE_REFRESH : API_DEVMODE_DEFAULTS;
      std::string in, out;
      if (call == "merge") {
        if (i >= args.size()) {
          rc = kvhost::UsageError("merge needs a DEVMODE file");
          break;
        }
        in = args[i++];
        flags = API_DEVMODE_MERGE;
      } else {
        // Reads words until one it does not know, which is then --out or the next call. A mode
        // word first clears the low three bits, so the last mode given wins, while the + words add
        // to the flags. In "devmode rebuild refresh" the mode is refresh.
        for (; i < args.size(); ++i) {
          const std::string& a = args[i];
          if (a == "defaults") flags = (flags & ~7) | API_DEVMODE_DEFAULTS;
          else if (a == "rebuild") flags = (flags & ~7) | API_DEVMODE_REBUILD;
          else if (a == "refresh") flags = (flags & ~7) | API_DEVMODE_REFRESH;
          else if (a == "+query") flags |= API_DEVMODE_QUERY;
          else if (a == "+notify") flags |= API_DEVMODE_NOTIFY;
          else if (a == "+presets") flags |= API_DEVMODE_PRESETS;
          else break;
        }
      }
      // Read after the mode words, so --out has to follow them. In "devmode --out f defaults" the
      // word defaults is left over and is taken as the next call.
      if (!TakeOut(args, i, &out)) {
        rc = kvhost::UsageError("--out needs a file");
        break;
      }
      API_DRIVER_DEVMODEW dm{};
      int32_t size;
      std::vector<BYTE> bytes;
      if (call == "merge") {
        // The library reads as much as the DEVMODE claims: the file must hold it.
        if (!kvhost::ReadDevmodeFile(in, &bytes, &error)) {
          rc = kvhost::Failed(error);
          continue;
        }
        size = x.getDevmodeEx(h, flags, &dm, bytes.data());
        std::printf("merge %s: %d\n", in.c_str(), size);
      } else {
        size = x.getDevmode(h, flags, &dm);
        std::printf("devmode 0x%x: %d\n", flags, size);
      }
      // Success is the exact size of the structure. Any other answer counts as a failure, and dm
      // is then neither printed nor written.
      if (size != (int32_t)sizeof dm) {
        const int e = x.lastError(h);
        std::printf("  last error %d (%s)\n", e, ErrorName(e));
        // A DEVMODE the library takes for none is named with what is wrong with it.
        if (const std::string notRead = call == "merge" && e == API_ERROR_NO_INPUT ? kvhost::DevmodeNotRead(in, bytes) : "";
            !notRead.empty())
          std::printf("  %s\n", notRead.c_str());
        rc = kvhost::kExitFailed;
        continue;
      }
      PrintDevmode(dm);
      // The whole structure goes to the file, private part included, and not just the fields
      // printed above.
      if (!out.empty()) {
        std::string error;
        if (kvhost::WriteOutputFile(out, &dm, sizeof dm, &error))
          std::printf("  written to %s\n", out.c_str());
        else
          rc = kvhost::Failed(error);
      }
    } else if (call == "get" || call == "set") {
      if (i >= args.size()) {
        rc = kvhost::UsageError(call + " needs a status id");
        break;
      }
      uint32_t id = (uint32_t)std::strtoul(args[i++].c_str(), nullptr, 0);
      // May be null. The call still goes ahead for an id without a layout, but no field can then
      // be set or shown by name.
      const RecordLayout* layout = FindLayout(id);
      std::vector<std::pair<std::string, std::string>> values;
      // -1 stands for "no --version given". The wider type keeps it apart from every version that
      // can be typed, 0 included.
      long long version = -1, mode = 0;
      bool usage = false;
      while (i < args.size()) {
        size_t eq = args[i].find('=');
        // A word with = is a field unless it begins with --. So --version=3 is not a field, and
        // not the option either; it ends this call and is read as the next one.
        if (eq != std::string::npos && args[i].rfind("--", 0) != 0) {
          values.emplace_back(args[i].substr(0, eq), args[i].substr(eq + 1));
          ++i;
        } else if (args[i] == "--version" || (call == "set" && args[i] == "--mode")) {
          // Both options are tried in turn, each doing nothing when its name is not at args[i].
          // "--version 2 --mode 1" is thus taken in one pass, and a bad number in either one leads
          // to the same usage error.
          if (!TakeNumber(args, i, "--version", 0, 0xFFFFFFFFll, &version) ||
              !TakeNumber(args, i, "--mode", INT32_MIN, INT32_MAX, &mode)) {
            usage = true;
            break;
          }
        } else {
          break;
        }
      }
      if (usage) {
        rc = kvhost::UsageError("--version takes a number from 0 to 4294967295, --mode one from -2147483648 to "
                                "2147483647");
        break;
      }
      // Records the host knows are laid out by name; others travel as 32 bytes holding the version.
      int size = layout ? layout->size : 32;
      // At least 824 bytes even for a 32-byte record, all zero, so fields that are not named on
      // the line travel as 0 and texts as empty.
      std::vector<char> record((size_t)std::max(size, 824), 0);
      uint32_t v = version >= 0 ? (uint32_t)version : 1;
      static const std::vector<RecordField> kNoFields;
      const std::vector<RecordField>& fields = layout ? layout->fields : kNoFields;
      bool bad = false;
      for (auto& [name, text] : values) {
        const RecordField* f = nullptr;
        for (const RecordField& g : fields)
          if (name == g.name) f = &g;
        if (!f) {
          rc = kvhost::UsageError("status " + std::to_string(id) + " has no field '" + name + "'");
          bad = true;
          break;
        }
        // This test comes first because kI16 is non-zero and would otherwise be taken for a text
        // width.
        if (f->textBytes == kI16) {
          int16_t n = (int16_t)std::strtol(text.c_str(), nullptr, 0);
          std::memcpy(record.data() + f->offset, &n, 2);
        } else if (f->textBytes) {
          // One byte is kept for the closing zero: a field of width 9 takes 8 bytes, and a text of
          // 9 is refused, not cut short. The copy below relies on this, as it writes the zero as
          // well.
          if ((int)text.size() >= f->textBytes) {
            rc = kvhost::UsageError("'" + name + "' holds at most " + std::to_string(f->textBytes - 1) + " bytes");
            bad = true;
            break;
          }
          std::memcpy(record.data() + f->offset, text.c_str(), text.size() + 1);
        } else {
          // Signed parsing lets a negative value be typed: -1 is stored as 0xFFFFFFFF, and get
          // prints it as -1 again.
          uint32_t n = (uint32_t)std::strtol(text.c_str(), nullptr, 0);
          std::memcpy(record.data() + f->offset, &n, 4);
        }
      }
      // The breaks above left just the loop over the values. This one leaves the loop over the
      // calls, before the driver sees a half-filled record.
      if (bad) break;
      // The cause of a preset record's settings file refused, after the answer.
      auto fileCause = [&] {
        for (const auto& [name, text] : values)
          if (name == "path")
            if (const std::string cause = PresetFileCause(text); !cause.empty()) std::printf("  %s\n", cause.c_str());
      };
      if (call == "get" && version < 0) {
        // Version 0 asks the driver for its own version of the record.
        std::vector<char> probe(record);
        // The probe is a copy, so what the driver writes into it does not reach the record of the
        // real call. If the probe is refused, v stays 1 and the real call below reports the error.
        // An explicit --version 0 skips the probe.
        if (x.getStatus(h, id, probe.data(), 0) != -1) std::memcpy(&v, probe.data(), 4);
      }
      std::memcpy(record.data(), &v, 4);
      if (call == "set") {
        // One bit for each item number from 1 to 512, which is 64 bytes.
        BYTE map[64] = {};
        int answer = x.setStatus(h, id, record.data(), map, (int32_t)mode);
        // A set that failed on a store hands on the store's cause as the platform's last error (and
        // nothing else): the connection's own error, the general one, cannot say why.
        const DWORD storeCause = answer == -1 ? GetLastError() : DWORD(ERROR_SUCCESS);
        std::printf("set %u: %d", id, answer);
        if (answer == -1) {
          int e = x.lastError(h);
          std::printf(" (last error %d %s)\n", e, ErrorName(e));
          if (storeCause != ERROR_SUCCESS)
            std::printf("  the change could not be stored in the printer's settings (%s)\n",
                        kvhost::ErrorCause(storeCause).c_str());
          if (e == API_ERROR_FILE && id == 1) fileCause();
          rc = kvhost::kExitFailed;
          continue;
        }
        // Stays set for the rest of the line and changes what a later devmode without a mode word
        // asks for.
        statusSet = true;
        std::printf("\n  changed:");
        bool any = false;
        // Numbers start at 1 and the highest bit of a byte comes first: 1 is bit 0x80 of map[0], 8
        // is bit 0x01 of map[0], and 10 is bit 0x40 of map[1].
        for (uint32_t n = 1; n <= 512; ++n)
          if (map[(n - 1) / 8] & (0x80 >> ((n - 1) % 8))) std::printf(" %u", n), any = true;
        std::printf("%s\n", any ? "" : " none");
      } else {
        int answer = x.getStatus(h, id, record.data(), v);
        if (answer == -1) {
          int e = x.lastError(h);
          std::printf("get %u: -1 (last error %d %s)\n", id, e, ErrorName(e));
          if (e == API_ERROR_FILE && id == 1) fileCause();
          rc = kvhost::kExitFailed;
          continue;
        }
        // The version is read back from the record, so the line shows what it holds after the
        // call, which may differ from the version asked for.
        uint32_t filled = 0;
        std::memcpy(&filled, record.data(), 4);
        std::printf("get %u: version %u, size %d\n", id, filled, answer);
        for (const RecordField& f : fields) {
          // A field is shown only when it lies wholly within the bytes the driver answered. With
          // an answer of 32, a text at 12 of width 9 ends at 21 and is printed, while one at 65 of
          // width 65 is skipped.
          if (f.offset + (f.textBytes == kI16 ? 2 : f.textBytes ? f.textBytes : 4) > answer) continue;
          if (f.textBytes == kI16) {
            int16_t n = 0;
            std::memcpy(&n, record.data() + f.offset, 2);
            std::printf("  %-12s %d\n", f.name, n);
          } else if (f.textBytes) {
            // The length is bounded by the field's width, so a text that fills its field without a
            // closing zero does not run on into the next field.
            std::string t(record.data() + f.offset, strnlen(record.data() + f.offset, f.textBytes));
            std::printf("  %-12s %s\n", f.name, t.c_str());
          } else {
            int32_t n = 0;
            std::memcpy(&n, record.data() + f.offset, 4);
            std::printf("  %-12s %d\n", f.name, n);
          }
        }
      }
    } else if (call == "save-quality") {
      // The answer is printed as it is and does not affect the exit code; restore-quality,
      // version, error and init behave the same way.
      std::printf("save-quality: %d\n", x.saveQuality(h));
    } else if (call == "restore-quality") {
      std::printf("restore-quality: %d\n", x.restoreQuality(h));
    } else if (call == "caps") {
      if (i < args.size() && args[i] == "all") {
        PrintAllCapabilities(x.getCaps, h);
        ++i;
        continue;
      }
      size_t first = i;
      // Takes ids until the first word that is not a 32-bit number, which becomes the next call:
      // "caps 1 0x10 version" prints capabilities 1 and 16 and then runs version.
      for (char* end = nullptr; i < args.size(); ++i) {
        unsigned long id = std::strtoul(args[i].c_str(), &end, 0);
        if (args[i].empty() || *end || id > 0xFFFFFFFFul) break;
        PrintCapability(x.getCaps, h, (uint32_t)id);
      }
      // No id was taken, so the word after caps is missing or is not a number.
      if (i == first) rc = kvhost::UsageError("caps needs capability ids or 'all'");
    } else if (call == "allcaps") {
      if (!PrintAllCapsRecord(x.getCaps, h)) {
        const int e = x.lastError(h);
        std::printf("  last error %d (%s)\n", e, ErrorName(e));
        rc = kvhost::kExitFailed;
      }
    } else {
      rc = kvhost::UsageError("unknown call '" + call + "'");
    }
  }
  // Once the connection is open, each way out of the loop comes through here, usage errors
  // included. The order matters: disable is code inside the library, so it must run before the
  // library is unloaded.
  x.disable(h);
  FreeLibrary(lib);
  return rc;
}

}  // namespace

KVHOST_COMMAND("api", RunApi);
