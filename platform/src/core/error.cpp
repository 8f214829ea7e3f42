// Per-thread last-error value and the words of the error codes (kvplat/error_words.h).
#include "kvplat/error.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <mutex>
#include <string>

#include "kvplat/error_words.h"
#include "kvplat/heap.h"
#include "kvplat/icm.h"
#include "kvplat/paint.h"
#include "kvplat/printdc.h"
#include "kvplat/registry.h"
#include "kvplat/security.h"
#include "kvplat/spooler.h"
#include "kvplat/sysinfo.h"
#include "kvplat/text.h"
#include "kvplat/window.h"

namespace {
thread_local DWORD g_lastError = 0;

struct ErrorWords {
  DWORD code;
  const char* system;  // the system's message, as FormatMessageW gives it (without the line end); none for
                       // a library's own code
  const char* cause;   // the cause in a few lower-case words, for a command line's "error N: ..."
};

// Every code this platform sets, in code order (the look-up bisects). A code without a row would be shown
// as a bare number on the command line and as no message at all in a dialog.
constexpr ErrorWords kWords[] = {
    {ERROR_SUCCESS, "The operation completed successfully.",
     "done"},
    {ERROR_INVALID_FUNCTION, "Incorrect function.",
     "the call is not one this object answers"},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.",
     "no such file"},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified.",
     "no such folder"},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file.",
     "too many files are open"},
    {ERROR_ACCESS_DENIED, "Access is denied.",
     "access denied"},
    {ERROR_INVALID_HANDLE, "The handle is invalid.",
     "the handle is not valid"},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command.",
     "not enough memory"},
    {ERROR_BAD_FORMAT, "An attempt was made to load a program with an incorrect format.",
     "a library is not in a form the system loads"},
    {ERROR_INVALID_DATA, "The data is invalid.",
     "the data is not valid"},
    {ERROR_OUTOFMEMORY, "Not enough memory resources are available to complete this operation.",
     "not enough memory"},
    {ERROR_INVALID_DRIVE, "The system cannot find the drive specified.",
     "no such drive"},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive.",
     "the file cannot be moved to another file system"},
    {ERROR_NO_MORE_FILES, "There are no more files.",
     "no more files"},
    {ERROR_WRITE_PROTECT, "The media is write protected.",
     "the file system is read-only"},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device.",
     "a file could not be written"},
    {ERROR_READ_FAULT, "The system cannot read from the specified device.",
     "a file could not be read"},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning.",
     "the file system failed the call"},
    {ERROR_SHARING_VIOLATION, "The process cannot access the file because it is being used by another process.",
     "the file is in use, or another program kept changing it while it was written"},
    {ERROR_LOCK_VIOLATION, "The process cannot access the file because another process has locked a portion of the file.",
     "another program has locked the file"},
    {ERROR_HANDLE_EOF, "Reached the end of the file.",
     "the end of the file was reached"},
    {ERROR_NOT_SUPPORTED, "The request is not supported.",
     "the request is not supported"},
    {ERROR_PRINT_CANCELLED, "Your file waiting to be printed was deleted.",
     "the driver cancelled the document"},
    {ERROR_FILE_EXISTS, "The file exists.",
     "a file of that name exists"},
    {ERROR_CANNOT_MAKE, "The directory or file cannot be created.",
     "no free name is left for a new file"},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect.",
     "a value was refused"},
    {ERROR_BUFFER_OVERFLOW, "The file name is too long.",
     "the file name is too long"},
    {ERROR_DISK_FULL, "There is not enough space on the disk.",
     "the disk is full"},
    {ERROR_BAD_DRIVER_LEVEL, "The system does not support the command requested.",
     "the command is not supported"},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system.",
     "the call is not supported on this system"},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small.",
     "the buffer is too small"},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect.",
     "the name is not valid"},
    {ERROR_INVALID_LEVEL, "The system call level is not correct.",
     "the information level is not valid"},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found.",
     "a library could not be found"},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found.",
     "a library lacks an entry point"},
    {ERROR_NEGATIVE_SEEK, "An attempt was made to move the file pointer before the beginning of the file.",
     "a position before the start of the file"},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty.",
     "the folder is not empty"},
    {ERROR_NOT_LOCKED, "The segment is already unlocked.",
     "the range is not locked"},
    {ERROR_BAD_ARGUMENTS, "One or more arguments are not correct.",
     "an argument is not correct"},
    {ERROR_BAD_PATHNAME, "The specified path is invalid.",
     "the path is not valid"},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists.",
     "a file of that name exists"},
    {ERROR_BAD_EXE_FORMAT, "The file is not a valid application.",
     "the file is not a library or program"},
    {ERROR_ENVVAR_NOT_FOUND, "The system could not find the environment option that was entered.",
     "no such environment variable"},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long.",
     "the path is too long"},
    {ERROR_FILE_TOO_LARGE, "The file size exceeds the limit allowed and cannot be saved.",
     "the file reached the size limit the system allows"},
    {ERROR_MORE_DATA, "More data is available.",
     "more data is available"},
    {ERROR_NO_MORE_ITEMS, "No more data is available.",
     "no more data"},
    {ERROR_DIRECTORY, "The directory name is invalid.",
     "a file is in the way where a folder is needed"},
    {ERROR_NOT_OWNER, "Attempt to release mutex not owned by caller.",
     "the lock is not held by this thread"},
    {ERROR_MR_MID_NOT_FOUND, "The system cannot find message text for the message number in the message file.",
     "the system has no text for that message"},
    {ERROR_INVALID_ADDRESS, "Attempt to access invalid address.",
     "an address is not valid"},
    {ERROR_ARITHMETIC_OVERFLOW, "Arithmetic result exceeded 32 bits.",
     "a number past 32 bits"},
    {ERROR_ABANDONED_WAIT_0, "The wait was abandoned.",
     "the wait was abandoned"},
    {ERROR_NOACCESS, "Invalid access to memory location.",
     "memory that cannot be reached"},
    {ERROR_STACK_OVERFLOW, "Recursion too deep; the stack overflowed.",
     "calls nested too deep"},
    {ERROR_CAN_NOT_COMPLETE, "Cannot complete this function.",
     "the call cannot be completed"},
    {ERROR_INVALID_FLAGS, "Invalid flags.",
     "the flags are not valid"},
    {ERROR_FILE_INVALID, "The volume for a file has been externally altered so that the opened file is no longer valid.",
     "the file was changed from outside while it was open"},
    {ERROR_NO_TOKEN, "An attempt was made to reference a token that does not exist.",
     "no such token"},
    {ERROR_BADDB, "The configuration registry database is corrupt.",
     "the registry is damaged"},
    {ERROR_BADKEY, "The configuration registry key is invalid.",
     "the registry key is not valid"},
    {ERROR_CANTOPEN, "The configuration registry key could not be opened.",
     "the registry key could not be opened"},
    {ERROR_CANTREAD, "The configuration registry key could not be read.",
     "the registry key could not be read"},
    {ERROR_CANTWRITE, "The configuration registry key could not be written.",
     "the registry key could not be written"},
    {ERROR_KEY_DELETED, "Illegal operation attempted on a registry key that has been marked for deletion.",
     "the registry key was deleted"},
    {ERROR_NO_UNICODE_TRANSLATION, "No mapping for the Unicode character exists in the target multi-byte code page.",
     "a character the code page cannot hold"},
    {ERROR_DLL_INIT_FAILED, "A dynamic link library (DLL) initialization routine failed.",
     "a library failed to start"},
    {ERROR_MAPPED_ALIGNMENT, "The base address or the file offset specified does not have the proper alignment.",
     "an offset not aligned as the system needs"},
    {ERROR_OLD_WIN_VERSION, "The specified program requires a newer version of the operating system.",
     "the system is too old for the program"},
    {ERROR_CANCELLED, "The operation was canceled by the user.",
     "cancelled"},
    {ERROR_USER_MAPPED_FILE, "The requested operation cannot be performed on a file with a user-mapped section open.",
     "the file is mapped by a program"},
    {ERROR_NOT_ALL_ASSIGNED, "Not all privileges or groups referenced are assigned to the caller.",
     "a privilege is not held"},
    {ERROR_UNKNOWN_REVISION, "The revision level is unknown.",
     "an unknown revision"},
    {ERROR_REVISION_MISMATCH, "Indicates two revision levels are incompatible.",
     "two revisions that do not match"},
    {ERROR_INVALID_OWNER, "This security ID may not be assigned as the owner of this object.",
     "the owner is not valid"},
    {ERROR_NO_IMPERSONATION_TOKEN, "An attempt has been made to operate on an impersonation token by a thread that is not currently impersonating a client.",
     "the thread is not acting for a client"},
    {ERROR_PRIVILEGE_NOT_HELD, "A required privilege is not held by the client.",
     "a privilege is not held"},
    {ERROR_INVALID_ACL, "The access control list (ACL) structure is invalid.",
     "the access list is not valid"},
    {ERROR_INVALID_SID, "The security ID structure is invalid.",
     "the security ID is not valid"},
    {ERROR_INVALID_SECURITY_DESCR, "The security descriptor structure is invalid.",
     "the security descriptor is not valid"},
    {ERROR_ALLOTTED_SPACE_EXCEEDED, "No more memory is available for security information updates.",
     "no room for more security information"},
    {ERROR_BAD_IMPERSONATION_LEVEL, "Either a required impersonation level was not provided, or the provided impersonation level is invalid.",
     "the impersonation level is not valid"},
    {ERROR_GENERIC_NOT_MAPPED, "Generic access types were contained in an access mask which should already be mapped to nongeneric types.",
     "access rights not mapped"},
    {ERROR_FILE_CORRUPT, "The file or directory is corrupted and unreadable.",
     "a file the driver needs is damaged"},
    {ERROR_INVALID_WINDOW_HANDLE, "Invalid window handle.",
     "the window handle is not valid"},
    {ERROR_TLW_WITH_WSCHILD, "Cannot create a top-level child window.",
     "a top-level window cannot be a child"},
    {ERROR_CANNOT_FIND_WND_CLASS, "Cannot find window class.",
     "no such window class"},
    {ERROR_CLASS_ALREADY_EXISTS, "Class already exists.",
     "the window class exists"},
    {ERROR_CLASS_DOES_NOT_EXIST, "Class does not exist.",
     "no such window class"},
    {ERROR_CLASS_HAS_WINDOWS, "Class still has open windows.",
     "the window class still has windows"},
    {ERROR_INVALID_INDEX, "Invalid index.",
     "the index is not valid"},
    {ERROR_RESOURCE_NOT_FOUND, "The specified resource could not be found.",
     "no such resource"},
    {ERROR_CONTROL_ID_NOT_FOUND, "Control ID not found.",
     "no control of that number"},
    {ERROR_INVALID_THREAD_ID, "Invalid thread identifier.",
     "no such thread"},
    {ERROR_NO_SCROLLBARS, "The window does not have scroll bars.",
     "the window has no scroll bars"},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired.",
     "a wait ran out of time"},
    {ERROR_INVALID_USER_BUFFER, "The supplied user buffer is not valid for the requested operation.",
     "the buffer is not valid for the call"},
    {ERROR_UNKNOWN_PRINTER_DRIVER, "The printer driver is unknown.",
     "the driver is not installed"},
    {ERROR_UNKNOWN_PRINTPROCESSOR, "The print processor is unknown.",
     "no such print processor"},
    {ERROR_INVALID_SEPARATOR_FILE, "The specified separator file is invalid.",
     "the separator file is not valid"},
    {ERROR_INVALID_PRIORITY, "The specified priority is invalid.",
     "the priority is not valid"},
    {ERROR_INVALID_PRINTER_NAME, "The printer name is invalid.",
     "no such printer"},
    {ERROR_PRINTER_ALREADY_EXISTS, "The printer already exists.",
     "the printer already exists"},
    {ERROR_INVALID_PRINTER_COMMAND, "The printer command is invalid.",
     "the printer command is not valid"},
    {ERROR_INVALID_DATATYPE, "The specified datatype is invalid.",
     "the data type is not valid"},
    {ERROR_INVALID_ENVIRONMENT, "The environment specified is invalid.",
     "the environment is not valid"},
    {ERROR_RESOURCE_DATA_NOT_FOUND, "The specified image file did not contain a resource section.",
     "a resource library of the driver holds no resources (damaged, or not a resource library); run kvhost setup to install it again"},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, "The specified resource type cannot be found in the image file.",
     "a resource library of the driver lacks a resource; run kvhost setup to install it again"},
    {ERROR_RESOURCE_NAME_NOT_FOUND, "The specified resource name cannot be found in the image file.",
     "a resource library of the driver lacks a resource; run kvhost setup to install it again"},
    {ERROR_RESOURCE_LANG_NOT_FOUND, "The specified resource language ID cannot be found in the image file.",
     "a resource library of the driver lacks the resource in this language"},
    {ERROR_INVALID_FORM_NAME, "The specified form name is invalid.",
     "no such form"},
    {ERROR_INVALID_FORM_SIZE, "The specified form size is invalid.",
     "the form size is not valid"},
    {ERROR_ALREADY_WAITING, "The specified printer handle is already being waited on.",
     "the printer handle is already waited on"},
    {ERROR_PRINTER_DELETED, "The specified printer has been deleted.",
     "the printer was removed"},
    {ERROR_INVALID_PRINTER_STATE, "The state of the printer is invalid.",
     "the printer's state is not valid"},
    {ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved by the system.",
     "a link on the way leads into a loop of links"},
    {ERROR_INVALID_PROFILE, "The specified color profile is invalid.",
     "the colour profile is not valid"},
    {ERROR_INVALID_COLORSPACE, "The specified color space is invalid.",
     "the colour space is not valid"},
    {ERROR_PRINTER_DRIVER_IN_USE, "The printer driver is in use.",
     "the driver is in use by a printer"},
    {ERROR_RESOURCE_ENUM_USER_STOP, "The user stopped resource enumeration.",
     "the listing of resources was stopped"},
    // The status-data library's own codes (APPLICATION_ERROR_MASK set). The system has no message for a
    // library's code, so FormatMessageW answers none; the command line tells them in these words, after
    // their number in hex as the library's readers know it.
    {0x20000001, nullptr,
     "the status library knows no such language, or no code page for it"},
    {0x20000002, nullptr,
     "the printer's reply does not answer the query it was sent"},
    {0x20000003, nullptr,
     "the model has no palette for its status pictures"},
    {0x2000FFFF, nullptr,
     "the status library lacks a table, a status code's row or a text"},
};
constexpr size_t kRows = sizeof kWords / sizeof kWords[0];

