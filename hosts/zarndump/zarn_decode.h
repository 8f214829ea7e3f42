// Decoder of a ZARN print stream: every block and record with its fields, one per line, in a stable text
// form, or a summary of blocks, records and bytes per page. Every length is checked before it is used.
// The stream is read a piece at a time and the dump handed on as it is made, so a stream of any length
// is decoded in the room of its largest record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace zarn {

struct DecodeResult {
  bool ok = true;
  uint64_t errorOffset = 0;  // stream offset of the first malformed byte
  std::string error;         // what is wrong there
  // How the bytes decoded end: the pages whose trailer was read, and whether a page was still open (its
  // header read, not its trailer). A piece of a stream may end anywhere; a whole job (see CutJob) does not.
  uint32_t pagesEnded = 0;
  bool endsInPage = false;
};

// Why a stream that decoded well is not a whole job, in words: it ends inside a page (before that
// page's trailer), or before its first page; "" when it ends after a page's trailer, as a job does. A job
// cut at a block boundary (the writer killed, the disk full) reads well block by block and is told by
// this alone.
std::string CutJob(const DecodeResult& r);

// Where the stream's bytes come from, in order.
class Source {
 public:
  virtual ~Source() = default;
  // The stream's length, as known before reading.
  virtual uint64_t Size() const = 0;
  // Fills up to n bytes from the next offset; fewer only when the stream ended before its size.
  virtual size_t Read(uint8_t* into, size_t n) = 0;
};

// Where the dump goes, a piece of text at a time.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void Write(const char* text, size_t n) = 0;
};

// Decodes the stream into the sink (or with summary the counts). On malformed input the text decoded so
// far has gone out and the result says where and what the fault is.
DecodeResult Decode(Source& in, bool summary, Sink& out);

// The same for bytes in memory, appended to *out; on malformed input followed by an
// "error at offset N: ..." line.
DecodeResult Decode(const uint8_t* data, size_t size, bool summary, std::string* out);

}  // namespace zarn
