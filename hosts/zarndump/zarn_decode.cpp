// The stream is read through one bounded reader: each block and record length is checked against the
// bytes present before any field is read. Records may continue from one record-run block into the next,
// so the record bytes of consecutive record-run blocks are decoded as one run, with a map back to the
// stream offsets for error reports.
#include "zarn_decode.h"

#include <cinttypes>
#include <cstdarg>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

namespace zarn {
namespace {

// Turns a stream of typed blocks into text or a per-page tally. Decoder::Run walks the blocks in
// order, checks each 8-byte header and passes the body to Body, which reads it in pieces. Record
// bytes gather in pending_, from which DecodeRecords cuts whole records by RecordLength and hands
// them to Record for checking and printing. Text collects in out_ and leaves through Flush. The
// first call of Fail settles the result, and the loops stop once result_.ok is false.
constexpr uint8_t kMarker = 240, kTrailer = 241, kJobHeader = 243, kPageHeader = 244, kRecords = 245,
                  kDevmode = 247;

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
  // vsnprintf stays within the buffer, so a result longer than 511 characters is cut there.
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

// Little-endian fields of a span whose bounds were checked by the caller; out-of-range reads give 0 so
// that a missed check can never read outside the input.
struct View {
  // A view only borrows its bytes. One made over pending_ dies as soon as that vector grows or is
  // erased from.
  const uint8_t* p;
  size_t n;
  uint32_t U8(size_t at) const { return at < n ? p[at] : 0; }
  uint32_t U16(size_t at) const { return at + 2 <= n ? uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 : 0; }
  // Bytes 78 56 34 12 give 0x5678 from the first half and 0x1234 from the second, together
  // 0x12345678.
  uint32_t U32(size_t at) const { return at + 4 <= n ? U16(at) | U16(at + 2) << 16 : 0; }
  int32_t I32(size_t at) const { return int32_t(U32(at)); }
  // The step through int16_t carries the sign: bytes FF FF read as -1, not 65535.
  int32_t I16(size_t at) const { return int16_t(U16(at)); }
  std::string Rect(size_t at) const {
    return Format("(%" PRId32 ",%" PRId32 ",%" PRId32 ",%" PRId32 ")", I32(at), I32(at + 4), I32(at + 8), I32(at + 12));
  }
  // FNV-1a of a byte range: a stable fingerprint of bulk data.
  std::string Hash(size_t at, size_t len) const {
    // An empty range leaves the start value untouched and prints as "0 bytes fnv 811c9dc5". Body
    // uses the same start and multiplier, so both fingerprints of the same bytes agree.
    uint32_t h = 2166136261u;
    for (size_t i = at; i < at + len && i < n; ++i) h = (h ^ p[i]) * 16777619u;
    return Format("%zu bytes fnv %08" PRIx32, len, h);
  }
};

// One byte of text as the dump shows it: printable ASCII as it is, the line ends and other bytes escaped.
void PutTextByte(std::string& out, uint8_t c, bool quoted) {
  // A backslash is escaped in both modes, so an escape in the dump can't be confused with the same
  // characters in the data. A quote needs it only inside a quoted string.
  if ((quoted && c == '"') || c == '\\') {
    out += '\\';
    out += char(c);
  } else if (c == '\r') {
    out += "\\r";
  } else if (c == '\n') {
    out += "\\n";
  } else if (c < 0x20 || c >= 0x7F) {
    out += Format("\\x%02X", c);
  } else {
    out += char(c);
  }
}

std::string Text(const uint8_t* p, size_t n) {
  std::string out = "\"";
  for (size_t i = 0; i < n; ++i) PutTextByte(out, p[i], true);
  return out + "\"";
}

// The null result doubles as the validity test in Run: a new block type needs a case here or the
// stream is refused at its header.
const char* BlockName(uint8_t type) {
  switch (type) {
    case kMarker: return "marker";
    case kTrailer: return "page-trailer";
    case kJobHeader: return "job-header";
    case kPageHeader: return "page-header";
    case kRecords: return "records";
    case kDevmode: return "devmode";
    default: return nullptr;
  }
}

// bytes includes the 8-byte block headers, while recordBytes holds only the lengths of decoded
// records.
struct Counts {
  uint64_t blocks = 0, records = 0, recordBytes = 0, bytes = 0;
};

constexpr size_t kPiece = size_t(1) << 20;     // the most of a block read at once
constexpr size_t kOutPiece = size_t(1) << 16;  // dump text handed on at once

// Serves one Run: counts, pending bytes and result are never reset, and the source is read forward
// only. Source and sink are held by reference and must outlive the decoder.
class Decoder {
 public:
  Decoder(Source& in, bool summary, Sink& sink) : in_(in), summary_(summary), sink_(sink) {}

