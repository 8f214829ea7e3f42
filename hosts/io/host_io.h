// What both host programs do with their standard output and with the files they are given: the answer
// is checked at exit, and an input is taken only within the bound of what it can be.
#pragma once
#include <cstdint>
#include <string>

namespace kvio {

// Flushes and closes standard output at the end of `program` and returns its exit code: `rc` when the
// answer went out whole; otherwise "PROGRAM: write error: <cause>" on standard error and 1 (`rc` when
// the command had failed already), so a shell pipeline never takes a cut answer for a whole one.
int CloseStandardOutput(const char* program, int rc);

// The most bytes a program takes from one kind of input, and what that input is called in a refusal.
struct Bound {
  const char* what;  // "a driver data file", "a page script", ...
  uint64_t limit;
};

// "64 MB", "2 GB", "512 bytes": a bound as the manual and the refusals write it.
std::string SizeText(uint64_t bytes);

// "more than LIMIT, the most WHAT may hold": the refusal of an input past its bound.
std::string PastBound(const Bound& bound);

// Opens a file to be read, refusing a missing file, anything that is not a regular file (a folder, a
// device, a pipe, or a link to one: its kind is checked before it is opened) and a file past the bound
// before reading any of it. Returns the descriptor, with the file's size in *size, or -1 with the cause in
// words in *why.
int OpenBounded(const std::string& file, const Bound& bound, uint64_t* size, std::string* why);

// Reads an open descriptor to its end as the bytes come, refusing it as soon as it passes the bound:
// true with the bytes, or false with the cause in *why. `size` (from OpenBounded) reserves room once.
bool ReadBounded(int fd, const Bound& bound, uint64_t size, std::string* bytes, std::string* why);

}  // namespace kvio
