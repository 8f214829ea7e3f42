// Escapes: the answer of every escape of the table, the job-log settings they set, and the size checks
// that keep each escape inside the caller's buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/ini.h"
#include "config/paths.h"
#include "gr_doc_fixture.h"
#include "gr_escape.h"
#include "gr_pjl.h"
#include "kvplat/error.h"
#include "kvplat/file.h"
#include "settings/access.h"
#include "settings/setting_ids.h"
#include "zs_fixture.h"

namespace {

// Every test starts with one enabled device context and no document begun. Calls go straight to
// DrvEscape through Esc, and results are read back from the context's settings, so a test sees
// both the answer and what it left behind.
class EscapeTest : public grtest::DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    dc_ = &Enable();
  }
  ULONG Esc(ULONG escape, const void* in, ULONG inSize, void* out = nullptr, ULONG outSize = 0) {
    // DrvEscape takes each size before its buffer, the reverse of this helper's order. The cast is
    // there because the hook's input parameter is not const.
    return DrvEscape(&dc_->so, escape, inSize, const_cast<void*>(in), outSize, out);
  }
  // The size counts the terminator, as a well-behaved caller would pass it. Tests that need an
  // unterminated input call Esc directly.
  ULONG EscText(ULONG escape, const std::string& text) { return Esc(escape, text.c_str(), ULONG(text.size() + 1)); }
  std::u16string Text(WORD id) {
    ITEM_DESC* row = StgFindItem(ctx(), id);
    WCHAR buf[1025] = {};
    StgGetString(ctx(), row, buf);
    return buf;
  }
  SETTING_CONTEXT* ctx() { return dc_->p()->settings; }
  Dc* dc_ = nullptr;
};

