// Fuzz target: capability requests of an outside program. The input is an id (u32, little-endian), the
// API version the connection agrees (byte) and a capacity in entries (byte). The capability is counted
// with a NULL buffer, then filled into a heap block of exactly the counted entries at the widest entry
// any capability has; the library's own bounded road fills a block of the given capacity. The status
// map goes into a block of exactly its answered length, and a built all-capabilities record is freed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "api_caps.h"
#include "api_frame.h"
#include "kvdrvexc.h"
#include "kvtest/install_printer.h"
#include "kvtest/temp_root.h"

namespace {

// The widest entry of any capability: a name slot of 260 bytes.
constexpr size_t kWidestEntry = 260;
// No list of this model is longer; a value capability may answer more, and is then not filled.
constexpr int kLongestList = 4096;

API_HANDLE Connection() {
  static kvtest::TempRoot root;
  static API_HANDLE h = [] {
    ApiLibraryAttach();
    HANDLE p = kvtest::InstallModelPrinter(u"Caps plotter", kvsetup::kDeliverables | kvsetup::kModelFiles);
    if (p) ClosePrinter(p);
    API_HANDLE c = ZARNDrvEnable("Caps plotter");
    if (!c) std::abort();
    return c;
  }();
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  API_HANDLE h = Connection();
  uint32_t id = 0;
  std::memcpy(&id, data, 4);
  API_INIT_RECORD init{sizeof(API_INIT_RECORD), int32_t(data[4] % 20)};
  ZARNDrvInit(h, &init);
  const int capacity = data[5];
  if (id & 0x40000000u) {
    // The all-capabilities record: built and freed.
    uintptr_t record = 0;
    int answer = ZARNDrvGetCaps(h, API_CAPS_ALL_BUILD, &record);
    if (answer != 0 && answer != -1) ZARNDrvGetCaps(h, API_CAPS_ALL_FREE, API_ALL_CAPS_RECORD_OF(answer));
    return 0;
  }
  id %= 300;
  const int n = ZARNDrvGetCaps(h, id, nullptr);
  if (id == 0) {
    if (n != 32 && n != 64 && n != -1 && n != 0) std::abort();
    if (n > 0) {
      std::unique_ptr<uint8_t[]> map(new uint8_t[size_t(n)]);
      if (ZARNDrvGetCaps(h, 0, map.get()) != n) std::abort();
    }
    return 0;
  }
  if (n > 0 && n <= kLongestList) {
    std::unique_ptr<uint8_t[]> block(new uint8_t[size_t(n) * kWidestEntry]());
    ZARNDrvGetCaps(h, id, block.get());
  }
  if (capacity) {
    std::unique_ptr<uint8_t[]> block(new uint8_t[size_t(capacity) * kWidestEntry]());
    const int got = ApiGetCapsWithin(h, id, block.get(), capacity);
    (void)got;
  }
  return 0;
}
