// Decoding a print stream of many pages as zarndump does (read a piece at a time, the dump handed on as
// it is made), full and as a summary.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "zarn_decode.h"

namespace {

void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char(v >> (8 * i));
}

// One block: type, three zero bytes, the body's length, the body.
void Block(std::string& stream, uint8_t type, const std::string& body) {
  stream += char(type);
  stream.append(3, '\0');
  Put32(stream, uint32_t(body.size()));
  stream += body;
}

// A job as the graphics library lays it out: a job header, then per page a page header, the page's
// records (2000 rectangles, 16 image bands of 2048 x 64 pixels at 24 bits) in record-run blocks of at most
// 1 MB that records cross, and a page trailer. About 6.3 MB a page.
std::string Job(int pages) {
  std::string stream;
  Block(stream, 243, "\x1B%-12345X@PJL \r\n@PJL JOB\r\n@PJL ENTER LANGUAGE = ZARN \r\n");
  for (int page = 0; page < pages; ++page) {
    Block(stream, 244, "@PJL COMMENT PAGE \r\n@PJL SET PAGESIZE = A0 \r\n");
    std::string records;
    records += char(96);
    records.append(3, '\0');
    Put32(records, 9921);
    Put32(records, 14031);
    records += char(600 & 0xFF), records += char(600 >> 8), records += char(600 & 0xFF), records += char(600 >> 8);
    for (uint32_t i = 0; i < 2000; ++i) {
      records += char(16), records += '\0', records += char(5), records += '\0';
      Put32(records, 24);
      for (uint32_t v : {i, i, i + 100, i + 50}) Put32(records, v);
    }
    for (uint32_t band = 0; band < 16; ++band) {
      const uint32_t width = 2048, rows = 64, rowBytes = width * 3;
      records += char(32), records += '\0', records += char(3), records += '\0';
      Put32(records, 56 + rowBytes * rows);
      for (uint32_t v : {0u, band * rows, width, band * rows + rows, 0u, 0u, width, rows, 0u, band * rows, width, rows})
        Put32(records, v);
      for (uint32_t b = 0; b < rowBytes * rows; ++b) records += char(b * 31 + band);
    }
    records += char(97);
    records.append(3, '\0');
    for (size_t at = 0; at < records.size(); at += 1 << 20) Block(stream, 245, records.substr(at, 1 << 20));
    Block(stream, 241, "@PJL EOP\r\n");
  }
  return stream;
}

struct Memory : zarn::Source {
  const std::string& bytes;
  size_t at = 0;
  explicit Memory(const std::string& b) : bytes(b) {}
  uint64_t Size() const override { return bytes.size(); }
  size_t Read(uint8_t* into, size_t n) override {
    n = std::min(n, bytes.size() - at);
    std::memcpy(into, bytes.data() + at, n);
    at += n;
    return n;
  }
};

struct Discard : zarn::Sink {
  size_t bytes = 0;
  void Write(const char*, size_t n) override { bytes += n; }
};

void BM_DecodeJob(benchmark::State& state) {
  const std::string job = Job(10);
  for (auto _ : state) {
    Memory in(job);
    Discard out;
    zarn::DecodeResult r = zarn::Decode(in, state.range(0) != 0, out);
    if (!r.ok) state.SkipWithError(r.error.c_str());
    benchmark::DoNotOptimize(out.bytes);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(job.size()));
}
BENCHMARK(BM_DecodeJob)->ArgName("summary")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
