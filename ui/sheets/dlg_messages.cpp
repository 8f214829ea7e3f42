// Message boxes and the wait window.
#include "sheets/dlg_messages.h"

#include <string>

#include "config/paths.h"
#include "config/resource_strings.h"
#include "kvplat/dialog.h"
#include "kvplat/error.h"
#include "kvplat/error_words.h"
#include "kvplat/file.h"
#include "kvplat/heap.h"
#include "kvplat/text.h"
#include "kvplat/window.h"
#include "settings/context.h"
#include "ui_paths.h"

namespace {

constexpr int kCaptionChars = 261;
constexpr int kMessageChars = 1024;
constexpr SIZE_T kSlackBytes = 2048;
constexpr SIZE_T kBytesPerNumber = 32;
constexpr const WCHAR* kParagraph = u"\r\n\r\n";
// The neutral language with the default sub-language: the system's own texts.
constexpr DWORD kNeutralLanguage = 0x400;

SIZE_T TextBytes(const WCHAR* text) { return text ? 2 * kvp::WLen(text) + 2 : 0; }

// The texts of a MSG_INSERT_TEXTS insert that are used.
WORD TextCount(const MSG_REQUEST& r) { return r.numberCount > MSG_MAX_NUMBERS ? WORD(1) : r.numberCount; }

// Room for the composed message: the free texts, the insert and a fixed allowance for the message
// string; every write into the blocks is bounded by it as well.
SIZE_T RequestBytes(const MSG_REQUEST& r) {
  SIZE_T bytes = TextBytes(r.textBefore) + TextBytes(r.textAfter) + kSlackBytes;
  if (r.insert && r.insertKind == MSG_INSERT_TEXT) bytes += TextBytes(static_cast<const WCHAR*>(r.insert));
  if (r.insert && r.insertKind == MSG_INSERT_NUMBERS) bytes += kBytesPerNumber * r.numberCount;
  if (r.insert && r.insertKind == MSG_INSERT_TEXTS)
    for (WORD i = 0; i < TextCount(r); ++i) bytes += TextBytes(static_cast<const WCHAR* const*>(r.insert)[i]);
  return bytes;
}

// The message string formatted with the request's insert into `out`.
void FormatMessageText(const MSG_REQUEST& r, const WCHAR* format, WCHAR* out, int capacity) {
  if (!r.insert) {
    CfgCopyText(out, capacity, format);
    return;
  }
  CFG_FORMAT_INSERTS args{};
  const WCHAR* text = nullptr;
  LONG numbers[MSG_MAX_NUMBERS] = {};
  if (r.insertKind == MSG_INSERT_TEXT) {
    text = static_cast<const WCHAR*>(r.insert);
    args.texts = &text;
    args.textCount = 1;
  } else if (r.insertKind == MSG_INSERT_TEXTS) {
    args.texts = static_cast<const WCHAR* const*>(r.insert);
    args.textCount = TextCount(r);
  } else {
    const WORD* given = static_cast<const WORD*>(r.insert);
    int count = r.numberCount > MSG_MAX_NUMBERS ? 1 : r.numberCount;
    for (int i = 0; i < count; ++i) numbers[i] = given[i];
    args.numbers = numbers;
    args.numberCount = count;
  }
  CfgFormatResourceText(out, capacity, format, &args);
}

int ShowSimple(SETTING_CONTEXT* ctx, HWND owner, WORD messageId, WORD icon, WORD buttons, WORD insertKind,
               const void* insert, WORD insertCount = 0) {
  MSG_REQUEST r{};
  r.messageId = messageId;
  r.iconFlags = icon;
  r.buttonFlags = buttons;
  r.insertKind = insertKind;
  r.numberCount = insertCount;
  r.insert = insert;
  return DlgComposeMessage(ctx, &r, owner ? owner : GetActiveWindow());
}

}  // namespace

int DlgComposeMessage(SETTING_CONTEXT* ctx, const MSG_REQUEST* request, HWND owner) {
  if (!request) return 0;
  const MSG_REQUEST& r = *request;
  if ((r.insert && r.insertKind == 0) || ((r.insertKind == MSG_INSERT_NUMBERS || r.insertKind == MSG_INSERT_TEXTS) &&
                                            r.numberCount == 0))
    return 0;
  SIZE_T bytes = RequestBytes(r);
  auto* message = static_cast<WCHAR*>(LocalAlloc(LPTR, bytes));
  auto* formatted = static_cast<WCHAR*>(LocalAlloc(LPTR, bytes));
  auto* format = static_cast<WCHAR*>(LocalAlloc(LPTR, bytes));
  int answer = 0;
  if (message && formatted && format) {
    int chars = (int)(bytes / sizeof(WCHAR));
    WCHAR caption[kCaptionChars] = {};
    if (r.captionId)
      CfgLoadString(ctx, r.captionId, caption, kCaptionChars, 1);
    else
      CfgCopyText(caption, kCaptionChars, CfgGetPrinterName(ctx));
    if (r.textBefore) {
      CfgAppendText(message, chars, r.textBefore);
      CfgAppendText(message, chars, kParagraph);
    }
    const int formatChars = kMessageChars < chars ? kMessageChars : chars;
    CfgLoadString(ctx, r.messageId, format, formatChars, 1);
    // A resource library that cannot be loaded (damaged, or replaced by another file) would leave every
    // box empty, and the user would answer a question never asked: the box says what is wrong instead.
    if (!format[0] && !CfgLoadResourceDll(ctx)) {
      std::u16string missing = u"The text " + kvp::FromUtf8(std::to_string(r.messageId)) +
                               u" of this printer's driver cannot be read from its resource library (missing or "
                               u"damaged). Install the driver again.";
      kvp::WCopy(format, size_t(formatChars), missing.c_str());
    }
    FormatMessageText(r, format, formatted, chars);
    CfgAppendText(message, chars, formatted);
    if (r.textAfter) {
      CfgAppendText(message, chars, kParagraph);
      CfgAppendText(message, chars, r.textAfter);
      CfgAppendText(message, chars, kParagraph);
    }
    answer = MessageBoxW(owner, message, caption, (UINT)(r.iconFlags | r.buttonFlags));
  }
  LocalFree(format);
  LocalFree(formatted);
  LocalFree(message);
  return answer;
}

