// Files kept and put back as they stood, and the temporaries killed writers of the driver left, which the
// next write in their folder removes.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "config/file_keeping.h"
#include "config/ini.h"
#include "kvplat/file.h"
#include "kvplat/profile.h"
#include "kvplat/text.h"
#include "settings/tests/platform_queries_fixture.h"

using namespace kvcfgtest;

namespace {

class FileKeeping : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    ASSERT_TRUE(CreateDirectoryW(u"C:\\_zarn", nullptr));
  }
  static bool Exists(std::u16string_view path) { return std::filesystem::exists(Host(path)); }
};

// The id of a process that has ended.
DWORD EndedProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return DWORD(child);
}

// Files kept before a road changed them are put back byte for byte: one changed, one the road made (it
// goes), one the road removed (it comes back); a file left as it was is not written again.
TEST_F(FileKeeping, KeptFilesArePutBackAsTheyStood) {
  WriteFile(u"C:\\_zarn\\changed.ini", "[A]\r\nK=1\r\n");
  WriteFile(u"C:\\_zarn\\removed.rsr", "[P]\r\nX=2\r\n");
  WriteFile(u"C:\\_zarn\\same.rsr", "[P]\r\nY=3\r\n");
  CfgFilesKept kept;
  for (const char16_t* f : {u"C:\\_zarn\\changed.ini", u"C:\\_zarn\\made.rsr", u"C:\\_zarn\\removed.rsr", u"C:\\_zarn\\same.rsr"})
    ASSERT_TRUE(kept.Keep(f)) << kvp::ToUtf8(f);
  ASSERT_TRUE(kept.Keep(u"C:\\_zarn\\changed.ini"));  // kept once
  EXPECT_EQ(kept.Count(), 4u);
  ASSERT_TRUE(CfgIniWriteString(u"A", u"K", u"9", u"C:\\_zarn\\changed.ini"));
  WriteFile(u"C:\\_zarn\\made.rsr", "[P]\r\nZ=1\r\n");
  ASSERT_TRUE(DeleteFileW(u"C:\\_zarn\\removed.rsr"));
  const auto sameBefore = std::filesystem::last_write_time(Host(u"C:\\_zarn\\same.rsr"));
  ASSERT_TRUE(kept.PutBack());
  EXPECT_EQ(ReadFile(u"C:\\_zarn\\changed.ini"), "[A]\r\nK=1\r\n");
  EXPECT_FALSE(Exists(u"C:\\_zarn\\made.rsr"));
  EXPECT_EQ(ReadFile(u"C:\\_zarn\\removed.rsr"), "[P]\r\nX=2\r\n");
  EXPECT_EQ(std::filesystem::last_write_time(Host(u"C:\\_zarn\\same.rsr")), sameBefore);
  EXPECT_EQ(GetPrivateProfileIntW(u"A", u"K", 0, u"C:\\_zarn\\changed.ini"), 1u);  // read as put back
}

// A write of the driver in a folder removes the temporaries of every kind its writers make whose writer
// has ended, files and bundle folders; those of a running writer, and names of no such kind, stay.
TEST_F(FileKeeping, AWriteInAFolderRemovesTheTemporariesOfEndedWriters) {
  const std::u16string dead = kvp::FromUtf8(std::to_string(EndedProcess()));
  const std::u16string self = kvp::FromUtf8(std::to_string(getpid()));
  struct Case {
    std::u16string name;
    bool folder, goes;
  };
  const Case cases[] = {
      {u".kvdrvset.ini.new-" + dead, false, true},
      {u".user0001.rst.save-" + dead, false, true},
      {u"..user0001.rst.save-" + dead + u".new-" + dead, false, true},
      {u".RTGGMC00.rsd.back-" + dead, false, true},
      {u".20240101120000mine.bundle-" + dead, true, true},
      {u".RTGGMC00.rsr.convert-" + dead, false, true},
      {u".RTGGMC00.rsr.convert-" + dead + u"-17", false, true},               // a call's number after the id
      {u"..user0005.rst.save-" + dead + u"-3.new-" + dead + u"-4", false, true},
      {u".30240101120000mine.bundle-" + dead + u"-2", true, true},
      {u".RTGGMC00.rsr.convert-" + self + u"-17", false, false},              // its writer runs
      {u".user0006.rst.save-" + dead + u"-", false, false},                  // no call's number
      {u".user0007.rst.save-" + dead + u"-3x", false, false},
      {u".user0002.rst.save-" + self, false, false},   // its writer runs
      {u".notes.txt", false, false},                    // a user's hidden file
      {u"user0003.rst.save-" + dead, false, false},     // not hidden: no temporary
      {u".user0004.rst.save-" + dead + u"x", false, false},
  };
  for (const Case& c : cases) {
    const std::u16string path = u"C:\\_zarn\\" + c.name;
    if (c.folder) {
      ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
      WriteFile(path + u"\\R0000001.rsb", "[ScenarioInstallData]\r\n");
    } else {
      WriteFile(path, "[half\r\n");
    }
  }
  ASSERT_TRUE(CfgIniWriteString(u"S", u"K", u"1", u"C:\\_zarn\\kvdrvset.ini"));
  for (const Case& c : cases) EXPECT_EQ(Exists(u"C:\\_zarn\\" + c.name), !c.goes) << kvp::ToUtf8(c.name);
  DWORD writer = 0;
  EXPECT_TRUE(CfgIsTemporaryName(u"..a.rsr.save-12.new-34", &writer));
  EXPECT_EQ(writer, 34u);
}

}  // namespace

