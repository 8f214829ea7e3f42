// Registry: keys, the value size protocol, enumeration, deletion, administrator rights, the hive text
// (fixtures, persistence, corruption) and two processes sharing a hive.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "kvplat/error.h"
#include "kvplat/kept.h"
#include "kvplat/registry.h"
#include "kvplat/root.h"
#include "kvplat/testhooks.h"
#include "kvplat/text.h"
#include "kvtest/hand_edit.h"
#include "kvtest/temp_root.h"

namespace {

// Checks the registry calls against hives kept as text files under a temporary machine root. Tests
// reach a hive by three routes: the Reg calls, the test hooks that load and return hive text, and
// the files under root read and rewritten directly. Reading the same state by a second route shows
// that memory and disk agree. A file rewritten with a plain stream is followed by
// NoteOutsideChange before the next registry call, whereas the hand edits that end the last test
// go without it. Where a second process is needed the test forks, and the child reports through
// its exit status.
std::string ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The count n is in bytes, not characters, so a caller decides whether a literal's closing zero is
// included: u"%TEMP%" with 12 leaves it out, with 14 it would be in.
std::vector<BYTE> Bytes(const void* p, size_t n) {
  auto* b = static_cast<const BYTE*>(p);
  return std::vector<BYTE>(b, b + n);
}

// n nested keys "k\\k\\...".
std::u16string DeepPath(size_t n) {
  // The first component is there before the loop, which adds n - 1 more: DeepPath(3) is k\k\k. A
  // count of 0 gives the same single key as 1.
  std::u16string p = u"k";
  for (size_t i = 1; i < n; ++i) p += u"\\k";
  return p;
}

// GoogleTest builds a new fixture object for each test, so root is made afresh and a test has to
// create the keys it needs itself.
class Registry : public ::testing::Test {
 protected:
  kvtest::TempRoot root;
  // Rewrites one character of machine.ini and leaves the rest as it was. The ASSERT ends only this
  // helper when the setting is absent; the calling test runs on with the rights unchanged.
  void SetAdministrator(bool on) {
    std::string ini = ReadBytes(root.path() + "/machine.ini");
    size_t at = ini.find("Administrator=");
    ASSERT_NE(at, std::string::npos);
    // "Administrator=" is 14 characters long, so at + 14 is the digit itself. This relies on a
    // one-character value directly after the equals sign.
    ini[at + 14] = on ? '1' : '0';
    // The stream is a temporary, destroyed at the end of this statement, so the new text is
    // flushed and closed before the platform is told of the change below.
    std::ofstream(root.path() + "/machine.ini", std::ios::binary | std::ios::trunc) << ini;
    kvp::test::NoteOutsideChange();
  }
  // Opens the key if it exists, otherwise creates it with the keys above it. The check is an
  // EXPECT because an ASSERT cannot be used in a function that returns a value, so a failed create
  // gives the caller a null handle unless the call wrote one. The caller closes the handle.
  HKEY Create(HKEY base, const char16_t* path, REGSAM sam = KEY_ALL_ACCESS) {
    HKEY k = nullptr;
    EXPECT_EQ(RegCreateKeyExW(base, path, 0, nullptr, 0, sam, nullptr, &k, nullptr), ERROR_SUCCESS);
    return k;
  }
};

TEST_F(Registry, CreateOpenAndDisposition) {
  HKEY k = nullptr;
  DWORD disp = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\KAVRO\\ZarnDrv", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &k, &disp), ERROR_SUCCESS);
  EXPECT_EQ(disp, (DWORD)REG_CREATED_NEW_KEY);
  RegCloseKey(k);
  // Other letter case and a trailing backslash must still name the key made above, so the
  // disposition is "opened", not "created".
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"software\\kavro\\ZARNDRV\\", 0, nullptr, 0, KEY_READ, nullptr,
                            &k, &disp), ERROR_SUCCESS);
  EXPECT_EQ(disp, (DWORD)REG_OPENED_EXISTING_KEY);
  HKEY sub = nullptr;
  EXPECT_EQ(RegOpenKeyExW(k, nullptr, 0, KEY_READ, &sub), ERROR_SUCCESS);  // the key itself again
  // Opening the key itself gave a second handle with a life of its own: closing sub, even twice,
  // leaves k valid for the close that follows.
  EXPECT_EQ(RegCloseKey(sub), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(sub), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);

  // The successful row opens Software\Kavro, which was never created by name; it came into being
  // as the parent of ZarnDrv. The last two rows use a base that is no usable hive, so the path is
  // beside the point.
  struct Case {
    HKEY base;
    const char16_t* path;
    LSTATUS want;
  } cases[] = {
      {HKEY_LOCAL_MACHINE, u"Software\\Kavro", ERROR_SUCCESS},
      {HKEY_LOCAL_MACHINE, u"Software\\Missing", ERROR_FILE_NOT_FOUND},
      {HKEY_CURRENT_USER, u"SOFTWARE\\KAVRO", ERROR_FILE_NOT_FOUND},  // hives are separate
      {HKEY_LOCAL_MACHINE, u"\\Software", ERROR_BAD_PATHNAME},
      {HKEY_LOCAL_MACHINE, u"Software\\\\Kavro", ERROR_BAD_PATHNAME},
      {HKEY_LOCAL_MACHINE, u"Soft\tware", ERROR_INVALID_PARAMETER},
      {HKEY_CLASSES_ROOT, u"x", ERROR_INVALID_HANDLE},
      {reinterpret_cast<HKEY>(0x1234), u"x", ERROR_INVALID_HANDLE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kvp::ToUtf8(c.path));
    // Starts as a non-null value so that the null check after a failure proves the call cleared
    // the handle, rather than finding it null from the start.
    HKEY r = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyExW(c.base, c.path, 0, KEY_READ, &r), c.want);
    if (c.want == ERROR_SUCCESS) {
      RegCloseKey(r);
    } else {
      EXPECT_EQ(r, nullptr);
    }
  }
  // One character past the 255 that Windows allows in a key name.
  std::u16string longName(256, u'a');
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, longName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);

  // Keys nest as deep as a hive file can be read back with, and no deeper.
  HKEY deep = Create(HKEY_CURRENT_USER, DeepPath(512).c_str());
  ASSERT_NE(deep, nullptr);
  // The handle already stands 512 levels down, so a single further component would make level 513.
  // The refusal has to count from the hive's root and not just the components of the path passed
  // in.
  EXPECT_EQ(RegCreateKeyExW(deep, u"one more", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_INVALID_PARAMETER);
  RegCloseKey(deep);
  // Writes the 512 levels out as text and loads them again, which holds the limit on creating and
  // the limit on loading to the same number. If creating allowed more, a hive could be saved that
  // can't be loaded.
  std::string text = kvp::test::RegistryText(HKEY_CURRENT_USER);
  EXPECT_EQ(kvp::test::LoadRegistryText(HKEY_CURRENT_USER, text), (DWORD)ERROR_SUCCESS);
}