  DecodeResult Run() {
    // The size is taken once and all block lengths are measured against it. A source that then
    // delivers less ends in the kShrank fault.
    const uint64_t size = in_.Size();
    uint64_t at = 0;
    while (at < size && result_.ok) {
      if (size - at < 8) {
        Fail(at, "block header cut short");
        break;
      }
      uint8_t head[8];
      // at + got is the offset of the first byte that didn't arrive.
      if (size_t got = in_.Read(head, 8); got < 8) {
        Fail(at + got, kShrank);
        break;
      }
      View h{head, 8};
      uint8_t type = uint8_t(h.U8(0));
      const char* name = BlockName(type);
      if (!name) {
        Fail(at, Format("unknown block type %u", type));
        break;
      }
      for (size_t i = 1; i < 4 && result_.ok; ++i)
        if (h.U8(i)) Fail(at + i, "reserved byte of a block header not zero");
      if (!result_.ok) break;
      uint64_t len = h.U32(4);
      // The subtraction can't wrap, because at least 8 bytes were left above. In a stream of 100
      // bytes, a header at 60 allows a body of at most 32.
      if (len > size - at - 8) {
        Fail(at + 4, Format("block length %" PRIu64 " beyond the end", len));
        break;
      }
      // A record may run on only into a directly following records block. Since no page can start
      // or end with bytes still pending, a record is also counted in the page it began in.
      if (type != kRecords && !pending_.empty()) {
        Fail(at, Format("block %u inside an unfinished record", type));
        break;
      }
      // Must come before Count so that the page header's own block falls into the new page.
      // EndPage runs after the body for the same reason, which keeps the trailer in the page it
      // closes.
      if (type == kPageHeader) StartPage();
      Count(len + 8);
      if (type == kMarker) {
        if (len) {
          Fail(at + 4, "marker block with content");
          break;
        }
        Line(Format("block %u %s", type, name));
      } else if (type != kDevmode) {
        // Printed before the body so that the records or text lines follow their block line. A
        // DEVMODE line has to wait, since its fingerprint is known only after Body.
        Line(Format("block %u %s length %" PRIu64, type, name, len));
      }
      if (!Body(type, at + 8, len)) break;
      if (type == kDevmode) {
        // The last field needed, at 70, ends at byte 72, the size of devHead_. The view covers no
        // more than the block held, so a field missing from a short block reads as 0.
        View dm{devHead_, size_t(std::min<uint64_t>(len, sizeof devHead_))};
        Line(Format("block %u %s length %" PRIu64 " dmSize %u dmDriverExtra %u %" PRIu64 " bytes fnv %08" PRIx32, type,
                    name, len, dm.U16(68), dm.U16(70), len, hash_));
      }
      if (type == kTrailer) EndPage();
      at += 8 + len;
      Flush(false);
    }
    // Between blocks pending_ starts at a record boundary, so run offset 0 is where the unfinished
    // record begins.
    if (result_.ok && !pending_.empty()) Fail(StreamOffset(0), "record cut short at the end of the stream");
    // Both fields are stored before the summary below calls EndPage, which would count the open
    // page and clear inPage_. With one page ended and a second open, the result says 1 and open,
    // while the summary's total says 2 pages.
    result_.pagesEnded = pages_;
    result_.endsInPage = inPage_;
    if (summary_ && result_.ok) {
      if (inPage_) EndPage();
      out_.append(Format("job: %" PRIu64 " blocks, %" PRIu64 " bytes before the first page\n", job_.blocks,
                         job_.bytes));
      out_.append(Format("total: %u pages, %" PRIu64 " blocks, %" PRIu64 " records, %" PRIu64 " bytes\n", pages_,
                         total_.blocks, total_.records, total_.bytes));
    }
    // Runs after a fault too, so the text decoded up to it still reaches the sink.
    Flush(true);
    return result_;
  }

