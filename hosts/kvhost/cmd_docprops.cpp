// kvhost docprops PRINTER [--in FILE] [--out FILE] [settings] [--request FIELD=CODE,...]: the silent
// DocumentPropertiesW (DM_IN_BUFFER | DM_OUT_BUFFER) an application calls before it prints. It prints the
// driver's answer, the document settings that differ from the printer's by name, and the request codes
// the driver's capability block allows; --request fills the request block as an application that knows
// this driver does.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "doc_settings.h"
#include "kvplat/devmode.h"
#include "kvplat/dialog.h"
#include "kvplat/error.h"
#include "kvplat/spooler.h"
#include "kvplat/text.h"
#include "kvsetup/replace_file.h"
#include "setting_text.h"
#include "settings/item_records.h"

namespace {

using kvhost::kBlockSize;
using kvhost::kCapsBlock;
using kvhost::kRequestBlock;
constexpr BYTE kRequestValid = 1;

// A field of the request block: its name on the command line, its byte, and its highest code.
struct RequestField {
  const char* name;
  size_t byte;
  long maxCode;
};
constexpr RequestField kFields[] = {
    {"duplex", 2, 255}, {"sort", 3, 255},  {"punch", 4, 255}, {"staple", 5, 255},  {"tray", 6, 255},
    {"resolution", 7, 255}, {"area", 8, 255}, {"scale", 10, 65535}, {"nup", 12, 255}, {"paper", 13, 255},
};
constexpr BYTE kRequestReset = 2, kRequestQuery = 3;

// What the capability block allows: per field, its bytes and the request code of the list's first bit.
struct CapsList {
  const char* field;
  size_t firstByte;
  size_t bytes;
  int firstCode;
};
constexpr CapsList kCaps[] = {
    {"duplex", 1, 1, 2}, {"sort", 2, 1, 2},        {"punch", 4, 1, 2},  {"staple", 5, 2, 2},
    {"tray", 7, 2, 1},   {"resolution", 10, 1, 1}, {"paper", 13, 3, 1},
};

// "FIELD=CODE,..." or "reset" / "query" into a request block; false with *error set.
bool ParseRequest(const std::string& text, BYTE block[kBlockSize], std::string* error) {
  std::memset(block, 0, kBlockSize);
  block[1] = kRequestValid;
  if (text == "reset" || text == "query") {
    block[0] = text == "reset" ? kRequestReset : kRequestQuery;
    return true;
  }
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(at, end - at);
    size_t eq = item.find('=');
    const RequestField* field = nullptr;
    for (const RequestField& f : kFields)
      if (eq != std::string::npos && item.compare(0, eq, f.name) == 0 && eq == std::strlen(f.name)) field = &f;
    long code = 0;
    if (!field || !kvhost::ParseNumber(item.substr(eq + 1), 0, field->maxCode, &code)) {
      *error = "--request takes FIELD=CODE,... (duplex, sort, punch, staple, tray, resolution, area, scale, nup, "
               "paper) or reset or query; '" + item + "' is neither";
      return false;
    }
    if (field->maxCode > 255) {
      block[field->byte] = BYTE(code & 0xFF);
      block[field->byte + 1] = BYTE(code >> 8);
    } else {
      block[field->byte] = BYTE(code);
    }
    at = end + 1;
  }
  return true;
}

// A DocumentProperties answer in words; a failure with the last error (read at once) and its cause.
std::string Answer(LONG r, const std::string& printer) {
  if (r == IDOK) return "IDOK (1)";
  if (r == IDCANCEL) return "IDCANCEL (2)";
  DWORD e = GetLastError();
  if (e == ERROR_NOT_SUPPORTED)
    return std::to_string(r) + " (error " + std::to_string(e) + ": the driver cannot hand out document settings yet)";
  return std::to_string(r) + " (" + kvhost::DriverErrorCause(printer, e) + ")";
}

// The DEVMODE settings whose bytes differ between the two, by name (the two application blocks are listed
// by what they allow, below).
void PrintChanges(const std::vector<BYTE>& before, const std::vector<BYTE>& after) {
  const std::vector<kvhost::SettingChange> changes = kvhost::DevmodeChanges(before, after, 0);
  if (!changes.empty()) std::printf("changed settings:\n");
  for (const kvhost::SettingChange& c : changes)
    std::printf("  %-32s %s -> %s\n", c.name.c_str(), c.before.c_str(), c.after.c_str());
  if (changes.empty()) std::printf("changed settings: none\n");
}

// The request codes the capability block allows, read where the DEVMODE's own dmSize puts it.
void PrintCaps(std::vector<BYTE>& dm) {
  const BYTE* caps = kvhost::PrivateFieldOf(dm.data(), dm.size(), kCapsBlock, kBlockSize);
  if (!caps) return;
  std::printf("request codes the printer allows:\n");
  for (const CapsList& l : kCaps) {
    std::string codes;
    for (size_t bit = 0; bit < l.bytes * 8; ++bit)
      if (caps[l.firstByte + bit / 8] & (1u << (bit % 8))) codes += " " + std::to_string(l.firstCode + int(bit));
    std::printf("  %-12s%s\n", l.field, codes.empty() ? " none" : codes.c_str());
  }
}

