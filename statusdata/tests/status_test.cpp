// Status selection, expansion and the status texts and device names from the string tables.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kvplat/error.h"
#include "kvplat/error_words.h"
#include "kvplat/testhooks.h"
#include "statusdata/pjlreply.h"
#include "statusdata/status.h"
#include "statusdata/tests/status_fixture.h"

namespace {

using sdtest::Language;
using sdtest::StatusContainer;
using sdtest::StatusRecord;

// Drives the status-data library from whole records down to single lookups and compares what it
// writes byte for byte. A record is wrapped in a container, the engine status and device data are
// merged from its items, the most urgent codes are picked and expanded, and a text table of the
// wanted form is filled in; the first helpers run that chain for the text tests. Other tests call
// the priority, string, service-code and device-name lookups directly. The current language is
// shared state that decides which strings come back, so a test sets it before composing or looking
// up text.
constexpr DWORD kAlt = PAT_KIND_ALTERNATE;
// Windows language ids: the low ten bits are the language, the bits above them the sublanguage.
// 0x0804 is sublanguage 2 of language 4, 0x0409 sublanguage 1 of language 9.
constexpr WORD kEnglish = 0x0409, kGerman = 0x0407, kChinese = 0x0804;

// The short or long text the library composes for a record, the way PatGetStatusString does it.
DWORD ComposeIn(DWORD kind, INFO_NODE* container, DWORD form, std::string* text, DWORD capacity = PAT_TEXT_CAPACITY) {
  *text = "";
  // The context below keeps a pointer into this record, so it must stay in scope until the text is
  // composed.
  PAT_MERGED_RECORD merged;
  DWORD r = PatSelectStatus(kind, container, &merged);
  // Returns before the list exists, so there is nothing to free; the caller sees the text already
  // emptied.
  if (r) return r;
  ELEMENT_LIST* display = ElemListCreate(sizeof(STATUS_ENTRY), 4, 0);
  STATUS_CONTEXT context{kind, 0, &merged.record};
  r = PatCollectStatusCodes(&context, display);
  // The fill holds no zero byte, so reading the buffer back as a string relies on the terminator
  // the library writes within the capacity.
  std::vector<CHAR> buffer(capacity, 'x');
  // Composing runs only on a collected list. The first error is kept in r, and the list is freed
  // on either path.
  if (r == 0) r = PatComposeStatusText(&context, display, form, buffer.data(), capacity);
  ElemListFree(display);
  *text = r == 0 ? std::string(buffer.data()) : std::string();
  return r;
}

// The last container argument gives the root 4 bytes of data, from which kind 0x8000 takes item 4.
// Such a call therefore gets past selection and fails later with PAT_ERROR_NOT_FOUND, not with
// ERROR_INVALID_PARAMETER as it would for a missing item.
DWORD Compose(DWORD kind, PRN_INFO_EX* record, DWORD form, std::string* text, DWORD capacity = PAT_TEXT_CAPACITY) {
  StatusContainer container(record, nullptr, 1);
  return ComposeIn(kind, container.get(), form, text, capacity);
}

// Runs the priority step alone on a bare record, without container or merge. A failed call also
// gives an empty vector, which is how the kind without a priority table shows up.
std::vector<DWORD> TopCodes(DWORD kind, PRN_INFO_EX* record) {
  ELEMENT_LIST* list = ElemListCreate(sizeof(DWORD), 4, 0);
  STATUS_CONTEXT context{kind, 0, record};
  std::vector<DWORD> out;
  // Element positions run from 1 to the count, not from 0.
  if (PatSelectTopCodes(&context, list) == 0)
    for (DWORD i = 1; i <= ElemListCount(list); ++i) out.push_back(*static_cast<DWORD*>(ElemListAt(list, i)));
  ElemListFree(list);
  return out;
}

TEST(StatusText, EnglishTextsOfTheEngineCodes) {
  Language lang(kEnglish);
  // Every row's record carries this text, but only the service call 40800 prints it, cut down to
  // "SC542".
  const char* sc = "Service call: SC542";
  // Where a row has several codes, only the most urgent ones reach the text. 13300 and 13200 share
  // a priority, so both stay; sorting puts 13200 first and Tray 1 is named before Tray 2. With
  // noResponse set, the record's own codes 41201 and 40010 give way to the no-response text.
  struct Case {
    std::vector<DWORD> codes;
    bool noResponse;
    DWORD kind;
    const char* shortText;
    const char* longText;
  } cases[] = {
      {{10001, 41201}, false, 1, "No Paper", "Load paper in the indicated paper source tray.\nTray 1(Paper Roll 1)"},
      {{41200, 41301}, false, 1, "Not Detected",
       "The selected paper source tray, its roll paper, or internal cutter cover is not set properly. \n"
       "Check the indicated tray.\nTray 1(Paper Roll 1)"},
      {{13300, 13200}, false, 1, "Operational",
       "The following paper source tray(s) is empty: \nTray 1(Paper Roll 1), Tray 2(Paper Roll 2)"},
      {{42000}, false, 1, "Paper Misfeed",
       "Open the indicated cover, and then remove any jammed paper.\nPaper Input Tray(s), Mainframe Cover"},
      {{42001}, false, 1, "Paper Misfeed",
       "Open the indicated cover, and then remove any jammed paper.\nMainframe Cover, Upper Paper Exit"},
      {{41201, 40010}, true, 1, "No Response from Machine", "Check the cable, power cord, and main switch."},
      {{40800}, false, 1, "Call Service Center",
       "Turn the main switch off, then on. \nIf this message appears again, please call your service center. \nSC542"},
      {{41100}, false, 1, "Paper is set in Bypass",
       "Paper sheet is set in the Paper Bypass.\nPlease remove the paper sheet in the Paper Bypass or reset the job."},
      {{46401}, false, 1, "Paper Type Mismatch",
       "Paper of the selected type is not loaded in the indicated paper source tray. \nCheck the indicated tray.\n"
       "Tray 3(Cut Paper)"},
      {{10002, 10001}, false, 1, "Offline", "Press the Online key on the Operation Panel to enable printing."},
      {{50110}, false, 1 | kAlt, "Operational",
       "A wireless I/F card error occurred. \nCheck that the wireless I/F card is set correctly. Turn off the main "
       "switch first before securing or reinserting the card."},
      {{40724}, false, 1 | kAlt, "Operational", "Input Tray related problem is detected.\nPlease reset the job. \n"
                                               "Tray 3(Cut Paper)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.longText);
    StatusRecord r(c.codes, {}, c.noResponse, sc);
    std::string shortText, longText;
    // An ASSERT leaves the test function, so a row that fails to compose also ends the rows after
    // it; the EXPECTs below let the loop go on.
    ASSERT_EQ(Compose(c.kind, r.record.get(), PAT_FORM_SHORT, &shortText), 0u);
    ASSERT_EQ(Compose(c.kind, r.record.get(), PAT_FORM_LONG, &longText), 0u);
    EXPECT_EQ(shortText, c.shortText);
    EXPECT_EQ(longText, c.longText);
  }
}

TEST(StatusText, CodesWithoutTextOrTableFail) {
  Language lang(kEnglish);
  struct Case {
    std::vector<DWORD> codes;
    DWORD kind;
    DWORD form;
    DWORD error;
  } cases[] = {
      {{10002}, 1 | kAlt, 1, PAT_ERROR_NOT_FOUND},  // selected, but the alternate tables do not show it
      {{99999}, 1, 1, PAT_ERROR_NOT_FOUND},         // no priority row, no expansion row
      {{41201}, 1, 3, PAT_ERROR_NOT_FOUND},         // no text table for form 3
      {{41201}, 0x8000, 1, PAT_ERROR_NOT_FOUND},    // no priority table for the kind
      {{41201}, 2, 1, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    // Reads the first code, so a row needs at least one.
    SCOPED_TRACE(c.codes[0]);
    StatusRecord r(c.codes);
    // Starts non-empty so that the check below proves the text is cleared, both when selection
    // fails at once and when a later step does.
    std::string text = "untouched";
    EXPECT_EQ(Compose(c.kind, r.record.get(), c.form, &text), c.error);
    EXPECT_EQ(text, "");
  }
}

TEST(StatusSelection, MostUrgentPriorityWinsAndCodesSortUnsigned) {
  DWORD p = 0;
  EXPECT_TRUE(PatLookupPriority(g_PatPriorityTable, 41200, &p));
  EXPECT_EQ(p, 6650u);  // its own row before the pattern 412yy
  EXPECT_TRUE(PatLookupPriority(g_PatPriorityTable, 41201, &p));
  EXPECT_EQ(p, 6700u);
  // A miss returns false but still writes the output, replacing the 6700 left by the lookup
  // before. All unmatched codes thus rank equal at 65535, which is why the record of 88888 and
  // 77777 further down keeps both.
  EXPECT_FALSE(PatLookupPriority(g_PatPriorityTable, 77777, &p));
  EXPECT_EQ(p, 65535u);

  // 10001 drops out as less urgent; the other three share one priority and come back in ascending
  // order, whatever their order in the record.
  StatusRecord mixed({13300, 10001, 13200, 13400});
  EXPECT_EQ(TopCodes(1, mixed.record.get()), (std::vector<DWORD>{13200, 13300, 13400}));
  StatusRecord unknown({88888, 77777});  // every code unmatched: all of them, sorted
  EXPECT_EQ(TopCodes(1, unknown.record.get()), (std::vector<DWORD>{77777, 88888}));
  StatusRecord none({}, {}, true);
  EXPECT_EQ(TopCodes(1 | kAlt, none.record.get()), (std::vector<DWORD>{PAT_STATUS_NO_RESPONSE}));
  // The same record gives three codes for kind 1, so the empty result comes from the kind and not
  // from the codes.
  EXPECT_TRUE(TopCodes(0x8000, mixed.record.get()).empty());

  // The general item supplies the engine status; the kind's record everything else it lacks.
  StatusRecord general({41201}), selected({10001}, {DEVICE_CUT_PAPER});
  StatusContainer container(general.record.get(), selected.record.get());
  PAT_MERGED_RECORD merged;
  ASSERT_EQ(PatSelectStatus(1, container.get(), &merged), 0u);
  // These compare addresses: the merged record points at the blocks of its source records instead
  // of holding copies, so those records must outlive it. The 10001 of the selected record is
  // passed over, because the general item has an engine status.
  EXPECT_EQ(merged.record.pEngineStatus, general.record->pEngineStatus);
  EXPECT_EQ(merged.record.pDeviceInfo, selected.record->pDeviceInfo);
  // Kind 0x8000 takes the item whose id is the root's data length.
  StatusContainer h(general.record.get(), selected.record.get(), 1);  // root data of 4 bytes: item 4
  ASSERT_EQ(PatSelectStatus(0x8000, h.get(), &merged), 0u);
  EXPECT_EQ(merged.record.pDeviceInfo, selected.record->pDeviceInfo);
  StatusContainer noItem(general.record.get(), selected.record.get());  // no root data: no item 0
  EXPECT_EQ(PatSelectStatus(0x8000, noItem.get(), &merged), ERROR_INVALID_PARAMETER);
  sdtest::Record small(403);
  StatusContainer tooSmall(small.get());
  // A record that is too small gives the same error as a missing item, so the code alone does not
  // tell the two apart.
  EXPECT_EQ(PatSelectStatus(1, tooSmall.get(), &merged), ERROR_INVALID_PARAMETER);
}

TEST(StatusText, EveryLanguageHasEveryStringAndKeepsItsLocations) {
  kvtest::TempRoot root;
  const WORD languages[] = {0x0409, 0x0407, 0x040C, 0x0410, 0x040A, 0x0413, 0x041D, 0x0406,
                            0x0414, 0x0405, 0x040E, 0x0416, 0x0415, 0x040B, 0x0804};
  // This test switches the language by direct calls, so it keeps the old value and puts it back at
  // the end for whatever runs next in the process.
  WORD saved = PatCurrentLanguage();
  for (WORD lang : languages) {
    SCOPED_TRACE(lang);
    PatSetCurrentLanguage(lang);
    for (DWORD tableKind : {1u, 2u})
      for (DWORD form : {1u, 2u}) {
        // The four pairs of table kind and form must each have a table, since the result is walked
        // without a null check. The row with PAT_TABLE_END only ends the walk; its string id is
        // not looked up.
        const CODE_TEXT_ROW* table = PatFindCodeTable(tableKind, form);
        for (; table->code != PAT_TABLE_END; ++table) {
          CHAR text[PAT_TEXT_CAPACITY], english[PAT_TEXT_CAPACITY];
          ASSERT_EQ(PatFindStringBlock(table->stringId, text, sizeof text), 0u) << table->stringId;
          // English has to be read by switching over and back. Without the switch back, the next
          // row would be read in English and compared with itself, and a missing translation would
          // pass.
          PatSetCurrentLanguage(kEnglish);
          // The result needs no check here: English is the first language of the outer loop, so
          // its strings have been asserted by the time the others are compared.
          PatFindStringBlock(table->stringId, english, sizeof english);
          PatSetCurrentLanguage(lang);
          // A translation names the tray or cover exactly where the English text does.
          EXPECT_EQ(std::strstr(text, "%s") != nullptr, std::strstr(english, "%s") != nullptr) << table->stringId;
        }
      }
    // The separator and the option and device names exist in every language.
    for (DWORD id : {3500u, 3000u, 3009u, 4000u, 4001u, 4002u, 4003u, 5000u, 5003u, 5010u, 5013u}) {
      CHAR text[256];
      EXPECT_EQ(PatFindStringBlock(id, text, sizeof text), 0u) << id;
    }
  }
  PatSetCurrentLanguage(saved);
}

TEST(StatusText, OtherLanguagesListTheirLocations) {
  StatusRecord both({13200, 13300});
  {
    Language lang(kGerman);
    std::string text;
    ASSERT_EQ(Compose(1, both.record.get(), PAT_FORM_LONG, &text), 0u);
    EXPECT_EQ(text, "Folgende Papiermagazine sind leer:\nMagazin 1 (Papierrolle 1), Magazin 2 (Papierrolle 2)");
    // The temporary record lives until the end of the full expression, so the pointer taken from
    // it is valid throughout the call.
    ASSERT_EQ(Compose(1, StatusRecord({40010}).record.get(), PAT_FORM_LONG, &text), 0u);
    // The bytes are decoded from code page 1252 before comparing, so the umlaut is checked as a
    // character, not as a byte value.
    EXPECT_EQ(sdtest::Wide(text, 1252),
              u"Der Toner ist aufgebraucht.\n\u00D6ffnen Sie die angezeigte Abdeckung und ersetzen Sie die "
              u"Tonerkartusche.\nVordere Abdeckung");
  }
  {
    // A double-byte language arrives in its own code page.
    Language lang(kChinese);
    std::string text;
    ASSERT_EQ(Compose(1, StatusRecord({41201}).record.get(), PAT_FORM_LONG, &text), 0u);
    EXPECT_EQ(sdtest::Wide(text, 936), u"请在所指示的纸盒中装纸。\n纸盒1（卷筒纸1）");
    ASSERT_EQ(Compose(1, both.record.get(), PAT_FORM_LONG, &text), 0u);
    // The separator between locations comes from the string table too: Chinese has its own mark
    // where English and German use a comma and a space.
    EXPECT_EQ(sdtest::Wide(text, 936), u"以下纸盒无纸：\n纸盒1（卷筒纸1）、纸盒2（卷筒纸2）");
    ASSERT_EQ(Compose(1, both.record.get(), PAT_FORM_SHORT, &text), 0u);
    EXPECT_EQ(sdtest::Wide(text, 936), u"可以使用");
  }
}

TEST(StatusText, LongTextsStayWithinTheDestination) {
  Language lang(kEnglish);
  StatusRecord tray({41201});
  std::string text;
  // Plain characters stop at the capacity; a list that does not fit is left out whole.
  ASSERT_EQ(Compose(1, tray.record.get(), PAT_FORM_LONG, &text, 20), 0u);
  // 19 characters and the terminator fill the 20 bytes.
  EXPECT_EQ(text, "Load paper in the i");
  ASSERT_EQ(Compose(1, tray.record.get(), PAT_FORM_LONG, &text, 60), 0u);
  // The sentence and its line break take 47 characters, which leaves 12 of the 59 usable ones.
  // "Tray 1(Paper Roll 1)" needs 20, so the list is dropped and the line break stays.
  EXPECT_EQ(text, "Load paper in the indicated paper source tray.\n");

  // A service-call text longer than what is left is cut, never written past the end.
  std::string longCode = "SC" + std::string(250, '9');
  StatusRecord service({40800}, {}, false, longCode.c_str());
  ASSERT_EQ(Compose(1, service.record.get(), PAT_FORM_LONG, &text, 120), 0u);
  // Unlike a location list, the service code is cut to fit. The two fixed lines take 101
  // characters, so 18 of the code's 252 remain: "SC" and 16 nines.
  EXPECT_EQ(text.size(), 119u);
  EXPECT_EQ(text.substr(0, 35), "Turn the main switch off, then on. ");

  // In a double-byte code page a character is never cut in half.
  Language zh(kChinese);
  // Each of these characters takes two bytes. Capacity 6 leaves 5 for text, so two characters fit
  // and the fifth byte stays unused; capacity 7 leaves 6, enough for three.
  ASSERT_EQ(Compose(1, tray.record.get(), PAT_FORM_LONG, &text, 6), 0u);
  EXPECT_EQ(sdtest::Wide(text, 936), u"请在");
  ASSERT_EQ(Compose(1, tray.record.get(), PAT_FORM_LONG, &text, 7), 0u);
  EXPECT_EQ(sdtest::Wide(text, 936), u"请在所");
}

TEST(StatusText, DefaultLanguageIsTheUsersLocale) {
  // 0x0400 is the neutral language with the default sublanguage, the Windows id for the user's
  // default, so lookups depend on the locale set in the machine file.
  Language lang(0x0400);
  auto setUserLocale = [&](const char* value) {
    std::string path = lang.root.path() + "/machine.ini";
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string ini = text.str();
    // The file must already have a UserLocale entry: if none is found, replace throws. A last line
    // without a line break works, because the count is then clamped to the end of the string.
    size_t at = ini.find("UserLocale=");
    ini.replace(at, ini.find('\n', at) - at, std::string("UserLocale=") + value);
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the root is set again.
    std::ofstream(path) << ini;
    kvp::SetMachineRoot(lang.root.path());
  };
  setUserLocale("0x0407");
  CHAR text[64];
  ASSERT_EQ(PatFindStringBlock(1050, text, sizeof text), 0u);
  EXPECT_STREQ(text, "Kein Papier");
  // A user locale the library has no strings for still shows English, in that locale's code page.
  setUserLocale("0x0419");
  ASSERT_EQ(PatFindStringBlock(1050, text, sizeof text), 0u);
  EXPECT_STREQ(text, "No Paper");
  UINT cp = 0;
  EXPECT_EQ(PatCurrentCodePage(&cp), 0u);
  EXPECT_EQ(cp, 1251u);
}

TEST(StatusText, LanguageWithoutCodePageIsALocaleError) {
  Language lang(0x0401);  // not a locale of this machine
  CHAR text[64] = "x";
  EXPECT_EQ(PatFindStringBlock(1000, text, sizeof text), PAT_ERROR_LOCALE);
  EXPECT_STREQ(text, "");
  Language english(kEnglish);
  // String resources are stored in blocks of 16 ids. 1071 is the last slot of the block 1056 to
  // 1071; an unused slot and an absent block give the same error, distinct from the locale error
  // above.
  EXPECT_EQ(PatFindStringBlock(1071, text, sizeof text), PAT_ERROR_NOT_FOUND);  // empty slot of a block
  EXPECT_EQ(PatFindStringBlock(7000, text, sizeof text), PAT_ERROR_NOT_FOUND);  // no such block
}

TEST(StatusText, ServiceCodeIsTheTextFromItsLastSC) {
  // A text without a code is no error: the result is empty and the call returns 0. The row ending
  // in a lone "S" checks that half a match at the very end does not count.
  struct Case {
    const char* text;
    const char* code;
  } cases[] = {{"Error SC542", "SC542"}, {"SC1 then SC2", "SC2"}, {"no code", ""}, {"ends in S", ""},
               {"SC", "SC"},             {"", ""}};
  for (const auto& c : cases) {
    CHAR out[256] = "x";
    EXPECT_EQ(PatExtractServiceCode(c.text, out, sizeof out), 0u);
    EXPECT_STREQ(out, c.code) << c.text;
  }
  CHAR out[4];
  // Four bytes hold three characters and the terminator, so "SC12345" becomes "SC1"; the cut is
  // not reported as an error.
  EXPECT_EQ(PatExtractServiceCode("xx SC12345", out, sizeof out), 0u);
  EXPECT_STREQ(out, "SC1");
  EXPECT_EQ(PatExtractServiceCode(nullptr, out, sizeof out), ERROR_INVALID_PARAMETER);
}

TEST(DeviceName, TraysBinsAndOptions) {
  Language lang(kEnglish);
  DWORD fan = 976, unknown = 999;
  // The form says how data is read: 0x97 goes with a name as text for kinds 1 and 2, 0x96 with a
  // pointer to a number for kind 3. A form that does not suit the kind, or a name of the wrong
  // kind, is an invalid parameter; a well-formed but unknown number is not found.
  struct Case {
    DWORD kind;
    const void* data;
    BYTE form;
    DWORD error;
    const char* text;
  } cases[] = {
      {1, "Cut Paper Tray", 0x97, 0, "Cut Paper Tray"},
      {1, "Tray 2(Paper Roll 2)", 0x97, 0, "Tray 2(Paper Roll 2)"},
      {2, "Rear Paper Exit", 0x97, 0, "Rear Paper Exit"},
      {3, &fan, 0x96, 0, "Fan Folding Finisher"},
      {1, "Tray 3(Cut Paper)", 0x97, ERROR_INVALID_PARAMETER, ""},  // a location, not a tray name
      {2, "Cut Paper Tray", 0x97, ERROR_INVALID_PARAMETER, ""},
      {3, &unknown, 0x96, PAT_ERROR_NOT_FOUND, ""},
      {1, "Cut Paper Tray", 0x96, ERROR_INVALID_PARAMETER, ""},
      {3, &fan, 0x97, ERROR_INVALID_PARAMETER, ""},
      {0, "Cut Paper Tray", 0x97, ERROR_INVALID_PARAMETER, ""},
      {1, nullptr, 0x97, ERROR_INVALID_PARAMETER, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    CHAR text[256] = "x";
    EXPECT_EQ(PatLookupDeviceName(c.kind, c.data, c.form, text, sizeof text), c.error);
    EXPECT_STREQ(text, c.text);
  }
  Language de(kGerman);
  CHAR text[256];
  ASSERT_EQ(PatLookupDeviceName(3, &fan, 0x96, text, sizeof text), 0u);
  EXPECT_STREQ(text, "Leporello-Falzfinisher");
}

TEST(StatusText, RunningOutOfMemoryLeavesNothingBehind) {
  Language lang(kEnglish);
  StatusRecord r({13200, 13300});
  // Built before a failure is armed, and ComposeIn is used instead of Compose, so the container's
  // own allocations are not among those made to fail.
  StatusContainer container(r.record.get());
  // Fails the first allocation, then the second, and so on. Once n is past the last allocation the
  // run succeeds, and its full text shows that the failed runs before it did no lasting harm.
  for (unsigned n = 1;; ++n) {
    SCOPED_TRACE(n);
    kvp::test::FailAllocAt(n);
    std::string text;
    DWORD e = ComposeIn(1, container.get(), PAT_FORM_LONG, &text);
    // Disarmed before any check, so that allocations made from here on cannot be hit.
    kvp::test::FailAllocAt(0);
    if (e == 0) {
      EXPECT_EQ(text, "The following paper source tray(s) is empty: \nTray 1(Paper Roll 1), Tray 2(Paper Roll 2)");
      break;
    }
    // The list itself is the test's (ElemListCreate in Compose); every failure is a memory failure.
    EXPECT_TRUE(e == ERROR_NOT_ENOUGH_MEMORY || e == ERROR_INVALID_PARAMETER) << e;
    // Bounds the loop, which would otherwise not end if composing kept failing.
    ASSERT_LT(n, 100u);
  }
}

// The library's own codes reach a reader in the platform's one table of words, numbered in hex as the
// library's readers know them; the system has no message for them.
TEST(StatusCodes, EachOwnCodeHasWordsInTheOneTable) {
  for (const DWORD code : {PAT_ERROR_LOCALE, PAT_ERROR_NOT_ANSWERED, PAT_ERROR_NO_PALETTE, PAT_ERROR_NOT_FOUND}) {
    SCOPED_TRACE(code);
    EXPECT_NE(kvp::ErrorCauseWords(code), nullptr);
    EXPECT_EQ(kvp::ErrorSystemText(code), nullptr);
  }
  // The library's code is written as eight hex digits, a system error in plain decimal. 0x2000FFFF
  // has bit 29 set, which Windows reserves for application-defined codes, so it cannot collide
  // with a system error.
  EXPECT_EQ(kvp::ErrorNumber(PAT_ERROR_NOT_FOUND), "0x2000FFFF");
  EXPECT_EQ(kvp::ErrorNumber(ERROR_ACCESS_DENIED), "5");
}

}  // namespace
