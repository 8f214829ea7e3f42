// INI access: the normalised section of a printer name with brackets, writes seen at once (also by a
// second process), deleting keys and sections, truncation, refused section names, missing files, and
// the section lookup in an ANSI INI text.
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "config/ini.h"
#include "config/paths.h"
#include "kvplat/answer.h"
#include "kvplat/file.h"
#include "kvplat/profile.h"
#include "kvplat/root.h"
#include "kvplat/text.h"
#include "kvplat/testhooks.h"
#include "settings/tests/platform_queries_fixture.h"

using namespace kvcfgtest;

class Ini : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    printer_ = AddPrinter(u"Plot[A]");
    ctx_ = Context(printer_, 0);
    ASSERT_NE(ctx_, nullptr);
    ini_ = S(CfgGetIniPath(ctx_));
    ASSERT_EQ(ini_, u"C:\\_zarn\\kvdrvset.ini");
    ASSERT_TRUE(CreateDirectoryW(u"C:\\_zarn", nullptr));  // made by the set-up of a real machine
  }
  void TearDown() override {
    if (ctx_) StgReleaseContext(ctx_, STG_RELEASE_FREE);
    MachineTest::TearDown();
  }
  const WCHAR* Path() { return ini_.c_str(); }
  HANDLE printer_ = nullptr;
  SETTING_CONTEXT* ctx_ = nullptr;
  std::u16string ini_;
};

TEST_F(Ini, PrinterNameWithBracketsRoundTrips) {
  const WCHAR* section = CfgGetPrinterName(ctx_);
  ASSERT_EQ(S(section), u"Plot[A]");
  ASSERT_TRUE(CfgIniWriteString(section, u"Count", u"0", Path()));
  EXPECT_EQ(CfgIniGetInt(section, u"Count", 7, Path()), 0);
  EXPECT_TRUE(CfgIniWriteString(section, u"PresetList0", u"Draft", Path()));
  WCHAR buf[32];
  EXPECT_EQ(CfgIniGetString(section, u"PresetList0", u"", buf, 32, Path()), 5u);
  EXPECT_EQ(S(buf), u"Draft");
  EXPECT_EQ(S(section), u"Plot[A]");  // the caller's name is not changed
  std::string file = ReadFile(ini_);
  EXPECT_NE(file.find("[Plot,A,]"), std::string::npos) << file;
  EXPECT_EQ(file.find("[Plot[A]]"), std::string::npos);

  WCHAR name[] = u"[x]y[";
  EXPECT_EQ(S(CfgNormalizeSectionName(name)), u",x,y,");
  EXPECT_EQ(CfgNormalizeSectionName(nullptr), nullptr);
}