int DocProps(const std::vector<std::string>& args) {
  // With --prompt the application lets the user choose: the document sheet, driven by the input script.
  // Only the sheet's own options go with it: a settings option would be dropped unseen.
  if (args.size() >= 2 && args[0].rfind("--", 0) != 0 && std::find(args.begin(), args.end(), "--prompt") != args.end()) {
    for (size_t i = 1; i < args.size(); ++i) {
      const std::string& a = args[i];
      if (a == "--script" || a == "--pictures" || a == "--png-dir" || a == "--out") ++i;
      else if (a.rfind("--", 0) == 0 && a != "--prompt") return kvhost::UsageError("docprops: " + a + " does not go with --prompt");
    }
    return kvhost::RunDocumentSheet(
        kvhost::SheetArguments(args[0], std::vector<std::string>(args.begin() + 1, args.end()), "--prompt"));
  }
  std::string name, in, out, request, error;
  kvhost::PublicFields asked;
  for (size_t i = 0; i < args.size(); ++i) {
    int taken = kvhost::ParseSetting(args, &i, &asked, &error);
    if (taken < 0) return kvhost::UsageError("docprops: " + error);
    if (taken > 0) continue;
    if (args[i] == "--in" && i + 1 < args.size()) in = args[++i];
    else if (args[i] == "--out" && i + 1 < args.size()) out = args[++i];
    else if (args[i] == "--request" && i + 1 < args.size()) request = args[++i];
    else if (args[i].rfind("--", 0) == 0 || !name.empty()) return kvhost::UsageError("docprops: unexpected '" + args[i] + "'");
    else name = args[i];
  }
  if (name.empty())
    return kvhost::UsageError(kvhost::Usage("docprops"));
  BYTE block[kBlockSize];
  if (!request.empty() && !ParseRequest(request, block, &error)) return kvhost::UsageError("docprops: " + error);
  if (int rc = kvhost::CheckRoot()) return rc;
  if (int rc = kvhost::RefuseOutputOverInput("docprops", out, {in})) return rc;
  std::string outHost;
  if (!out.empty() && !kvhost::HostPathOf(out, &outHost)) return kvhost::Failed("docprops: cannot place " + out);

  std::u16string wname = kvp::FromUtf8(name);
  HANDLE printer = nullptr;
  if (!OpenPrinterW(wname.data(), &printer, nullptr))
    return kvhost::Failed("docprops: cannot open printer '" + name + "' (" + kvhost::PrinterErrorCause(name, GetLastError()) +
                          ")");
  struct Closer {
    HANDLE h;
    ~Closer() { ClosePrinter(h); }
  } closer{printer};

  // The driver goes on with its defaults where its settings file cannot be read; the user is told.
  if (const std::string fault = kvhost::DriverIniFault(name); !fault.empty())
    std::fprintf(stderr, "kvhost: warning: %s; the driver's defaults are used for its presets, stamps and custom "
                         "sizes\n", fault.c_str());
  LONG size = DocumentPropertiesW(nullptr, printer, wname.data(), nullptr, nullptr, 0);
  if (size < LONG(sizeof(DEVMODEW)))
    return kvhost::Failed("docprops: the driver names no DEVMODE size (answer " + Answer(size, name) + ")");
  std::printf("DEVMODE size        %d bytes\n", size);
  std::vector<BYTE> defaults(size_t(size), 0);
  LONG r = DocumentPropertiesW(nullptr, printer, wname.data(), reinterpret_cast<DEVMODEW*>(defaults.data()), nullptr,
                               DM_OUT_BUFFER);
  if (r < 0) return kvhost::Failed("docprops: the driver gave no document settings: answer " + Answer(r, name));

  std::vector<BYTE> input = defaults;
  if (!in.empty()) {
    if (!kvhost::ReadDevmodeFile(in, &input, &error)) return kvhost::Failed("docprops: " + error);
    // Every field and block of the file is found by its public size: one no DEVMODE version has is refused
    // here, before anything is read or written at a place it does not name.
    if (const std::string notRead = kvhost::DevmodeNotRead(in, input); !notRead.empty())
      return kvhost::Failed("docprops: " + notRead);
  }
  auto* dmIn = reinterpret_cast<DEVMODEW*>(input.data());
  kvhost::MergePublicFields(asked, dmIn);
  if (!request.empty()) {
    BYTE* at = kvhost::PrivateFieldOf(input.data(), input.size(), kRequestBlock, kBlockSize);
    if (!at) return kvhost::Failed("docprops: the DEVMODE has no room for the request block");
    std::memcpy(at, block, kBlockSize);
  }
  std::vector<BYTE> output(size_t(size), 0);
  r = DocumentPropertiesW(nullptr, printer, wname.data(), reinterpret_cast<DEVMODEW*>(output.data()), dmIn,
                          DM_IN_BUFFER | DM_OUT_BUFFER);
  std::string answered = Answer(r, name);
  std::printf("DocumentProperties  %s\n", answered.c_str());
  if (r < 0) return kvhost::Failed("docprops: the driver refused the document settings: answer " + answered);
  PrintChanges(defaults, output);
  PrintCaps(output);
  if (!outHost.empty()) {
    auto* h = reinterpret_cast<const DEVMODEW*>(output.data());
    size_t bytes = std::min(output.size(), size_t(h->dmSize) + h->dmDriverExtra);
    std::string why;
    if (!kvsetup::WriteFileReplacing(outHost, std::string(output.begin(), output.begin() + long(bytes)), &why))
      return kvhost::Failed("docprops: cannot write " + outHost + ": " + why);
    std::printf("written to %s (%zu bytes)\n", outHost.c_str(), bytes);
  }
  return kvhost::kExitDone;
}

}  // namespace

KVHOST_COMMAND_ROOT("docprops", DocProps, kvhost::RootUse::kChecksItself);
