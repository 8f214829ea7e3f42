// A printer added as the spooler adds it, ended at each of its writes and made to fail at each of them:
// the add is refused with its cause or made whole, and a printer left by an add cut short reads "still
// setting up" until the next add finishes it. After every run every list the add stores (stamps,
// presets, quality entries, custom sizes, the default font substitution) reads back whole, never a
// count beside missing entries, and after the next add they are those of an add never cut.
//
// The add's writes are many, and each run is a whole add of the driver: the runs are shared among a few
// workers, each a forked child of this process with its own copy of the machine root, put back before
// every run. Each run is a forked child of its worker.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/paths.h"
#include "config/stored_list.h"
#include "kvplat/error.h"
#include "kvplat/module.h"
#include "kvplat/profile.h"
#include "kvplat/root.h"
#include "kvplat/spooler.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "kvsetup/driver_set.h"
#include "kvtest/child_run.h"
#include "kvtest/profile_strings.h"
#include "kvtest/root_image.h"
#include "kvtest/stored_lists.h"
#include "kvtest/temp_root.h"
#include "kvtest/write_enumeration.h"

namespace {

const std::u16string kPrinter = u"Add plotter";
// The driver INI the model's printers keep their lists in.
const std::u16string kDriverIni = u"C:\\_zarn\\kvdrvset.ini";
// Workers the runs are shared among.
constexpr int kWorkers = 3;

// The add, in a forked child of the calling process, armed as `how` says: "added", or "refused" with
// the error it answered.
kvtest::RoadShown Add(kvtest::WriteRun how, unsigned n, int* code) {
  return kvtest::RunRoadInChild(
      [&] {
        std::u16string name = kPrinter, driver = kvsetup::kModelDriverName, port = u"FILE:";
        PRINTER_INFO_2W pi{};
        pi.pPrinterName = name.data();
        pi.pDriverName = driver.data();
        pi.pPortName = port.data();
        kvtest::ArmWrites(how, n);
        HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
        const DWORD error = h ? 0 : GetLastError();
        kvtest::RoadShown shown;
        shown.ended = h ? "added" : "refused";
        if (!h) shown.told.push_back("error " + std::to_string(error));
        if (h) ClosePrinter(h);
        return shown;
      },
      code);
}

// The machine path of the driver's interface library, as the spooler names the file the driver gives.
std::u16string DriverInterfaceLibrary() {
  WCHAR folder[MAX_PATH] = {};
  DWORD needed = 0;
  if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(folder), sizeof folder, &needed))
    return u"";
  return std::u16string(folder) + u"\\3\\kvdrvui.dll";
}

// The printer added, open for reading; none when there is no such printer.
HANDLE OpenAddedPrinter() {
  std::u16string name = kPrinter;
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW def{nullptr, nullptr, PRINTER_ACCESS_USE};
  return OpenPrinterW(name.data(), &h, &def) ? h : nullptr;
}

// The printer as the spooler lists it: "absent", "still setting up" or "added".
std::string PrinterState() {
  kvp::test::NoteOutsideChange();
  HANDLE h = OpenAddedPrinter();
  if (!h) return "absent";
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed);
  std::string state = "unreadable";
  if (needed && GetPrinterW(h, 2, buf.data(), needed, &needed))
    state = reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->Status & PRINTER_STATUS_INITIALIZING ? "still setting up"
                                                                                                  : "added";
  ClosePrinter(h);
  return state;
}

// The printer-data lists the add stores, each value with its bytes summed; empty without the printer.
std::string DataListsAsStored() {
  HANDLE h = OpenAddedPrinter();
  if (!h) return "";
  std::string out;
  for (const CFG_DATA_LIST* list : CFG_DATA_LISTS) {
    std::vector<std::u16string> names;
    if (list->countValue) names.push_back(list->countValue);
    if (list->echo) names.push_back(list->echo);
    for (const char16_t* const* v = list->values; *v; ++v) {
      if (list->layout != CfgDataLayout::Rows) {
        names.push_back(*v);
        continue;
      }
      for (int row = 1; row <= 64; ++row) names.push_back(*v + kvp::FromUtf8(std::to_string(row)));
    }
    for (const std::u16string& value : names) {
      DWORD type = 0, size = 0;
      if (GetPrinterDataW(h, const_cast<LPWSTR>(value.c_str()), &type, nullptr, 0, &size) != ERROR_MORE_DATA &&
          size == 0)
        continue;
      std::vector<BYTE> bytes(size);
      if (GetPrinterDataW(h, const_cast<LPWSTR>(value.c_str()), &type, bytes.data(), size, &size) != ERROR_SUCCESS)
        continue;
      unsigned long long sum = 1469598103934665603ull;
      for (BYTE c : bytes) sum = (sum ^ c) * 1099511628211ull;
      out += "[data] " + kvp::ToUtf8(value) + " " + std::to_string(size) + "/" + std::to_string(sum) + "\n";
    }
  }
  ClosePrinter(h);
  return out;
}