constexpr bool Ascending() {
  for (size_t i = 1; i < kRows; ++i)
    if (kWords[i - 1].code >= kWords[i].code) return false;
  return true;
}
static_assert(Ascending(), "error words in code order, each code once");

constexpr bool BothTexts() {
  for (const ErrorWords& w : kWords)
    if (!w.cause || !*w.cause || (w.system && !*w.system) || !w.system != bool(w.code & APPLICATION_ERROR_MASK))
      return false;
  return true;
}
static_assert(BothTexts(), "every code has its cause in words, and every code of the system its system text");

const ErrorWords* RowOf(DWORD code) {
  size_t lo = 0, hi = kRows;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (kWords[mid].code < code)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < kRows && kWords[lo].code == code ? &kWords[lo] : nullptr;
}

const char* TextOf(DWORD code) {
  const ErrorWords* row = RowOf(code);
  return row ? row->system : nullptr;
}

// The system's messages in Japanese (UTF-8), for an interface in that language: the codes a dialog meets
// when a file or a store fails. A code without a row here is given in English.
struct LocalText {
  DWORD code;
  const char* text;
};
constexpr LocalText kJapanese[] = {
    {ERROR_SUCCESS, "この操作を正しく終了しました。"},
    {ERROR_FILE_NOT_FOUND, "指定されたファイルが見つかりません。"},
    {ERROR_PATH_NOT_FOUND, "指定されたパスが見つかりません。"},
    {ERROR_ACCESS_DENIED, "アクセスが拒否されました。"},
    {ERROR_NOT_ENOUGH_MEMORY, "このコマンドを実行するのに十分な記憶域がありません。"},
    {ERROR_INVALID_DATA, "データが無効です。"},
    {ERROR_OUTOFMEMORY, "この操作を完了するのに十分な記憶域がありません。"},
    {ERROR_WRITE_PROTECT, "メディアは書き込み禁止になっています。"},
    {ERROR_WRITE_FAULT, "指定されたデバイスに書き込めません。"},
    {ERROR_READ_FAULT, "指定されたデバイスから読み取れません。"},
    {ERROR_GEN_FAILURE, "システムに接続されたデバイスが機能していません。"},
    {ERROR_SHARING_VIOLATION, "プロセスはファイルにアクセスできません。別のプロセスが使用中です。"},
    {ERROR_LOCK_VIOLATION, "プロセスはファイルにアクセスできません。別のプロセスがファイルの一部をロックしています。"},
    {ERROR_FILE_EXISTS, "ファイルが存在します。"},
    {ERROR_CANNOT_MAKE, "ディレクトリまたはファイルを作成できません。"},
    {ERROR_INVALID_PARAMETER, "パラメーターが間違っています。"},
    {ERROR_BUFFER_OVERFLOW, "ファイル名が長すぎます。"},
    {ERROR_DISK_FULL, "ディスクに十分な空き領域がありません。"},
    {ERROR_INVALID_NAME, "ファイル名、ディレクトリ名、またはボリューム ラベルの構文が間違っています。"},
    {ERROR_ALREADY_EXISTS, "既に存在するファイルを作成することはできません。"},
    {ERROR_FILENAME_EXCED_RANGE, "ファイル名または拡張子が長すぎます。"},
    {ERROR_DIRECTORY, "ディレクトリ名が無効です。"},
};
constexpr bool InCodeOrder() {
  for (size_t i = 1; i < std::size(kJapanese); ++i)
    if (kJapanese[i - 1].code >= kJapanese[i].code) return false;
  return true;
}
static_assert(InCodeOrder(), "the Japanese texts are in code order, each code once");