TEST_F(Ini, WriteIsSeenByASecondProcessAtOnce) {
  ASSERT_TRUE(CfgIniWriteString(u"Plot[A]", u"Count", u"42", Path()));
  EXPECT_EQ(CfgIniGetInt(u"Plot[A]", u"Count", 0, Path()), 42);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(CfgIniGetInt(u"Plot[A]", u"Count", 0, Path()) == 42 ? 0 : 1);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(Ini, DeletingKeysAndSections) {
  EXPECT_TRUE(CfgIniWriteString(u"FreeSize0us", u"wdmFreeSizeWidth", u"9920", Path()));
  EXPECT_TRUE(CfgIniWriteString(u"FreeSize0us", u"wdmFreeSizeLength", u"14030", Path()));
  EXPECT_TRUE(CfgIniWriteString(u"FreeSize0us", u"wdmFreeSizeWidth", nullptr, Path()));
  EXPECT_EQ(CfgIniGetInt(u"FreeSize0us", u"wdmFreeSizeWidth", -1, Path()), -1);
  EXPECT_EQ(CfgIniGetInt(u"FreeSize0us", u"wdmFreeSizeLength", -1, Path()), 14030);
  EXPECT_TRUE(CfgIniWriteString(u"FreeSize0us", nullptr, nullptr, Path()));
  EXPECT_EQ(CfgIniGetInt(u"FreeSize0us", u"wdmFreeSizeLength", -1, Path()), -1);
  EXPECT_EQ(ReadFile(ini_).find("FreeSize0us"), std::string::npos);
}

TEST_F(Ini, TruncationDefaultsAndRefusedNames) {
  EXPECT_TRUE(CfgIniWriteString(u"us", u"Name", u"0123456789ABCDEFGHIJ", Path()));
  WCHAR buf[16];
  std::memset(buf, 0x41, sizeof buf);
  EXPECT_EQ(CfgIniGetString(u"us", u"Name", u"", buf, 16, Path()), 15u);
  EXPECT_EQ(S(buf), u"0123456789ABCDE");
  EXPECT_EQ(CfgIniGetString(u"us", u"Missing", u"dflt", buf, 16, Path()), 4u);
  EXPECT_EQ(S(buf), u"dflt");
  // A missing file reads as defaults.
  EXPECT_EQ(CfgIniGetInt(u"us", u"Name", 5, u"C:\\nowhere\\none.ini"), 5);
  EXPECT_EQ(CfgIniGetString(u"us", u"Name", u"d", buf, 16, u"C:\\nowhere\\none.ini"), 1u);
  // A section name longer than 260 characters: reads give the default, writes fail.
  std::u16string longName(261, u's');
  EXPECT_FALSE(CfgIniWriteString(longName.c_str(), u"Key", u"1", Path()));
  EXPECT_EQ(CfgIniGetInt(longName.c_str(), u"Key", 9, Path()), 9);
  EXPECT_EQ(CfgIniGetString(longName.c_str(), u"Key", u"0123456789ABCDEFGHIJ", buf, 16, Path()), 15u);
  EXPECT_EQ(S(buf), u"0123456789ABCDE");
  std::u16string maxName(260, u's');
  EXPECT_TRUE(CfgIniWriteString(maxName.c_str(), u"Key", u"1", Path()));
  EXPECT_EQ(CfgIniGetInt(maxName.c_str(), u"Key", 9, Path()), 1);
}

TEST_F(Ini, UnreadableIniGivesDefaults) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\_zarn\\folder.ini", nullptr));
  WCHAR buf[8];
  EXPECT_EQ(CfgIniGetInt(u"us", u"Key", 4, u"C:\\_zarn\\folder.ini"), 4);
  EXPECT_EQ(CfgIniGetString(u"us", u"Key", u"d", buf, 8, u"C:\\_zarn\\folder.ini"), 1u);
  EXPECT_FALSE(CfgIniWriteString(u"us", u"Key", u"1", u"C:\\_zarn\\folder.ini"));
  WriteFile(u"C:\\_zarn\\junk.ini", std::string("\0\xff\xfe[\x01\n=\n[us\n", 12));
  EXPECT_EQ(CfgIniGetInt(u"us", u"Key", 4, u"C:\\_zarn\\junk.ini"), 4);
}

// Such a file is named by its kind (asked of the file system, a pipe never opened), so that the defaults its
// reads answer are not taken for its contents; a missing file, whose defaults are its own, and a file that
// reads are no fault.
TEST_F(Ini, ReadFaultNamesWhatIsInTheFilesPlace) {
  std::string dir;
  ASSERT_EQ(kvp::MapPath(u"C:\\_zarn", dir), DWORD(ERROR_SUCCESS));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\_zarn\\folder.ini", nullptr));
  WriteFile(u"C:\\_zarn\\plain.ini", "[us]\r\nKey=1\r\n");
  ASSERT_EQ(mkfifo((dir + "/pipe.ini").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir + "/device.ini").c_str()), 0);
  ASSERT_EQ(symlink((dir + "/gone").c_str(), (dir + "/link.ini").c_str()), 0);
  ASSERT_EQ(symlink((dir + "/gone").c_str(), (dir + "/away").c_str()), 0);
  const struct {
    const WCHAR* path;
    std::string fault;
  } cases[] = {
      {u"C:\\_zarn\\missing.ini", ""},
      {u"C:\\_zarn\\plain.ini", ""},
      {u"C:\\_zarn\\folder.ini", "it is a folder, and a file is needed"},
      {u"C:\\_zarn\\pipe.ini", "it is a pipe, and a file is needed (a pipe may never end)"},
      {u"C:\\_zarn\\device.ini", "it is a device, and a file is needed (a device may never end)"},
      {u"C:\\_zarn\\link.ini", "the link " + dir + "/link.ini points to " + dir +
                                     "/gone, which is not there; remove the link or put its file back"},
      // A folder on its way that leads nowhere hides the file: it is no missing file.
      {u"C:\\_zarn\\away\\kvdrvset.ini", "the link " + dir + "/away points to " + dir +
                                              "/gone, which is not there; remove the link or put its file back"},
  };
  for (const auto& c : cases) EXPECT_EQ(CfgIniReadFault(c.path), c.fault) << kvp::ToUtf8(c.path);
  // Each still reads as its defaults.
  EXPECT_EQ(CfgIniGetInt(u"us", u"Key", 4, u"C:\\_zarn\\pipe.ini"), 4);
}