// The answer is 0 for an unsupported escape and normally 1 for a supported one. Number 17, the
// copy count, answers 999 instead, the highest count it accepts. Number 19 is supported only while
// pass-through is on, so the same question can get different answers on one context.
TEST_F(EscapeTest, QueryEscapeSupport) {
  struct Case {
    WORD asked;
    bool passThrough;
    ULONG result;
  } cases[] = {{17, false, 999}, {19, false, 0}, {19, true, 1}, {130, false, 0}, {8, false, 1},
               {20, false, 1},   {42, false, 1}, {110, false, 0}, {111, false, 1}, {126, false, 1},
               {127, false, 0},  {140, false, 1}, {141, false, 1}, {142, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    dc_->p()->passThrough = c.passThrough;
    EXPECT_EQ(Esc(GR_ESC_QUERYESCSUPPORT, &c.asked, sizeof c.asked), c.result);
  }
  DWORD wide = 17;  // applications often pass a 32-bit number
  EXPECT_EQ(Esc(GR_ESC_QUERYESCSUPPORT, &wide, sizeof wide), 999u);
  EXPECT_EQ(Esc(GR_ESC_QUERYESCSUPPORT, nullptr, 0), 0u);
  EXPECT_EQ(Esc(GR_ESC_QUERYESCSUPPORT, &wide, 1), 0u);  // too short to hold the number
  EXPECT_EQ(Esc(130, &wide, sizeof wide), 0u);
}

// The count is held between 1 and 999, and the comparison is unsigned: 0xFFFFFFFF becomes 999,
// where a signed reading would see -1 and give 1. The result goes to three places that must agree:
// the output, the context's copies field and the dmCopies setting.
TEST_F(EscapeTest, SetCopyCountClampsAndStoresTheCount) {
  struct Case {
    DWORD asked;
    LONG set;
  } cases[] = {{0, 1}, {1, 1}, {5, 5}, {998, 998}, {999, 999}, {1500, 999}, {0xFFFFFFFF, 999}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    LONG out = -7;
    EXPECT_EQ(Esc(GR_ESC_SETCOPYCOUNT, &c.asked, 4, &out, 4), 1u);
    EXPECT_EQ(out, c.set);
    EXPECT_EQ(dc_->p()->copies, c.set);
    EXPECT_EQ(LONG(StgGetOptionValue(ctx(), sid::dmCopies, nullptr)), c.set);
  }
  DWORD three = 3;
  EXPECT_EQ(Esc(GR_ESC_SETCOPYCOUNT, &three, 4), 1u);  // the output is optional
  EXPECT_EQ(dc_->p()->copies, 3);
  // A missing or short count is an error with its own failure code, unlike the too small output
  // further down, which answers plain 0.
  EXPECT_EQ(Esc(GR_ESC_SETCOPYCOUNT, nullptr, 0), GR_ESC_FAILED);
  EXPECT_EQ(Esc(GR_ESC_SETCOPYCOUNT, &three, 2), GR_ESC_FAILED);  // half a count is no count
  DWORD seven = 7;
  BYTE small[2] = {0xEE, 0xEE};
  // The output size is checked before anything is stored, so the earlier count of 3 survives and
  // the two bytes stay untouched.
  EXPECT_EQ(Esc(GR_ESC_SETCOPYCOUNT, &seven, 4, small, 2), 0u);  // no room for the answer: nothing set
  EXPECT_EQ(dc_->p()->copies, 3);
  EXPECT_EQ(small[0], 0xEE);
}

TEST_F(EscapeTest, FixedTextsAndDeviceUnitsRespectTheOutputSize) {
  char tech[8];
  std::memset(tech, 'x', sizeof tech);
  EXPECT_EQ(Esc(GR_ESC_GETTECHNOLOGY, nullptr, 0, tech, sizeof tech), 1u);
  EXPECT_STREQ(tech, "ZARN");
  EXPECT_EQ(Esc(GR_ESC_GETTECHNOLOGY, nullptr, 0, nullptr, 0), 0u);
  std::memset(tech, 'x', sizeof tech);
  // The four letters need five bytes with their terminator. The call refuses rather than cutting
  // the text, and leaves the buffer as it was.
  EXPECT_EQ(Esc(GR_ESC_GETTECHNOLOGY, nullptr, 0, tech, 4), 0u);  // no room for the terminator
  EXPECT_EQ(tech[0], 'x');

  char version[26];
  EXPECT_EQ(Esc(GR_ESC_VERSION, nullptr, 0, version, sizeof version), 1u);
  EXPECT_EQ(std::strlen(version), 25u);
  EXPECT_EQ(Esc(GR_ESC_VERSION, nullptr, 0, version, 25), 0u);
  EXPECT_EQ(Esc(GR_ESC_VERSION, nullptr, 0, nullptr, 0), 0u);

  char library[64];
  std::memset(library, 'x', sizeof library);
  EXPECT_EQ(Esc(GR_ESC_OUTPUT_LIBRARY, nullptr, 0, library, sizeof library), 1u);
  std::string name(library);
  EXPECT_FALSE(name.empty());
  // The escape answers in narrow characters while the context keeps the name in wide ones, so the
  // name is widened one character at a time for the comparison.
  EXPECT_EQ(std::u16string(name.begin(), name.end()), std::u16string(dc_->p()->outputLibrary));
  EXPECT_EQ(Esc(GR_ESC_OUTPUT_LIBRARY, nullptr, 0, library, ULONG(name.size())), 0u);  // terminator missing
  EXPECT_EQ(Esc(GR_ESC_OUTPUT_LIBRARY, nullptr, 0, nullptr, 0), 0u);

  // Starting from -1 tells a zero the escape wrote from a value it never touched.
  float units[4] = {-1, -1, -1, -1};
  EXPECT_EQ(Esc(GR_ESC_GETDEVICEUNITS, nullptr, 0, units, sizeof units), 1u);
  EXPECT_EQ(units[0], float(StgGetOptionValue(ctx(), sid::rdmSrcPaperPrnWidthDot, nullptr)));
  EXPECT_EQ(units[1], float(StgGetOptionValue(ctx(), sid::rdmSrcPaperPrnLengthDot, nullptr)));
  EXPECT_GT(units[0], 0.0f);
  EXPECT_EQ(units[2], 0.0f);  // no page open
  EXPECT_EQ(units[3], 0.0f);
  // The flag is set by hand instead of starting a page, which is enough for the escape to report
  // the offsets. It is cleared again below because no page was really begun.
  dc_->p()->state |= GR_STATE_PAGE_OPEN;
  dc_->p()->offsetX = 120;
  dc_->p()->offsetY = 96;
  EXPECT_EQ(Esc(GR_ESC_GETDEVICEUNITS, nullptr, 0, units, sizeof units), 1u);
  EXPECT_EQ(units[2], 120.0f);
  EXPECT_EQ(units[3], 96.0f);
  dc_->p()->state &= ~GR_STATE_PAGE_OPEN;
  // One byte short of the four floats is refused outright; there is no partial answer.
  EXPECT_EQ(Esc(GR_ESC_GETDEVICEUNITS, nullptr, 0, units, sizeof units - 1), 0u);
  EXPECT_EQ(Esc(GR_ESC_GETDEVICEUNITS, nullptr, 0, nullptr, 0), 0u);
}

TEST_F(EscapeTest, JobLogTextsAreCutToTheSettingAndToTheInput) {
  struct Case {
    ULONG escape;
    WORD id;
  } cases[] = {{111, sid::rdmUserCode},       {112, sid::rdmOwnerName},   {113, sid::rdmJOBPassword},
               {114, sid::rdmUserID},         {115, sid::rdmDocumentName}, {116, sid::rdmTelNo},
               {118, sid::rdmStoredPassword}, {123, sid::wdmAuthenticationUserName},
               {124, sid::wdmAuthenticationNetworkKey}, {125, sid::wdmAuthenticationPassword}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escape);
    ITEM_DESC* row = StgFindItem(ctx(), c.id);
    ASSERT_NE(row, nullptr);
    // One character of the setting's length is kept for the terminator, so this is the longest
    // text it can hold.
    size_t room = StgTypeLength(row->type) - 1;
    EXPECT_EQ(EscText(c.escape, "AB12"), 1u);
    EXPECT_EQ(Text(c.id), u"AB12");
    std::string longText(room + 40, 'q');
    // A text that is too long is cut and still answered with 1, so the caller gets no sign that 40
    // characters were lost.
    EXPECT_EQ(EscText(c.escape, longText), 1u);
    EXPECT_EQ(Text(c.id), std::u16string(room, u'q'));
    // An input without its terminator is read only as far as the caller said.
    std::vector<char> raw(room + 40, 'z');
    EXPECT_EQ(Esc(c.escape, raw.data(), 3), 1u);
    EXPECT_EQ(Text(c.id), u"zzz");
    // No input is not an error here: it empties the setting, and the escape still answers 1.
    EXPECT_EQ(Esc(c.escape, nullptr, 0), 1u);
    EXPECT_EQ(Text(c.id), u"");
  }
  EXPECT_EQ(EscText(GR_ESC_TEL_LINE, "12"), 1u);
  EXPECT_EQ(StgGetValue(ctx(), sid::rdmTelLine, nullptr), 12u);
  // The line number is parsed from text within the stated size, so one byte of "345" gives 3, not
  // 345.
  EXPECT_EQ(Esc(GR_ESC_TEL_LINE, "345", 1), 1u);
  EXPECT_EQ(StgGetValue(ctx(), sid::rdmTelLine, nullptr), 3u);
}