 private:
  static constexpr const char* kShrank = "the stream ended before its length (the file shrank while it was read)";

  // Reads a block's body a piece at a time and hands each piece on: records to the record run, the text
  // of headers and trailers to the dump, a DEVMODE to its fingerprint. False when the stream failed.
  bool Body(uint8_t type, uint64_t bodyAt, uint64_t len) {
    // State that spans the pieces of one block is reset here, once per block and not once per
    // piece.
    lineOpen_ = false;
    hash_ = 2166136261u;
    std::fill(std::begin(devHead_), std::end(devHead_), uint8_t(0));
    for (uint64_t done = 0; done < len && result_.ok;) {
      size_t n = size_t(std::min<uint64_t>(len - done, kPiece));
      // The buffer only grows, up to kPiece, and is reused for later blocks. Its size may
      // therefore exceed n, and n is the count to go by.
      if (piece_.size() < n) piece_.resize(n);
      if (size_t got = in_.Read(piece_.data(), n); got < n) return Fail(bodyAt + done + got, kShrank);
      const uint8_t* p = piece_.data();
      if (type == kRecords) {
        Append(p, n, bodyAt + done);
        // Decoding after each piece keeps pending_ down to one unfinished record plus one piece,
        // however long the block is.
        DecodeRecords();
      } else if (type == kDevmode) {
        for (size_t i = 0; i < n; ++i) hash_ = (hash_ ^ p[i]) * 16777619u;
        // i counts from the start of the block, not of the piece, so the head would fill correctly
        // even if it were split between pieces.
        for (uint64_t i = done; i < sizeof devHead_ && i < done + n; ++i) devHead_[i] = p[i - done];
      } else if (!summary_) {
        TextPiece(p, n);
      }
      done += n;
      Flush(false);
    }
    // Text that doesn't end in a line feed still gets its dump line closed, or the next block's
    // line would be joined to it.
    if (lineOpen_) out_ += '\n';
    return result_.ok;
  }

  // The PJL text of a header or trailer block: one dump line per text line ("  | " and the line with its
  // escaped line end), so a golden dump reads like the text the printer receives.
  void TextPiece(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      // lineOpen_ outlives the call, so a text line split between two pieces gets its prefix once.
      if (!lineOpen_) out_ += "  | ";
      lineOpen_ = true;
      PutTextByte(out_, p[i], false);
      if (p[i] == '\n') {
        out_ += '\n';
        lineOpen_ = false;
      }
    }
  }

  // Hands the dump on once a piece of it is made.
  void Flush(bool all) {
    if (!all && out_.size() < kOutPiece) return;
    sink_.Write(out_.data(), out_.size());
    out_.clear();
  }

  // Notes the first fault; false, for the callers that stop at it.
  bool Fail(uint64_t offset, const std::string& what) {
    // Later faults are ignored, so the reported offset and text belong to the first one.
    if (!result_.ok) return false;
    result_.ok = false;
    result_.errorOffset = offset;
    result_.error = what;
    return false;
  }
  // Summary mode drops the text only here. Records still pass through all their checks, so both
  // modes find the same faults in them.
  void Line(const std::string& s) {
    if (!summary_) out_.append(s).append("\n");
  }
  void Count(uint64_t bytes) {
    Counts& c = inPage_ ? page_ : job_;
    ++c.blocks;
    c.bytes += bytes;
    ++total_.blocks;
    total_.bytes += bytes;
  }
  void StartPage() {
    // A page header that arrives while a page is open ends that page first, so its counts are
    // reported before page_ is cleared.
    if (inPage_) EndPage();
    inPage_ = true;
    page_ = Counts{};
  }
  void EndPage() {
    // A trailer without an open page adds no page.
    if (!inPage_) return;
    ++pages_;
    if (summary_)
      out_.append(Format("page %u: %" PRIu64 " blocks, %" PRIu64 " records, %" PRIu64 " record bytes, %" PRIu64
                          " bytes\n",
                          pages_, page_.blocks, page_.records, page_.recordBytes, page_.bytes));
    inPage_ = false;
  }