// The lines of a text.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  for (size_t at = 0; at < text.size();) {
    const size_t e = text.find('\n', at);
    out.push_back(text.substr(at, e - at));
    at = e + 1;
  }
  return out;
}

// Every list the add stores, as its next reader finds it: its lines sorted, since no reader depends on
// the order of the keys in their section.
std::string Lists() {
  std::vector<std::string> lines = Lines(kvtest::ListsAsStored(kDriverIni) + DataListsAsStored());
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// The lists of the driver INI that are not whole: a count whose entries are not all stored, or entries
// stored beyond their count (one line each); empty when every list is whole.
std::string TornLists() {
  std::vector<WCHAR> names(1 << 16), lines(1 << 16);
  const std::vector<std::u16string> sections = kvtest::ProfileStrings(
      names, GetPrivateProfileSectionNamesW(names.data(), DWORD(names.size()), kDriverIni.c_str()));
  auto has = [&](const std::u16string& section, const std::u16string& key) {
    WCHAR value[CFG_MAX_PATH] = {};
    return GetPrivateProfileStringW(section.c_str(), key.c_str(), u"", value, CFG_MAX_PATH, kDriverIni.c_str()) > 0;
  };
  auto sectionStored = [&](const std::u16string& section) {
    for (const std::u16string& s : sections)
      if (kvtest::SameKey(s, section))
        return GetPrivateProfileSectionW(section.c_str(), lines.data(), DWORD(lines.size()), kDriverIni.c_str()) > 0;
    return false;
  };
  std::string torn;
  for (const CFG_STORED_LIST* list : CFG_STORED_LISTS) {
    for (const std::u16string& section : sections) {
      if (!has(section, list->countKey)) continue;
      const int count = int(GetPrivateProfileIntW(section.c_str(), list->countKey, 0, kDriverIni.c_str()));
      auto whole = [&](int n) {
        const std::u16string number = kvp::FromUtf8(std::to_string(n + list->firstNumber));
        if (list->SectionEntries()) return sectionStored(list->prefix + number + section + list->after);
        auto key = [&](const char16_t* suffix) {
          return list->numberLast ? list->prefix + std::u16string(suffix) + number : list->prefix + number + suffix;
        };
        return has(section, key(list->suffixes[0])) || (list->named && has(section, key(list->suffixes[1])));
      };
      for (int n = 0; n < list->most; ++n)
        if (whole(n) != (n < count))
          torn += kvp::ToUtf8(u"[" + section + u"] " + list->countKey) + "=" + std::to_string(count) + ": entry " +
                  std::to_string(n) + (n < count ? " missing\n" : " beyond the count\n");
    }
  }
  return torn;
}

// The same of the printer-data lists kept as numbered rows.
std::string TornDataLists() {
  HANDLE h = OpenAddedPrinter();
  if (!h) return "";
  auto stored = [&](const std::u16string& value) {
    DWORD type = 0, size = 0;
    const DWORD rc = GetPrinterDataW(h, const_cast<LPWSTR>(value.c_str()), &type, nullptr, 0, &size);
    return rc == ERROR_MORE_DATA || (rc == ERROR_SUCCESS && size > 0);
  };
  std::string torn;
  for (const CFG_DATA_LIST* list : CFG_DATA_LISTS) {
    if (list->layout != CfgDataLayout::Rows || !stored(list->countValue)) continue;
    WORD count = 0;
    DWORD type = 0, size = 0;
    GetPrinterDataW(h, const_cast<LPWSTR>(list->countValue), &type, reinterpret_cast<BYTE*>(&count), sizeof count,
                    &size);
    for (const char16_t* const* v = list->values; *v; ++v)
      for (int row = 1; row <= count + 1; ++row)
        if (stored(*v + kvp::FromUtf8(std::to_string(row))) != (row <= count))
          torn += kvp::ToUtf8(list->countValue) + "=" + std::to_string(count) + ": " + kvp::ToUtf8(*v) +
                  std::to_string(row) + (row <= count ? " missing\n" : " beyond the count\n");
  }
  ClosePrinter(h);
  return torn;
}

// The lines of `read` that `expected` lacks ("+") and those it lacks of `expected` ("-").
std::string Difference(const std::string& read, const std::string& expected) {
  const std::vector<std::string> a = Lines(read), b = Lines(expected);
  std::string out;
  for (const std::string& l : a)
    if (std::find(b.begin(), b.end(), l) == b.end()) out += "  + " + l + "\n";
  for (const std::string& l : b)
    if (std::find(a.begin(), a.end(), l) == a.end()) out += "  - " + l + "\n";
  return out;
}

// Faults the whole root shows on this road that are still open, each named by its line, printed with
// its case and not failed until its mend is in (then its line goes): a line of CheckedRun's that begins
// with kOpen.
const std::string kOpen = "open: ";

// One run of the add, checked: ended or failed at write `n`, then the state it left read, then the next
// add made where the printer is not there whole. The whole root is judged besides: an add refused left it
// as `before`, one answered added left it as `whole` (the plain add's root), and so does the next add
// after any run that left the printer not there whole. What was found wrong, a line each (empty when
// nothing).
std::string CheckedRun(kvtest::WriteRun how, unsigned n, const std::string& after, const std::string& root,
                       const kvtest::RootPicture& before, const kvtest::RootPicture& whole) {
  const std::string at = std::string(how == kvtest::WriteRun::Crash ? "ended" : "failed") + " at write " +
                         std::to_string(n) + ": ";
  std::string wrong;
  int code = 0;
  const kvtest::RoadShown shown = Add(how, n, &code);
  if (how == kvtest::WriteRun::Crash && code != kvp::test::kCrashExitCode)
    return at + "the add did not reach the write (exit " + std::to_string(code) + ")\n";
  if (how == kvtest::WriteRun::Fail && code != 0) return at + "the add ended with " + std::to_string(code) + "\n";
  const std::string state = PrinterState();
  if (const std::string torn = TornLists() + TornDataLists(); !torn.empty()) wrong += at + "torn lists:\n" + torn;
  if (how == kvtest::WriteRun::Crash && state == "added") wrong += at + "the printer reads added\n";
  if (how == kvtest::WriteRun::Fail) {
    if (shown.ended == "added" && state != "added") wrong += at + "added, but the printer reads " + state + "\n";
    if (shown.ended == "refused") {
      const std::string told = shown.told.empty() ? "" : shown.told[0];
      // The cause the failed write gave: a file's write answers a full disk, a store's a write fault.
      if (told != "error " + std::to_string(ERROR_WRITE_FAULT) && told != "error " + std::to_string(ERROR_DISK_FULL))
        wrong += at + "refused without its cause: " + told + "\n";
      if (state == "added") wrong += at + "refused, but the printer reads added\n";
    }
    const kvtest::RootPicture now = kvtest::PictureOfRoot(root);
    const std::string differ = kvtest::PictureDifferences(shown.ended == "added" ? whole : before, now);
    if (!differ.empty())
      wrong += at + shown.ended + ", and the root differs from " + (shown.ended == "added" ? "the plain add's" : "before") +
               ":\n" + differ;
  }
  if (state != "added") {
    const kvtest::RoadShown next = Add(kvtest::WriteRun::Plain, 0, &code);
    if (next.ended != "added") wrong += at + "the next add was " + next.ended + " " + kvtest::ToldLines(next);
    if (PrinterState() != "added") wrong += at + "after the next add the printer reads " + PrinterState() + "\n";
    if (const std::string torn = TornLists() + TornDataLists(); !torn.empty())
      wrong += at + "torn lists after the next add:\n" + torn;
    const kvtest::RootPicture now = kvtest::PictureOfRoot(root);
    if (const std::string differ = kvtest::PictureDifferences(whole, now); !differ.empty())
      wrong += at + "after the next add the root differs from the plain add's:\n" + differ;
  }
  if (const std::string lists = Lists(); lists != after)
    wrong += at + "the lists differ from an add never cut:\n" + Difference(lists, after);
  return wrong;
}

class PrinterAddChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    kvsetup::Request q;
    q.moduleDir = KV_MODULE_DIR;
    q.parts = kvsetup::kAllFiles;
    const kvsetup::Result r = kvsetup::Install(q);
    ASSERT_EQ(r.error, DWORD(ERROR_SUCCESS)) << r.message;
  }
  kvtest::TempRoot root_;
};

