// The calls an application, the spooler, the graphics engine and an outside program make on the driver
// set, written once for two kinds of process: a long one that makes many of them one after another and
// keeps the driver's libraries loaded between them (whatever the libraries keep lives on), and a new one
// that makes a single call and ends (tests/judge/kept_call.cpp), whose answer is what the long one's must
// be. A call answers its bytes as a list of named items: what each step returned, its last error where
// it failed, and the records it handed out, with nothing in them that differs from one process to the
// next (handles, addresses).
//
// No test framework here: the program that makes the single call includes this header too.
#pragma once
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kvdrvexc.h"
#include "kvplat/devmode.h"
#include "kvplat/drvcontract.h"
#include "kvplat/engine.h"
#include "kvplat/error.h"
#include "kvplat/module.h"
#include "kvplat/profile.h"
#include "kvplat/spooler.h"
#include "kvplat/text.h"
#include "kvplat/uiscript.h"

namespace kvtest {

// What a call does.
enum KeptRoad {
  kDocProps,  // DocumentPropertiesW, silent: the caller's DEVMODE in, the driver's out
  kConvert,   // the spooler's conversion: the interface library's DrvConvertDevMode
  kCaps,      // DeviceCapabilitiesW for every index, each count and then its list
  kSheet,     // the document sheet opened on the caller's DEVMODE and closed with OK
  kEngine,    // the graphics engine's device context of the printer (EnablePdev)
  kApi,       // a connection of the driver API: its defaults, every capability, some status items
  kKeptRoads
};
inline const char* const kKeptRoadNames[kKeptRoads] = {"docprops", "convert", "caps", "sheet", "engine", "api"};

// The caller's DEVMODE: none (the driver's default), the printer's own cut to its public part (as an
// application hands one in), or the printer's own in the driver's older format (as a program of the
// driver's earlier version kept it).
enum KeptInput { kDriverDefault, kPublicOnly, kOlderFormat, kKeptInputs };
inline const char* const kKeptInputNames[kKeptInputs] = {"default", "public", "older"};

struct KeptCall {
  KeptRoad road = kDocProps;
  KeptInput input = kDriverDefault;
  std::u16string printer;
};

// "ROAD INPUT PRINTER", the printer's name being the rest of the text: how a call is named on the command
// line of the program that makes it alone.
inline std::string KeptCallText(const KeptCall& c) {
  return std::string(kKeptRoadNames[c.road]) + " " + kKeptInputNames[c.input] + " " + kvp::ToUtf8(c.printer);
}
inline bool ParseKeptCall(const std::string& text, KeptCall* c) {
  const size_t a = text.find(' '), b = a == std::string::npos ? a : text.find(' ', a + 1);
  if (b == std::string::npos || b + 1 >= text.size()) return false;
  const std::string road = text.substr(0, a), input = text.substr(a + 1, b - a - 1);
  const auto r = std::find_if(std::begin(kKeptRoadNames), std::end(kKeptRoadNames), [&](const char* n) { return road == n; });
  const auto i = std::find_if(std::begin(kKeptInputNames), std::end(kKeptInputNames), [&](const char* n) { return input == n; });
  if (r == std::end(kKeptRoadNames) || i == std::end(kKeptInputNames)) return false;
  c->road = KeptRoad(r - std::begin(kKeptRoadNames));
  c->input = KeptInput(i - std::begin(kKeptInputNames));
  c->printer = kvp::FromUtf8(text.substr(b + 1));
  return true;
}

// What a call answered: named items in the order the call made them.
struct KeptAnswer {
  std::vector<std::pair<std::string, std::string>> items;

  void Bytes(const std::string& name, const void* p, size_t n) {
    items.emplace_back(name, std::string(static_cast<const char*>(p), n));
  }
  void Number(const std::string& name, long long v) { items.emplace_back(name, std::to_string(v)); }
  void Text(const std::string& name, const std::string& v) { items.emplace_back(name, v); }

