// kvhost print PRINTER [--pages N] [--out FILE.zarn] [--script FILE] [--devmode FILE] [--trace] [settings]: stands in for
// an application. It asks the driver for the job's document settings with the public fields an
// application sets itself changed (paper, orientation, copies, resolution, colour; the title names the
// document), prints a document of N pages through a printer device context (each page drawn from the page
// script when one is given), and places the job's spool file, which the output library wrote, at FILE:
// linked where it can be, copied where it cannot.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "command.h"
#include "shown.h"
#include "kvplat/answer.h"
#include "kvplat/error_words.h"
#include "doc_settings.h"
#include "kvplat/drvcontract.h"
#include "kvplat/printdc.h"
#include "kvplat/codepage.h"
#include "kvplat/devmode.h"
#include "page_script.h"
#include "kvplat/engine.h"
#include "kvplat/error.h"
#include "kvplat/root.h"
#include "kvplat/spooler.h"
#include "kvplat/sysinfo.h"
#include "kvplat/text.h"
#include "kvsetup/replace_file.h"

namespace {

// How the job reached --out.
enum class Placed { kLinked, kCopied, kWrittenInto };

// The finished job placed at --out: the spool file made durable, linked under a temporary name beside
// the target and renamed over it, so the job's bytes are not copied and a reader sees the old file or the
// whole new one. Where a link cannot be made (another file system) the file is copied the same way.
bool PlaceJobAt(const std::filesystem::path& spool, const std::filesystem::path& target, Placed* how,
                std::string* why) {
  // Only a regular file (or none) may be replaced by a link: a FIFO, a device or a symbolic link named
  // as the output receives the bytes in place.
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    // A symbolic link's target is replaced by a copy when it is a file (or none), else written into.
    struct stat to {};
    bool file = S_ISLNK(st.st_mode) && (::stat(target.c_str(), &to) != 0 || S_ISREG(to.st_mode));
    *how = file ? Placed::kCopied : Placed::kWrittenInto;
    return kvsetup::CopyFileReplacing(spool, target, why);
  }
  *how = Placed::kLinked;
  int fd = ::open(spool.c_str(), O_RDONLY | O_CLOEXEC);
  const bool durable = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (durable) {
    const std::filesystem::path tmp =
        target.parent_path() / ("." + target.filename().string() + ".link-" + std::to_string(::getpid()));
    ::unlink(tmp.c_str());
    if (::link(spool.c_str(), tmp.c_str()) == 0) {
      if (::rename(tmp.c_str(), target.c_str()) == 0) return true;
      *why = kvp::ErrnoCauseWords(errno);
      ::unlink(tmp.c_str());
      return false;
    }
  }
  *how = Placed::kCopied;
  return kvsetup::CopyFileReplacing(spool, target, why);
}

constexpr long kMaxPages = 10000;