// The system's message of `code` in the language `language` (0: the interface's), UTF-8; English where the
// platform has no text of that language for it.
const char* TextIn(DWORD code, LANGID language) {
  const char* english = TextOf(code);
  if (!english) return nullptr;
  if (!language) language = GetUserDefaultUILanguage();
  if ((language & 0x3FF) != 0x11) return english;
  const auto* end = std::end(kJapanese);
  const auto* at = std::lower_bound(std::begin(kJapanese), end, code,
                                    [](const LocalText& row, DWORD c) { return row.code < c; });
  return at != end && at->code == code ? at->text : english;
}

}  // namespace

const char* kvp::ErrorCauseWords(DWORD code) {
  const ErrorWords* row = RowOf(code);
  return row ? row->cause : nullptr;
}

const char* kvp::ErrorSystemText(DWORD code) { return TextOf(code); }

std::string kvp::ErrorNumber(DWORD code) {
  if (!(code & APPLICATION_ERROR_MASK)) return std::to_string(code);
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", unsigned(code));
  return hex;
}

DWORD kvp::ErrorOfErrno(int number, DWORD otherwise) {
  switch (number) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EROFS: return ERROR_WRITE_PROTECT;  // a read-only file system is not a matter of rights
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EFBIG: return ERROR_FILE_TOO_LARGE;  // past the process's file-size limit
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;  // no device failed: a link leads round and round
    default: return otherwise;  // not taken for a refusal the user could mend with rights
  }
}

