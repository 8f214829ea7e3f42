// Stand-in for the maker's status-service configuration library (built as KVBIDISS and TELVANSV). It
// answers from the machine root: the printer's configuration lies on a server of the same machine,
// whose printer is a printer of that server (`kvhost printer add NAME --server \\SERVER`), whose files
// lie in its shares "\\SERVER\C$" ("%SystemDrive%" there, "%SystemRoot%" its "Windows" folder; a drive
// "D:" is "\\SERVER\D$"), and whose
// printer data and DEVMODE are what the spooler holds for that printer. Local paths handed in start with
// "%SystemDrive%", this machine's system drive.
//
// Script keys ([Answers] in <Module>.ini): Server ("\\PLOTSRV"), ServerPrinter (the local printer's
// name), ServerType (18 when the server has that printer, else 0), ServerMajor (10), ServerPlatform (2),
// DevmodeSize (the server DEVMODE's real size); <Export>Result, the answer of that export (0; for
// KVGetServerType the type above). Every call appends a line to <Module>.log.
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "companion_script.h"
#include "config/remote_config.h"
#include "kvplat/changes.h"
#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/root.h"
#include "kvplat/spooler.h"
#include "kvplat/sysinfo.h"
#include "kvplat/text.h"

namespace {

constexpr const char* kModule = KV_CONFIG_MODULE;
HANDLE const kConnection = reinterpret_cast<HANDLE>(0x4B56);

long Answer(const char* exportName, long def = 0) {
  return kvcomp::ScriptInt(kModule, (std::string(exportName) + "Result").c_str(), def);
}
void Log(const std::string& line) { kvcomp::LogCall(kModule, line); }
std::string Server() { return kvcomp::ScriptString(kModule, "Server", "\\\\PLOTSRV"); }
std::string Text(const char* s) { return s ? s : "(null)"; }

// A path of the server ("%SystemDrive%..." or "%SystemRoot%...") as this machine reaches it.
std::string ServerPath(const std::string& path) {
  auto starts = [&](const char* p) {
    size_t n = std::strlen(p);
    if (path.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
      if (std::tolower((unsigned char)path[i]) != std::tolower((unsigned char)p[i])) return false;
    return true;
  };
  if (starts("%SystemDrive%")) return Server() + "\\C$" + path.substr(13);
  if (starts("%SystemRoot%")) return Server() + "\\C$\\Windows" + path.substr(12);
  // A drive of the server ("D:\\...") is its administrative share.
  if (path.size() >= 2 && path[1] == ':' && std::isalpha((unsigned char)path[0]))
    return Server() + "\\" + path[0] + "$" + path.substr(2);
  return path;
}

// A local path ("%SystemDrive%...") as a path of this machine.
std::string LocalPath(const std::string& path) {
  if (path.size() >= 13 && kvp::WEqualI(kvp::FromUtf8(path.substr(0, 13)), u"%SystemDrive%")) {
    WCHAR windows[260] = {};
    GetWindowsDirectoryW(windows, 260);
    return kvp::ToUtf8(std::u16string(windows, 2)) + path.substr(13);
  }
  return path;
}

std::string HostPath(const std::string& machine) {
  std::string host;
  return kvp::MapPath(kvp::FromUtf8(machine), host) ? std::string() : host;
}

// The server's printer, opened by its full name; none when the spooler knows no such printer.
HANDLE OpenServerPrinter(const std::u16string& name) {
  std::u16string full = kvp::FromUtf8(Server()) + u"\\" + name;
  HANDLE h = nullptr;
  return OpenPrinterW(full.data(), &h, nullptr) ? h : nullptr;
}

// A printer-data value of the server's printer under a key.
DWORD ServerPrinterData(const WCHAR* printer, const char* key, const char* value, BYTE* buffer, DWORD size, DWORD* need) {
  HANDLE h = OpenServerPrinter(printer ? printer : u"");
  if (!h) return ERROR_INVALID_PRINTER_NAME;
  DWORD type = 0;
  std::u16string k = kvp::FromUtf8(Text(key)), v = kvp::FromUtf8(Text(value));
  DWORD r = GetPrinterDataExW(h, k.c_str(), v.c_str(), &type, buffer, size, need);
  ClosePrinter(h);
  return r;
}

// The DEVMODE the spooler holds for the server's printer (public and private part).
std::vector<BYTE> ServerDevmode(const char* printer) {
  std::vector<BYTE> dm;
  HANDLE h = OpenServerPrinter(kvp::FromUtf8(Text(printer)));
  if (!h) return dm;
  DWORD need = 0;
  GetPrinterW(h, 2, nullptr, 0, &need);
  std::vector<BYTE> info(need ? need : 1);
  if (need && GetPrinterW(h, 2, info.data(), need, &need)) {
    const DEVMODEW* d = reinterpret_cast<const PRINTER_INFO_2W*>(info.data())->pDevMode;
    if (d) dm.assign(reinterpret_cast<const BYTE*>(d), reinterpret_cast<const BYTE*>(d) + d->dmSize + d->dmDriverExtra);
  }
  ClosePrinter(h);
  return dm;
}

}  // namespace

KVAPI BYTE KVGetServerType(const WCHAR* printer, DWORD nameBytes, DWORD infoBytes, WCHAR* serverPrinter,
                           BYTE* serverInfo) {
  std::string local = printer ? kvp::ToUtf8(printer) : "";
  Log("KVGetServerType " + local);
  std::u16string name = kvp::FromUtf8(kvcomp::ScriptString(kModule, "ServerPrinter", local));
  if (serverPrinter && nameBytes >= sizeof(WCHAR)) kvp::WCopy(serverPrinter, nameBytes / sizeof(WCHAR), name.c_str());
  if (serverInfo && infoBytes) {
    std::memset(serverInfo, 0, infoBytes);
    std::string server = Server();
    std::memcpy(serverInfo, server.data(), server.size() < infoBytes ? server.size() : infoBytes - 1);
  }
  // A printer the server does not have is none of the service's: no type it would fetch for.
  HANDLE server = OpenServerPrinter(name);
  if (server) ClosePrinter(server);
  return BYTE(kvcomp::ScriptInt(kModule, "ServerType", Answer("KVGetServerType", server ? KV_SERVER_TYPE_18 : 0)));
}

KVAPI DWORD KVSaveInformationClear(const WCHAR* printer, BYTE type) {
  Log("KVSaveInformationClear " + (printer ? kvp::ToUtf8(printer) : std::string()) + " " + std::to_string(type));
  return DWORD(Answer("KVSaveInformationClear"));
}

KVAPI DWORD KVPrintConfigConnectEx(BYTE type, HANDLE* connection, BYTE* connectionInfo, BYTE* serverInfo, DWORD* out) {
  Log("KVPrintConfigConnectEx " + std::to_string(type) + " " + Text(reinterpret_cast<const char*>(serverInfo)));
  DWORD r = DWORD(Answer("KVPrintConfigConnectEx"));
  if (connection) *connection = r ? nullptr : kConnection;
  if (connectionInfo) std::memset(connectionInfo, 0, KV_CONNECTION_INFO_BYTES);
  if (out) *out = 0;
  return r;
}

KVAPI DWORD KVPrintConfigConnect(BYTE type, HANDLE* connection, BYTE*) {
  Log("KVPrintConfigConnect " + std::to_string(type));
  if (connection) *connection = kConnection;
  return DWORD(Answer("KVPrintConfigConnect"));
}

KVAPI DWORD KVPrintConfigDisConnect(HANDLE connection, BYTE*, BYTE type) {
  Log(std::string("KVPrintConfigDisConnect ") + (connection == kConnection ? "open" : "unknown") + " " +
      std::to_string(type));
  return DWORD(Answer("KVPrintConfigDisConnect"));
}

KVAPI DWORD KVClientOSType(HANDLE, BYTE type, KV_SERVER_OS* os) {
  Log("KVClientOSType " + std::to_string(type));
  DWORD r = DWORD(Answer("KVClientOSType"));
  if (!r && os) {
    std::memset(os, 0, sizeof *os);
    os->size = sizeof *os;
    os->major = DWORD(kvcomp::ScriptInt(kModule, "ServerMajor", 10));
    os->platformId = DWORD(kvcomp::ScriptInt(kModule, "ServerPlatform", 2));
  }
  return r;
}

KVAPI DWORD KVRegFileGetSize(HANDLE, BYTE, const char* serverPath, DWORD, const char* serverPrinter, DWORD* size) {
  std::string path = ServerPath(Text(serverPath));
  Log("KVRegFileGetSize " + Text(serverPath) + " " + Text(serverPrinter));
  DWORD r = DWORD(Answer("KVRegFileGetSize"));
  std::error_code ec;
  std::string host = HostPath(path);
  auto n = host.empty() ? 0 : std::filesystem::file_size(host, ec);
  if (size) *size = ec ? 0 : DWORD(n);
  return r;
}

KVAPI DWORD KVGetDataFile(HANDLE, BYTE, const char* serverPath, const char* localPath, DWORD, DWORD, DWORD size) {
  Log("KVGetDataFile " + Text(serverPath) + " " + Text(localPath) + " " + std::to_string(size));
  if (DWORD r = DWORD(Answer("KVGetDataFile"))) return r;
  std::string from = HostPath(ServerPath(Text(serverPath))), to = HostPath(LocalPath(Text(localPath)));
  std::error_code ec;
  if (from.empty() || to.empty()) return ERROR_PATH_NOT_FOUND;
  kvp::ChangesNote(to, true);
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  return ec ? ERROR_WRITE_FAULT : 0;
}

KVAPI DWORD KVRegFileGetData(HANDLE, BYTE, const char* serverPath, DWORD, BYTE*) {
  Log("KVRegFileGetData " + Text(serverPath));
  return DWORD(Answer("KVRegFileGetData"));
}

KVAPI DWORD KVGetPrinterDataSize(HANDLE, BYTE, const WCHAR* printer, const char* key, const char* value, DWORD* size) {
  Log("KVGetPrinterDataSize " + Text(key) + " " + Text(value));
  if (DWORD r = DWORD(Answer("KVGetPrinterDataSize"))) return r;
  DWORD need = 0;
  DWORD r = ServerPrinterData(printer, key, value, nullptr, 0, &need);
  if (size) *size = need;
  return r == ERROR_MORE_DATA ? 0 : r;
}

KVAPI DWORD KVGetPrinterData(HANDLE, BYTE, const WCHAR* printer, const char* key, const char* value, DWORD size,
                             BYTE* buffer) {
  Log("KVGetPrinterData " + Text(key) + " " + Text(value));
  if (DWORD r = DWORD(Answer("KVGetPrinterData"))) return r;
  DWORD need = 0;
  return ServerPrinterData(printer, key, value, buffer, size, &need);
}

KVAPI DWORD KVDevmodeSize(HANDLE, BYTE type, const char* serverPrinter, DWORD* size) {
  Log("KVDevmodeSize " + std::to_string(type) + " " + Text(serverPrinter));
  if (DWORD r = DWORD(Answer("KVDevmodeSize"))) return r;
  std::vector<BYTE> dm = ServerDevmode(serverPrinter);
  if (size) *size = DWORD(kvcomp::ScriptInt(kModule, "DevmodeSize", long(dm.size())));
  return dm.empty() ? ERROR_INVALID_PRINTER_NAME : 0;
}

KVAPI DWORD KVDevmode(HANDLE, BYTE type, const char* serverPrinter, DWORD size, DEVMODEW* devmode) {
  Log("KVDevmode " + std::to_string(type) + " " + Text(serverPrinter) + " " + std::to_string(size));
  if (DWORD r = DWORD(Answer("KVDevmode"))) return r;
  std::vector<BYTE> dm = ServerDevmode(serverPrinter);
  if (dm.empty() || !devmode) return ERROR_INVALID_PRINTER_NAME;
  std::memcpy(devmode, dm.data(), dm.size() < size ? dm.size() : size);
  return 0;
}

KVAPI DWORD KVSetDevmode(BYTE type, const WCHAR* printer, const WCHAR* library, const char* entry, void*, DWORD) {
  Log("KVSetDevmode " + std::to_string(type) + " " + (printer ? kvp::ToUtf8(printer) : std::string()) + " " +
      (library ? kvp::ToUtf8(library) : std::string()) + " " + Text(entry));
  return DWORD(Answer("KVSetDevmode"));
}

KVAPI DWORD KVSaveDevmodeClear(BYTE type, const WCHAR*) {
  Log("KVSaveDevmodeClear " + std::to_string(type));
  return DWORD(Answer("KVSaveDevmodeClear"));
}