  // One line an item: its name, its length and its bytes in hex.
  std::string Serialized() const {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (const auto& [name, bytes] : items) {
      out += name + "\t" + std::to_string(bytes.size()) + "\t";
      for (unsigned char ch : bytes) {
        out += kHex[ch >> 4];
        out += kHex[ch & 15];
      }
      out += "\n";
    }
    return out;
  }
  // The answer of Serialized(); false for text that is not one.
  static bool Parse(const std::string& text, KeptAnswer* a) {
    a->items.clear();
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = text.find('\n', at), tab = text.find('\t', at);
      if (end == std::string::npos || tab == std::string::npos || tab > end) return false;
      const size_t tab2 = text.find('\t', tab + 1);
      if (tab2 == std::string::npos || tab2 > end) return false;
      const std::string hex = text.substr(tab2 + 1, end - tab2 - 1);
      if (hex.size() % 2 || std::to_string(hex.size() / 2) != text.substr(tab + 1, tab2 - tab - 1)) return false;
      std::string bytes(hex.size() / 2, '\0');
      for (size_t i = 0; i < bytes.size(); ++i) {
        auto nibble = [](char h) { return h >= 'a' ? h - 'a' + 10 : h - '0'; };
        bytes[i] = char(nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]));
      }
      a->items.emplace_back(text.substr(at, tab - at), std::move(bytes));
      at = end + 1;
    }
    return true;
  }
};

// Where two answers differ, an item at a time: the item's name (empty once the two part in their items
// themselves, after which nothing more is compared) and the difference in words: the byte where the
// bytes first part and a few bytes from there of each, or both texts.
struct KeptDifference {
  std::string item, words;
};
inline std::vector<KeptDifference> KeptAnswerDifferences(const KeptAnswer& got, const KeptAnswer& fresh) {
  auto show = [](const std::string& bytes, size_t from) {
    std::string out;
    char hex[4];
    for (size_t i = from; i < bytes.size() && i < from + 16; ++i) {
      std::snprintf(hex, sizeof hex, "%02x", unsigned(static_cast<unsigned char>(bytes[i])));
      out += hex;
    }
    return out.empty() ? std::string("(end)") : out;
  };
  auto printable = [](const std::string& b) {
    return std::all_of(b.begin(), b.end(), [](char ch) { return ch >= 0x20 && ch < 0x7f; });
  };
  std::vector<KeptDifference> out;
  const size_t n = std::min(got.items.size(), fresh.items.size());
  for (size_t i = 0; i < n; ++i) {
    const auto& [name, bytes] = got.items[i];
    const auto& [freshName, freshBytes] = fresh.items[i];
    if (name != freshName) {
      out.push_back({"", "item " + std::to_string(i) + " is \"" + name + "\", fresh \"" + freshName + "\""});
      return out;
    }
    if (bytes == freshBytes) continue;
    if (printable(bytes) && printable(freshBytes)) {
      out.push_back({name, name + " \"" + bytes + "\", fresh \"" + freshBytes + "\""});
      continue;
    }
    size_t at = 0;
    while (at < bytes.size() && at < freshBytes.size() && bytes[at] == freshBytes[at]) ++at;
    out.push_back({name, name + " byte " + std::to_string(at) + " of " + std::to_string(bytes.size()) + ": " +
                             show(bytes, at) + ", fresh (of " + std::to_string(freshBytes.size()) + ") " +
                             show(freshBytes, at)});
  }
  if (got.items.size() != fresh.items.size())
    out.push_back({"", std::to_string(got.items.size()) + " items, fresh " + std::to_string(fresh.items.size()) +
                           " (next: \"" + (got.items.size() > n ? got.items[n].first : fresh.items[n].first) + "\")"});
  return out;
}

