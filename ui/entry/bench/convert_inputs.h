// The two DEVMODEs a spooler converts with CDM_CONVERT, made from a printer's own: one of the driver's
// older format (its settings of the current version), and the driver's own cut to its public part (no
// private bytes, as applications hand it in), which sets the printer's stored settings up again from the
// driver's. Each is converted into the sizes the input names, as the spooler passes them. Shared by the
// benchmarks that convert in one long process and those that convert in a fresh process each time.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "kvplat/devmode.h"
#include "kvplat/drvcontract.h"
#include "kvplat/spooler.h"

namespace kvbench {

// The printer's own DEVMODE, in a buffer of the driver's size.
inline std::vector<BYTE> PrinterDevmode(HANDLE printer, std::u16string& name) {
  LONG size = DocumentPropertiesW(nullptr, printer, name.data(), nullptr, nullptr, 0);
  std::vector<BYTE> dm(size > 0 ? size_t(size) : sizeof(DEVMODEW), 0);
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed ? needed : 1);
  if (GetPrinterW(printer, 2, info.data(), needed, &needed)) {
    const DEVMODEW* own = reinterpret_cast<const PRINTER_INFO_2W*>(info.data())->pDevMode;
    if (own && size_t(own->dmSize) + own->dmDriverExtra <= dm.size())
      std::memcpy(dm.data(), own, size_t(own->dmSize) + own->dmDriverExtra);
  }
  return dm;
}

// One CDM_CONVERT of `in` into `out`, whose header takes the input's versions and public size and
// `privateSize` private bytes.
inline BOOL ConvertInto(PFN_DrvConvertDevMode convert, std::u16string& name, const std::vector<BYTE>& in,
                        WORD privateSize, std::vector<BYTE>& out) {
  const auto* i = reinterpret_cast<const DEVMODEW*>(in.data());
  if (out.size() < 64 * 1024) out.assign(64 * 1024, 0);
  auto* o = reinterpret_cast<DEVMODEW*>(out.data());
  o->dmSpecVersion = i->dmSpecVersion;
  o->dmDriverVersion = i->dmDriverVersion;
  o->dmSize = i->dmSize;
  o->dmDriverExtra = privateSize;
  LONG size = LONG(o->dmSize) + o->dmDriverExtra;
  return convert(name.data(), const_cast<DEVMODEW*>(i), o, &size, CDM_CONVERT);
}

struct ConvertInputs {
  std::vector<BYTE> older = std::vector<BYTE>(64 * 1024, 0), publicOnly, out;
  WORD privateSize = 0;  // the private part the public-only input is converted into
  bool ok = false;
  ConvertInputs(HANDLE printer, std::u16string& name, PFN_DrvConvertDevMode convert) {
    std::vector<BYTE> own = PrinterDevmode(printer, name);
    publicOnly = own;
    own.resize(own.size() + sizeof(DEVMODEW), 0);
    LONG oldSize = 0;
    convert(name.data(), nullptr, nullptr, &oldSize, CDM_CONVERT351);
    auto* pub = reinterpret_cast<DEVMODEW*>(publicOnly.data());
    ok = oldSize > 0 && size_t(oldSize) <= older.size() && pub->dmSize == 220 &&
         convert(name.data(), reinterpret_cast<DEVMODEW*>(own.data()), reinterpret_cast<DEVMODEW*>(older.data()),
                 &oldSize, CDM_CONVERT351);
    if (ok) older.resize(size_t(oldSize));
    privateSize = pub->dmDriverExtra;
    pub->dmDriverExtra = 0;
    publicOnly.resize(pub->dmSize);
  }
  const std::vector<BYTE>& Input(bool olderFormat) const { return olderFormat ? older : publicOnly; }
  WORD OutputPrivateSize(bool olderFormat) const {
    return olderFormat ? reinterpret_cast<const DEVMODEW*>(older.data())->dmDriverExtra : privateSize;
  }
  // One CDM_CONVERT of the input through `convert`.
  BOOL Convert(PFN_DrvConvertDevMode convert, std::u16string& name, bool olderFormat) {
    return ConvertInto(convert, name, Input(olderFormat), OutputPrivateSize(olderFormat), out);
  }
};

}  // namespace kvbench
