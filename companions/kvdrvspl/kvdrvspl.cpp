// Stand-in for the spooler output library: a job's bytes are appended to its spool file, the spooler's
// <root>/spool/output/job<id>.zarn (job id 0: "job0"), and every call is logged to kvdrvspl.log. The file
// stays open for the job with a large buffer (a page is written in a few large writes, not one per call)
// and is flushed at the end of each page and of the document, so what a page wrote is on disk once the
// page ends. The spooler's job ids are unique on the machine, so two jobs, of one printer or of two, never
// share a file. A page is thousands of writes: their log lines are held by the job and go to the log
// together, before the job's next other call is logged (or a write fails), so the log reads in call order
// at every page end.
// Script keys ([Answers] in kvdrvspl.ini): FailStartDoc (1: start of document returns no handle),
// FailWriteAt (the n-th write of the job fails as on a full disk), ShortWriteAt (the n-th write reports one
// byte less), FailEndDoc (1: the job's end fails as on a full disk); the write keys are read once, when the
// job starts.
// Built variants without DrvSplStartDocEx (KV_SPL_NO_START_DOC_EX) or without DrvSplWritePrinter
// (KV_SPL_NO_WRITE) stand in for older libraries.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "companion_script.h"
#include "kvplat/changes.h"
#include "kvplat/error.h"
#include "kvplat/error_words.h"
#include "kvplat/root.h"
#include "kvplat/spooler.h"
#include "kvplat/types.h"

namespace {

constexpr const char* kModule = "kvdrvspl";

constexpr size_t kFileBuffer = 1 << 20;
// Write lines a job holds at most before they go to the log (unused where the write entry is left out).
[[maybe_unused]] constexpr size_t kLogHeld = 64 << 10;

BOOL FailedWrite(int error, const std::string& path);

struct Job {
  DWORD id = 0;
  std::string path;
  long writes = 0;
  std::FILE* file = nullptr;
  int openError = 0;  // why the file could not be made
  long failWriteAt = 0, shortWriteAt = 0;  // the script's write answers
  std::vector<char> buffer;
  std::string heldLog;  // log lines of writes not yet in the log, each ending in a newline
  ~Job() {
    LogHeld();
    if (file) std::fclose(file);
    kvp::ChangesWritten(path);
  }
  void LogHeld() {
    if (heldLog.empty()) return;
    heldLog.pop_back();  // the log adds the last line's newline
    kvcomp::LogCall(kModule, heldLog);
    heldLog.clear();
  }
  // A call of the job other than a write, logged after the writes before it.
  void Log(const std::string& line) {
    LogHeld();
    kvcomp::LogCall(kModule, line);
  }
  // A job without its file failed its writes already.
  BOOL Flush() { return !file || std::fflush(file) == 0 ? TRUE : FailedWrite(errno, path); }
};

// A failed write of the spool file at `path`, with the system's cause as the last error in the platform's
// one mapping, so the spooler can say why the job failed (a full disk, a read-only root, a file where the
// output folder should be) rather than only that it did.
BOOL FailedWrite(int error, const std::string& path) {
  SetLastError(error ? kvp::ErrorOfErrnoAt(error, path, ERROR_WRITE_FAULT) : DWORD(ERROR_WRITE_FAULT));
  return FALSE;
}

std::string Handle(HANDLE h) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "job%u", h ? static_cast<Job*>(h)->id : 0u);
  return h ? buf : "(none)";
}