TEST_F(EscapeTest, JobLogTextsSurviveTheReloadAtStartDoc) {
  EXPECT_EQ(EscText(GR_ESC_USER_CODE, "U123"), 1u);
  EXPECT_EQ(EscText(GR_ESC_OWNER_NAME, "owner"), 1u);
  EXPECT_EQ(EscText(GR_ESC_TEL_LINE, "4"), 1u);
  // The escapes come before this call on purpose. Starting the document must not put back the
  // values that were there before, or the user code, owner and line sent ahead of it would be
  // lost.
  ASSERT_TRUE(DrvStartDoc(&dc_->so, const_cast<LPWSTR>(u"doc"), 1));
  EXPECT_EQ(Text(sid::rdmUserCode), u"U123");
  EXPECT_EQ(Text(sid::rdmOwnerName), u"owner");
  EXPECT_EQ(StgGetValue(ctx(), sid::rdmTelLine, nullptr), 4u);
  ASSERT_TRUE(DrvEndDoc(&dc_->so, 0));
}

TEST_F(EscapeTest, SettingReadsAnswerTheOptionValue) {
  struct Case {
    ULONG escape;
    WORD id;
  } cases[] = {{119, sid::dmDefaultSource}, {120, sid::rdmPrnMethod}, {126, sid::rdmAPIUseFlag}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escape);
    WORD out = 0xBEEF;
    EXPECT_EQ(Esc(c.escape, nullptr, 0, &out, sizeof out), 1u);
    // The answer is 16 bits wide, so just the low word of the option value is compared. An output
    // of one byte is refused below and left as it was.
    EXPECT_EQ(out, WORD(StgGetOptionValue(ctx(), c.id, nullptr)));
    EXPECT_EQ(Esc(c.escape, nullptr, 0), 1u);  // the output is optional
    BYTE one = 0x5A;
    EXPECT_EQ(Esc(c.escape, nullptr, 0, &one, 1), 0u);
    EXPECT_EQ(one, 0x5A);
  }
}