// The existence asked before a read is the file system's answer: a folder or a missing file is none, a
// write of this process within the read scope is seen at once, and so is a file another program makes,
// which the next scope reads.
TEST_F(Ini, FileExistsAsTheProfileReadsIt) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\_zarn\\folder.ini", nullptr));
  WriteFile(u"C:\\_zarn\\empty.ini", "");
  EXPECT_FALSE(CfgIniFileExists(nullptr));
  EXPECT_FALSE(CfgIniFileExists(u""));
  EXPECT_FALSE(CfgIniFileExists(u"C:\\_zarn\\missing.ini"));
  EXPECT_FALSE(CfgIniFileExists(u"C:\\_zarn\\folder.ini"));
  EXPECT_TRUE(CfgIniFileExists(u"C:\\_zarn\\EMPTY.INI"));
  const WCHAR* made = u"C:\\_zarn\\made.ini";
  const WCHAR* other = u"C:\\_zarn\\other.ini";
  {
    kvp::ProfileReadScope oneCall;
    EXPECT_FALSE(CfgIniFileExists(made));
    EXPECT_FALSE(CfgIniFileExists(other));
    ASSERT_TRUE(CfgIniWriteString(u"us", u"Key", u"1", made));
    EXPECT_TRUE(CfgIniFileExists(made));
    EXPECT_EQ(CfgIniGetInt(u"us", u"Key", 0, made), 1);
  }
  WriteFile(other, "[us]\r\nKey=2\r\n");
  kvp::ProfileReadScope next;
  EXPECT_TRUE(CfgIniFileExists(other));
  EXPECT_EQ(CfgIniGetInt(u"us", u"Key", 0, other), 2);
}

TEST_F(Ini, NoWorkingBufferMeansDefaultsAndNoWrite) {
  WCHAR buf[8];
  EXPECT_TRUE(CfgIniWriteString(u"us", u"Key", u"5", Path()));
  kvp::test::FailAllocAt(1);
  EXPECT_EQ(CfgIniGetInt(u"us", u"Key", 3, Path()), 3);
  kvp::test::FailAllocAt(1);
  EXPECT_EQ(CfgIniGetString(u"us", u"Key", u"default", buf, 4, Path()), 3u);
  EXPECT_EQ(S(buf), u"def");
  kvp::test::FailAllocAt(1);
  EXPECT_FALSE(CfgIniWriteString(u"us", u"Key", u"6", Path()));
  kvp::test::FailAllocAt(0);
  EXPECT_EQ(CfgIniGetInt(u"us", u"Key", 3, Path()), 5);
}