const char* const kvp::kFolderInTheWayWords = "it is a folder, and a file is needed";

const char* kvp::ErrnoCauseWords(int number) {
  return number == EISDIR ? kFolderInTheWayWords : kvp::ErrorCauseWords(ErrorOfErrno(number));
}

namespace {
std::mutex g_inTheWayMu;
std::string g_inTheWay;        // the last file found in the way of a folder, by any thread
std::string g_folderInTheWay;  // the last folder, pipe or device found where a file is needed, until a denial
                               // of rights
std::string g_linkOnTheWay;     // the last link found on the way of a path that cannot be followed
std::string g_denied;           // the last path the file system refused this user, until another denial
// The last folder where every name of a series was found taken (NoFreeNameIn), and its words.
std::string g_noFreeNameFolder, g_noFreeNameWords;

// The words of the folder last found without a free name, while it is still a folder; "" otherwise.
std::string NoFreeNameWords() {
  std::string folder, words;
  {
    std::lock_guard<std::mutex> g(g_inTheWayMu);
    folder = g_noFreeNameFolder;
    words = g_noFreeNameWords;
  }
  struct stat st;
  return !folder.empty() && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? words : std::string();
}

// The noted path while what lies there is still a folder (`folder`) or still not one; "" otherwise.
std::string StillThere(const std::string& noted, bool folder) {
  std::string path;
  {
    std::lock_guard<std::mutex> g(g_inTheWayMu);
    path = noted;
  }
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) == folder ? path : std::string();
}