TEST_F(EscapeTest, IniPathEscapeRedirectsTheContextsIniReads) {
  const WCHAR* computed = CfgGetIniPath(ctx());
  ASSERT_NE(computed, nullptr);
  // The path is copied, since the pointer belongs to the context and its text may change when the
  // escape sets another path.
  std::u16string before = computed;
  std::u16string path = u"C:\\Temp\\other.ini";
  kvtest::WriteMachineFile(path, "[Shop]\r\nCount=42\r\n");
  // The size is in bytes and includes the terminator, so a path of n characters is passed as (n +
  // 1) * 2.
  EXPECT_EQ(Esc(GR_ESC_SET_INI_PATH, path.c_str(), ULONG((path.size() + 1) * 2)), 1u);
  EXPECT_EQ(std::u16string(CfgGetIniPath(ctx())), path);
  EXPECT_EQ(CfgIniGetInt(u"Shop", u"Count", 0, CfgGetIniPath(ctx())), 42);

  // Refused, nothing changed: a path that does not end within the input, or does not fit the path.
  std::u16string other = u"C:\\Temp\\x.ini";
  // The terminator lies just outside the stated size, so the path counts as unfinished, even
  // though the memory after it does hold one.
  EXPECT_EQ(Esc(GR_ESC_SET_INI_PATH, other.c_str(), ULONG(other.size() * 2)), 0u);
  std::u16string tooLong = u"C:\\" + std::u16string(257, u'a');  // 260 characters
  EXPECT_EQ(Esc(GR_ESC_SET_INI_PATH, tooLong.c_str(), ULONG((tooLong.size() + 1) * 2)), 0u);
  EXPECT_EQ(Esc(GR_ESC_SET_INI_PATH, nullptr, 0), 0u);
  EXPECT_EQ(std::u16string(CfgGetIniPath(ctx())), path);
  // Together with the refusal above this pins the limit at 260 characters including the
  // terminator: 259 fit, 260 do not.
  std::u16string longest = u"C:\\" + std::u16string(256, u'b');  // 259 characters and the terminator
  EXPECT_EQ(Esc(GR_ESC_SET_INI_PATH, longest.c_str(), ULONG((longest.size() + 1) * 2)), 1u);
  EXPECT_EQ(std::u16string(CfgGetIniPath(ctx())), longest);

  // A context reused by the next job computes its path again.
  Disable(0);
  Dc& next = Enable();
  // The redirection lasts for one device context. If it stuck to the reused settings, the next job
  // would read another job's ini file.
  EXPECT_EQ(std::u16string(CfgGetIniPath(next.p()->settings)), before);
}