// A section read in one go answers every key as a read of that key alone does: blanks, quotes, case,
// repeated keys, entries without '=', comments, a second section of the same name, cut values, defaults.
TEST_F(Ini, SectionReaderAnswersAsKeyReads) {
  WriteFile(u"C:\\_zarn\\defs.ini",
            "[Other]\r\nWidth=1\r\n[Plot,A,]\r\n  Width =  9920  \r\n; Length=1\r\nLength=\"14030\"\r\n"
            "Quoted='x\"\r\nWIDTH=2\r\nBare\r\nBare=3\r\nEmpty=\r\nLong=0123456789ABCDEFGHIJ\r\n"
            "[plot,a,]\r\nLater=4\r\nLength=5\r\n");
  const WCHAR* file = u"C:\\_zarn\\defs.ini";
  struct Case {
    const char16_t* section;
    const char16_t* key;
    const char16_t* def;
    DWORD chars;
  } cases[] = {
      {u"Plot[A]", u"width", u"", 32},    {u"Plot[A]", u" Length ", u"", 32}, {u"Plot[A]", u"Quoted", u"", 32},
      {u"Plot[A]", u"Bare", u"d", 32},    {u"Plot[A]", u"Empty", u"d", 32},   {u"Plot[A]", u"Long", u"", 8},
      {u"Plot[A]", u"Later", u"", 32},    {u"Plot[A]", u"Missing", u"def  ", 32}, {u"Plot[A]", u"Missing", nullptr, 32},
      {u"Plot[A]", u"Missing", u"0123456789", 4}, {u"Nowhere", u"Width", u"x", 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key, c.key + kvp::WLen(c.key)));
    WCHAR want[32], got[32];
    std::memset(want, 0x41, sizeof want);
    std::memset(got, 0x41, sizeof got);
    DWORD n = CfgIniGetString(c.section, c.key, c.def, want, c.chars, file);
    EXPECT_EQ(CfgIniSectionReader(c.section, file).GetString(c.key, c.def, got, c.chars), n);
    EXPECT_EQ(S(got), S(want));
    // A reader of a few keys named at its making answers them alike, text and number.
    std::memset(got, 0x41, sizeof got);
    const CfgIniSectionReader named(c.section, file, {u"Empty", c.key, u"Absent"});
    EXPECT_EQ(named.GetString(c.key, c.def, got, c.chars), n);
    EXPECT_EQ(S(got), S(want));
    EXPECT_EQ(named.GetInt(c.key, -3), CfgIniGetInt(c.section, c.key, -3, file));
  }
}

// A reader of named keys answers them all from the reading made with it, however the file changes later; a
// key it was not made for is read from the file as it then stands.
TEST_F(Ini, NamedKeysAreOfOneReading) {
  const WCHAR* file = u"C:\\_zarn\\named.ini";
  WriteFile(file, "[Plot,A,]\r\nWidth=9920\r\nLength=14030\r\nKind=1\r\n");
  const CfgIniSectionReader named(u"Plot[A]", file, {u"Width", u" length ", u"Gone"});
  WriteFile(file, "[Plot,A,]\r\nWidth=8410\r\nKind=2\r\nGone=5\r\n");
  WCHAR got[16] = {};
  named.GetString(u"WIDTH", u"-", got, 16);
  EXPECT_EQ(S(got), u"9920");
  EXPECT_EQ(named.GetInt(u"Length", -1), 14030);
  EXPECT_EQ(named.GetInt(u"Gone", -1), -1);
  named.GetString(u"Kind", u"-", got, 16);
  EXPECT_EQ(S(got), u"2");
}