int DlgShowMessageBox(SETTING_CONTEXT* ctx, HWND owner, WORD messageId, WORD icon, WORD buttons) {
  return ShowSimple(ctx, owner, messageId, icon, buttons, MSG_INSERT_TEXT, nullptr);
}

int DlgWarn(SETTING_CONTEXT* ctx, HWND owner, WORD messageId, WORD buttons) {
  return DlgShowMessageBox(ctx, owner, messageId, MB_ICONEXCLAMATION, buttons);
}

int DlgWarnOk(SETTING_CONTEXT* ctx, HWND owner, WORD messageId) { return DlgWarn(ctx, owner, messageId, MB_OK); }

int DlgAskOkCancel(SETTING_CONTEXT* ctx, HWND owner, WORD messageId) {
  return DlgWarn(ctx, owner, messageId, MB_OKCANCEL);
}

int DlgAskOkCancelWithTexts(SETTING_CONTEXT* ctx, HWND owner, WORD messageId, const WCHAR* const* texts, WORD count) {
  return ShowSimple(ctx, owner, messageId, MB_ICONEXCLAMATION, MB_OKCANCEL, MSG_INSERT_TEXTS, texts, count);
}

int DlgWarnWithText(SETTING_CONTEXT* ctx, HWND owner, WORD messageId, const WCHAR* text) {
  return ShowSimple(ctx, owner, messageId, MB_ICONEXCLAMATION, MB_OK, MSG_INSERT_TEXT, text);
}

int DlgShowSystemError(SETTING_CONTEXT* ctx, DWORD errorCode, HWND owner) {
  // Where the one table of causes names what stood in the way (a folder, pipe, device or link that cannot
  // be followed in a file's place, a file in the way of a folder, a folder with no free name left, a damaged
  // registry file), the box says it in the words the command line uses: the system's message of the code
  // would name a cause that did not happen, such as "Access is denied." for a folder.
  const std::string named = kvp::ErrorCauseText(errorCode);
  const char* plain = kvp::ErrorCauseWords(errorCode);
  if (!named.empty() && named != (plain ? plain : "")) {
    std::u16string sentence = kvp::FromUtf8(named);
    if (sentence[0] >= u'a' && sentence[0] <= u'z') sentence[0] = char16_t(sentence[0] - u'a' + u'A');
    sentence += u".\r\n";
    MessageBoxW(owner, sentence.c_str(), CfgGetPrinterName(ctx), MB_ICONEXCLAMATION);
    return 1;
  }
  WCHAR* text = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                           nullptr, errorCode, kNeutralLanguage, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  if (n && text) MessageBoxW(owner, text, CfgGetPrinterName(ctx), MB_ICONEXCLAMATION);
  if (text) LocalFree(text);
  return 1;
}

HWND DlgShowWaitBox(SETTING_CONTEXT* ctx, HWND, WORD messageId) {
  if (!ctx || !ctx->work) return nullptr;
  HMODULE lib = CfgLoadResourceDll(ctx);
  if (!lib) return nullptr;
  HWND wait = CreateDialogParamW(lib, MAKEINTRESOURCEW(DLG_WAIT_DIALOG_ID), GetActiveWindow(), nullptr, 0);
  if (!wait) return nullptr;
  WCHAR* text = ctx->work->textBuffer;
  constexpr int kTextChars = (int)(sizeof ctx->work->textBuffer / sizeof(WCHAR));
  CfgLoadString(ctx, messageId, text, kTextChars, 1);
  SetWindowTextW(wait, CfgGetPrinterName(ctx));
  SetDlgItemTextW(wait, DLG_WAIT_TEXT_ID, text);
  return wait;
}

BOOL DlgCloseWaitBox(void*, HWND window) { return DestroyWindow(window); }

const WCHAR* DlgCaption(WCHAR*, SETTING_CONTEXT* ctx) { return CfgGetPrinterName(ctx); }

WCHAR* DlgGetPrinterName(HANDLE printer, WCHAR* dest, DWORD capacity) {
  return InstGetPrinterNameCopy(printer, dest, capacity);
}

int DlgWindowsDirectory(WCHAR* buffer, UINT capacity) {
  UINT n = GetSystemWindowsDirectoryW(buffer, capacity);
  // A folder that does not fit leaves no half-written path behind.
  if (buffer && capacity && (n == 0 || n >= capacity)) buffer[0] = 0;
  return 1;
}
