// Regions: the table and its lookups, the region of a help-file name and of the printer's help file,
// and the country class of the user locale with the defaults it writes.
#include "config/paths.h"
#include "platform_queries_fixture.h"
#include "settings/regions.h"
#include "settings/setting_ids.h"

using namespace kvcfgtest;

TEST(Regions, TableHasEveryRegionOnceAndEndsWithTheMarker) {
  const REGION_ROW* t = StgGetRegionTable();
  int n = 0;
  bool seen[19] = {};
  for (; t[n].regionId != STG_REGION_END; ++n) {
    // The id indexes the 19-element seen array on the next lines, so an id out of range has to end
    // the test here instead of merely being recorded as a failure.
    ASSERT_LT(t[n].regionId, 19);
    EXPECT_FALSE(seen[t[n].regionId]);
    seen[t[n].regionId] = true;
    EXPECT_EQ(kvp::WLen(t[n].code), 2u);
  }
  // Ids below 19, none repeated, and 19 rows together prove that each id from 0 to 18 has exactly
  // one row.
  EXPECT_EQ(n, 19);
  EXPECT_EQ(t[18].regionId, 15);  // "ru" stands last
  // Every code finds its id in either case, and every id its code.
  for (int i = 0; i < n; ++i) {
    std::u16string upper = S(t[i].code);
    // Subtracting 32 gives the capital only for lower-case ASCII letters, which the table codes
    // must therefore be: "jp" (0x6A 0x70) becomes "JP" (0x4A 0x50).
    for (auto& ch : upper) ch = (WCHAR)(ch - 32);
    SCOPED_TRACE(kvp::ToUtf8(upper));
    EXPECT_EQ(StgRegionIdOfCode(t[i].code), t[i].regionId);
    EXPECT_EQ(StgRegionIdOfCode(upper.c_str()), t[i].regionId);
    // Both sides are pointers, so this compares addresses: the lookup has to return the table's
    // own string and not an equal copy. The normalised code below is held to the same rule.
    EXPECT_EQ(StgRegionCodeOfId(t[i].regionId), t[i].code);
    EXPECT_EQ(StgNormalizeRegionCode(upper.c_str()), t[i].code);
  }
}

TEST(Regions, CodesAndIds) {
  struct Case {
    const WCHAR* code;
    int id;
    std::u16string normal;
  };
  // Case is ignored, and a code that is unknown, empty or null falls back to region 1, "us",
  // instead of reporting an error.
  const Case cases[] = {{u"us", 1, u"us"}, {u"US", 1, u"us"}, {u"Us", 1, u"us"}, {u"JP", 0, u"jp"},
                        {u"ru", 15, u"ru"}, {u"Ct", 17, u"ct"}, {u"xx", 1, u"us"}, {u"", 1, u"us"},
                        {nullptr, 1, u"us"}, {u"usa", 1, u"us"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.code ? kvp::ToUtf8(k.code) : "null");
    EXPECT_EQ(StgRegionIdOfCode(k.code), k.id);
    EXPECT_EQ(S(StgNormalizeRegionCode(k.code)), k.normal);
  }
  EXPECT_EQ(S(StgRegionCodeOfId(15)), u"ru");
  // 19 is the first id past the table and gets the "us" fallback. StgIsKnownRegion has no such
  // fallback, so it is the way to tell a real region 1 from a replaced one.
  EXPECT_EQ(S(StgRegionCodeOfId(19)), u"us");
  EXPECT_EQ(S(StgRegionCodeOfId(0)), u"jp");
  EXPECT_EQ(StgIsKnownRegion(18), 1);
  EXPECT_EQ(StgIsKnownRegion(19), 0);
  EXPECT_EQ(StgIsKnownRegion(0xFFFF), 0);
}

TEST(Regions, LanguageIdsWithSubLanguage) {
  // The odd start value shows that the call really writes the sub-language, including the 0 that
  // region 1 gives.
  WORD sub = 77;
  // Regions 16 and 17 share the primary language 0x04, Chinese, and only the sub-language tells
  // them apart: 2 is simplified, 1 is traditional.
  EXPECT_EQ(StgGetRegionLangId(16, &sub), 0x04);
  EXPECT_EQ(sub, 2);
  EXPECT_EQ(StgGetRegionLangId(17, &sub), 0x04);
  EXPECT_EQ(sub, 1);
  EXPECT_EQ(StgGetRegionLangId(1, &sub), 0x09);
  EXPECT_EQ(sub, 0);
  // The previous call left 0 behind, so a nonzero value is needed to see that an unknown region
  // also clears the sub-language.
  sub = 5;
  EXPECT_EQ(StgGetRegionLangId(99, &sub), 0);
  EXPECT_EQ(sub, 0);
  EXPECT_EQ(StgGetRegionLangId(0, nullptr), 0x11);
}

