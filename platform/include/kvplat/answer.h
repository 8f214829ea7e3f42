// Hearing answers. The calls that store, delete, move or replace what a user or the machine keeps are
// declared [[nodiscard]], so a caller that drops such an answer does not build. A caller that rightly goes
// on whatever the answer says hands it to KvGoOnAfterFailure with the reason, which then stands at the
// call for the reader (and can be found: every such call names itself by this one helper).
#pragma once
#include <cstddef>

#include "kvplat/error.h"

// Takes the answer of a call whose failure the caller goes past on purpose, and the reason in words
// (a string literal, never empty). Does nothing else.
template <class Answer, std::size_t N>
constexpr void KvGoOnAfterFailure(const Answer& answer, const char (&why)[N]) noexcept {
  static_assert(N > 1, "say why the caller goes on after a failure");
  static_cast<void>(answer);
  static_cast<void>(why);
}

// The cause of a store that has just answered failure: its last error, or ERROR_WRITE_FAULT for a writer
// that failed without naming one, so that a failure is never passed on as success.
inline DWORD KvStoreFailureCause() {
  const DWORD error = GetLastError();
  return error ? error : DWORD(ERROR_WRITE_FAULT);
}