TEST_F(EscapeTest, StringTableCopiesTextsAsFarAsTheInputReaches) {
  // A reference and not a copy, so each check below sees what the latest escape left in the
  // context.
  const GR_HANDED_TEXTS& handed = dc_->p()->handed;
  const GR_HANDED_TEXTS none{};
  STRING_HANDOVER_ROW rows[kStringHandoverRows] = {};
  const char16_t* texts[] = {u"Plain paper", u"Coated", u"Film"};
  for (int i = 0; i < 3; ++i) {
    rows[i].key = WORD(1 + i);  // keys are not compared
    std::u16string t = texts[i];
    std::memcpy(rows[i].text, t.c_str(), (t.size() + 1) * 2);
  }
  EXPECT_EQ(Esc(GR_ESC_STRING_TABLE, nullptr, 0), 1u);
  EXPECT_EQ(std::memcmp(&none, &handed, sizeof none), 0);

  // Only whole rows are taken: the 10 extra bytes belong to the second row, which is skipped, so
  // its text stays empty.
  EXPECT_EQ(Esc(GR_ESC_STRING_TABLE, rows, sizeof(STRING_HANDOVER_ROW) + 10), 1u);  // one whole row
  EXPECT_EQ(std::u16string(handed.text[0]), u"Plain paper");
  EXPECT_EQ(std::u16string(handed.text[1]), u"");

  for (WCHAR& c : rows[2].text) c = u'w';  // no terminator in the caller's row
  EXPECT_EQ(Esc(GR_ESC_STRING_TABLE, rows, sizeof rows), 1u);
  EXPECT_EQ(std::u16string(handed.text[1]), u"Coated");
  // The row's 260 characters are all copied and the result still ends properly, so the stored text
  // needs room for one character more than the caller's row.
  EXPECT_EQ(std::u16string(handed.text[2]), std::u16string(260, u'w'));
  EXPECT_EQ(std::u16string(handed.text[3]), u"");  // the table's row of zeros takes no text
  EXPECT_EQ(GR_STRING_TABLE[0].key, 731);
  EXPECT_EQ(GR_STRING_TABLE[2].stringId, 15002);
  EXPECT_EQ(GR_STRING_TABLE[3].key, 0);
}

// A caller's buffer may lie at any address: the texts and rows of an input at an odd address are read as
// those of an aligned one.
TEST_F(EscapeTest, InputsAtAnOddAddressAreReadByteWise) {
  std::vector<BYTE> block(sizeof(STRING_HANDOVER_ROW) * 2 + 8);
  // The vector's storage is aligned, so one byte further on is certain to be an odd address. The
  // data is put there with memcpy, as storing through a wider pointer would itself be a misaligned
  // access.
  BYTE* odd = block.data() + 1;

  std::u16string path = u"C:\\Temp\\odd.ini";
  std::memcpy(odd, path.c_str(), (path.size() + 1) * 2);
  EXPECT_EQ(Esc(GR_ESC_SET_INI_PATH, odd, ULONG((path.size() + 1) * 2)), 1u);
  EXPECT_EQ(std::u16string(CfgGetIniPath(ctx())), path);

  STRING_HANDOVER_ROW row{};
  std::u16string text = u"Odd film";
  std::memcpy(row.text, text.c_str(), (text.size() + 1) * 2);
  std::memcpy(odd, &row, sizeof row);
  EXPECT_EQ(Esc(GR_ESC_STRING_TABLE, odd, sizeof row), 1u);
  EXPECT_EQ(std::u16string(dc_->p()->handed.text[0]), text);
}

