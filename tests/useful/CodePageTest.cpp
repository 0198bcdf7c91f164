#include <gtest/gtest.h>

#include "useful/CodePage.h"
#include "useful/Errors.h"

namespace {

struct ByteCase {
  int codePage;
  Text bytes;
  std::string utf8;
};

void PrintTo(const ByteCase& c, std::ostream* out) { *out << c.codePage << ": " << c.utf8; }

class CodePageBytesTest : public testing::TestWithParam<ByteCase> {};

TEST_P(CodePageBytesTest, ConvertsBothWays) {
  const ByteCase& c = GetParam();
  const CodePage page = CodePage::ForNumber(c.codePage);
  EXPECT_EQ(page.ToUtf8(c.bytes), c.utf8);
  EXPECT_EQ(page.FromUtf8(c.utf8), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CodePageBytesTest,
    testing::Values(ByteCase{1252, "plain ASCII", "plain ASCII"},
                    ByteCase{1252, "\x80", "\u20AC"},               // euro
                    ByteCase{1252, "\x95", "\u2022"},               // bullet
                    ByteCase{1252, "\x93quoted\x94", "\u201Cquoted\u201D"},
                    ByteCase{1252, "caf\xE9 \xC9t\xE9", "caf\u00E9 \u00C9t\u00E9"},
                    ByteCase{437, "\xC9\xCD\xBB\xB3", "\u2554\u2550\u2557\u2502"},  // box corners
                    ByteCase{437, "\x82", "\u00E9"}, ByteCase{850, "\x82\xD2", "\u00E9\u00CA"},
                    ByteCase{866, "\x80\xAF", "\u0410\u043F"},
                    ByteCase{1250, "\x8A\xB9", "\u0160\u0105"},
                    ByteCase{1251, "\xC0\xFF", "\u0410\u044F"},
                    ByteCase{936, "\xD6\xD0" "a", "\u4E2D" "a"}));

TEST(CodePage, UndefinedBytesAreTheirOwnControlCharacters) {
  const CodePage page = CodePage::ForNumber(1252);
  EXPECT_EQ(page.ToUtf8("a\x81" "b"), "a\u0081" "b");
  EXPECT_EQ(page.ToUtf8("\x8D\x8F\x90\x9D"), "\u008D\u008F\u0090\u009D");
}

TEST(CodePage, EverySingleByteRoundTrips) {
  for (int number : {1250, 1251, 1252, 1253, 1255, 437, 850}) {
    const CodePage page = CodePage::ForNumber(number);
    for (int byte = 1; byte < 256; ++byte) {
      const Text one(1, static_cast<char>(byte));
      EXPECT_EQ(page.FromUtf8(page.ToUtf8(one)), one) << number << " " << byte;
    }
  }
}

TEST(CodePage, CharactersItCannotHoldBecomeQuestionMarks) {
  const CodePage page = CodePage::ForNumber(1252);
  EXPECT_EQ(page.FromUtf8("x\u4E2Dy\u2554"), "x?y?");
  EXPECT_EQ(page.FromUtf8("bad \xC3 utf8 \xFF"), "bad ? utf8 ?");
  EXPECT_EQ(page.FromUtf8("\xE2\x82"), "??");  // a cut-off character
}

TEST(CodePage, ConvertsBetweenCodePages) {
  const CodePage dos = CodePage::ForNumber(437);
  const CodePage windows = CodePage::ForNumber(1252);
  EXPECT_EQ(dos.ConvertTo(windows, "\x82t\x82"), "\xE9t\xE9");
  EXPECT_EQ(dos.ConvertTo(windows, "\xC9\xCD"), "??");  // no box drawing in 1252
  EXPECT_EQ(windows.ConvertTo(dos, "\xE9"), "\x82");
  EXPECT_EQ(windows.ConvertTo(windows, "\x81"), "\x81");
  EXPECT_EQ(CodePage::ForNumber(936).ConvertTo(windows, "\xD6\xD0 ok"), "? ok");
}

TEST(CodePage, KnowsWhichAreSingleByte) {
  EXPECT_TRUE(CodePage::ForNumber(1252).IsSingleByte());
  EXPECT_TRUE(CodePage::ForNumber(437).IsSingleByte());
  EXPECT_FALSE(CodePage::ForNumber(936).IsSingleByte());
  EXPECT_EQ(CodePage::ForNumber(1252).Number(), 1252);
  EXPECT_EQ(CodePage::ForNumber(1252).IconvName(), "CP1252");
}

TEST(CodePage, MultiByteFaultsAreReplaced) {
  const CodePage page = CodePage::ForNumber(936);
  EXPECT_EQ(page.ToUtf8("a\xD6"), "a\uFFFD");  // lead byte without its trail
  EXPECT_EQ(page.FromUtf8("\u4E2D\u00E9"), "\xD6\xD0\xA8\xA6");
  EXPECT_EQ(page.FromUtf8("\u0E01"), "?");  // Thai is not in GBK
}

TEST(CodePage, NamesFromIconv) {
  const CodePage roman8 = CodePage::ForName("ROMAN8");
  EXPECT_TRUE(roman8.IsSingleByte());
  EXPECT_EQ(roman8.Number(), 0);
  EXPECT_EQ(roman8.ToUtf8("A\xA1"), "A\u00C0");
  EXPECT_EQ(CodePage::ForName("HP-ROMAN8").ToUtf8("\xA1"), "\u00C0");
}

TEST(CodePage, UnknownCodePagesThrow) {
  EXPECT_THROW(CodePage::ForNumber(99999), Exception);
  EXPECT_THROW(CodePage::ForName("NO-SUCH-CHARSET"), Exception);
}

TEST(CodePage, SettingChoosesTheSystemCodePage) {
  Text problem;
  EXPECT_EQ(CodePageFromSetting("", problem).Number(), 1252);
  EXPECT_EQ(problem, "");
  EXPECT_EQ(CodePageFromSetting("1251", problem).Number(), 1251);
  EXPECT_EQ(problem, "");
  EXPECT_EQ(CodePageFromSetting("936", problem).Number(), 1252);
  EXPECT_NE(problem.find("multi-byte"), Text::npos);
  EXPECT_EQ(CodePageFromSetting("65001", problem).Number(), 1252);
  EXPECT_FALSE(problem.empty());
  EXPECT_EQ(CodePageFromSetting("12345678", problem).Number(), 1252);
  EXPECT_NE(problem.find("12345678"), Text::npos);
}

TEST(CodePage, WidgetBoundaryUsesTheSystemCodePage) {
  const CodePage saved = SystemCodePage();
  SetSystemCodePage(CodePage::ForNumber(1251));
  EXPECT_EQ(ToUtf8("\xC0"), "\u0410");
  EXPECT_EQ(FromUtf8("\u0410\u20AC"), "\xC0\x88");
  SetSystemCodePage(saved);
  EXPECT_EQ(ToUtf8("\xC0"), saved.ToUtf8("\xC0"));
}

}  // namespace