// The noted entry that is not a regular file while it is still there and still not one, its kind in *mode;
// "" otherwise.
std::string NotAFileStillThere(unsigned* mode) {
  std::string path;
  {
    std::lock_guard<std::mutex> g(g_inTheWayMu);
    path = g_folderInTheWay;
  }
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return std::string();
  *mode = st.st_mode;
  return path;
}

// The words of the noted entry where a file is needed while it is still a link that cannot be followed (to
// nothing, or into a loop); "" otherwise.
std::string BrokenLinkStillThereWords() {
  std::string path;
  {
    std::lock_guard<std::mutex> g(g_inTheWayMu);
    path = g_folderInTheWay;
  }
  return path.empty() ? std::string() : kvp::BrokenLinkWords(path);
}

// The words of the link last found on the way of a path that could not be followed (a folder of the path
// that leads to nothing, or a link that leads into a loop), while it still cannot be; "" otherwise.
std::string LinkOnTheWayWords() {
  std::string link;
  {
    std::lock_guard<std::mutex> g(g_inTheWayMu);
    link = g_linkOnTheWay;
  }
  return link.empty() ? std::string() : kvp::BrokenLinkWords(link);
}

// What an entry that is not a regular file is, in a word.
const char* KindNoun(unsigned mode) {
  if (S_ISDIR(mode)) return "folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "device";
  if (S_ISFIFO(mode)) return "pipe";
  if (S_ISSOCK(mode)) return "socket";
  return "entry";
}

