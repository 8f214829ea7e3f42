// The compiler's few needs of the platform: mapping the data file read-only, the lead-byte test (asked of
// the system once per compilation) and the ANSI-to-wide conversion of the system code page.
#include <cstring>
#include <string>

#include "driverdata/dfc_internal.h"
#include "kvplat/codepage.h"
#include "kvplat/error.h"
#include "kvplat/file.h"
#include "kvplat/handle.h"
#include "kvplat/heap.h"
#include "kvplat/spooler.h"
#include "kvplat/sysinfo.h"

namespace dfc {

namespace {
// While set, the hook answers for the system in every table built and is called once per byte
// value; the code page then reads 0.
bool (*g_leadByteHook)(uint8_t) = nullptr;
}

namespace test {
void SetLeadByteHook(bool (*hook)(uint8_t c)) { g_leadByteHook = hook; }
}  // namespace test

namespace {
// The innermost live scope of this thread; scopes on other threads have no effect here.
thread_local const DfcCodePageScope* t_codePage = nullptr;

// The system code page and its lead bytes as the system answers now (asked once).
UINT AskLeadByteTable(bool table[256]) {
  UINT acp = g_leadByteHook ? 0 : GetACP();
  for (int c = 0; c < 256; ++c)
    table[c] = g_leadByteHook ? g_leadByteHook(uint8_t(c)) : IsDBCSLeadByteEx(acp, BYTE(c)) != 0;
  return acp;
}
}  // namespace

// A nested scope copies the outer one's answers, so only the outermost asks the system and the
// whole nest agrees.
DfcCodePageScope::DfcCodePageScope() : outer_(t_codePage) {
  if (outer_) {
    codePage = outer_->codePage;
    std::memcpy(lead, outer_->lead, sizeof lead);
  } else {
    codePage = AskLeadByteTable(lead);
  }
  t_codePage = this;
}
// Scopes must end in reverse order of creation, on the thread that made them, or this would bring
// back the wrong one.
DfcCodePageScope::~DfcCodePageScope() { t_codePage = outer_; }
const DfcCodePageScope* DfcCodePageScope::Current() { return t_codePage; }

// The scope's table wins over the hook, so a hook set while a scope is live goes unseen on that
// thread until the outermost scope ends.
bool DfcIsLeadByte(uint8_t c) {
  if (t_codePage) return t_codePage->lead[c];
  if (g_leadByteHook) return g_leadByteHook(c);
  return IsDBCSLeadByte(c) != 0;
}

UINT DfcLeadByteTable(bool table[256]) {
  if (t_codePage) {
    std::memcpy(table, t_codePage->lead, sizeof t_codePage->lead);
    return t_codePage->codePage;
  }
  return AskLeadByteTable(table);
}

// Packs the table one bit per byte value, lowest bit first: 0x81 (129) is bit 1 of bits[16].
void DfcLeadByteBits(const bool table[256], uint8_t bits[32]) {
  std::memset(bits, 0, 32);
  for (int c = 0; c < 256; ++c)
    if (table[c]) bits[c / 8] = uint8_t(bits[c / 8] | (1u << (c % 8)));
}

// Converts up to the first 0 byte or n bytes and returns the characters written, without the
// terminator. cap counts the terminator: a cap of 15 keeps at most 14.
size_t DfcAnsiToWide(const char* src, size_t n, WCHAR* dst, size_t cap, UINT codePage) {
  if (!dst || cap == 0) return 0;
  // Set first, so that a null source or a failed conversion leaves an empty string.
  dst[0] = 0;
  if (!src) return 0;
  std::u16string wide;
  if (!kvp::AnsiToWide(std::string_view(src, strnlen(src, n)), &wide, codePage)) return 0;
  size_t w = wide.size() < cap - 1 ? wide.size() : cap - 1;
  std::memcpy(dst, wide.data(), w * sizeof(WCHAR));
  dst[w] = 0;
  return w;
}

int DfcMapFile(LPCWSTR path, const uint8_t** view, size_t* size) {
  *view = nullptr;
  *size = 0;
  if (!path) return 0;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  int mapped = DfcMapOpenFile(file, view, size);
  CloseHandle(file);
  return mapped;
}

int DfcMapOpenFile(HANDLE file, const uint8_t** view, size_t* size) {
  *view = nullptr;
  *size = 0;
  DWORD high = 0;
  DWORD low = GetFileSize(file, &high);
  if (low == INVALID_FILE_SIZE) return 0;
  // An empty file cannot be mapped, so it ends here as a failure.
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!mapping) return 0;
  void* p = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  // The view keeps the mapping alive, so both handles can be closed before it is unmapped.
  CloseHandle(mapping);
  if (!p) return 0;
  *view = static_cast<const uint8_t*>(p);
  *size = size_t((uint64_t(high) << 32) | low);
  return 1;
}

// Returns a copy that the caller releases with GlobalFree, or null on failure.
LPWSTR DfcGetDataFilePath(HANDLE printer) {
  DWORD need = 0;
  // The sizing call is expected to fail for want of a buffer; any other outcome gives no usable
  // size.
  if (GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &need) || GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
      need < sizeof(DRIVER_INFO_2W))
    return nullptr;
  auto* info = static_cast<BYTE*>(GlobalAlloc(GPTR, need));
  if (!info) return nullptr;
  LPWSTR path = nullptr;
  DWORD got = 0;
  if (GetPrinterDriverW(printer, nullptr, 2, info, need, &got)) {
    DRIVER_INFO_2W di;
    std::memcpy(&di, info, sizeof(di));
    if (di.pDataFile) {
      size_t n = 0;
      while (di.pDataFile[n]) ++n;
      // pDataFile points into info, so the path is copied before info is freed; GPTR zero-fills,
      // which supplies the terminator.
      path = static_cast<LPWSTR>(GlobalAlloc(GPTR, (n + 1) * sizeof(WCHAR)));
      if (path) std::memcpy(path, di.pDataFile, n * sizeof(WCHAR));
    }
  }
  GlobalFree(info);
  return path;
}

void DfcUnmapFile(const uint8_t* view, size_t) {
  if (view) UnmapViewOfFile(view);
}

}  // namespace dfc