// The job's DEVMODE: the printer's document settings with the asked fields merged in by the driver
// (silent DocumentPropertiesW), as an application obtains it. Only when the driver gives no document
// settings do the asked public fields go to the graphics library alone, which merges them itself; the
// user is told so.
// A DEVMODE the application kept from an earlier call (`kept`, or none) is where its settings start.
// A registry that cannot tell the driver's data folder refuses the job (*refused): the device context
// could not be had either, and the printer's own settings are no answer to it.
std::vector<BYTE> JobDevmode(HANDLE printer, std::u16string& name, const kvhost::PublicFields& whole,
                             std::vector<BYTE>& kept, DWORD* refused) {
  const DEVMODEW& asked = whole.dm;
  std::vector<BYTE> out;
  LONG size = DocumentPropertiesW(nullptr, printer, name.data(), nullptr, nullptr, 0);
  DWORD error = GetLastError();
  if (size >= LONG(sizeof(DEVMODEW))) {
    std::vector<BYTE> base(size_t(size), 0);
    auto* dm = reinterpret_cast<DEVMODEW*>(base.data());
    auto* in = kept.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(kept.data());
    LONG r = DocumentPropertiesW(nullptr, printer, name.data(), dm, in, DM_OUT_BUFFER | (in ? DM_IN_BUFFER : 0));
    error = GetLastError();
    if (r >= 0) {
      if (!asked.dmFields) return base;
      kvhost::MergePublicFields(whole, dm);
      out.assign(size_t(size), 0);
      r = DocumentPropertiesW(nullptr, printer, name.data(), reinterpret_cast<DEVMODEW*>(out.data()), dm,
                              DM_IN_BUFFER | DM_OUT_BUFFER);
      error = GetLastError();
      if (r >= 0) return out;
    }
  }
  if (error == ERROR_BADDB) {
    *refused = error;
    return {};
  }
  // The spooler answers an interface library it cannot load as an unknown driver: the words name the library.
  std::printf("the driver gave no document settings (%s): the job takes the printer's own%s\n",
              kvhost::DriverErrorCause(kvp::ToUtf8(name), error).c_str(), asked.dmFields ? " with the asked fields" : "");
  out.clear();
  if (!asked.dmFields) return out;
  out.assign(sizeof(DEVMODEW), 0);
  DEVMODEW dm = asked;
  dm.dmSpecVersion = DM_SPECVERSION;
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmDriverExtra = 0;
  std::memcpy(out.data(), &dm, sizeof dm);
  return out;
}

struct OpenPrinter {
  HANDLE handle = nullptr;
  ~OpenPrinter() {
    if (handle) ClosePrinter(handle);
  }
};

struct PrinterContext {
  HDC dc = nullptr;
  ~PrinterContext() {
    if (dc) DeleteDC(dc);  // aborts an open document
  }
};

// The signal that interrupted the job being printed (SIGINT, SIGTERM, SIGHUP), or 0.
volatile sig_atomic_t g_interrupt = 0;
void NoteInterrupt(int sig) { g_interrupt = sig; }
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

// While it lives, an interrupt is noted rather than ending the process, so that the job is cut between
// two steps and its half-written spool file goes; a second interrupt ends the process as usual.
class InterruptNoted {
 public:
  InterruptNoted() {
    struct sigaction a {};
    a.sa_handler = NoteInterrupt;
    a.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&a.sa_mask);
    for (size_t i = 0; i < std::size(kInterrupts); ++i) {
      sigaction(kInterrupts[i], &a, &old_[i]);
      // A signal the caller chose to ignore (a job run in the background, under nohup) stays ignored.
      if (old_[i].sa_handler == SIG_IGN) sigaction(kInterrupts[i], &old_[i], nullptr);
    }
  }
  ~InterruptNoted() {
    for (size_t i = 0; i < std::size(kInterrupts); ++i) sigaction(kInterrupts[i], &old_[i], nullptr);
  }
  InterruptNoted(const InterruptNoted&) = delete;
  InterruptNoted& operator=(const InterruptNoted&) = delete;

 private:
  struct sigaction old_[std::size(kInterrupts)];
};

// The job's pages through the printer device context; a message for the step that failed. *whole counts
// the pages that went out whole; an interrupt stops the job before the next step.
bool RunJob(HDC dc, const std::string& printerName, const std::u16string& title, long pages, std::string* error,
            DWORD* jobId, long* whole) {
  auto cause = [&](DWORD e) {
    return "(" + kvhost::DriverErrorCause(printerName, e, kvhost::DriverPart::kGraphics) + ")";
  };
  DOCINFOW info{};
  info.cbSize = sizeof info;
  info.lpszDocName = title.c_str();
  int job = StartDocW(dc, &info);
  DWORD started = GetLastError();
  *jobId = kvp::PrinterDcJobId(dc);
  if (job <= 0) {
    *error = "the document did not start " + cause(started);
    return false;
  }
  *jobId = DWORD(job);
  for (long page = 1; page <= pages; ++page) {
    if (g_interrupt) return false;
    if (StartPage(dc) <= 0 || EndPage(dc) <= 0) {
      if (error->empty() && !g_interrupt) *error = "page " + std::to_string(page) + " failed " + cause(GetLastError());
      return false;
    }
    *whole = page;  // out whole, even where the interrupt came while it went: the queue counts it too
    if (g_interrupt) return false;
  }
  if (EndDoc(dc) <= 0) {
    *error = "the document did not end " + cause(GetLastError());
    return false;
  }
  return true;
}