  // ---- Record runs ----
  struct Segment {
    size_t runAt;        // where the segment starts in pending_
    uint64_t streamAt;   // and in the stream
  };
  void Append(const uint8_t* p, size_t n, uint64_t streamAt) {
    // Skipping empty input keeps two segments from starting at the same run offset.
    if (!n) return;
    // The segment has to be noted before the insert, while pending_.size() is still the place
    // where the new bytes will start.
    segments_.push_back(Segment{pending_.size(), streamAt});
    pending_.insert(pending_.end(), p, p + n);
  }
  // Segments are in rising runAt order, so the last match wins. If a 10-byte tail came from offset
  // 500 and the next block's body starts at 518, the segments are {0, 500} and {10, 518}, and run
  // offset 12 maps to 518 + 2 = 520.
  uint64_t StreamOffset(size_t runAt) const {
    uint64_t off = 0;
    for (const Segment& s : segments_)
      if (s.runAt <= runAt) off = s.streamAt + (runAt - s.runAt);
    return off;
  }
  // Consumes the whole records at the front of pending_ and leaves the rest, rebased to offset 0,
  // for the next call.
  void DecodeRecords() {
    size_t at = 0;
    while (at < pending_.size() && result_.ok) {
      size_t len = 0;
      View all{pending_.data() + at, pending_.size() - at};
      // False means either too few bytes to know the length or a fault. The tail is kept in both
      // cases, and Body stops on the fault through result_.ok.
      if (!RecordLength(all, at, &len)) break;
      if (!result_.ok) return;
      if (len > all.n) break;  // continues in the next record-run block
      // The view ends at the record's own length, so a field read can't stray into the next
      // record.
      Record(View{all.p, len}, at);
      if (!result_.ok) return;
      Counts& c = inPage_ ? page_ : job_;
      ++c.records;
      c.recordBytes += len;
      ++total_.records;
      at += len;
    }
    // Keep the unfinished tail with its stream offsets.
    std::vector<Segment> segs;
    if (at < pending_.size()) {
      // The first entry may start in the middle of an old segment, so its stream offset is looked
      // up while segments_ is still unchanged. Later segments shift down by the bytes consumed:
      // with at = 1000, one at 1200 moves to 200.
      segs.push_back(Segment{0, StreamOffset(at)});
      for (const Segment& s : segments_)
        if (s.runAt > at) segs.push_back(Segment{s.runAt - at, s.streamAt});
    }
    pending_.erase(pending_.begin(), pending_.begin() + long(at));
    segments_.swap(segs);
  }

  // The record's total length from its opcode's length field; false when more bytes are needed to know it.
  bool RecordLength(const View& v, size_t at, size_t* len) {
    uint32_t op = v.U8(0);
    size_t need = 4;
    switch (op) {
      case 48: case 49: case 50: case 52: case 53: case 55: case 97: need = 4; break;
      case 51: case 54: need = 8; break;
      case 96: need = 16; break;
      case 64: need = 6; break;
      case 80: case 86: need = 16; break;
      case 16: case 17: case 18: case 19: case 32: case 81: case 82: case 83: case 84: case 85: case 87:
        need = 8;
        break;
      default:
        Fail(StreamOffset(at), Format("unknown record opcode %u", op));
        return false;
    }
    // No fault here: the caller keeps the bytes and asks again once more have been appended.
    if (v.n < need) return false;
    uint64_t n = 0;
    switch (op) {
      case 48: n = v.U8(1); break;
      case 49: case 50: case 52: case 53: case 55: case 97: n = 4; break;
      case 51: case 54: n = 8; break;
      case 96: n = 16; break;
      // Counts 6 bytes before the data and rounds up to a multiple of 4, hence 6 + 3 = 9. For 32
      // data bytes, 41 is masked down to 40, which holds the 38 used and 2 of padding.
      case 64: n = (uint64_t(v.U16(4)) + 9) & ~uint64_t(3); break;
      case 80: case 86: n = v.U16(14); break;
      default: n = v.U32(4); break;
    }
    size_t lengthAt = op == 48 ? 1 : op == 64 ? 4 : (op == 80 || op == 86) ? 14 : 4;
    // A zero length would keep DecodeRecords on the same record for ever. A length that passes may
    // still be too short for its opcode's fields, which Record checks.
    if (n < 4 || n % 4) {
      Fail(StreamOffset(at + lengthAt), Format("record %u length %" PRIu64 " not a positive multiple of 4", op, n));
      return false;
    }
    *len = size_t(n);
    return true;
  }

