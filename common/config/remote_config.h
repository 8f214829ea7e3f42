// The entry points of the maker's status-service configuration library ("KVBIDISS.dll", or
// "TELVANSV.dll" by model feature), as the printer interface library calls them: fifteen exports that
// reach a printer's configuration kept on a server. Each answers 0 for success unless said otherwise;
// narrow texts are ANSI. The library is an outside component: only loaded and called.
#pragma once
#include "config/printer_data.h"
#include "kvplat/devmode.h"
#include "kvplat/types.h"

// Server types the library reports (19 is taken as 17 that must not be fetched from).
constexpr BYTE KV_SERVER_TYPE_17 = 17;
constexpr BYTE KV_SERVER_TYPE_18 = 18;
constexpr BYTE KV_SERVER_TYPE_19 = 19;

constexpr DWORD KV_SERVER_PRINTER_BYTES = 520;  // wide server printer name: 260 characters
constexpr DWORD KV_SERVER_INFO_BYTES = 512;
constexpr DWORD KV_CONNECTION_INFO_BYTES = 514;

// The server's system, as KVClientOSType fills it.
struct KV_SERVER_OS {
  DWORD size;
  DWORD major;
  DWORD minor;
  DWORD build;
  DWORD platformId;
  WCHAR servicePack[128];
};
static_assert(sizeof(KV_SERVER_OS) == 276);

typedef DWORD (*KV_REG_FILE_GET_SIZE_FN)(HANDLE connection, BYTE serverType, const char* serverPath, DWORD one,
                                         const char* serverPrinter, DWORD* size);
typedef DWORD (*KV_REG_FILE_GET_DATA_FN)(HANDLE connection, BYTE serverType, const char* serverPath, DWORD size,
                                         BYTE* buffer);
typedef DWORD (*KV_DEVMODE_FN)(HANDLE connection, BYTE serverType, const char* serverPrinter, DWORD size,
                               DEVMODEW* devmode);
typedef DWORD (*KV_DEVMODE_SIZE_FN)(HANDLE connection, BYTE serverType, const char* serverPrinter, DWORD* size);
typedef DWORD (*KV_SET_DEVMODE_FN)(BYTE serverType, const WCHAR* printer, const WCHAR* library, const char* entry,
                                   void* reserved, DWORD reservedSize);
typedef DWORD (*KV_SAVE_DEVMODE_CLEAR_FN)(BYTE serverType, const WCHAR* printer);
typedef DWORD (*KV_GET_DATA_FILE_FN)(HANDLE connection, BYTE serverType, const char* serverPath, const char* localPath,
                                     DWORD reserved1, DWORD reserved2, DWORD size);
typedef DWORD (*KV_PRINT_CONFIG_DISCONNECT_FN)(HANDLE connection, BYTE* connectionInfo, BYTE serverType);
typedef DWORD (*KV_PRINT_CONFIG_CONNECT_FN)(BYTE serverType, HANDLE* connection, BYTE* connectionInfo);
typedef DWORD (*KV_PRINT_CONFIG_CONNECT_EX_FN)(BYTE serverType, HANDLE* connection, BYTE* connectionInfo,
                                               BYTE* serverInfo, DWORD* out);
typedef DWORD (*KV_SAVE_INFORMATION_CLEAR_FN)(const WCHAR* printer, BYTE serverType);
typedef DWORD (*KV_CLIENT_OS_TYPE_FN)(HANDLE connection, BYTE serverType, KV_SERVER_OS* os);
// Answers the server type itself (17, 18 or 19) and fills the server printer name and information.
typedef BYTE (*KV_GET_SERVER_TYPE_FN)(const WCHAR* printer, DWORD nameBytes, DWORD infoBytes, WCHAR* serverPrinter,
                                      BYTE* serverInfo);

// The fifteen export names in the order the interface library binds them.
inline constexpr const char* KV_CONFIG_EXPORTS[15] = {
    "KVRegFileGetSize",   "KVRegFileGetData",        "KVGetPrinterData",     "KVGetPrinterDataSize",
    "KVDevmode",          "KVDevmodeSize",           "KVSetDevmode",         "KVSaveDevmodeClear",
    "KVGetDataFile",      "KVPrintConfigDisConnect", "KVPrintConfigConnect", "KVPrintConfigConnectEx",
    "KVSaveInformationClear", "KVClientOSType",      "KVGetServerType"};