HANDLE Start(const char* call, HANDLE printer, DWORD jobId) {
  std::error_code made;
  std::filesystem::create_directories(std::filesystem::path(kvp::MachineRoot()) / "companions", made);  // the log's
  kvcomp::LogCall(kModule, std::string(call) + " job " + std::to_string(jobId));
  if (!printer || kvcomp::ScriptInt(kModule, "FailStartDoc", 0)) return nullptr;
  std::error_code ec;
  auto* job = new Job;
  job->id = jobId;
  job->path = kvp::SplJobSpoolFile(jobId);
  kvp::ChangesNote(job->path, true);  // with its folder
  std::filesystem::create_directories(std::filesystem::path(job->path).parent_path(), ec);
  job->file = std::fopen(job->path.c_str(), "wb");  // a new job starts an empty file
  job->openError = job->file ? 0 : errno;
  kvp::ChangesWritten(job->path);
  job->failWriteAt = kvcomp::ScriptInt(kModule, "FailWriteAt", 0);
  job->shortWriteAt = kvcomp::ScriptInt(kModule, "ShortWriteAt", 0);
  if (job->file) {
    job->buffer.resize(kFileBuffer);
    std::setvbuf(job->file, job->buffer.data(), _IOFBF, job->buffer.size());
  }
  return job;
}

}  // namespace

#ifndef KV_SPL_NO_START_DOC_EX
// A new job's handle for the printer and job id, or none when the script refuses it.
KVAPI HANDLE DrvSplStartDocEx(HANDLE printer, DWORD jobId) { return Start("DrvSplStartDocEx", printer, jobId); }
#endif

// The same without the extended entry's caller.
KVAPI HANDLE DrvSplStartDoc(HANDLE printer, DWORD jobId) { return Start("DrvSplStartDoc", printer, jobId); }

// Logs a call of the job `h` (none: at once).
static void LogJobCall(HANDLE h, const char* call) {
  std::string line = std::string(call) + " " + Handle(h);
  if (h)
    static_cast<Job*>(h)->Log(line);
  else
    kvcomp::LogCall(kModule, line);
}

KVAPI BOOL DrvSplStartPage(HANDLE h) {
  LogJobCall(h, "DrvSplStartPage");
  return h != nullptr;
}

#ifndef KV_SPL_NO_WRITE
// Appends `length` bytes to the job's spool file; *written gets the bytes taken. FALSE on a bad handle,
// a scripted failure or a failed file write.
KVAPI BOOL DrvSplWritePrinter(HANDLE h, const void* bytes, DWORD length, DWORD* written) {
  const std::string line = "DrvSplWritePrinter " + Handle(h) + " " + std::to_string(length);
  if (!h) kvcomp::LogCall(kModule, line);
  if (written) *written = 0;
  if (!h) return FALSE;
  auto* job = static_cast<Job*>(h);
  job->heldLog += line;
  job->heldLog += '\n';
  // A write that fails is in the log at once, with the writes before it.
  auto failed = [job](BOOL r) {
    job->LogHeld();
    return r;
  };
  if ((length && !bytes) || !written) return failed(FALSE);
  if (job->heldLog.size() >= kLogHeld) job->LogHeld();
  long n = ++job->writes;
  if (n == job->failWriteAt) return failed(FailedWrite(ENOSPC, job->path));  // as a full disk fails it
  if (!job->file) return failed(FailedWrite(job->openError, job->path));
  errno = 0;
  if (std::fwrite(bytes, 1, length, job->file) != length) return failed(FailedWrite(errno, job->path));
  *written = n == job->shortWriteAt && length ? length - 1 : length;
  if (*written < length) job->LogHeld();
  return TRUE;
}
#endif

KVAPI BOOL DrvSplEndPage(HANDLE h) {
  LogJobCall(h, "DrvSplEndPage");
  return h && static_cast<Job*>(h)->Flush();
}

KVAPI BOOL DrvSplEndDoc(HANDLE h) {
  LogJobCall(h, "DrvSplEndDoc");
  // A scripted failure: the last flush finds the disk full.
  if (h && kvcomp::ScriptInt(kModule, "FailEndDoc", 0)) return FailedWrite(ENOSPC, static_cast<Job*>(h)->path);
  return h && static_cast<Job*>(h)->Flush();
}

// Releases the job's handle.
KVAPI BOOL DrvSplClose(HANDLE h) {
  LogJobCall(h, "DrvSplClose");
  delete static_cast<Job*>(h);
  return h != nullptr;
}