  // Moves a field offset within a record to its place in the stream, so a fault is located
  // correctly even in a record that spans blocks. The message is built by the caller even when the
  // check passes.
  bool Require(bool ok, const View& v, size_t runAt, size_t fieldAt, const std::string& what) {
    (void)v;
    if (!ok) Fail(StreamOffset(runAt + fieldAt), what);
    return ok;
  }

  // Reads subpaths until end: a 12-byte header with element count and start point, then elements
  // of 12 bytes (kind 0) or 28 (kind 1). One of each makes 12 + 12 + 28 = 52 bytes. *ok is only
  // ever set to false, so the caller must start it as true.
  std::string Subpaths(const View& v, size_t at, size_t end, size_t runAt, bool* ok) {
    std::string s;
    while (at < end) {
      if (end - at < 12) {
        *ok = Require(false, v, runAt, at, "subpath header cut short");
        return s;
      }
      uint32_t count = v.U32(at);
      s += Format(" [%" PRId32 ",%" PRId32, v.I32(at + 4), v.I32(at + 8));
      at += 12;
      // A huge count can't run away: each element uses up at least 12 bytes, and the loop fails as
      // soon as they run out.
      for (uint32_t i = 0; i < count; ++i) {
        if (end - at < 4) {
          *ok = Require(false, v, runAt, at, "path element cut short");
          return s;
        }
        uint32_t kind = v.U32(at);
        size_t size = kind == 0 ? 12 : kind == 1 ? 28 : 0;
        if (!size) {
          *ok = Require(false, v, runAt, at, Format("unknown path element %u", kind));
          return s;
        }
        if (end - at < size) {
          *ok = Require(false, v, runAt, at, "path element cut short");
          return s;
        }
        if (kind == 0)
          s += Format(" L%" PRId32 ",%" PRId32, v.I32(at + 4), v.I32(at + 8));
        else
          s += Format(" B%" PRId32 ",%" PRId32 ",%" PRId32 ",%" PRId32 ",%" PRId32 ",%" PRId32, v.I32(at + 4),
                      v.I32(at + 8), v.I32(at + 12), v.I32(at + 16), v.I32(at + 20), v.I32(at + 24));
        at += size;
      }
      s += "]";
    }
    return s;
  }

  // Rounds up to a multiple of 4: 9 becomes 12, and 8 stays 8.
  static size_t Round4(size_t n) { return (n + 3) & ~size_t(3); }