// A save's note left by a writer that has ended is finished or undone by the next write in its folder:
// the new file goes while no entry of the INI names it, the old one goes once the entry names the new one
// and no entry names the old; a note that names files outside its own folder, or a file it does not stand
// beside, or an INI that is not the one its folder holds (a missing one, or one elsewhere), takes nothing
// away; one naming another INI of its folder takes away only what no INI there names. The note goes in
// every case, and so does nothing an entry names.
TEST_F(FileKeeping, ASavesNoteLeftByAnEndedWriterIsFinishedOrUndone) {
  const std::u16string dead = kvp::FromUtf8(std::to_string(EndedProcess()));
  const std::u16string ini = u"C:\\_zarn\\kvdrvset.ini", made = u"C:\\_zarn\\user0001.rst", old = u"C:\\_zarn\\user0000.rst";
  ASSERT_TRUE(CreateDirectoryW(u"C:\\other", nullptr));
  const std::u16string outside = u"C:\\other\\user0000.rst";
  // The file an installed preset is read with, beside the one its entry names.
  const std::u16string companion = u"C:\\_zarn\\RTGGMC00.rsd";
  // An INI of another folder, which names none of this folder's files.
  ASSERT_TRUE(CfgIniWriteString(u"Plotter", u"PresetList0", outside.c_str(), u"C:\\other\\kvdrvset.ini"));
  struct Case {
    const char* name;
    std::u16string listed;            // the file the entry names
    std::u16string noteFile, noteOld;  // what the note names
    bool madeStays, oldStays, outsideStays;
    std::u16string noteIni = u"C:\\_zarn\\kvdrvset.ini";
    std::u16string beside = u"user0001.rst";  // the name of the file the note stands beside
  } cases[] = {
      {"stopped before the entry named the new file", old, made, old, false, true, true},
      {"stopped after the entry named it, before the old file went", made, made, old, true, false, true},
      {"stopped after the entry named it, with no old file to drop", made, made, u"", true, true, true},
      {"a note naming an old file outside its folder", made, made, outside, true, true, true},
      {"a note naming a new file it does not stand beside", old, u"C:\\_zarn\\user0002.rst", u"", true, true, true},
      {"a note naming an INI that is not there", made, made, old, true, true, true, u"C:\\_zarn\\gone.ini"},
      {"a note naming an INI outside its folder", made, made, old, true, true, true, u"C:\\other\\kvdrvset.ini"},
      // The entries of the folder's driver INI are what a note's files are judged by, whatever INI it names.
      {"a note naming another INI of its folder", made, made, old, true, false, true, u"C:\\_zarn\\kvuserdef.ini"},
      // A save makes and drops only files of the names it gives: the INI and an installed preset's files,
      // which no entry names, stay whatever a note says.
      {"a note naming the driver INI as its new file", old, ini, u"", true, true, true, ini, u"kvdrvset.ini"},
      {"a note naming the driver INI as the old file", made, made, ini, true, true, true},
      {"a note naming an installed preset's companion file as the old file", made, made, companion, true, true, true},
  };
  // Another INI of the folder, whose entries name none of the files.
  WriteFile(u"C:\\_zarn\\kvuserdef.ini", "[Plotter]\r\nPresetList0=C:\\_zarn\\elsewhere.rst\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::u16string& f : {made, old, outside, companion}) WriteFile(f, "[P]\r\nX=1\r\n");
    ASSERT_TRUE(CfgIniWriteString(u"Plotter", u"PresetList0", c.listed.c_str(), ini.c_str()));
    const std::u16string note = u"C:\\_zarn\\." + c.beside + u".intent-" + dead + u"-1";
    CfgIniWrites writes;
    writes.Add(u"Save", u"Ini", c.noteIni.c_str());
    writes.Add(u"Save", u"File", c.noteFile.c_str());
    if (!c.noteOld.empty()) writes.Add(u"Save", u"Old", c.noteOld.c_str());
    ASSERT_TRUE(writes.Write(note.c_str()));
    CfgRemoveLeftTemporaries(u"C:\\_zarn\\kvdrvset.ini");
    EXPECT_FALSE(Exists(note)) << "the note";
    EXPECT_EQ(Exists(made), c.madeStays) << "the new file";
    EXPECT_EQ(Exists(old), c.oldStays) << "the old file";
    EXPECT_EQ(Exists(outside), c.outsideStays) << "the file outside the folder";
    EXPECT_TRUE(Exists(c.listed)) << "the file the entry names";
    EXPECT_TRUE(Exists(ini)) << "the driver INI";
    EXPECT_TRUE(Exists(companion)) << "the installed preset's companion file";
  }
}
