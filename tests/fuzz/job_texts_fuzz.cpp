// Any bytes through the job settings' text checks: the paste rules read every byte and never past the
// count, a merge folder that comes back fits its buffer, and a bundle entry name is only made from a
// path of the export's pattern, of the same length as the path.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "features/fm_job.h"
#include "features/fm_locks.h"
#include "kvplat/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  for (FmPasteRule rule : {FmPasteRule::kUserId, FmPasteRule::kUserName, FmPasteRule::kNoQuote})
    (void)FmPasteBreaksRule(rule, bytes, size);
  // The bytes as wide text (pairs, little-endian), terminated.
  std::u16string wide;
  for (size_t i = 0; i + 1 < size; i += 2) {
    char16_t c = char16_t(data[i] | (data[i + 1] << 8));
    if (!c) break;
    wide.push_back(c);
  }
  (void)FmJobMergeNameRefused(wide.c_str());
  WCHAR folder[FM_JOB_PATH_CHARS];
  if (FmExpandJobMergeFolder(wide.c_str(), folder) && kvp::WLen(folder) >= (size_t)FM_JOB_PATH_CHARS) {
    std::fprintf(stderr, "job_texts: the folder overran its buffer\n");
    std::abort();
  }
  WCHAR out[261];
  for (int n : {0, 11, 35})
    for (bool next : {false, true})
      if (FmBundleEntryPath(wide.c_str(), n, u"rsd", next, out, 261) && kvp::WLen(out) != wide.size()) {
        std::fprintf(stderr, "job_texts: an entry name of another length\n");
        std::abort();
      }
  return 0;
}