  // Expects a view of exactly one record, with runAt its place in pending_. A failed check returns
  // before Line, so a faulty record leaves no line in the dump.
  void Record(const View& v, size_t runAt) {
    uint32_t op = v.U8(0);
    auto need = [&](size_t min, const char* what) {
      return Require(v.n >= min, v, runAt, 4, Format("record %u %s: length %zu below %zu", op, what, v.n, min));
    };
    auto exact = [&](size_t want, const char* what) {
      return Require(v.n == want, v, runAt, 4, Format("record %u %s: length %zu, expected %zu", op, what, v.n, want));
    };
    std::string s = Format("  record %u ", op);
    switch (op) {
      case 16:
        // Mode 5 has one rectangle, at bytes 8 to 23. The other modes have a second one at 24 to
        // 39.
        if (!exact(v.U8(2) == 5 ? 24 : 40, "rectangle")) return;
        s += Format("rect mode %u %s", v.U8(2), v.Rect(8).c_str());
        if (v.n == 40) s += " " + v.Rect(24);
        break;
      case 17:
      case 18: {
        if (!need(28, "path")) return;
        bool ok = true;
        std::string paths = Subpaths(v, 28, v.n, runAt, &ok);
        if (!ok) return;
        s += Format("path mode 0x%02X bounds %s estimate %u%s", v.U8(2), v.Rect(8).c_str(), v.U32(24), paths.c_str());
        break;
      }
      case 19: {
        if (!need(24, "span fill")) return;
        bool wide = v.U8(2) & 0x10;
        size_t entry = wide ? 12 : 6;
        size_t count = (v.n - 24) / entry;
        // Padding is at most 3 bytes, less than an entry, so the count is unambiguous. With 6-byte
        // entries a length of 44 gives 20 / 6 = 3, and 24 + 18 = 42 rounds to 44 and passes. A
        // length of 40 gives 2 entries, which make 36, and fails.
        if (!Require(Round4(24 + count * entry) == v.n, v, runAt, 4, "span fill length does not match whole entries"))
          return;
        s += Format("span-fill flags 0x%02X bounds %s entries %zu:", v.U8(2), v.Rect(8).c_str(), count);
        for (size_t i = 0; i < count; ++i) {
          size_t e = 24 + i * entry;
          if (wide)
            s += Format(" %" PRId32 ":%" PRId32 "-%" PRId32, v.I32(e), v.I32(e + 4), v.I32(e + 8));
          else
            s += Format(" %" PRId32 ":%" PRId32 "-%" PRId32, v.I16(e), v.I16(e + 2), v.I16(e + 4));
        }
        break;
      }
      case 32: {
        if (!need(56, "image")) return;
        uint32_t low = v.U8(2);
        uint32_t code = low & 0x0F;
        uint32_t bpp = code == 0 ? 1 : code == 1 ? 4 : code == 2 ? 8 : 24;
        // The || binds tighter than the ?:, so either condition alone means no palette. Otherwise
        // the sizes are three bytes for each of 2, 16 or 256 entries.
        size_t pal = (low & 0x20) || bpp == 24 ? 0 : bpp == 1 ? 6 : bpp == 4 ? 48 : 768;
        // Rows are padded to 32 bits: 10 pixels of 24 bits are 240 bits, which take 8 words or 32
        // bytes. The width is widened first because its product with bpp can exceed 32 bits.
        uint64_t rowBytes = (uint64_t(v.U32(32)) * bpp + 31) / 32 * 4;
        uint64_t want = (56 + pal + rowBytes * v.U32(36) + 3) & ~uint64_t(3);
        if (!Require(want == v.n, v, runAt, 4,
                     Format("image length %zu, its rows and palette make %" PRIu64, v.n, want)))
          return;
        s += Format("image format %02X %02X %02X dest %s src %" PRId32 ",%" PRId32 " width %u rows %u at %" PRId32
                    ",%" PRId32 " size %" PRId32 "x%" PRId32 " palette %zu row-bytes %" PRIu64 " data %s",
                    v.U8(1), low, v.U8(3), v.Rect(8).c_str(), v.I32(24), v.I32(28), v.U32(32), v.U32(36), v.I32(40),
                    v.I32(44), v.I32(48), v.I32(52), pal, rowBytes, v.Hash(56, v.n - 56).c_str());
        break;
      }
      case 48: {
        uint32_t f = v.U8(2);
        // One colour is always there, and each of the two flags adds another. The record is then
        // 8, 12 or 16 bytes long, from 7, 10 or 13 rounded up.
        size_t colors = 1 + ((f & 0x08) ? 1 : 0) + ((f & 0x10) ? 1 : 0);
        if (!exact(Round4(4 + 3 * colors), "colour brush")) return;
        s += Format("colour-brush flags 0x%02X", f);
        for (size_t i = 0; i < colors; ++i)
          s += Format(" bgr %02X%02X%02X", v.U8(4 + 3 * i), v.U8(5 + 3 * i), v.U8(6 + 3 * i));
        break;
      }
      // This opcode and 50 to 55 have lengths fixed by RecordLength, so their fields need no
      // length check here.
      case 49: s += Format("rop 0x%02X", v.U8(1)); break;
      case 50: s += Format("background %u", v.U8(1)); break;
      case 51: s += Format("line-width %u dash 0x%08X unit %u", v.U16(2), v.U32(4), v.U8(1)); break;
      case 52: s += Format("dash-offset %u", v.U8(1)); break;
      case 53: s += Format("line-cap %u", v.U8(1)); break;
      case 54: s += Format("line-join %u miter %u/256", v.U8(1), v.U32(4)); break;
      case 55: s += "clip-off"; break;
      case 64: {
        uint32_t bytes = v.U16(4);
        s += Format("pattern-brush flags 0x%02X side %u bits %s", v.U8(1), v.U8(2), v.Hash(6, bytes).c_str());
        break;
      }
      case 80:
      case 86: {
        // The face name follows the fixed part and ends at a zero byte or at the end of the
        // record, whichever comes first.
        size_t fixed = op == 80 ? 24 : 32;
        if (!need(fixed + 4, "font header")) return;
        size_t first = op == 80 ? 2 : 1;
        size_t face = 0;
        while (fixed + face < v.n && v.U8(fixed + face)) ++face;
        s += Format("%s charset %u pitch-family 0x%02X flags 0x%04X weight %u escapement %u em %ux%u leading %u "
                    "default 0x%04X face ",
                    op == 80 ? "font-header" : "download-font", v.U8(first), v.U8(first + 1), v.U16(4), v.U16(6),
                    v.U16(8), v.U16(10), v.U16(12), v.U16(20), v.U16(22));
        s += Text(v.p + fixed, face);
        break;
      }
      case 81: {
        if (!need(36, "character")) return;
        bool outline = v.U8(2) & 1;
        // Only a character with an outline may be longer than the fixed 36 bytes.
        if (!outline && !exact(36, "character")) return;
        s += Format("char box %s at %" PRId32 ",%" PRId32 " code 0x%04X", v.Rect(8).c_str(), v.I32(24), v.I32(28),
                    v.U16(32));
        if (outline) {
          if (!need(40, "character outline")) return;
          // The outline's last subpath may be followed by padding; show the bytes rather than guess.
          s += Format(" outline estimate %u %s", v.U32(36), v.Hash(36, v.n - 36).c_str());
        }
        break;
      }
      case 82: {
        if (!need(36, "character string")) return;
        size_t count = v.U16(32);
        // With flag 0x80 each character has its own advance, otherwise one serves the whole
        // string, and an empty string has none. For 5 characters that makes 36 + 20 = 56 bytes
        // with the flag and 36 + 12 = 48 without.
        size_t adv = (v.U8(2) & 0x80) ? count : (count ? 1 : 0);
        if (!exact(36 + Round4(2 * (adv + count)), "character string")) return;
        s += Format("char-string bounds %s at %" PRId32 ",%" PRId32 " count %zu advances", v.Rect(8).c_str(),
                    v.I32(24), v.I32(28), count);
        for (size_t i = 0; i < adv; ++i) s += Format(" %" PRId32, v.I16(36 + 2 * i));
        s += " codes";
        for (size_t i = 0; i < count; ++i) s += Format(" %04X", v.U16(36 + 2 * (adv + i)));
        break;
      }
      case 83:
      case 87: {
        if (!need(64, "glyph image")) return;
        uint32_t dataAt = v.U32(32);
        // 0 means that no data is shown, and 64 is the end of the fixed fields, where the hash
        // below starts.
        if (!Require(dataAt == 0 || dataAt == 64, v, runAt, 32, "glyph data offset neither 0 nor 64")) return;
        s += Format("glyph-%s flags 0x%02X box %s at %" PRId32 ",%" PRId32 " origin %" PRId32 ",%" PRId32
                    " size %ux%u code 0x%04X form %u data-length %u",
                    op == 83 ? "kept" : "once", v.U8(2), v.Rect(8).c_str(), v.I32(24), v.I32(28), v.I32(36),
                    v.I32(40), v.U32(44), v.U32(48), v.U16(60), v.U8(62), v.U32(52));
        if (dataAt) s += " data " + v.Hash(64, v.n - 64);
        break;
      }
      case 84:
        if (!need(28, "glyph definition")) return;
        s += Format("glyph-def flags 0x%02X code 0x%04X size %ux%u form %u data-length %u data %s", v.U8(2), v.U16(24),
                    v.U32(12), v.U32(16), v.U8(26), v.U32(8), v.Hash(28, v.n - 28).c_str());
        break;
      case 85: {
        if (!need(36, "glyph string")) return;
        size_t count = v.U16(32);
        // Each glyph takes 6 bytes, two signed 16-bit offsets and a code. Three glyphs make 18,
        // padded to 20, for a record of 56.
        if (!exact(36 + Round4(6 * count), "glyph string")) return;
        s += Format("glyph-string flags 0x%02X bounds %s at %" PRId32 ",%" PRId32 " count %zu:", v.U8(2),
                    v.Rect(8).c_str(), v.I32(24), v.I32(28), count);
        for (size_t i = 0; i < count; ++i)
          s += Format(" %+" PRId32 "%+" PRId32 ":%04X", v.I16(36 + 6 * i), v.I16(38 + 6 * i), v.U16(40 + 6 * i));
        break;
      }
      case 96:
        s += Format("page-start %ux%u dots %ux%u dpi", v.U32(4), v.U32(8), v.U16(12), v.U16(14));
        break;
      case 97: s += "page-end"; break;
      default: break;
    }
    Line(s);
  }