// The words of an entry that is not a regular file where a file is needed, naming it by its kind.
std::string NotAFileInTheWayWords(const std::string& entry, unsigned mode) {
  return std::string("the ") + KindNoun(mode) + " " + entry + " is where a file is needed; move it out of its way";
}
}  // namespace

std::string kvp::NotAFileWords(unsigned mode) {
  if (S_ISREG(mode)) return "";
  if (S_ISDIR(mode)) return kFolderInTheWayWords;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, and a file is needed (a device may never end)";
  if (S_ISFIFO(mode)) return "it is a pipe, and a file is needed (a pipe may never end)";
  if (S_ISSOCK(mode)) return "it is a socket, and a file is needed";
  return "it is not a file, and a file is needed";
}

std::string kvp::LinkToNothingTarget(const std::string& host) {
  // A name that opens is never a link to nothing, whatever its links' text says: the kernel's own links
  // (/dev/stdout, /proc/self/fd/N) read as "pipe:[N]" or "socket:[N]", which is no path, and still reach
  // the pipe they name.
  if (struct stat there; ::stat(host.c_str(), &there) == 0) return std::string();
  std::string path = host;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return hops > 0 && (errno == ENOENT || errno == ENOTDIR) ? path : std::string();
    if (!S_ISLNK(st.st_mode)) return std::string();
    char to[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), to, sizeof to);
    if (n <= 0 || size_t(n) == sizeof to) return std::string();
    const size_t slash = path.rfind('/');
    path = to[0] == '/' || slash == std::string::npos ? std::string(to, size_t(n))
                                                     : path.substr(0, slash + 1) + std::string(to, size_t(n));
  }
  return std::string();  // a loop of links: no place it leads to
}

std::string kvp::LinkToNothingWords(const std::string& link, const std::string& target) {
  return "the link " + link + " points to " + target + ", which is not there; remove the link or put its file back";
}