// A section listed again answers as the file is now, whoever changed it since the last listing: an edit
// that keeps the file's size and time, a file made where there was none, a file taken away.
TEST_F(Ini, ASectionListedAgainAnswersAsTheFileIsNow) {
  const WCHAR* file = u"C:\\_zarn\\listed.ini";
  const std::string host = Host(file);
  struct Step {
    const char* what;
    std::function<void()> change;
    const char16_t* width;
  } steps[] = {
      {"no file", [] {}, u"-"},
      {"a file made", [&] { WriteFile(file, "[Plot,A,]\r\nWidth=9920\r\n"); }, u"9920"},
      {"edited, size and time kept",
       [&] {
         const auto time = std::filesystem::last_write_time(host);
         WriteFile(file, "[Plot,A,]\r\nWidth=8410\r\n");
         std::filesystem::last_write_time(host, time);
       },
       u"8410"},
      {"taken away", [&] { std::filesystem::remove(host); }, u"-"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    for (int again = 0; again < 2; ++again) {
      WCHAR got[16] = {};
      CfgIniSectionReader(u"Plot[A]", file).GetString(u"Width", u"-", got, 16);
      EXPECT_EQ(S(got), step.width);
    }
  }
}

// A value the key already reads as is not written again (no write is even tried, so it succeeds while
// every write would fail); a different value, an empty value for a missing key, a new key are written.
TEST_F(Ini, AValueAlreadyStoredIsNotWrittenAgain) {
  const std::string start = "[Plot,A,]\r\nMethod=3\r\n Quoted = \"7\" \r\nEmpty=\r\n";
  struct Case {
    const char16_t* key;
    const char16_t* value;
    bool written;
  } cases[] = {{u"Method", u"3", false},  {u"method", u"3", false}, {u"Quoted", u"7", false},
               {u"Empty", u"", false},    {u"Method", u"30", true}, {u"Method", u"", true},
               {u"Missing", u"", true},   {u"Missing", u"3", true}, {u"Quoted", u"\"7\"", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(kvp::ToUtf8(std::u16string(c.key) + u"=" + c.value));
    WriteFile(ini_, start);
    kvp::test::FailWriteAt(1);
    EXPECT_EQ(CfgIniWriteString(u"Plot[A]", c.key, c.value, Path()), c.written ? FALSE : TRUE);
    EXPECT_EQ(kvp::test::WriteCount(), c.written ? 1u : 0u);
    kvp::test::FailWriteAt(0);
    EXPECT_EQ(ReadFile(ini_), start);
    ASSERT_TRUE(CfgIniWriteString(u"Plot[A]", c.key, c.value, Path()));
    WCHAR got[16];
    CfgIniGetString(u"Plot[A]", c.key, u"?", got, 16, Path());
    std::u16string_view v(c.value);
    if (v.size() >= 2 && v.front() == u'"' && v.back() == u'"') v = v.substr(1, v.size() - 2);
    EXPECT_EQ(S(got), v);
    if (c.written) {
      EXPECT_NE(ReadFile(ini_), start);
    }
  }
}

// Collected writes leave the file as the same writes made one by one; a refused one is left out and
// reported, the others are made.
TEST_F(Ini, CollectedWritesAsSingleWrites) {
  const std::string start = "[Plot,A,]\r\nA=1\r\nB=2\r\n[KAVRO UserCode]\r\nMRUUserCode=7\r\n";
  std::u16string longName(261, u's');
  struct W {
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
  } writes[] = {{u"Plot[A]", u"A", u"5"},         {u"Plot[A]", u"B", nullptr},  {u"Plot[A]", u"C", u""},
                {u"KAVRO UserCode", nullptr, nullptr}, {longName.c_str(), u"K", u"1"}, {u"New", u"N", u"x"}};
  WriteFile(ini_, start);
  for (const W& w : writes)
    KvGoOnAfterFailure(CfgIniWriteString(w.section, w.key, w.value, Path()),
                       "the long section is refused on purpose: the file is what the collected writes are held to");
  const std::string oneByOne = ReadFile(ini_);
  WriteFile(ini_, start);
  CfgIniWrites collected;
  for (const W& w : writes) collected.Add(w.section, w.key, w.value);
  EXPECT_FALSE(collected.Write(Path())) << "the long section was refused";
  EXPECT_EQ(ReadFile(ini_), oneByOne);
  EXPECT_TRUE(collected.Empty());
  EXPECT_TRUE(collected.Write(Path())) << "nothing left to write";
}

// Collected writes the file already answers, every one of them, make no replacement; one that changes a
// value, or a deletion, has them all made in their order.
TEST_F(Ini, CollectedWritesAlreadyStoredAreNotMade) {
  const std::string start = "[Plot,A,]\r\nA=1\r\nB=2\r\n";
  struct W {
    const char16_t* key;
    const char16_t* value;
  };
  struct Case {
    std::vector<W> writes;
    bool written;
    const char* after;
  } cases[] = {
      {{{u"A", u"1"}, {u"b", u"2"}}, false, "1 2"},
      {{{u"A", u"1"}, {u"B", u"3"}}, true, "1 3"},
      {{{u"A", u"1"}, {u"B", nullptr}}, true, "1 ?"},
      {{{u"A", u"5"}, {u"A", u"1"}}, true, "1 2"},  // the later set of the key stands
      {{{u"A", u"1"}, {u"A", u"5"}}, true, "5 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    WriteFile(ini_, start);
    kvp::test::FailWriteAt(1);
    CfgIniWrites collected;
    for (const W& w : c.writes) collected.Add(u"Plot[A]", w.key, w.value);
    EXPECT_EQ(collected.Write(Path()), c.written ? FALSE : TRUE);
    EXPECT_EQ(kvp::test::WriteCount(), c.written ? 1u : 0u);
    kvp::test::FailWriteAt(0);
    for (const W& w : c.writes) collected.Add(u"Plot[A]", w.key, w.value);
    ASSERT_TRUE(collected.Write(Path()));
    WCHAR a[8], b[8];
    CfgIniGetString(u"Plot[A]", u"A", u"?", a, 8, Path());
    CfgIniGetString(u"Plot[A]", u"B", u"?", b, 8, Path());
    EXPECT_EQ(kvp::ToUtf8(S(a)) + " " + kvp::ToUtf8(S(b)), c.after);
  }
}

TEST(IniText, SectionLookup) {
  const std::string text =
      "[Plotter2]\r\nA=1\r\n"
      "[plotter]\r\nB=2\r\n; note [x]\r\nC=3\r\n"
      "[Next]\r\nD=4\r\n";
  DWORD len = 0;
  const char* s = CfgFindIniSectionText("PLOTTER", text.c_str(), (DWORD)text.size(), &len);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s - text.c_str(), (ptrdiff_t)text.find("[plotter]"));
  EXPECT_EQ(std::string(s, len), "[plotter]\r\nB=2\r\n; note [x]\r\nC=3\r\n");
  EXPECT_EQ(CfgFindIniSectionText("Plot", text.c_str(), (DWORD)text.size(), nullptr), nullptr);
  EXPECT_EQ(CfgFindIniSectionText("Missing", text.c_str(), (DWORD)text.size(), &len), nullptr);
  EXPECT_EQ(len, 0u);
  // The last section runs to the given length; a length that cuts the text stops the search.
  s = CfgFindIniSectionText("next", text.c_str(), (DWORD)text.size(), &len);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::string(s, len), "[Next]\r\nD=4\r\n");
  EXPECT_EQ(CfgFindIniSectionText("next", text.c_str(), (DWORD)text.find("[Next]") + 3, nullptr), nullptr);
  EXPECT_EQ(CfgFindIniSectionText("x", nullptr, 10, nullptr), nullptr);
}

// The text need not be terminated: nothing is read at or past the given length.
TEST(IniText, ReadsOnlyWithinTheLength) {
  const std::string src = "[A]\nk=v\n[Bee]\nx=1";
  std::vector<char> exact(src.begin(), src.end());  // no terminator
  DWORD len = 0;
  const char* s = CfgFindIniSectionText("bee", exact.data(), (DWORD)exact.size(), &len);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::string(s, len), "[Bee]\nx=1");
  EXPECT_EQ(CfgFindIniSectionText("Beex", exact.data(), (DWORD)exact.size(), &len), nullptr);
  std::vector<char> header = {'[', 'B', 'e', 'e'};  // cut inside the header
  EXPECT_EQ(CfgFindIniSectionText("Bee", header.data(), (DWORD)header.size(), &len), nullptr);
  // A NUL ends the text: the section before it ends there, one after it is not found.
  const std::string nul = std::string("[A]\nk=v [x]\n") + '\0' + "[B]\nx=1";
  s = CfgFindIniSectionText("a", nul.data(), (DWORD)nul.size(), &len);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::string(s, len), "[A]\nk=v [x]\n");
  EXPECT_EQ(CfgFindIniSectionText("B", nul.data(), (DWORD)nul.size(), &len), nullptr);
  EXPECT_EQ(CfgFindIniSectionText("x", nul.data(), (DWORD)nul.size(), &len), nullptr);
}

TEST(IniText, SkipLine) {
  const char text[] = "ab\ncd";
  DWORD n = 0;
  const char* p = CfgSkipTextLine(text, &n);
  EXPECT_EQ(p, text + 3);
  EXPECT_EQ(n, 3u);
  p = CfgSkipTextLine(p, &n);
  EXPECT_EQ(p, text + 6);  // one past the terminator
  EXPECT_EQ(n, 3u);
}
