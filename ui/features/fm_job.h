// The job settings module's checks of typed and pasted texts and of the job-merge file, which its
// dialog hook runs and which the tests and fuzz targets reach directly.
#pragma once
#include <string>

#include "kvplat/types.h"
#include "kvplat/window.h"

struct SETTING_CONTEXT;

// Rules a paste must meet, by the edit it goes into.
enum class FmPasteRule {
  kUserId,    // ASCII letters and digits only
  kUserName,  // the user-name characters (StgIsValidNameChar kind 1)
  kNoQuote,   // no '"' outside double-byte pairs
};
// 1 when the bytes (text of the active code page) break the rule: a double-byte lead byte anywhere for
// the first two rules, a refused character, or for kNoQuote a '"' that is not the trail byte of a pair.
int FmPasteBreaksRule(FmPasteRule rule, const char* bytes, size_t count);
// The clipboard's CF_TEXT, at most `limit` bytes (0: all of it); false when the clipboard cannot be
// opened or holds no text (the paste then goes through unchecked).
bool FmReadClipboardText(HWND owner, size_t limit, std::string* out);

// Characters of the job-merge folder and file texts (terminator included).
constexpr int FM_JOB_PATH_CHARS = 260;
// dst (FM_JOB_PATH_CHARS) := the folder of a "DrvDefJobMergePath" value: "<OS>" becomes the Windows
// folder, "<OSDRIVE>" its drive (first two characters), anything else is taken unchanged. false when
// the result does not fit.
bool FmExpandJobMergeFolder(const WCHAR* value, WCHAR* dst);
// 1 when the merge name holds one of \ / : ; , * ? " < > |.
int FmJobMergeNameRefused(const WCHAR* name);
// The message the job-merge check gives for the name on page 1019 (10051 a refused name or a path that
// does not fit, 10050 an existing file), 0 when the name passes or is empty.
WORD FmCheckJobMergeName(SETTING_CONTEXT* ctx, const WCHAR* name);