// The add, run plainly, then ended at each of its writes and made to fail at each of them (the runs
// shared among the workers), every run checked as CheckedRun says. Each run is a whole add of the driver
// and most need a next add: the enumeration takes minutes sanitized, so the suite's entry starts before
// the others. KV_ADD_WRITES=first-last narrows the runs to those writes (the plain add still runs whole).
TEST_F(PrinterAddChanges, EveryWriteFailedOrEnded) {
  const std::string before = Lists();
  kvtest::RootImage image(kvp::MachineRoot());
  int code = 0;
  const kvtest::RoadShown plain = Add(kvtest::WriteRun::Plain, 0, &code);
  ASSERT_EQ(plain.ended, "added") << kvtest::ToldLines(plain);
  ASSERT_EQ(PrinterState(), "added");
  ASSERT_EQ(TornLists() + TornDataLists(), "");
  const std::string after = Lists();
  ASSERT_NE(after, before);
  const kvtest::RootPicture whole = kvtest::PictureOfRoot(root_.path());
  const unsigned writes = plain.writes;
  ASSERT_GT(writes, 0u);
  std::printf("road \"a printer added\": %u writes\n", writes);

  // The root as before the add, copied for each further worker.
  image.Restore();
  const kvtest::RootPicture wholeBefore = kvtest::PictureOfRoot(root_.path());
  std::vector<std::unique_ptr<kvtest::TempRoot>> copies;
  std::vector<std::string> roots{root_.path()};
  for (int w = 1; w < kWorkers; ++w) {
    copies.push_back(std::make_unique<kvtest::TempRoot>());
    std::filesystem::copy(root_.path(), copies.back()->path(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    roots.push_back(copies.back()->path());
  }
  kvp::SetMachineRoot(root_.path());

  // The writes to run at, all of them unless narrowed.
  unsigned first = 1, last = writes;
  if (const char* range = std::getenv("KV_ADD_WRITES")) {
    const std::string r = range;
    const size_t dash = r.find('-');
    first = std::max(1u, unsigned(std::stoul(r.substr(0, dash))));
    last = std::min(writes, dash == std::string::npos ? first : unsigned(std::stoul(r.substr(dash + 1))));
  }

  // Each worker takes every kWorkers-th run: a crash run and a failed run per write.
  std::vector<kvtest::StartedChild> workers;
  for (int w = 0; w < kWorkers; ++w)
    workers.push_back(kvtest::StartInChild([&, w] {
      kvp::SetMachineRoot(roots[size_t(w)]);
      kvtest::RootImage own(roots[size_t(w)]);
      // The worker's root before and after the plain add: its copy's own files (a large library is pictured
      // by its identity), but for those the add changed.
      const kvtest::RootPicture ownBefore = kvtest::PictureOfRoot(roots[size_t(w)]);
      const kvtest::RootPicture ownWhole = kvtest::AsChangedBy(ownBefore, wholeBefore, whole);
      // The driver's interface library loaded once here, as a spooler holds it once loaded: each run's add,
      // a child of this worker, finds it loaded instead of loading and relocating it again. Nothing of it
      // is set up before the add calls it, and the add's writes are all its own.
      const HMODULE held = LoadLibraryW(DriverInterfaceLibrary().c_str());
      std::string wrong;
      for (unsigned run = 2 * (first - 1) + unsigned(w); run < 2 * last; run += kWorkers) {
        own.Restore();
        wrong += CheckedRun(run % 2 ? kvtest::WriteRun::Fail : kvtest::WriteRun::Crash, run / 2 + 1, after,
                            roots[size_t(w)], ownBefore, ownWhole);
      }
      if (held) FreeLibrary(held);
      return wrong;
    }));
  for (int w = 0; w < kWorkers; ++w) {
    const std::string found = kvtest::FinishChild(workers[size_t(w)], &code);
    EXPECT_EQ(code, 0) << "worker " << w;
    std::string wrong;
    for (size_t at = 0; at < found.size();) {
      size_t end = found.find('\n', at);
      end = end == std::string::npos ? found.size() : end + 1;
      const std::string line = found.substr(at, end - at);
      if (line.rfind(kOpen, 0) == 0) std::printf("%s", line.c_str());
      else wrong += line;
      at = end;
    }
    EXPECT_EQ(wrong, "") << "worker " << w;
  }
}

}  // namespace