// The reason the driver's job query gave for holding the job, or "".
std::string HeldReason(HANDLE printer, DWORD jobId) {
  DWORD needed = 0;
  GetJobW(printer, jobId, 2, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed ? needed : 1);
  if (!jobId || !GetJobW(printer, jobId, 2, buf.data(), needed, &needed)) return {};
  const auto* job = reinterpret_cast<const JOB_INFO_2W*>(buf.data());
  if (!(job->Status & JOB_STATUS_BLOCKED_DEVQ)) return {};
  return job->pStatus ? kvp::ToUtf8(kvp::WView(job->pStatus)) : std::string("(no reason given)");
}

// Whether the job header at the start of the stream file holds `text` (a PJL setting the driver wrote).
bool JobHeaderSays(const std::filesystem::path& stream, const std::string& text) {
  std::ifstream in(stream, std::ios::binary);
  std::string head(4096, '\0');
  in.read(head.data(), std::streamsize(head.size()));
  head.resize(size_t(in.gcount()));
  return head.find("@PJL SET " + text) != std::string::npos;
}

// The job name the job header at the start of the stream file gives the printer, as its bytes; false when
// it gives none.
bool JobNameInStream(const std::filesystem::path& stream, std::string* name) {
  static constexpr std::string_view kLine = "@PJL SET JOBNAME = \"";
  std::ifstream in(stream, std::ios::binary);
  std::string head(4096, '\0');
  in.read(head.data(), std::streamsize(head.size()));
  head.resize(size_t(in.gcount()));
  const size_t at = head.find(kLine);
  const size_t end = at == std::string::npos ? at : head.find("\"\r\n", at + kLine.size());
  if (end == std::string::npos) return false;
  *name = head.substr(at + kLine.size(), end - at - kLine.size());
  return true;
}

// What the printer gets of the title where it is not the title itself: the job name is text of the
// machine's code page, of a bounded length. "" when the title is given whole (or there is none).
std::string TitleNote(const std::filesystem::path& stream, const std::u16string& title) {
  std::string bytes;
  if (title.empty() || !JobNameInStream(stream, &bytes)) return {};
  std::u16string got, back;
  if (!kvp::AnsiToWide(bytes, &got) || got == title) return {};
  std::string held;
  const bool whole = kvp::WideToAnsi(title, &held) && kvp::AnsiToWide(held, &back) && back == title;
  std::string why;
  const auto add = [&why](const std::string& part) { why += (why.empty() ? "" : "; ") + part; };
  if (!whole) add("the machine's code page (" + std::to_string(GetACP()) + ") cannot hold every character of the title");
  if (std::any_of(title.begin(), title.end(), [](char16_t c) { return c == u'"' || c < 0x20 || c == 0x7f; }))
    add("a quote becomes ' and a control character a space");
  if (bytes.size() < held.size())
    add("a job name holds at most " + std::to_string(bytes.size()) + " of the title's " + std::to_string(held.size()) +
        " bytes");
  return "note: the printer gets the job name \"" + kvhost::Shown(kvp::ToUtf8(got)) + "\": " + why +
         "; the queue keeps the whole title\n";
}

// The spool file the output library writes for a job.
std::filesystem::path SpoolFileOf(DWORD jobId) { return kvp::SplJobSpoolFile(jobId); }

// Says on standard error, beside the failure the command reports, that a failed job's mark could not be
// written, so that the queue's listing of the job is not taken for the truth.
void TellJobMark(DWORD error, DWORD jobId) {
  if (error != ERROR_SUCCESS)
    std::fprintf(stderr, "kvhost: note: job %u could not be marked failed in the queue (%s)\n", jobId,
                 kvhost::ErrorCause(error).c_str());
}