  Source& in_;
  bool summary_;
  Sink& sink_;
  std::string out_;              // dump text not yet handed on
  std::vector<uint8_t> piece_;   // the piece of a block being read
  bool lineOpen_ = false;        // a text line of a header block is open
  uint32_t hash_ = 0;            // FNV-1a of a DEVMODE block so far
  uint8_t devHead_[72] = {};     // its first bytes, for dmSize and dmDriverExtra
  DecodeResult result_;
  // Record bytes not yet decoded. segments_ must change together with it, or fault offsets point
  // to the wrong place.
  std::vector<uint8_t> pending_;
  std::vector<Segment> segments_;
  bool inPage_ = false;
  unsigned pages_ = 0;
  Counts job_, page_, total_;
};

}  // namespace

DecodeResult Decode(Source& in, bool summary, Sink& out) { return Decoder(in, summary, out).Run(); }

std::string CutJob(const DecodeResult& r) {
  // Has to be tested first: a stream cut inside its first page also has pagesEnded 0. With two
  // pages ended and a third open, the text names page 3 and 2 whole pages before it.
  if (r.endsInPage)
    return Format("the stream ends inside page %u, before its page trailer: the job was cut there (its writer "
                  "stopped or its disk was full); %u whole page%s before it",
                  r.pagesEnded + 1, r.pagesEnded, r.pagesEnded == 1 ? "" : "s");
  if (!r.pagesEnded) return "the stream ends before its first page: the job was cut there";
  return "";
}

DecodeResult Decode(const uint8_t* data, size_t size, bool summary, std::string* out) {
  struct Memory : Source {
    const uint8_t* p;
    size_t n, at = 0;
    Memory(const uint8_t* bytes, size_t size) : p(bytes), n(size) {}
    uint64_t Size() const override { return n; }
    size_t Read(uint8_t* into, size_t want) override {
      // at never passes n, so the subtraction can't wrap.
      size_t got = std::min(want, n - at);
      // Nothing is copied for a count of 0, since memcpy must not be given a null pointer even
      // then and empty input may have one.
      if (got) std::memcpy(into, p + at, got);
      at += got;
      return got;
    }
  } in(data, size);
  struct Text : Sink {
    std::string* s;
    explicit Text(std::string* to) : s(to) {}
    void Write(const char* text, size_t n) override { s->append(text, n); }
  } sink(out);
  DecodeResult r = Decode(in, summary, sink);
  // Decode has already flushed its text into *out by now, so the error line comes last.
  if (!r.ok) out->append(Format("error at offset %" PRIu64 ": %s\n", r.errorOffset, r.error.c_str()));
  return r;
}

}  // namespace zarn