std::string kvp::BrokenLinkWords(const std::string& link) {
  struct stat st;
  if (::lstat(link.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::string();
  if (const std::string target = LinkToNothingTarget(link); !target.empty()) return LinkToNothingWords(link, target);
  if (::stat(link.c_str(), &st) == 0 || errno != ELOOP) return std::string();
  return "the link " + link + " leads into a loop of links, which reaches no file; remove the link or point it at "
         "its file";
}

std::string kvp::BrokenLinkOnTheWayWords(const std::string& host) {
  const std::string link = BrokenLinkOnTheWay(host);
  return link.empty() ? std::string() : BrokenLinkWords(link);
}

DWORD kvp::NotAFileOf(const std::string& host, unsigned mode) {
  std::lock_guard<std::mutex> g(g_inTheWayMu);
  g_folderInTheWay = host;
  return ERROR_ACCESS_DENIED;
}

DWORD kvp::NotAFileAt(const std::string& host) {
  struct stat st;
  if (::stat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)) return ERROR_SUCCESS;
  return NotAFileOf(host, st.st_mode);
}

std::string kvp::FileOnTheWay(const std::string& host) {
  // From the path itself up to the first folder: every entry above that one is a folder too.
  for (std::string p = host; !p.empty();) {
    struct stat st;
    if (::stat(p.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? std::string() : p;
    const size_t slash = p.find_last_of('/');
    if (slash == std::string::npos || slash == 0) break;
    p.resize(slash);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
  }
  return std::string();
}

DWORD kvp::FileInTheWayOr(const std::string& host, DWORD otherwise) {
  std::string file = FileOnTheWay(host);
  if (file.empty()) return otherwise;
  std::lock_guard<std::mutex> g(g_inTheWayMu);
  g_inTheWay = std::move(file);
  return ERROR_DIRECTORY;
}

std::string kvp::FileInTheWay() { return StillThere(g_inTheWay, false); }

std::string kvp::FolderInTheWay() { return StillThere(g_folderInTheWay, true); }

DWORD kvp::FolderInTheWayOf(const std::string& host) {
  std::lock_guard<std::mutex> g(g_inTheWayMu);
  g_folderInTheWay = host;
  return ERROR_ACCESS_DENIED;
}

DWORD kvp::AccessDenied() {
  std::lock_guard<std::mutex> g(g_inTheWayMu);
  g_folderInTheWay.clear();
  g_denied.clear();
  return ERROR_ACCESS_DENIED;
}

DWORD kvp::AccessDeniedAt(const std::string& host) {
  std::lock_guard<std::mutex> g(g_inTheWayMu);
  g_folderInTheWay.clear();
  g_denied = host;
  return ERROR_ACCESS_DENIED;
}

std::string kvp::DeniedPath() {
  std::string path;
  {
    std::lock_guard<std::mutex> g(g_inTheWayMu);
    path = g_denied;
  }
  if (path.empty()) return path;
  // Still refused: a file there this user may not read and write, or none and a folder it may not write.
  if (::access(path.c_str(), F_OK) == 0) return ::access(path.c_str(), R_OK | W_OK) != 0 ? path : std::string();
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  return ::access(folder.c_str(), W_OK | X_OK) != 0 ? path : std::string();
}

DWORD kvp::ErrorOfErrnoAt(int number, const std::string& host, DWORD otherwise) {
  if (number == EISDIR) return FolderInTheWayOf(host);
  if (number == EACCES || number == EPERM) return AccessDeniedAt(host);
  if (number == EROFS) (void)AccessDenied();
  // A file where a folder of the path should be is named, whatever the call: it is no missing folder.
  if (number == ENOTDIR) return FileInTheWayOr(host, ERROR_PATH_NOT_FOUND);
  // A link on the way that leads into a loop is named, whichever of its path's entries it is.
  if (number == ELOOP) {
    std::string link = BrokenLinkOnTheWay(host);
    std::lock_guard<std::mutex> g(g_inTheWayMu);
    g_linkOnTheWay = std::move(link);
    return ERROR_CANT_RESOLVE_FILENAME;
  }
  if (number == ENOENT) {
    const size_t slash = host.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
    struct stat st;
    if (::stat(parent.c_str(), &st) == 0) return ERROR_FILE_NOT_FOUND;
    // A folder of the path that is a link to nothing is named, never told as a folder not there.
    std::string link = BrokenLinkOnTheWay(parent);
    {
      std::lock_guard<std::mutex> g(g_inTheWayMu);
      g_linkOnTheWay = link;
    }
    return link.empty() ? FileInTheWayOr(parent, ERROR_PATH_NOT_FOUND) : DWORD(ERROR_PATH_NOT_FOUND);
  }
  return ErrorOfErrno(number, otherwise);
}

std::string kvp::BrokenLinkOnTheWay(const std::string& host) {
  for (std::string p = host; !p.empty();) {
    struct stat st;
    if (::lstat(p.c_str(), &st) == 0) return BrokenLinkWords(p).empty() ? std::string() : p;
    const size_t slash = p.find_last_of('/');
    if (slash == std::string::npos || slash == 0) break;
    p.resize(slash);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
  }
  return std::string();
}

DWORD kvp::NoFreeNameIn(const std::string& folderHost, const std::string& what, const std::string& whats,
                        const std::string& names) {
  std::lock_guard<std::mutex> g(g_inTheWayMu);
  g_noFreeNameFolder = folderHost;
  g_noFreeNameWords = "the " + what + " folder " + folderHost + " has no free name left for a new " + what + " (" +
                      names + " are all taken); remove " + whats + " no longer needed";
  return ERROR_CANNOT_MAKE;
}

std::string kvp::FileInTheWayWords(const std::string& path) {
  return "the file " + path + " is in the way of a folder the root needs; move or remove it";
}

std::string kvp::ErrorCauseText(DWORD code) {
  if (code == ERROR_DIRECTORY)
    if (const std::string file = FileInTheWay(); !file.empty()) return FileInTheWayWords(file);
  if (code == ERROR_PATH_NOT_FOUND || code == ERROR_CANT_RESOLVE_FILENAME)
    if (std::string words = LinkOnTheWayWords(); !words.empty()) return words;
  if (code == ERROR_CANNOT_MAKE)
    if (std::string words = NoFreeNameWords(); !words.empty()) return words;
  if (code == ERROR_ACCESS_DENIED || code == ERROR_READ_FAULT) {
    if (std::string words = BrokenLinkStillThereWords(); !words.empty()) return words;
    unsigned mode = 0;
    if (const std::string entry = NotAFileStillThere(&mode); !entry.empty())
      return NotAFileInTheWayWords(entry, mode);
  }
  if (code == ERROR_ACCESS_DENIED)
    if (const std::string denied = DeniedPath(); !denied.empty()) return "access denied to " + denied;
  // A damaged registry is named by its file, what is wrong with it and how it is mended: every call on its
  // hive fails alike, whatever command or dialog meets it.
  if (code == ERROR_BADDB) {
    std::string file;
    if (const std::string fault = DamagedHive(&file); !fault.empty()) {
      struct stat st;
      const bool link = !LinkToNothingTarget(file).empty();
      const bool inTheWay = !link && ::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
      return "the registry file " + file + " " + fault +
             (link       ? std::string("; remove the link or put its file back")
              : inTheWay ? std::string("; move the ") + KindNoun(st.st_mode) + " out of its way"
                         : std::string("; mend it, or remove it (the values it held are lost, and the driver takes "
                                       "its defaults for them)"));
    }
  }
  const char* words = ErrorCauseWords(code);
  return words ? words : "";
}

KVAPI DWORD GetLastError(void) { return g_lastError; }
KVAPI void SetLastError(DWORD code) { g_lastError = code; }

KVAPI DWORD FormatMessageW(DWORD flags, LPCVOID, DWORD messageId, DWORD languageId, LPWSTR buffer, DWORD size,
                           void*) {
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || (flags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE)) ||
      !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const char* found = TextIn(messageId, LANGID(languageId));
  if (!found) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  const std::u16string text = kvp::FromUtf8(found);
  DWORD n = DWORD(text.size()) + 2;  // with "\r\n"
  WCHAR* out = buffer;
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    DWORD chars = n + 1 > size ? n + 1 : size;
    out = static_cast<WCHAR*>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, (SIZE_T)chars * sizeof(WCHAR)));
    if (!out) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    *reinterpret_cast<LPWSTR*>(buffer) = out;
  } else if (n + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  DWORD i = 0;
  for (; i < text.size(); ++i) out[i] = text[i];
  out[i++] = u'\r';
  out[i++] = u'\n';
  out[i] = 0;
  return n;
}