// Says on standard error that a job's spool file, which was to go, stays, and why.
void TellSpoolFileStays(const kvp::SplJobEnded& ended, DWORD jobId) {
  if (ended.removed != ERROR_SUCCESS)
    std::fprintf(stderr, "kvhost: warning: the spool file %s of job %u could not be removed (%s)\n",
                 SpoolFileOf(jobId).c_str(), jobId, kvhost::ErrorCause(ended.removed).c_str());
}

// A job that failed is marked failed in the queue, whatever step failed. Ending the document context
// marks it already where the disk allows; its cut spool file is of no use to anyone, and on a full disk
// it holds the room the queue's record needs, so it goes before the mark is written again (`file` says
// whether the words tell what became of it). What the end did; without a job, ERROR_INVALID_PARAMETER.
kvp::SplJobEnded MarkFailed(HANDLE printer, DWORD jobId, PrinterContext& context, const std::u16string& why = {},
                            kvp::SplSpoolFile file = kvp::SplSpoolFile::kRemove) {
  if (context.dc) DeleteDC(context.dc);
  context.dc = nullptr;
  if (!jobId) return {ERROR_INVALID_PARAMETER, ERROR_SUCCESS, false};
  const kvp::SplJobEnded ended = kvp::SplEndJob(printer, jobId, JOB_STATUS_ERROR, why.empty() ? nullptr : &why, file);
  TellSpoolFileStays(ended, jobId);
  TellJobMark(ended.marked, jobId);
  return ended;
}

// An interrupted job is cut: its spool file goes and the queue says so, then the process ends by the
// signal, as an interrupted program does, so that a shell or a script sees the interrupt.
[[noreturn]] void EndInterrupted(HANDLE printer, DWORD jobId, PrinterContext& context, long whole) {
  const int sig = g_interrupt;
  const std::string pages = std::to_string(whole) + " whole page" + (whole == 1 ? "" : "s");
  const kvp::SplJobEnded ended = MarkFailed(printer, jobId, context, kvp::FromUtf8("cut: interrupted after " + pages),
                                            kvp::SplSpoolFile::kRemoveAndSay);
  if (jobId)
    std::fprintf(stderr, "kvhost: print: interrupted: job %u was cut after %s%s%s\n", jobId, pages.c_str(),
                 ended.marked == ERROR_SUCCESS ? ", marked cut in the queue" : "",
                 ended.removed == ERROR_SUCCESS ? " and its spool file removed" : "");
  else
    std::fprintf(stderr, "kvhost: print: interrupted before the job started\n");
  std::fflush(stdout);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
  std::_Exit(128 + sig);
}