// Every value is read back directly after it is set, through both readers and with four kinds of
// buffer: none, one byte short, exact and roomy. The case index doubles as the enumeration index,
// so the order of the table matters.
TEST_F(Registry, ValueSizeProtocol) {
  HKEY k = Create(HKEY_CURRENT_USER, u"SOFTWARE\\KAVRO\\DRIVER\\SETTINGS");
  const char16_t sz[] = u"C:\\spool";
  const char16_t noTerm[] = u"kvdrvaux.DLL";
  // The literal adds its own zero to the two written here, which gives the double zero that ends a
  // REG_MULTI_SZ: a, 0, b, c, 0, 0, or 12 bytes.
  const char16_t multi[] = u"a\0bc\0";
  DWORD one = 1;
  BYTE blob[] = {1, 2, 3};
  struct Case {
    const char16_t* name;
    DWORD type;
    std::vector<BYTE> data;
  } cases[] = {
      {u"Text", REG_SZ, Bytes(sz, sizeof sz)},
      {u"NoTerm", REG_SZ, Bytes(noTerm, 24)},  // stored with the size given, no zero added
      {u"ExpandNoTerm", REG_EXPAND_SZ, Bytes(u"%TEMP%", 12)},
      {u"Bin", REG_BINARY, Bytes(noTerm, 24)},
      {u"Expand", REG_EXPAND_SZ, Bytes(u"%SystemRoot%", 26)},
      {u"Multi", REG_MULTI_SZ, Bytes(multi, sizeof multi)},
      {u"Enabled", REG_DWORD, Bytes(&one, 4)},
      {u"Blob", REG_BINARY, Bytes(blob, 3)},
      {u"Empty", REG_SZ, {}},
      {u"", REG_SZ, Bytes(u"default", 16)},
  };
  // Each case through both readers, the query and the enumeration (values enumerate in the order set).
  using Read = std::function<LSTATUS(DWORD index, const char16_t* name, DWORD* type, BYTE* data, DWORD* size)>;
  // Both readers share one signature so the checks below run unchanged on either. The query
  // ignores the index and the enumeration ignores the name.
  const Read readers[] = {
      [&](DWORD, const char16_t* name, DWORD* type, BYTE* data, DWORD* size) {
        return RegQueryValueExW(k, name, nullptr, type, data, size);
      },
      [&](DWORD index, const char16_t*, DWORD* type, BYTE* data, DWORD* size) {
        WCHAR name[32];
        // The count is in and out: it is the room on entry and the name's length on return, so it
        // is set anew for every call.
        DWORD chars = 32;
        return RegEnumValueW(k, index, name, &chars, nullptr, type, data, size);
      },
  };
  for (DWORD i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // For the Empty case data() may be null. With size 0 that is a valid empty value, while null
    // with a size of 4 is refused further down.
    ASSERT_EQ(RegSetValueExW(k, c.name, 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())), ERROR_SUCCESS);
    for (size_t r = 0; r < std::size(readers); ++r) {
      SCOPED_TRACE(testing::Message() << kvp::ToUtf8(c.name) << (r ? " enumerated" : " queried"));
      const Read& read = readers[r];
      DWORD type = 0, size = 0;
      // Size only.
      EXPECT_EQ(read(i, c.name, &type, nullptr, &size), ERROR_SUCCESS);
      EXPECT_EQ(type, c.type);
      EXPECT_EQ(size, c.data.size());
      // Too small: ERROR_MORE_DATA, the needed size, the buffer untouched.
      if (!c.data.empty()) {
        // An empty value is skipped because no buffer is smaller than it. For Enabled this is 3
        // bytes of filler: the call must report 4 and leave all three at 0xEE, with no partial
        // copy.
        std::vector<BYTE> small(c.data.size() - 1, 0xEE);
        size = static_cast<DWORD>(small.size());
        EXPECT_EQ(read(i, c.name, &type, small.data(), &size), ERROR_MORE_DATA);
        EXPECT_EQ(size, c.data.size());
        EXPECT_EQ(small, std::vector<BYTE>(small.size(), 0xEE));
      }
      // Exactly the stored size: the stored bytes, nothing after them (no room for a terminator).
      std::vector<BYTE> buf(c.data.size() + 8, 0xEE);
      size = static_cast<DWORD>(c.data.size());
      EXPECT_EQ(read(i, c.name, nullptr, buf.data(), &size), ERROR_SUCCESS);
      EXPECT_EQ(size, c.data.size());
      EXPECT_EQ(std::vector<BYTE>(buf.begin(), buf.begin() + size), c.data);
      // The buffer really has 8 more bytes than the size passed in, so a terminator written past
      // the stated room would show up here instead of corrupting memory.
      EXPECT_EQ(buf[size], 0xEE);
      // A generous buffer: the same size; an unterminated text gets a zero after it, not counted.
      size = static_cast<DWORD>(buf.size());
      EXPECT_EQ(read(i, c.name, nullptr, buf.data(), &size), ERROR_SUCCESS);
      EXPECT_EQ(size, c.data.size());
      EXPECT_EQ(std::vector<BYTE>(buf.begin(), buf.begin() + size), c.data);
      // Looks at the last two bytes, one UTF-16 character. NoTerm ends in 'L' (4C 00), so bytes 24
      // and 25 of the buffer become zero. Empty has no last character and counts as unterminated,
      // so the zero lands at the very start.
      bool unterminated = c.data.size() < 2 || c.data.back() != 0 || c.data[c.data.size() - 2] != 0;
      // Bin holds the same 24 bytes as NoTerm but is binary, so the filler after it must survive:
      // the type decides, not the content.
      bool addsZero = (c.type == REG_SZ || c.type == REG_EXPAND_SZ || c.type == REG_MULTI_SZ) && unterminated;
      EXPECT_EQ(buf[size], addsZero ? 0 : 0xEE);
      EXPECT_EQ(buf[size + 1], addsZero ? 0 : 0xEE);
    }
  }
  DWORD size = 0;
  // Overwrite changes type and data in place; the value keeps its position.
  ASSERT_EQ(RegSetValueExW(k, u"TEXT", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_SUCCESS);
  DWORD type = 0, got = 0;
  size = 4;
  EXPECT_EQ(RegQueryValueExW(k, u"Text", nullptr, &type, reinterpret_cast<BYTE*>(&got), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, (DWORD)REG_DWORD);
  EXPECT_EQ(RegQueryValueExW(k, u"Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // Data without a size is an error, since the call can't know how much room the buffer has.
  EXPECT_EQ(RegQueryValueExW(k, u"Text", nullptr, &type, reinterpret_cast<BYTE*>(&got), nullptr), ERROR_INVALID_PARAMETER);
  DWORD reserved = 0;
  EXPECT_EQ(RegQueryValueExW(k, u"Text", &reserved, &type, nullptr, &size), ERROR_INVALID_PARAMETER);
  // Bad sizes are refused with nothing stored.
  EXPECT_EQ(RegSetValueExW(k, u"Null", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
  // One byte over 1 MiB, 1048577 in all. The query that follows shows that the refused value left
  // no entry behind.
  std::vector<BYTE> huge((1 << 20) + 1);
  EXPECT_EQ(RegSetValueExW(k, u"Huge", 0, REG_BINARY, huge.data(), static_cast<DWORD>(huge.size())), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExW(k, u"Huge", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // A text stored without its zero (as a hive file may hold it) gets one in a buffer with room, not counted.
  RegCloseKey(k);
  // The bytes are "ab" in UTF-16 without a closing zero, 4 in all.
  ASSERT_EQ(kvp::test::LoadRegistryText(HKEY_CURRENT_USER, "[Raw]\n\"v\" = sz hex:61,00,62,00\n"), (DWORD)ERROR_SUCCESS);
  HKEY raw = Create(HKEY_CURRENT_USER, u"Raw");
  WCHAR buf[8];
  size = sizeof buf;
  ASSERT_EQ(RegQueryValueExW(raw, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);
  // The array is not initialised, so this string ends after "ab" only because the read put a zero
  // behind the 4 stored bytes.
  EXPECT_EQ(std::u16string(buf), u"ab");
  RegCloseKey(raw);
}

// Sub-keys and values follow different orders: keys created as zeta, Alpha, beta come back sorted,
// while Second stays before First because it was set first.
TEST_F(Registry, EnumerationAndInfo) {
  HKEY k = Create(HKEY_LOCAL_MACHINE, u"Software\\KAVRO\\ZarnPlugins\\UIControl");
  for (const char16_t* id : {u"zeta", u"Alpha", u"beta"}) RegCloseKey(Create(k, id));
  DWORD v = 7;
  ASSERT_EQ(RegSetValueExW(k, u"Second", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(k, u"First", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"x"), 4), ERROR_SUCCESS);

  std::vector<std::u16string> names;
  WCHAR name[16];
  for (DWORD i = 0;; ++i) {
    // Reset on every turn, because the call replaces the room with the length of the name it
    // returned, zero not counted. Carried over, the 4 from "beta" would be too little for the next
    // name.
    DWORD n = 16;
    LSTATUS rc = RegEnumKeyExW(k, i, name, &n, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(rc, ERROR_SUCCESS);
    EXPECT_EQ(n, kvp::WLen(name));
    names.emplace_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Alpha", u"beta", u"zeta"}));  // name order
  DWORD n = 5;  // "Alpha" needs 6 with its zero
  EXPECT_EQ(RegEnumKeyExW(k, 0, name, &n, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

  n = 16;
  DWORD type = 0, size = 0;
  ASSERT_EQ(RegEnumValueW(k, 0, name, &n, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Second");  // the order values were set
  EXPECT_EQ(size, 4u);
  BYTE small[2];
  // First holds "x" and its zero, 4 bytes, so a 2-byte buffer is too small and the call must
  // answer with the full 4.
  size = 2;
  n = 16;
  EXPECT_EQ(RegEnumValueW(k, 1, name, &n, nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  n = 16;
  EXPECT_EQ(RegEnumValueW(k, 2, name, &n, nullptr, &type, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  DWORD subKeys = 0, maxSub = 0, values = 0, maxName = 0, maxData = 0;
  // Name lengths are in characters without the zero: 5 for "Alpha" and 6 for "Second". The largest
  // data is in bytes, 4 for both values. A caller sizing a name buffer has to add one.
  ASSERT_EQ(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &values, &maxName, &maxData,
                             nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 3u);
  EXPECT_EQ(maxSub, 5u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(maxName, 6u);
  EXPECT_EQ(maxData, 4u);
  RegCloseKey(k);
}

// The documented corners of the calls, each as the platform's callers meet it.
TEST_F(Registry, DocumentedCorners) {
  HKEY k = Create(HKEY_CURRENT_USER, u"Software\\Corners");
  DWORD v = 0x01020304;
  ASSERT_EQ(RegSetValueExW(k, u"Number", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);

  // `type` and `size` naming one variable: it ends up holding the size, and the buffer size read is the
  // caller's, not the type written over it.
  DWORD both = 4, got = 0;
  EXPECT_EQ(RegQueryValueExW(k, u"Number", nullptr, &both, reinterpret_cast<BYTE*>(&got), &both), ERROR_SUCCESS);
  EXPECT_EQ(both, 4u);
  EXPECT_EQ(got, v);
  both = 0;
  EXPECT_EQ(RegQueryValueExW(k, u"Number", nullptr, &both, nullptr, &both), ERROR_SUCCESS);
  EXPECT_EQ(both, 4u);

  // Predefined keys are recognised by their low 32 bits, whatever the upper 32 hold.
  ASSERT_EQ(RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"Software\\Corners")), ERROR_SUCCESS);
  // The key exists in both the user's and the machine's hive, so a success shows the base was
  // recognised. 0x1280000001 has the low half 0x80000001, HKEY_CURRENT_USER. 0x1200000001 leaves
  // just 1, which is no predefined key, and 0x1280000000 leaves HKEY_CLASSES_ROOT, which this
  // platform refuses.
  struct KeyCase {
    uintptr_t raw;
    LSTATUS want;
  } keys[] = {{uintptr_t(0x80000001u), ERROR_SUCCESS},
              {uintptr_t(HKEY_CURRENT_USER), ERROR_SUCCESS},
              {uintptr_t(0x1280000001ull), ERROR_SUCCESS},
              {uintptr_t(0xFFFF000080000001ull), ERROR_SUCCESS},
              {uintptr_t(0x80000002u), ERROR_SUCCESS},
              {uintptr_t(0x0000000180000002ull), ERROR_SUCCESS},
              {uintptr_t(0x7FFFFFFF80000002ull), ERROR_SUCCESS},
              {uintptr_t(0x1200000001ull), ERROR_INVALID_HANDLE},
              {uintptr_t(0x1280000000ull), ERROR_INVALID_HANDLE}};
  for (const auto& c : keys) {
    SCOPED_TRACE(testing::Message() << std::hex << c.raw);
    HKEY r = nullptr;
    EXPECT_EQ(RegOpenKeyExW(reinterpret_cast<HKEY>(c.raw), u"Software\\Corners", 0, KEY_READ, &r), c.want);
    if (r) RegCloseKey(r);
  }

  // Trailing backslashes name the key before them; an empty component inside the path does not.
  struct PathCase {
    const char16_t* path;
    LSTATUS want;
  } paths[] = {{u"Software\\Corners\\", ERROR_SUCCESS},
               {u"Software\\Corners\\\\", ERROR_SUCCESS},
               {u"Software\\\\Corners", ERROR_BAD_PATHNAME}};
  for (const auto& c : paths) {
    SCOPED_TRACE(kvp::ToUtf8(c.path));
    HKEY r = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, c.path, 0, KEY_READ, &r), c.want);
    if (r) RegCloseKey(r);
  }

  // The parent handle's rights do not decide a create, not even KEY_NOTIFY alone: the hive's rights do.
  RegCloseKey(Create(k, u"Child"));
  // The disposition speaks of the last component. ReadChild\Deeper makes two keys through a handle
  // opened for reading and still reports one creation.
  struct CreateCase {
    REGSAM parentRights;
    const char16_t* sub;
    DWORD disposition;
  } creates[] = {{KEY_NOTIFY, u"Child", REG_OPENED_EXISTING_KEY},
                 {KEY_NOTIFY, u"NotifyChild", REG_CREATED_NEW_KEY},
                 {KEY_READ, u"ReadChild\\Deeper", REG_CREATED_NEW_KEY}};
  for (const auto& c : creates) {
    SCOPED_TRACE(kvp::ToUtf8(c.sub));
    HKEY parent = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Corners", 0, c.parentRights, &parent), ERROR_SUCCESS);
    HKEY r = nullptr;
    DWORD disp = 0;
    EXPECT_EQ(RegCreateKeyExW(parent, c.sub, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &r, &disp), ERROR_SUCCESS);
    EXPECT_EQ(disp, c.disposition);
    EXPECT_EQ(RegCloseKey(r), ERROR_SUCCESS);
    RegCloseKey(parent);
  }
  // Opens the key through another handle, k, to show that the create made through the KEY_NOTIFY
  // handle took effect in the hive.
  HKEY r = nullptr;
  EXPECT_EQ(RegOpenKeyExW(k, u"NotifyChild", 0, KEY_READ, &r), ERROR_SUCCESS);
  RegCloseKey(r);

  // ERROR_MORE_DATA from the value enumeration still tells what the next call needs.
  WCHAR name[16];
  // Two bytes for a 4-byte value. Name, name length, type and needed size are all filled in
  // despite the error; the data buffer alone stays untouched.
  BYTE small[2] = {0xEE, 0xEE};
  DWORD nameChars = 16, type = 0, size = 2;
  EXPECT_EQ(RegEnumValueW(k, 0, name, &nameChars, nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(std::u16string(name), u"Number");
  EXPECT_EQ(nameChars, 6u);
  EXPECT_EQ(type, (DWORD)REG_DWORD);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(small[0], 0xEE);
  // Now the name is what does not fit: "Number" needs 7 with its zero. The count stays at 3, so
  // unlike the data size it doesn't tell how much room to bring; RegQueryInfoKeyW gives the
  // longest name.
  nameChars = 3;
  type = 0;
  size = 0;
  EXPECT_EQ(RegEnumValueW(k, 0, name, &nameChars, nullptr, &type, nullptr, &size), ERROR_MORE_DATA);
  EXPECT_EQ(nameChars, 3u);
  EXPECT_EQ(type, (DWORD)REG_DWORD);
  EXPECT_EQ(size, 4u);
  RegCloseKey(k);
}

// The handles k and c stay open while keys are deleted beneath them, which shows what an open
// handle sees after the deletion: c reports that its key is gone, and k counts no sub-keys.
TEST_F(Registry, Deletion) {
  HKEY k = Create(HKEY_CURRENT_USER, u"A\\B");
  HKEY c = Create(k, u"C");
  BYTE one = 1;
  ASSERT_EQ(RegSetValueExW(c, u"v", 0, REG_BINARY, &one, 1), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(c, u"V"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(c, u"v"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"A"), ERROR_ACCESS_DENIED);  // has sub-keys
  // The path is relative to k, and the open handle c does not hold the deletion back.
  EXPECT_EQ(RegDeleteKeyW(k, u"c"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(k, u"C"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegSetValueExW(c, u"v", 0, REG_BINARY, &one, 1), ERROR_KEY_DELETED);  // handle on a deleted key
  DWORD n = 0;
  EXPECT_EQ(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr), ERROR_SUCCESS);
  EXPECT_EQ(n, 0u);
  RegCloseKey(c);
  RegCloseKey(k);
  // Works now that C is gone and B has no sub-keys. A itself stays.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"A\\B"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u""), ERROR_ACCESS_DENIED);  // never the hive's root
}

// The key is created while the right is still on, since nothing can be created under the machine
// hive once it is off.
TEST_F(Registry, AdministratorRightsUnderMachineHive) {
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"Software\\KAVRO\\PrintLog"));
  SetAdministrator(false);
  // Any right that could change the hive is refused at the open, DELETE included. MAXIMUM_ALLOWED
  // succeeds because it asks for whatever the caller may have, not for a fixed set.
  struct Case {
    REGSAM sam;
    LSTATUS want;
  } cases[] = {
      {KEY_READ, ERROR_SUCCESS},         {KEY_QUERY_VALUE, ERROR_SUCCESS},     {GENERIC_READ, ERROR_SUCCESS},
      {MAXIMUM_ALLOWED, ERROR_SUCCESS},  {KEY_ALL_ACCESS, ERROR_ACCESS_DENIED}, {KEY_WRITE, ERROR_ACCESS_DENIED},
      {KEY_SET_VALUE, ERROR_ACCESS_DENIED}, {GENERIC_WRITE, ERROR_ACCESS_DENIED}, {DELETE, ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sam);
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\KAVRO\\PrintLog", 0, c.sam, &k), c.want);
    if (k) RegCloseKey(k);
  }
  HKEY k = nullptr;
  // Asking for KEY_READ does not help: the key does not exist, so the call would have to write the
  // hive.
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\New", 0, nullptr, 0, KEY_READ, nullptr, &k, nullptr),
            ERROR_ACCESS_DENIED);
  DWORD v = 64;
  // Uses the predefined key directly, so the refusal can't depend on an earlier open having been
  // checked.
  EXPECT_EQ(RegSetValueExW(HKEY_LOCAL_MACHINE, u"x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_ACCESS_DENIED);
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\KAVRO\\PrintLog", 0, KEY_READ, &k), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(k, u"MaxLogFileSize", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\KAVRO\\PrintLog"), ERROR_ACCESS_DENIED);
  RegCloseKey(k);
  // The user's own hive stays writable.
  k = Create(HKEY_CURRENT_USER, u"SOFTWARE\\KAVRO");
  EXPECT_EQ(RegSetValueExW(k, u"x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
  RegCloseKey(k);
  SetAdministrator(true);
  // The same open with KEY_ALL_ACCESS that was refused above now succeeds, so a change of the
  // setting reaches a process already running.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\KAVRO\\PrintLog", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(k, u"MaxLogFileSize", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
  RegCloseKey(k);
}

// Shows the forms a hive text may take. Backslashes are doubled inside quoted text but single in
// key lines; a dword may be hexadecimal or decimal; type(11) gives a type by number, read back as
// REG_QWORD; hex after sz holds a text's raw bytes, here without a zero. A key line with no values
// still makes a key. C++ escaping comes on top, so four backslashes here are one in the value.
const char* kFixture =
    "; fixture\n"
    "[SOFTWARE\\KAVRO\\ZarnDrv]\n"
    "\"_ZARNDirectory\" = sz \"C:\\\\_zarn\\\\\"\n"
    "\"SpoolDirectory\" = sz \"\"\n"
    "\"Quote \\\"q\\\" \\u0001\" = expand_sz \"%SystemRoot%\\\\x \u00e9\u65e5\"\n"
    "\"Permission\" = dword 0x00000001\n"
    "\"Decimal\" = dword 64\n"
    "\"List\" = multi_sz \"a\" \"b c\"\n"
    "\"Blob\" = binary hex:00,ff,10\n"
    "\"Raw\" = sz hex:41,00,42,00\n"
    "\"Q\" = type(11) hex:01,02,03,04,05,06,07,08\n"
    "[Software\\KAVRO\\Empty]\n";

TEST_F(Registry, FixtureTextRoundTrip) {
  ASSERT_EQ(kvp::test::LoadRegistryText(HKEY_LOCAL_MACHINE, kFixture), (DWORD)ERROR_SUCCESS);
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\kavro\\zarndrv", 0, KEY_READ, &k), ERROR_SUCCESS);
  // Quoted texts get their closing zero on loading: the empty one is 2 bytes, and the 17
  // characters of the expand_sz are 36. The list is a, 0, b, space, c, 0, 0, or 14 bytes. Raw
  // keeps exactly its 4.
  struct Case {
    const char16_t* name;
    DWORD type;
    std::vector<BYTE> data;
  } cases[] = {
      {u"_ZARNDirectory", REG_SZ, Bytes(u"C:\\_zarn\\", 20)},
      {u"SpoolDirectory", REG_SZ, Bytes(u"", 2)},
      {u"Quote \"q\" \u0001", REG_EXPAND_SZ, Bytes(u"%SystemRoot%\\x \u00e9\u65e5", 36)},
      {u"Permission", REG_DWORD, {1, 0, 0, 0}},
      {u"Decimal", REG_DWORD, {64, 0, 0, 0}},
      {u"List", REG_MULTI_SZ, Bytes(u"a\0b c\0", 14)},
      {u"Blob", REG_BINARY, {0, 0xff, 0x10}},
      {u"Raw", REG_SZ, {0x41, 0, 0x42, 0}},
      {u"Q", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kvp::ToUtf8(c.name));
    BYTE buf[64];
    DWORD type = 0, size = sizeof buf;
    ASSERT_EQ(RegQueryValueExW(k, c.name, nullptr, &type, buf, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    // Compares just the bytes counted in size, so the zero that the read may put after Raw doesn't
    // enter into it.
    EXPECT_EQ(Bytes(buf, size), c.data);
  }
  RegCloseKey(k);
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\KAVRO\\Empty", 0, KEY_READ, &k), ERROR_SUCCESS);
  RegCloseKey(k);
  // The stored text is stable: loading what was written writes the same text again.
  std::string text = kvp::test::RegistryText(HKEY_LOCAL_MACHINE);
  // What the hook returns must be what stands on disk.
  EXPECT_EQ(text, ReadBytes(root.path() + "/registry/HKLM.txt"));
  ASSERT_EQ(kvp::test::LoadRegistryText(HKEY_LOCAL_MACHINE, text), (DWORD)ERROR_SUCCESS);
  EXPECT_EQ(kvp::test::RegistryText(HKEY_LOCAL_MACHINE), text);
  EXPECT_NE(text.find("\"Permission\" = dword 0x00000001"), std::string::npos);
  // A text without its zero has to be written as hex. In quotes it would gain one on the next load
  // and come back 2 bytes longer.
  EXPECT_NE(text.find("\"Raw\" = sz hex:41,00,42,00"), std::string::npos);
}

TEST_F(Registry, CorruptHiveIsReportedAndKept) {
  // Line numbers in the errors start at 1. 0x1FFFFFFFF fits 64 bits but not 32.
  // 18446744073709551617 is 2^64 + 1 and would wrap to 1 in a 64-bit sum. The byte C3 opens a
  // two-byte UTF-8 sequence that the quote cuts short. "V" repeats "v" because names ignore case.
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"\"v\" = sz \"x\"\n", "line 1: value before the first key"},
      {"[Key\n", "line 1: key line without ']'"},
      {"[A]\n\"v\" = sz \"unterminated\n", "line 2: unterminated text"},
      {"[A]\n\"v\" = dword 0x1FFFFFFFF\n", "line 2: bad dword"},
      // Numbers too large for the sum to hold are refused, not wrapped around to a small value.
      {"[A]\n\"v\" = dword 0x10000000000000000\n", "line 2: bad dword"},
      {"[A]\n\"v\" = dword 18446744073709551617\n", "line 2: bad dword"},
      // Keys nested deeper than a hive may hold (the keys are written and freed recursively).
      {"[" + kvp::ToUtf8(DeepPath(513)) + "]\n", "line 1: key path too deep"},
      {"[A]\n\"v\" = binary hex:0g\n", "line 2: bad hex byte"},
      {"[A]\n\"v\" = float 1.0\n", "line 2: unknown value type 'float'"},
      {"[A]\n\"v\" = sz \"x\" trailing\n", "line 2: unexpected text after the value"},
      {"[A]\n\"v\" = sz \"\\q\"\n", "line 2: bad escape"},
      {"[A]\n\"v\" = sz \"\xC3\"\n", "line 2: malformed UTF-8"},
      {"[A\\\\B]\n", "line 1: bad key name"},
      {"[A]\n\"v\" = sz \"1\"\n\"V\" = sz \"2\"\n", "line 3: value set twice"},
      {"garbage\n", "line 1: unrecognised line"},
  };
  std::string hklm = root.path() + "/registry/HKLM.txt";
  // Opened before the machine hive is spoilt and used in every round, to show that the damage
  // stays within one hive.
  HKEY user = Create(HKEY_CURRENT_USER, u"Works");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The hook refuses the text, so the file has to be written directly below to put the damaged
    // hive in place.
    EXPECT_EQ(kvp::test::LoadRegistryText(HKEY_LOCAL_MACHINE, c.text), (DWORD)ERROR_BADDB);
    std::ofstream(hklm, std::ios::binary | std::ios::trunc) << c.text;
    kvp::test::NoteOutsideChange();
    EXPECT_EQ(kvp::test::RegistryError(HKEY_LOCAL_MACHINE), c.error);
    HKEY k = nullptr;
    // Several of the texts start with a valid [A] line, yet A can't be opened: a damaged hive is
    // refused whole rather than served up to the bad line.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"A", 0, KEY_READ, &k), ERROR_BADDB);
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_BADDB);
    EXPECT_EQ(ReadBytes(hklm), c.text);  // never overwritten
    BYTE one = 1;
    EXPECT_EQ(RegSetValueExW(user, u"v", 0, REG_BINARY, &one, 1), ERROR_SUCCESS);  // other hives work
  }
  RegCloseKey(user);
}

// The hive in memory must not run ahead of its file: after a failed write, both the old value and
// the absence of the new key have to be visible to later calls.
TEST_F(Registry, FailedWriteChangesNothing) {
  HKEY k = Create(HKEY_CURRENT_USER, u"K");
  DWORD v = 1;
  ASSERT_EQ(RegSetValueExW(k, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
  v = 2;
  kvp::test::FailWriteAt(1);
  EXPECT_EQ(RegSetValueExW(k, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_WRITE_FAULT);
  // Switches the failure off before the next calls. The check above is an EXPECT, which lets the
  // test go on, so this line is reached even if that check fails.
  kvp::test::FailWriteAt(0);
  DWORD got = 0, size = 4;
  ASSERT_EQ(RegQueryValueExW(k, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&got), &size), ERROR_SUCCESS);
  EXPECT_EQ(got, 1u);
  kvp::test::FailWriteAt(1);
  HKEY sub = nullptr;
  EXPECT_EQ(RegCreateKeyExW(k, u"Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_WRITE_FAULT);
  kvp::test::FailWriteAt(0);
  EXPECT_EQ(sub, nullptr);
  // Looks the key up again, since a null handle alone would not show whether a half-made key was
  // left in the hive.
  EXPECT_EQ(RegOpenKeyExW(k, u"Sub", 0, KEY_READ, &sub), ERROR_FILE_NOT_FOUND);
  RegCloseKey(k);
}

// Two processes set different values of one key at once; both processes' values survive, and each
// process sees the other's changes.
TEST_F(Registry, TwoProcessesShareAHive) {
  // Made before the fork so that both processes open an existing key and compete over the values
  // alone.
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\KAVRO\\ZarnDrv"));
  constexpr int kValues = 40;
  // Returns a bool rather than using test macros, because a failure recorded in the child would
  // stay in the child's copy of the test state. The prefix keeps the two sets of names apart:
  // child0 to child39 and parent0 to parent39.
  auto writer = [&](const char* prefix) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\KAVRO\\ZarnDrv", 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return false;
    for (DWORD i = 0; i < kValues; ++i) {
      std::u16string name = kvp::FromUtf8(prefix + std::to_string(i));
      if (RegSetValueExW(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&i), 4) != ERROR_SUCCESS) return false;
    }
    RegCloseKey(k);
    return true;
  };
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // _exit ends the child at once. A normal return would run the fixture's destructors and the
  // remaining tests a second time in the child.
  if (pid == 0) _exit(writer("child") ? 0 : 1);
  // The parent writes before it waits, so that the two loops can overlap. Waiting first would run
  // them one after the other.
  bool ok = writer("parent");
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(ok);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\KAVRO\\ZarnDrv", 0, KEY_READ, &k), ERROR_SUCCESS);
  DWORD values = 0;
  RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr, nullptr);
  // 80 values in all. Fewer would mean that one process wrote back a hive it had read before the
  // other's change.
  EXPECT_EQ(values, 2u * kValues);
  DWORD got = 0, size = 4;
  EXPECT_EQ(RegQueryValueExW(k, u"child39", nullptr, nullptr, reinterpret_cast<BYTE*>(&got), &size), ERROR_SUCCESS);
  EXPECT_EQ(got, 39u);
  RegCloseKey(k);
}

// What a caller keeps a registry answer on falls with every write of this process and of another, with the
// hive replaced, and with an edit of the hive file by other means, whatever its times say; reads leave it
// standing.
TEST_F(Registry, AKeptAnswerFallsWithEveryWriteOfItsHive) {
  HKEY k = Create(HKEY_CURRENT_USER, u"Software\\Stamp");
  DWORD v = 1, size = 4;
  ASSERT_EQ(RegSetValueExW(k, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
  kvp::ReadRecord kept;
  DWORD answer = 0;
  // Opens its own handle inside the recording, so that both the open and the query belong to the
  // record. The answer is zeroed first; if the open fails, an earlier answer can't pass for a new
  // one.
  auto read = [&] {
    kvp::Recording r;
    HKEY c = nullptr;
    DWORD size = 4;
    answer = 0;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Stamp", 0, KEY_READ, &c) == ERROR_SUCCESS) {
      RegQueryValueExW(c, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&answer), &size);
      RegCloseKey(c);
    }
    kept = r.Finish();
  };
  // Stands has to be asked before read replaces the record. Reading again straight away means
  // every check starts from a fresh record and sees only what happened since the last one.
  auto fell = [&] {
    const bool f = !kept.Stands();
    read();
    return f;
  };
  read();
  v = 2;
  ASSERT_EQ(RegSetValueExW(k, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
  EXPECT_TRUE(fell());
  EXPECT_EQ(answer, 2u);
  // Reads through k outside any recording; the record made earlier must still stand afterwards.
  ASSERT_EQ(RegQueryValueExW(k, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS);
  EXPECT_FALSE(fell()) << "a read changes nothing";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    HKEY c = nullptr;
    // The child writes a value not used so far, so the answer 3 in the parent can have come only
    // from the other process.
    DWORD three = 3;
    bool ok = RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Stamp", 0, KEY_ALL_ACCESS, &c) == ERROR_SUCCESS &&
              RegSetValueExW(c, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&three), 4) == ERROR_SUCCESS;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(fell()) << "another process's write";
  EXPECT_EQ(answer, 3u);
  // Besides replacing the hive, this puts 0x00000002 in the file, the text that the first hand
  // edit below looks for.
  ASSERT_EQ(kvp::test::LoadRegistryText(HKEY_CURRENT_USER, "[Software\\Stamp]\n\"v\" = dword 0x00000002\n"),
            ERROR_SUCCESS);
  EXPECT_TRUE(fell()) << "the hive replaced";
  EXPECT_EQ(answer, 2u);
  RegCloseKey(k);
  // The hive file edited by hand, as a volume that keeps whole seconds leaves it: the same size within the
  // second, its times put back. The kept answer falls and the next read answers the edit, each time.
  kvtest::CoarseTimes coarse;
  const std::string hkcu = root.path() + "/registry/HKCU.txt";
  // Two edits in a row, 2 to 3 and then 3 to 4, so that noticing the first does not hide the
  // second. All the numbers are ten characters long, which keeps the file's size the same.
  for (const char* to : {"0x00000003", "0x00000004"}) {
    SCOPED_TRACE(to);
    // Picks the number the file holds now: the first round finds 0x00000002, the second no longer
    // does and takes the 0x00000003 that the first round wrote.
    const std::string from = ReadBytes(hkcu).find("0x00000002") != std::string::npos ? "0x00000002" : "0x00000003";
    ASSERT_TRUE(kvtest::ReplaceKeepingTimes(hkcu, from, to));
    // No NoteOutsideChange comes before this, so the platform has to notice the edit by itself.
    EXPECT_TRUE(fell()) << "a hive file edited by hand";
    EXPECT_EQ(answer, DWORD(std::stoul(to, nullptr, 16)));
  }
}

}  // namespace
