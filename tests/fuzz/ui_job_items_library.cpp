// The job-control library of the job-items fuzz target: every answer it gives (statuses, the sizes it
// claims, the texts it copies, the secure transforms) comes from the input the target hands it through
// KvFuzzJcAnswers. It never writes past the buffer a caller names.
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "devlink/job_control.h"

namespace {

struct Answer {
  DWORD status = JC_STATUS_OK;
  DWORD claimed = 0;  // the size the library reports
  DWORD flags = 1;    // readable
  std::vector<BYTE> bytes;
};
std::map<DWORD, Answer> g_items;
DWORD g_openStatus = 0, g_secureStatus = 0, g_transformStatus = 0, g_writeStatus = 0;
DWORD g_transformExtra = 0;
bool g_grantSecure = true;

// The items the driver exchanges, so that most records of an input name one of them.
constexpr DWORD kItems[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 256, 257, 258};

DWORD Status(BYTE b) {
  switch (b & 7) {
    case 0: case 1: case 2: return JC_STATUS_OK;
    case 3: return JC_STATUS_NO_VALUE;
    case 4: return 122;
    case 5: return JC_STATUS_UNKNOWN_ITEM;
    default: return DWORD(b);
  }
}

DWORD Open(const WCHAR*, HANDLE* session) {
  if (g_openStatus == 0 && session) *session = reinterpret_cast<HANDLE>(uintptr_t(0x1C));
  return g_openStatus;
}
DWORD Close(HANDLE) { return 0; }

DWORD GetItem(HANDLE, DWORD item, DWORD, void* buffer, DWORD bytes, DWORD* needed) {
  auto it = g_items.find(item);
  if (it == g_items.end()) {
    if (needed) *needed = 0;
    return JC_STATUS_NO_VALUE;
  }
  const Answer& a = it->second;
  if (needed) *needed = a.claimed;
  if (buffer && bytes && !a.bytes.empty()) std::memcpy(buffer, a.bytes.data(), a.bytes.size() < bytes ? a.bytes.size() : bytes);
  return a.status;
}

DWORD SetItem(HANDLE, DWORD, DWORD, const void*, DWORD) { return g_writeStatus; }
DWORD Withdraw(HANDLE, DWORD) { return g_writeStatus; }
DWORD SendRecord(HANDLE, DWORD, const void*) { return g_writeStatus; }
DWORD Mode(HANDLE, DWORD, DWORD) { return 0; }

DWORD Query(HANDLE, DWORD item, DWORD, DWORD, void* buffer, DWORD bytes, DWORD* needed) {
  return GetItem(nullptr, item, JC_KIND_DWORD, buffer, bytes, needed);
}

DWORD ItemFlags(HANDLE, DWORD item, DWORD* flags) {
  auto it = g_items.find(item);
  if (flags) *flags = it == g_items.end() ? 1 : it->second.flags;
  return 0;
}

JC_INTERFACE g_table = {Open, Close, GetItem, SetItem, Withdraw, SendRecord, Mode, Query, ItemFlags};

DWORD SecureOpen(DWORD, HANDLE* transform) {
  if (g_secureStatus == 0 && transform) *transform = reinterpret_cast<HANDLE>(uintptr_t(0x2C));
  return g_secureStatus;
}
DWORD SecureClose(HANDLE) { return 0; }
DWORD SecureParam(HANDLE, DWORD, const void*, DWORD) { return g_secureStatus; }

// The output is the input with the input's extra bytes after it; its length is reported as it is.
DWORD SecureTransform(HANDLE, const void* input, DWORD inputBytes, void* output, DWORD outputBytes,
                      DWORD* outputLength) {
  DWORD length = inputBytes + g_transformExtra;
  if (outputLength) *outputLength = length;
  if (!output || g_transformStatus) return g_transformStatus;
  DWORD n = length < outputBytes ? length : outputBytes;
  DWORD fromInput = inputBytes < n ? inputBytes : n;
  if (fromInput) std::memcpy(output, input, fromInput);
  if (n > fromInput) std::memset(static_cast<BYTE*>(output) + fromInput, 'x', n - fromInput);
  return 0;
}

SECURE_INTERFACE g_secure = {SecureOpen, SecureClose, SecureParam, SecureTransform};

}  // namespace

// Input: byte 0 the secure interface (bit 0 refused), the open status (bit 1), the write statuses (bit 2);
// byte 1 the transform's status (bits 0-2) and extra output (bits 3-7, times 64); then records of {item
// index, status (bit 3: the item cannot be read), claimed size (u16, little-endian), length, bytes}.
KVAPI void KvFuzzJcAnswers(const uint8_t* data, size_t size) {
  g_items.clear();
  BYTE b0 = size > 0 ? data[0] : 0, b1 = size > 1 ? data[1] : 0;
  g_grantSecure = !(b0 & 1);
  g_openStatus = (b0 & 2) ? 5 : 0;
  g_writeStatus = (b0 & 4) ? JC_STATUS_UNKNOWN_ITEM : 0;
  g_secureStatus = 0;
  g_transformStatus = Status(b1 & 7);
  g_transformExtra = DWORD(b1 >> 3) * 64;
  for (size_t at = 2; at + 5 <= size;) {
    Answer a;
    DWORD item = kItems[data[at] % (sizeof(kItems) / sizeof(kItems[0]))];
    a.status = Status(data[at + 1]);
    a.flags = (data[at + 1] & 8) ? 0 : 1;
    a.claimed = DWORD(data[at + 2]) | (DWORD(data[at + 3]) << 8);
    size_t len = data[at + 4];
    at += 5;
    if (len > size - at) len = size - at;
    a.bytes.assign(data + at, data + at + len);
    at += len;
    g_items[item] = std::move(a);
  }
}

KVAPI DWORD JCGetInterface(WORD version, JC_INTERFACE** table) {
  if (version == JC_SECURE_INTERFACE_VERSION) {
    if (table) *table = g_grantSecure ? reinterpret_cast<JC_INTERFACE*>(&g_secure) : nullptr;
    return g_grantSecure ? 0 : 5;
  }
  if (table) *table = &g_table;
  return 0;
}

KVAPI void JCDisposeInterface(JC_INTERFACE*) {}
