// zarndump [--summary] FILE: prints a ZARN print stream readably, one block or record a line, or with
// --summary its blocks, records and bytes per page; zarndump --help | --version. Exit codes: 0 a well-formed
// stream of a whole job; 1 a malformed stream (the first bad byte's offset is printed), a job cut short (one
// that ends inside a page or before its first), a file that cannot be read (missing, a folder, empty, past
// its bound) or a dump that cannot be written; 2 a wrong command line.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "host_io.h"
#include "manual.h"
#include "zarn_decode.h"

namespace {

// The longest stream taken: far beyond a job of many full rolls, and refused before any of it is read.
constexpr kvio::Bound kStreamInput{"a print stream", uint64_t(2) << 30};

// Its section of the host programs' manual, built in.
void PrintHelp() { std::fputs(kvman::Section("zarndump").c_str(), stdout); }

// A stream file read as it is decoded, never past the length it had when it was opened.
class FileSource : public zarn::Source {
 public:
  FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  uint64_t Size() const override { return size_; }
  size_t Read(uint8_t* into, size_t n) override {
    size_t got = 0;
    while (got < n) {
      ssize_t r = ::read(fd_, into + got, n - got);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += size_t(r);
    }
    return got;
  }

 private:
  int fd_;
  uint64_t size_;
};

class StandardOutput : public zarn::Sink {
 public:
  void Write(const char* text, size_t n) override { std::fwrite(text, 1, n, stdout); }
};

// The stream file opened for reading with its length, or -1 with the reason.
int OpenStream(const std::string& file, uint64_t* size, std::string* why) {
  int fd = kvio::OpenBounded(file, kStreamInput, size, why);
  if (fd < 0 || *size) return fd;
  *why = "it is empty, not a print stream";
  ::close(fd);
  return -1;
}

int Run(int argc, char** argv) {
  // A dump cut by the file-size limit is reported at exit as any failed write, not ended by the signal.
  std::signal(SIGXFSZ, SIG_IGN);
  bool summary = false;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      PrintHelp();
      return 0;
    }
    if (a == "--version") {
      std::printf("zarndump: decodes the ZARN print streams of the driver set's graphics library: the PJL job "
                  "header, the page blocks and their records (kvhost --version names the driver set)\n");
      return 0;
    }
    if (a == "--summary") {
      summary = true;
    } else if (a.rfind("--", 0) == 0 || !file.empty()) {
      std::fprintf(stderr, "zarndump: unexpected '%s' (see zarndump --help)\n", a.c_str());
      return 2;
    } else {
      file = a;
    }
  }
  if (file.empty()) {
    std::vector<std::string> synopsis = kvman::Synopsis("zarndump");
    std::fprintf(stderr, "usage: %s\n", synopsis.empty() ? "zarndump FILE.zarn" : synopsis[0].c_str());
    return 2;
  }
  uint64_t size = 0;
  std::string why;
  int fd = OpenStream(file, &size, &why);
  if (fd < 0) {
    std::fprintf(stderr, "zarndump: cannot read %s: %s\n", file.c_str(), why.c_str());
    return 1;
  }
  FileSource in(fd, size);
  StandardOutput out;
  // What was decoded goes to standard output as it is made; the fault, like every error, to standard error.
  zarn::DecodeResult r = zarn::Decode(in, summary, out);
  ::close(fd);
  if (!r.ok) {
    std::fprintf(stderr, "zarndump: %s: error at offset %llu: %s\n", file.c_str(), (unsigned long long)r.errorOffset,
                 r.error.c_str());
    return 1;
  }
  // Well-formed blocks are not yet a whole job: one cut at a block boundary ends without its last trailer.
  if (const std::string cut = zarn::CutJob(r); !cut.empty()) {
    std::fprintf(stderr, "zarndump: %s: cut: %s\n", file.c_str(), cut.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return kvio::CloseStandardOutput("zarndump", Run(argc, argv)); }