TEST(Regions, FileNames) {
  struct Case {
    const WCHAR* name;
    int id;
    std::u16string code;
  };
  // The code is the two characters just before the extension, in either case: KV8350GM.HLP gives
  // GM and so id 4. Names without a usable code get region 1.
  const Case cases[] = {
      {u"helpjp.chm", 0, u"jp"},
      {u"C:\\Help\\KV8350GM.HLP", 4, u"gm"},
      {u"C:\\he.lp\\helpjp", 1, u"us"},   // no extension: the dot is in a folder name
      {u"jp.chm", 0, u"jp"},
      {u"p.chm", 1, u"us"},                // fewer than two characters before the extension
      {u".chm", 1, u"us"},
      {u"helpxx.chm", 1, u"us"},
      {nullptr, 1, u"us"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name ? kvp::ToUtf8(k.name) : "null");
    EXPECT_EQ(StgRegionIdOfFileName(k.name), k.id);
    EXPECT_EQ(S(StgRegionCodeOfFileName(k.name)), k.code);
  }
}

class RegionContext : public MachineTest {};

TEST_F(RegionContext, HelpFileOfThePrinterAndTheContextRegion) {
  HANDLE h = AddPrinter(u"Plotter");
  SETTING_CONTEXT* c = Context(h, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(StgGetHelpFileRegionId(c), 1);  // absent
  EXPECT_EQ(S(StgGetHelpFileRegionCode(c)), u"us");
  std::u16string help = u"helpjp.chm";
  // The size counts bytes and includes the terminator: the 10 characters of helpjp.chm give (10 +
  // 1) * 2 = 22.
  ASSERT_EQ(SetPrinterDataW(h, (LPWSTR)u"HelpFileName", REG_SZ, (LPBYTE)help.c_str(),
                            (DWORD)(help.size() + 1) * 2),
            (DWORD)ERROR_SUCCESS);
  // The same context answered 1 before the value was written, so the name is read from the printer
  // data again and not kept from the first call.
  EXPECT_EQ(StgGetHelpFileRegionId(c), 0);
  EXPECT_EQ(S(StgGetHelpFileRegionCode(c)), u"jp");
  EXPECT_EQ(S(CfgGetInstalledRegionCode(c)), u"jp");
  // An over-long value is cut within the work area's text buffer.
  std::u16string huge(3000, u'a');
  huge += u"fr.chm";
  EXPECT_EQ(SetPrinterDataW(h, (LPWSTR)u"HelpFileName", REG_SZ, (LPBYTE)huge.c_str(), (DWORD)(huge.size() + 1) * 2),
            (DWORD)ERROR_SUCCESS);
  // The text is 3006 characters long and the cut loses its end, extension included, so the lookup
  // falls back to region 1.
  EXPECT_EQ(StgGetHelpFileRegionId(c), 1);

  // The context's region comes from this setting and not from the help file, which still yields
  // region 1 here. An id outside the table, such as 42 below, reads as "us".
  StgSetValue(c, sid::rdmLanguageID, 4);
  EXPECT_EQ(S(StgGetRegionCode(c)), u"gm");
  EXPECT_EQ(S(CfgGetRegionSection(c)), u"gm");
  StgSetValue(c, sid::rdmLanguageID, 42);
  EXPECT_EQ(S(StgGetRegionCode(c)), u"us");
  StgReleaseContext(c, STG_RELEASE_FREE);
}

TEST_F(RegionContext, CountryClassOfTheUserLocale) {
  HANDLE h = AddPrinter(u"Plotter");
  SETTING_CONTEXT* c = Context(h, 0);
  ASSERT_NE(c, nullptr);
  struct Case {
    const char* locale;
    WORD cls, paper, inch;
  };
  // The locales are English (US), French (Canada), Spanish (Mexico), German (Germany) and
  // Japanese. The first three have nonzero classes and get paper 1 (Letter) with inches, while
  // class 0 gets paper 9 (A4) without.
  const Case cases[] = {{"0x0409", 1, 1, 1}, {"0x0C0C", 2, 1, 1}, {"0x080A", 5, 1, 1},
                        {"0x0407", 0, 9, 0}, {"0x0411", 0, 9, 0}};
  // One context serves all the cases, so applying a class must overwrite what the previous one
  // left: German follows Mexican and has to bring class 5 back to 0.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.locale);
    SetSwitch("UserLocale", k.locale);
    EXPECT_EQ(CfgGetCountryClass(c), k.cls);
    CfgApplyCountryClass(c);
    EXPECT_EQ(c->work->countryClass[0], k.paper);
    EXPECT_EQ(c->work->countryClass[1], k.inch);
    EXPECT_EQ(c->work->countryClass[2], k.cls);
    // Despite its name the setting receives the country class and not the locale id: 0x0C0C stores
    // 2.
    EXPECT_EQ(StgGetValue(c, sid::rdmLocaleID, nullptr), k.cls);
  }
  StgReleaseContext(c, STG_RELEASE_FREE);
}
