// One call of the driver set made by a process of its own, which keeps nothing from any call before it:
// what a kept answer of a long process is judged against.
//
//   kept_call ROOT OUT "ROAD INPUT PRINTER"
//
// makes the call (tests/support/kvtest/kept_calls.h names the roads and inputs) on the machine root ROOT
// and writes its answer to OUT. Exit codes: 0 the call was made (whatever the driver answered), 2 a wrong
// command line, 1 the answer could not be written.
#include <cstdio>
#include <fstream>
#include <string>

#include "kvplat/root.h"
#include "kvtest/kept_calls.h"

int main(int argc, char** argv) {
  kvtest::KeptCall call;
  if (argc != 4 || !kvtest::ParseKeptCall(argv[3], &call)) {
    std::fprintf(stderr, "usage: kept_call ROOT OUT \"ROAD INPUT PRINTER\"\n");
    return 2;
  }
  kvp::SetMachineRoot(argv[1]);
  std::string answer;
  {
    kvtest::KeptCaller caller;
    answer = caller.Run(call).Serialized();
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << answer;
  return out.flush() ? 0 : 1;
}