int Print(const std::vector<std::string>& args) {
  std::string name, out, error, scriptFile, devmodeFile;
  long pages = 1;
  bool trace = false;
  kvhost::PublicFields asked;
  for (size_t i = 0; i < args.size(); ++i) {
    int taken = kvhost::ParseSetting(args, &i, &asked, &error);
    if (taken < 0) return kvhost::UsageError("print: " + error);
    if (taken > 0) continue;
    if (args[i] == "--pages" && i + 1 < args.size()) {
      if (!kvhost::ParseNumber(args[++i], 1, kMaxPages, &pages))
        return kvhost::UsageError("print: --pages takes a number from 1 to " + std::to_string(kMaxPages));
    } else if (args[i] == "--out" && i + 1 < args.size()) {
      out = args[++i];
    } else if (args[i] == "--script" && i + 1 < args.size()) {
      scriptFile = args[++i];
    } else if (args[i] == "--devmode" && i + 1 < args.size()) {
      devmodeFile = args[++i];
    } else if (args[i] == "--trace") {
      trace = true;
    } else if (args[i].rfind("--", 0) == 0 || !name.empty()) {
      return kvhost::UsageError("print: unexpected '" + args[i] + "'");
    } else {
      name = args[i];
    }
  }
  if (name.empty())
    return kvhost::UsageError(kvhost::Usage("print"));
  if (int rc = kvhost::CheckRoot()) return rc;
  kvhost::page::Script script;
  std::string scriptError;
  if (!scriptFile.empty() && !kvhost::page::Load(scriptFile, &script, &scriptError))
    return kvhost::Failed("print: " + scriptError);
  std::vector<std::string> inputs = kvhost::page::PictureFiles(script);
  inputs.push_back(scriptFile);
  inputs.push_back(devmodeFile);
  if (int rc = kvhost::RefuseOutputOverInput("print", out, inputs)) return rc;
  std::string outHost;
  if (!out.empty() && !kvhost::HostPathOf(out, &outHost)) return kvhost::Failed("print: cannot place " + out);

  std::u16string wname = kvp::FromUtf8(name);
  OpenPrinter printer;
  if (!OpenPrinterW(wname.data(), &printer.handle, nullptr))
    return kvhost::Failed("print: cannot open printer '" + name + "' (" + kvhost::PrinterErrorCause(name, GetLastError()) +
                          ")");
  // The driver prints with its defaults where its settings file cannot be read; the user is told.
  if (const std::string fault = kvhost::DriverIniFault(name); !fault.empty())
    std::fprintf(stderr, "kvhost: warning: %s; the job prints with the driver's defaults for its stamps and custom "
                         "sizes\n", fault.c_str());
  if (trace)
    kvp::SetDriverCallObserver([](const kvp::DriverCallRecord& r) {
      std::printf("  > %s%s%s -> %s\n", r.call.c_str(), r.arguments.empty() ? "" : " ", r.arguments.c_str(),
                  r.answer.c_str());
    });
  std::vector<BYTE> kept;
  if (!devmodeFile.empty() && !kvhost::ReadDevmodeFile(devmodeFile, &kept, &error)) return kvhost::Failed("print: " + error);
  DWORD refused = ERROR_SUCCESS;
  std::vector<BYTE> devmode = JobDevmode(printer.handle, wname, asked, kept, &refused);
  if (refused)
    return kvhost::Failed("print: the driver gave no document settings for '" + name + "' (" +
                          kvhost::DriverErrorCause(name, refused, kvhost::DriverPart::kInterface) + ")");
  PrinterContext context;
  context.dc = CreateDCW(u"WINSPOOL", wname.c_str(), nullptr, devmode.empty() ? nullptr : devmode.data());
  if (!context.dc)
    return kvhost::Failed("print: no device context on '" + name + "' (" +
                          kvhost::DriverErrorCause(name, GetLastError(), kvhost::DriverPart::kGraphics) + ")");
  kvp::eng::Device* device = kvp::PrinterDcDevice(context.dc);
  // A setting the printer does not offer is not dropped silently: the user is told what was taken.
  const GDIINFO& took = device->gdiInfo;
  if ((asked.dm.dmFields & DM_PRINTQUALITY) && took.ulLogPixelsX && LONG(took.ulLogPixelsX) != asked.dm.dmPrintQuality)
    std::printf("note: '%s' does not print at %d dpi; the job prints at %u dpi\n", kvhost::Shown(name).c_str(),
                asked.dm.dmPrintQuality, took.ulLogPixelsX);
  if (!device->surfobj)
    std::printf("no drawing surface (page size %u x %u dots): the pages go out empty\n", took.ulHorzRes, took.ulVertRes);
  if (!scriptFile.empty() && device->surfobj)
    kvp::SetPrinterDcPageDrawer(context.dc, [&](POINTL origin) {
      if (g_interrupt) return false;  // the page is cut: no band more is drawn
      int declined = 0;
      bool ok = kvhost::page::Play(script, device, origin, &declined, &error);
      if (declined) std::printf("band at %d,%d: %d drawing calls handed back to the engine\n", origin.x, origin.y, declined);
      return ok;
    });
  DWORD jobId = 0;
  long whole = 0;
  bool ok;
  {
    InterruptNoted noted;
    ok = RunJob(context.dc, name, asked.title, pages, &error, &jobId, &whole);
    if (!ok && g_interrupt) EndInterrupted(printer.handle, jobId, context, whole);
  }
  if (!ok) {
    std::string held = HeldReason(printer.handle, jobId);
    if (!held.empty()) return kvhost::Failed("print: the driver held the job: " + held);
    // What became of the job is said with the failure: a job whose end could not be stored is no printed job.
    // The queue keeps why it failed, for whoever lists it.
    if (const kvp::SplJobEnded ended = MarkFailed(printer.handle, jobId, context, kvp::FromUtf8(error));
        ended.marked == ERROR_SUCCESS)
      std::fprintf(stderr, "kvhost: print: job %u is marked failed in the queue%s\n", jobId,
                   ended.removed == ERROR_SUCCESS ? " and its spool file was removed" : "");
    return kvhost::Failed("print: " + error);
  }
  DeleteDC(context.dc);
  context.dc = nullptr;
  kvp::SetDriverCallObserver(nullptr);
  script.sources.Clear();  // the job's pictures

  namespace fs = std::filesystem;
  fs::path spool = SpoolFileOf(jobId);
  std::error_code ec;
  uintmax_t bytes = fs::file_size(spool, ec);
  if (ec) {
    const std::string why = "the output library wrote no spool file " + spool.string();
    MarkFailed(printer.handle, jobId, context, kvp::FromUtf8(why));
    return kvhost::Failed("print: " + why);
  }
  if (const std::string note = TitleNote(spool, asked.title); !note.empty()) std::fputs(note.c_str(), stdout);
  if ((asked.dm.dmFields & DM_COLOR) && asked.dm.dmColor == DMCOLOR_COLOR && JobHeaderSays(spool, "COLORSELECT = MONO"))
    std::printf("note: '%s' prints in black and white only; the job is monochrome, not in colour\n", kvhost::Shown(name).c_str());
  // The output is placed before the job is called printed: a job whose output never reached its place
  // failed, and is said to have.
  std::string why;
  Placed how = Placed::kCopied;
  if (!outHost.empty() && !PlaceJobAt(spool, outHost, &how, &why)) {
    // Its spool file is whole, and stays for a retry.
    const std::u16string words = kvp::FromUtf8("cannot write " + outHost + ": " + why);
    const kvp::SplJobEnded ended =
        kvp::SplEndJob(printer.handle, jobId, JOB_STATUS_ERROR, &words, kvp::SplSpoolFile::kKeep);
    TellJobMark(ended.marked, jobId);
    std::fprintf(stderr, "kvhost: print: job %u %s; its whole spool file %s is kept\n", jobId,
                 ended.marked == ERROR_SUCCESS ? "is marked failed in the queue" : "failed", spool.string().c_str());
    return kvhost::Failed("print: cannot write " + outHost + ": " + why);
  }
  // The job is written: its spool file goes, as a spooler lets a printed job's go, unless its printer keeps
  // printed jobs. The queue holds the job printed already; only this program's hold on it ends here.
  const kvp::SplJobEnded ended =
      kvp::SplEndJob(printer.handle, jobId, JOB_STATUS_PRINTED, nullptr, kvp::SplSpoolFile::kRemove);
  KvGoOnAfterFailure(ended.marked,
                     "the queue holds the job printed since its document ended; a job its writer did not let go "
                     "of is let go by the next opening of the queue");
  TellSpoolFileStays(ended, jobId);
  const std::string fate = ended.kept ? " in " + spool.string() + " (kept: the printer keeps printed jobs)"
                           : ended.removed == ERROR_SUCCESS ? "; its spool file was removed"
                                                            : "";
  std::printf("printed job %u (%ld page%s) on '%s': %ju bytes%s\n", jobId, pages, pages == 1 ? "" : "s",
              kvhost::Shown(name).c_str(), bytes, fate.c_str());
  // Said as it happened: a linked job shares the spool file's bytes, nothing was copied.
  if (!outHost.empty())
    std::printf(how == Placed::kLinked   ? "job linked to %s (the spool file's own bytes, not copied)\n"
                : how == Placed::kCopied ? "job copied to %s\n"
                                         : "job written into %s\n",
                outHost.c_str());
  return kvhost::kExitDone;
}

}  // namespace

KVHOST_COMMAND_ROOT("print", Print, kvhost::RootUse::kChecksItself);
