// Fuzz target: the questions an outside program asks on an exclusion handle. Byte 0 picks the question
// and its flags, the rest (up to a NUL) is the name asked about (a command, a printer option or value,
// a printer name). Each question is asked as a caller does: with a NULL buffer, with a buffer one byte
// too small and with a buffer of exactly the size answered. Every answer must be a documented code, a
// 0 never claims more than the buffer, a delivered text ends with its NUL at needed - 1 (a list with
// two), a refused buffer stays untouched, and the handle's command base is the same afterwards.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "api_frame.h"
#include "exc_cmdbase.h"
#include "kvdrvexc.h"
#include "kvtest/install_printer.h"
#include "kvtest/temp_root.h"

namespace {

constexpr char kPrinter[] = "Question plotter";
constexpr char kGuard = '\x5A';

std::string Line(const char* name, const char* value) { return std::string("@PJL SET ") + name + " = " + value + " \r\n"; }

EXC_HANDLE Handle() {
  static kvtest::TempRoot root;
  static EXC_HANDLE h = [] {
    ApiLibraryAttach();
    HANDLE p = kvtest::InstallModelPrinter(u"Question plotter", kvsetup::kDeliverables | kvsetup::kModelFiles);
    if (p) ClosePrinter(p);
    EXC_HANDLE e = ExcGetExclusive(kPrinter);
    const std::string base = Line("APLPAGESIZE", "A0") + Line("APLPAGELAYOUT", "PORTRAIT") + Line("PAPER", "A0") +
                             Line("TRAY", "ROLL1") + Line("COPIES", "2") + Line("NUP", "OFF");
    int32_t changeSize = 0;
    if (!e || ExcSetCommandBase(e, base.c_str(), &changeSize) < 0) std::abort();
    // The handle is freed before the library's handle table goes at exit.
    std::atexit([] { ExcFreeExclusive(Handle()); });
    return e;
  }();
  return h;
}

std::string Base(EXC_HANDLE h) {
  int32_t needed = 0;
  if (ExcGetCommandBase(h, 0, nullptr, &needed) != 1 || needed <= 0) std::abort();
  std::string text(size_t(needed), '\0');
  if (ExcGetCommandBase(h, needed, text.data(), &needed) != 0) std::abort();
  return text;
}

// Asks one question three ways. `ask` is (size, buffer, needed) -> code; `mayFail` allows -1.
template <typename Ask>
void Check(Ask ask, bool list, bool mayFail) {
  int32_t needed = -7;
  const int32_t first = ask(0, nullptr, &needed);
  if (first == -1) {
    if (!mayFail) std::abort();
    return;
  }
  if (first == 0 ? needed != 0 : first != 1 || needed <= 0) std::abort();
  if (first == 0) return;
  const size_t n = size_t(needed);
  // One byte too small: refused, nothing written.
  std::unique_ptr<char[]> small(new char[n]);
  std::memset(small.get(), kGuard, n);
  int32_t again = -7;
  if (ask(needed - 1, n > 1 ? small.get() : nullptr, &again) != 1 || again != needed) std::abort();
  for (size_t i = 0; i < n; ++i)
    if (small[i] != kGuard) std::abort();
  // Exactly the size: delivered, ended inside.
  std::unique_ptr<char[]> exact(new char[n]);
  std::memset(exact.get(), kGuard, n);
  if (ask(needed, exact.get(), &again) != 0 || again != needed) std::abort();
  if (exact[n - 1] != 0) std::abort();
  if (list && (n < 2 || exact[n - 2] != 0)) std::abort();
  // A NULL `needed` is allowed.
  if (ask(needed, exact.get(), nullptr) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  EXC_HANDLE h = Handle();
  const std::string before = Base(h);
  const uint8_t pick = data[0];
  const std::string name(reinterpret_cast<const char*>(data + 1), strnlen(reinterpret_cast<const char*>(data + 1), size - 1));
  const int32_t flag = (pick >> 3) & 1;
  switch (pick % 6) {
    case 0:
      Check([&](int32_t s, char* b, int32_t* n) { return ExcGetCommandValue(h, name.c_str(), flag, s, b, n); }, true, false);
      break;
    case 1:
      Check([&](int32_t s, char* b, int32_t* n) { return ExcGetPrinterOption(h, name.c_str(), s, b, n); }, true, false);
      break;
    case 2:
      Check([&](int32_t s, char* b, int32_t* n) { return ExcGetPrinterValue(h, name.c_str(), s, b, n); }, false, false);
      break;
    case 3:
      Check([&](int32_t s, char* b, int32_t* n) { return ExcGetWaterMarkList(h, (pick >> 3) % 3, s, b, n); }, true, false);
      break;
    case 4:
      Check([&](int32_t s, char* b, int32_t* n) { return ExcGetCommandBase(h, s, b, n); }, false, false);
      break;
    default: {
      // The printer's own name or the input's: an unknown printer answers -1.
      const std::string printer = flag ? std::string(kPrinter) : name;
      Check([&](int32_t s, char* b, int32_t* n) { return ExcGetIniFileName(printer.c_str(), s, b, n); }, false, !flag);
      break;
    }
  }
  if (Base(h) != before) std::abort();
  return 0;
}