// Makes calls, keeping what an application keeps between them: for each printer the handle of its last
// call (so that its interface library stays loaded, as the spooler keeps it while a handle is open), the
// interface library it loaded itself for the conversion and the graphics library the engine loaded, and
// the driver API's libraries. A caller that makes one call and is released keeps nothing. What it keeps
// is libraries only: each call looks its driver up again, as the spooler and the engine do for each
// conversion and each device, and a library held is used again only where the lookup names its path, so
// that an answer differs from a new caller's only by what the driver set itself keeps.
class KeptCaller {
 public:
  KeptCaller() = default;
  KeptCaller(const KeptCaller&) = delete;
  KeptCaller& operator=(const KeptCaller&) = delete;
  ~KeptCaller() { Release(); }

  // Closes and unloads everything held.
  void Release() {
    for (auto& [name, h] : held_) {
      if (h.graphicsLoaded) kvp::eng::UnloadDriver(&h.graphics);
      if (h.ui) FreeLibrary(h.ui);
      if (h.printer) ClosePrinter(h.printer);
    }
    held_.clear();
    for (auto& [path, m] : api_) FreeLibrary(m);
    api_.clear();
  }

  KeptAnswer Run(const KeptCall& c) {
    KeptAnswer a;
    Held& h = held_[c.printer];
    std::u16string name = c.printer;
    // Every call opens the printer as a new caller does; the handle of the printer's last call stays open.
    HANDLE printer = nullptr;
    SetLastError(ERROR_SUCCESS);
    const BOOL opened = OpenPrinterW(name.data(), &printer, nullptr);
    a.Number("open", opened ? 0 : static_cast<long long>(GetLastError() ? GetLastError() : 1));
    if (!opened) return a;
    if (h.printer) ClosePrinter(h.printer);
    h.printer = printer;
    std::vector<BYTE> in;
    if (c.input != kDriverDefault && !Input(h, name, c.input, a, &in)) return a;
    auto* dm = in.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(in.data());
    switch (c.road) {
      case kDocProps: DocProps(h, name, dm, a); break;
      case kConvert: Convert(h, name, c.input, in, a); break;
      case kCaps: Caps(name, dm, a); break;
      case kSheet: Sheet(h, name, dm, a); break;
      case kEngine: Engine(h, name, dm, a); break;
      case kApi: Api(h, name, in, a); break;
      default: break;
    }
    return a;
  }

 private:
  struct Held {
    HANDLE printer = nullptr;
    HMODULE ui = nullptr;
    std::u16string uiPath;
    kvp::eng::Driver graphics;
    bool graphicsLoaded = false;
    std::u16string graphicsPath;
  };

  static void Failed(KeptAnswer& a, const std::string& what) { a.Number(what + " error", static_cast<long long>(GetLastError())); }

  // The interface library's DrvConvertDevMode: the printer's driver looked up, and its library loaded
  // unless the one held is of that path.
  PFN_DrvConvertDevMode ConvertEntry(Held& h, KeptAnswer& a) {
    std::vector<BYTE> buf(8192);
    DWORD needed = 0;
    if (!GetPrinterDriverW(h.printer, nullptr, 3, buf.data(), DWORD(buf.size()), &needed)) {
      Failed(a, "driver");
      return nullptr;
    }
    const std::u16string path = reinterpret_cast<DRIVER_INFO_3W*>(buf.data())->pConfigFile;
    if (!h.ui || h.uiPath != path) {
      if (h.ui) FreeLibrary(h.ui);
      h.ui = LoadLibraryW(path.c_str());
      h.uiPath = path;
      if (!h.ui) {
        Failed(a, "interface library");
        return nullptr;
      }
    }
    return reinterpret_cast<PFN_DrvConvertDevMode>(GetProcAddress(h.ui, "DrvConvertDevMode"));
  }