TEST_F(EscapeTest, InvalidContextAndUnknownEscapes) {
  SURFOBJ bad{};
  WORD asked = 17;
  SetLastError(0);
  // The empty surface carries no device context, so the hook has to refuse before it looks at the
  // escape or its input; the last error tells this apart from an unknown escape.
  EXPECT_EQ(DrvEscape(&bad, GR_ESC_QUERYESCSUPPORT, 2, &asked, 0, nullptr), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(DrvEscape(nullptr, GR_ESC_QUERYESCSUPPORT, 2, &asked, 0, nullptr), 0u);
  for (ULONG escape : {0u, 9u, 19u, 110u, 127u, 139u, 142u, 4096u}) {
    SCOPED_TRACE(escape);
    EXPECT_EQ(Esc(escape, &asked, 2), 0u);
  }
}

// Pass-through on a bare context whose stream writes to a memory sink.
TEST(PassThroughEscape, FlushesTheRecordsThenWritesTheBytesRaw) {
  zstest::Context c;
  c.pdev->passThrough = 1;
  SURFOBJ so{};
  so.dhpdev = c.pdev;
  ASSERT_NE(ZsPutRop(c.s(), 0xCC), nullptr);
  // The input starts with a 16-bit count, low byte first, and the data follows: 5, 0 and then five
  // letters. The escape answers with the number of bytes written, not with 1.
  BYTE in[2 + 5] = {5, 0, 'h', 'e', 'l', 'l', 'o'};
  EXPECT_EQ(DrvEscape(&so, GR_ESC_PASSTHROUGH, sizeof in, in, 0, nullptr), 5u);
  ASSERT_GE(c.sink.bytes.size(), 13u);
  EXPECT_EQ(BYTE(c.sink.bytes[0]), ZS_BLOCK_RECORDS);  // the buffered record went first, in its block
  EXPECT_EQ(c.sink.bytes.substr(c.sink.bytes.size() - 5), "hello");
  // The stream holds the block's 8-byte header, the block's length as stored at offset 4, and the
  // five raw bytes. The raw bytes thus get no header of their own.
  EXPECT_EQ(c.sink.bytes.size(), 8 + zstest::U32(c.sink.bytes, 4) + 5);

  // A count beyond the input is refused before anything is read or written.
  size_t written = c.sink.bytes.size();
  BYTE lying[2 + 3] = {200, 0, 'a', 'b', 'c'};
  EXPECT_EQ(DrvEscape(&so, GR_ESC_PASSTHROUGH, sizeof lying, lying, 0, nullptr), 0u);
  EXPECT_EQ(DrvEscape(&so, GR_ESC_PASSTHROUGH, 1, lying, 0, nullptr), 0u);
  EXPECT_EQ(DrvEscape(&so, GR_ESC_PASSTHROUGH, 0, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(c.sink.bytes.size(), written);
  // A malformed request is the caller's mistake and must not mark the output as broken; the error
  // state is kept for a write that fails, as below.
  EXPECT_FALSE(c.pdev->state & GR_STATE_OUTPUT_ERROR);

  // Set to one past the pieces written so far, so that the very next write is the one that fails.
  c.sink.failAt = int(c.sink.pieces.size()) + 1;
  EXPECT_EQ(DrvEscape(&so, GR_ESC_PASSTHROUGH, sizeof in, in, 0, nullptr), GR_ESC_FAILED);
  EXPECT_TRUE(c.pdev->state & GR_STATE_OUTPUT_ERROR);

  c.pdev->passThrough = 0;  // answered only while pass-through is on
  EXPECT_EQ(DrvEscape(&so, GR_ESC_PASSTHROUGH, sizeof in, in, 0, nullptr), 0u);
}

}  // namespace