  // The caller's DEVMODE of `input`, built from the printer's own as the spooler answers it; false (and
  // why in the answer) when there is none.
  bool Input(Held& h, std::u16string& name, KeptInput input, KeptAnswer& a, std::vector<BYTE>* in) {
    DWORD needed = 0;
    GetPrinterW(h.printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> info(needed ? needed : 1);
    if (!GetPrinterW(h.printer, 2, info.data(), DWORD(info.size()), &needed)) {
      Failed(a, "printer record");
      return false;
    }
    const DEVMODEW* own = reinterpret_cast<const PRINTER_INFO_2W*>(info.data())->pDevMode;
    if (!own) {
      a.Text("printer DEVMODE", "none");
      return false;
    }
    if (input == kPublicOnly) {
      in->assign(reinterpret_cast<const BYTE*>(own), reinterpret_cast<const BYTE*>(own) + own->dmSize);
      reinterpret_cast<DEVMODEW*>(in->data())->dmDriverExtra = 0;
      a.Bytes("input", in->data(), in->size());
      return true;
    }
    // The older format: the printer's own converted by its driver, as a program of the driver before this
    // one kept it.
    PFN_DrvConvertDevMode convert = ConvertEntry(h, a);
    if (!convert) return false;
    std::vector<BYTE> whole(reinterpret_cast<const BYTE*>(own),
                            reinterpret_cast<const BYTE*>(own) + own->dmSize + own->dmDriverExtra);
    whole.resize(whole.size() + sizeof(DEVMODEW), 0);
    LONG size = 0;
    SetLastError(ERROR_SUCCESS);
    convert(name.data(), nullptr, nullptr, &size, CDM_CONVERT351);
    a.Number("older size", size);
    if (size <= 0 || size > 65536) return false;
    in->assign(size_t(size), 0);
    SetLastError(ERROR_SUCCESS);
    const BOOL ok = convert(name.data(), reinterpret_cast<DEVMODEW*>(whole.data()), reinterpret_cast<DEVMODEW*>(in->data()),
                            &size, CDM_CONVERT351);
    a.Number("older", ok ? size : -static_cast<long long>(GetLastError()));
    if (!ok || size <= 0 || size_t(size) > in->size()) return false;
    in->resize(size_t(size));
    a.Bytes("input", in->data(), in->size());
    return true;
  }

  static void DocProps(Held& h, std::u16string& name, DEVMODEW* in, KeptAnswer& a) {
    SetLastError(ERROR_SUCCESS);
    const LONG size = DocumentPropertiesW(nullptr, h.printer, name.data(), nullptr, nullptr, 0);
    a.Number("size", size);
    if (size <= 0) return Failed(a, "size");
    std::vector<BYTE> out(size_t(size) + sizeof(DEVMODEW), 0);
    SetLastError(ERROR_SUCCESS);
    const LONG r = DocumentPropertiesW(nullptr, h.printer, name.data(), reinterpret_cast<DEVMODEW*>(out.data()), in,
                                       DM_OUT_BUFFER | (in ? DM_IN_BUFFER : 0));
    a.Number("answer", r);
    if (r < 0) return Failed(a, "answer");
    a.Bytes("devmode", out.data(), out.size());
  }

  // As the spooler converts: the size the driver names for its own DEVMODE, then the conversion into a
  // DEVMODE that names the input's versions and public size (the default: the driver's own).
  void Convert(Held& h, std::u16string& name, KeptInput input, std::vector<BYTE>& in, KeptAnswer& a) {
    PFN_DrvConvertDevMode convert = ConvertEntry(h, a);
    if (!convert) return;
    LONG size = 0;
    SetLastError(ERROR_SUCCESS);
    convert(name.data(), nullptr, nullptr, &size, CDM_DRIVER_DEFAULT);
    a.Number("size", size);
    if (size <= 0 || size > 65536) return;
    std::vector<BYTE> out(size_t(size) + sizeof(DEVMODEW), 0);
    auto* o = reinterpret_cast<DEVMODEW*>(out.data());
    DWORD mode = CDM_DRIVER_DEFAULT;
    if (input != kDriverDefault) {
      const auto* i = reinterpret_cast<const DEVMODEW*>(in.data());
      mode = CDM_CONVERT;
      o->dmSpecVersion = i->dmSpecVersion;
      o->dmDriverVersion = i->dmDriverVersion;
      o->dmSize = i->dmSize;
      o->dmDriverExtra = input == kPublicOnly ? WORD(size - i->dmSize) : i->dmDriverExtra;
      size = LONG(o->dmSize) + o->dmDriverExtra;
      in.resize(in.size() + sizeof(DEVMODEW), 0);
    }
    SetLastError(ERROR_SUCCESS);
    const BOOL ok = convert(name.data(), in.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(in.data()), o, &size, mode);
    a.Number("answer", ok);
    a.Number("converted size", size);
    if (!ok) return Failed(a, "answer");
    a.Bytes("devmode", out.data(), out.size());
  }

  static void Caps(std::u16string& name, DEVMODEW* in, KeptAnswer& a) {
    // Every index the contract defines, and one on either side of them.
    for (WORD index = 0; index <= DC_INDEX_END; ++index) {
      const std::string what = "capability " + std::to_string(index);
      SetLastError(ERROR_SUCCESS);
      const DWORD n = DeviceCapabilitiesW(name.data(), nullptr, index, nullptr, in);
      a.Number(what, LONG(n));
      if (n == DWORD(-1)) {
        Failed(a, what);
        continue;
      }
      if (n == 0 || n > 4096) continue;
      std::vector<BYTE> list(size_t(n) * 256, 0);
      const DWORD m = DeviceCapabilitiesW(name.data(), nullptr, index, reinterpret_cast<LPWSTR>(list.data()), in);
      a.Number(what + " filled", LONG(m));
      // The bytes the list wrote (a list's tail stays zero in both processes alike).
      size_t used = list.size();
      while (used > 0 && list[used - 1] == 0) --used;
      a.Bytes(what + " list", list.data(), used);
    }
  }

  static void Sheet(Held& h, std::u16string& name, DEVMODEW* in, KeptAnswer& a) {
    std::vector<BYTE> out(65536, 0);
    kvp::ui::ScriptReset();
    kvp::ui::ClearLogs();
    kvp::ui::ScriptPressOk();
    SetLastError(ERROR_SUCCESS);
    const LONG r = DocumentPropertiesW(nullptr, h.printer, name.data(), reinterpret_cast<DEVMODEW*>(out.data()), in,
                                       DM_IN_PROMPT | DM_OUT_BUFFER | (in ? DM_IN_BUFFER : 0));
    a.Number("answer", r);
    if (r < 0) Failed(a, "answer");
    for (const std::string& e : kvp::ui::ScriptErrors()) a.Text("script", e);
    for (const kvp::ui::MessageBoxRecord& m : kvp::ui::MessageBoxLog()) a.Text("message box", kvp::ToUtf8(m.text));
    kvp::ui::ScriptReset();
    const auto* o = reinterpret_cast<const DEVMODEW*>(out.data());
    if (r >= 0) a.Bytes("devmode", out.data(), std::min<size_t>(out.size(), size_t(o->dmSize) + o->dmDriverExtra));
  }

  // The path of the graphics library of the printer's driver, as the engine looks it up for each device:
  // ERROR_SUCCESS, or why there is none.
  static DWORD GraphicsPath(HANDLE printer, std::u16string* path) {
    DWORD needed = 0;
    SetLastError(ERROR_SUCCESS);
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
    std::vector<BYTE> buf(needed ? needed : 1);
    if (!needed || !GetPrinterDriverW(printer, nullptr, 2, buf.data(), needed, &needed))
      return GetLastError() ? GetLastError() : DWORD(ERROR_INVALID_HANDLE);
    const auto* di = reinterpret_cast<const DRIVER_INFO_2W*>(buf.data());
    if (!di->pDriverPath || !*di->pDriverPath) return ERROR_MOD_NOT_FOUND;
    *path = di->pDriverPath;
    return ERROR_SUCCESS;
  }

  static void Engine(Held& h, std::u16string& name, const DEVMODEW* in, KeptAnswer& a) {
    // The graphics library of the printer's driver, loaded unless the one the engine keeps loaded from the
    // printer's device before is of that path.
    std::u16string path;
    DWORD loaded = GraphicsPath(h.printer, &path);
    if (loaded == ERROR_SUCCESS && !(h.graphicsLoaded && h.graphicsPath == path)) {
      if (h.graphicsLoaded) kvp::eng::UnloadDriver(&h.graphics);
      h.graphicsLoaded = false;
      loaded = kvp::eng::LoadDriver(path, &h.graphics);
      h.graphicsLoaded = loaded == ERROR_SUCCESS;
      h.graphicsPath = path;
    }
    a.Number("graphics library", static_cast<long long>(loaded));
    if (loaded != ERROR_SUCCESS) return;
    kvp::eng::Device device;
    const DWORD enabled = kvp::eng::EnablePdev(h.graphics, h.printer, name.c_str(), in, &device);
    a.Number("device", static_cast<long long>(enabled));
    if (enabled == ERROR_SUCCESS) {
      a.Bytes("gdi info", &device.gdiInfo, sizeof device.gdiInfo);
      const DEVINFO& d = device.devInfo;
      a.Number("graphics caps", static_cast<long long>(d.flGraphicsCaps));
      a.Bytes("default font", &d.lfDefaultFont, sizeof d.lfDefaultFont);
      a.Bytes("variable font", &d.lfAnsiVarFont, sizeof d.lfAnsiVarFont);
      a.Bytes("fixed font", &d.lfAnsiFixFont, sizeof d.lfAnsiFixFont);
      a.Number("fonts", static_cast<long long>(d.cFonts));
      a.Number("dither", static_cast<long long>(d.iDitherFormat) << 32 | static_cast<long long>(d.cxDither) << 16 | d.cyDither);
      a.Number("palette", d.hpalDefault != nullptr);
      a.Number("graphics caps 2", static_cast<long long>(d.flGraphicsCaps2));
    }
    kvp::eng::DisablePdev(&device);
  }

  // A connection of the driver API at its highest version: the defaults, the map and every capability
  // of ids 1-127, and the status items an outside program reads most, then closed.
  void Api(Held& h, std::u16string& name, const std::vector<BYTE>& in, KeptAnswer& a) {
    // The library named by the model INI beside the printer's driver, loaded unless one of that path is held.
    std::vector<BYTE> info(8192);
    DWORD needed = 0;
    if (!GetPrinterDriverW(h.printer, nullptr, 3, info.data(), DWORD(info.size()), &needed)) return Failed(a, "driver");
    const std::u16string driverPath = reinterpret_cast<DRIVER_INFO_3W*>(info.data())->pDriverPath;
    const std::u16string folder = driverPath.substr(0, driverPath.rfind(u'\\') + 1);
    WCHAR file[261] = {};
    GetPrivateProfileStringW(u"DriversFileName", u"DriverEDFileName", u"", file, 261, (folder + u"kvdrvmod.ini").c_str());
    const std::u16string path = folder + file;
    HMODULE& api = api_[path];
    if (!api) api = LoadLibraryW(path.c_str());
    if (!api) {
      api_.erase(path);
      return Failed(a, "API library");
    }
    auto fn = [api](const char* entry) { return GetProcAddress(api, entry); };
    auto enable = reinterpret_cast<decltype(&ZARNDrvEnable)>(fn("ZARNDrvEnable"));
    auto init = reinterpret_cast<decltype(&ZARNDrvInit)>(fn("ZARNDrvInit"));
    auto disable = reinterpret_cast<decltype(&ZARNDrvDisable)>(fn("ZARNDrvDisable"));
    auto lastError = reinterpret_cast<decltype(&ZARNDrvGetLastError)>(fn("ZARNDrvGetLastError"));
    auto getDevmode = reinterpret_cast<decltype(&ZARNDrvGetDevmode)>(fn("ZARNDrvGetDevmode"));
    auto getDevmodeEx = reinterpret_cast<decltype(&ZARNDrvGetDevmodeEx)>(fn("ZARNDrvGetDevmodeEx"));
    auto getCaps = reinterpret_cast<decltype(&ZARNDrvGetCaps)>(fn("ZARNDrvGetCaps"));
    auto getStatus = reinterpret_cast<decltype(&ZARNDrvGetStatus)>(fn("ZARNDrvGetStatus"));
    if (!enable || !init || !disable || !lastError || !getDevmode || !getDevmodeEx || !getCaps || !getStatus)
      return a.Text("API library", "an export is missing");
    const API_HANDLE c = enable(kvp::ToUtf8(name).c_str());
    a.Number("connection", c != 0);
    if (!c) return;
    API_INIT_RECORD record{8, API_VERSION_MAX};
    a.Number("init", init(c, &record));
    std::vector<BYTE> dm(1236, 0);
    a.Number("defaults", getDevmode(c, API_DEVMODE_DEFAULTS, dm.data()));
    a.Bytes("defaults devmode", dm.data(), dm.size());
    if (!in.empty()) {
      std::fill(dm.begin(), dm.end(), 0);
      const int32_t merged = getDevmodeEx(c, API_DEVMODE_MERGE, dm.data(), in.data());
      a.Number("merge", merged);
      a.Number("merge error", lastError(c));
      a.Bytes("merged devmode", dm.data(), dm.size());
    }
    std::vector<BYTE> buf(65536);
    for (uint32_t id = 0; id < 128; ++id) {
      std::fill(buf.begin(), buf.end(), 0);
      const int32_t r = getCaps(c, id, buf.data());
      a.Number("caps " + std::to_string(id), r);
      if (r == -1) a.Number("caps " + std::to_string(id) + " error", lastError(c));
      size_t used = buf.size();
      while (used > 0 && buf[used - 1] == 0) --used;
      if (used) a.Bytes("caps " + std::to_string(id) + " bytes", buf.data(), std::min<size_t>(used, 8192));
    }
    for (uint32_t id : {API_STATUS_INPUT_TRAY, API_STATUS_COLOR, API_STATUS_ORIENTATION, API_STATUS_PAPER_SIZE,
                        API_STATUS_COPIES, API_STATUS_PRINT_METHOD, API_STATUS_ACTION_MERGE, API_STATUS_ACTION_PROOF,
                        API_STATUS_ACTION_SECURITY, API_STATUS_ACTION_STORED, API_STATUS_ACTION_OVERLAY,
                        API_STATUS_RESOLUTION, API_STATUS_PRESET_NUMBER, API_STATUS_TRAY_INFO, API_STATUS_USER_MACRO,
                        API_STATUS_WATERMARK_ID}) {
      std::fill(buf.begin(), buf.end(), 0);
      const std::string what = "status " + std::to_string(id);
      // The driver's record version first, then the record at that version.
      const int32_t asked = getStatus(c, id, buf.data(), 0);
      uint32_t version = 0;
      std::memcpy(&version, buf.data(), 4);
      a.Number(what + " version", asked < 0 ? -1 : static_cast<long long>(version));
      if (asked < 0 || version == 0 || version > 64) continue;
      std::fill(buf.begin(), buf.end(), 0);
      const int32_t r = getStatus(c, id, buf.data(), version);
      a.Number(what, r);
      if (r < 0) a.Number(what + " error", lastError(c));
      else a.Bytes(what + " record", buf.data(), std::min<size_t>(size_t(r), 4096));
    }
    a.Number("disable", disable(c));
  }

  std::map<std::u16string, Held> held_;
  std::map<std::u16string, HMODULE> api_;
};

}  // namespace kvtest
