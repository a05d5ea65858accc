#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regex/RegexMatcher.h"
#include "tests/common/Gbk.h"

namespace vintrel {
namespace {

using testing::Gbk;
using testing::Utf8;

// Every match text of the last search, in UTF-8 for readable failures.
std::vector<std::string> Matches(const RegexMatcher& m) {
  std::vector<std::string> all;
  for (int i = 1; i <= m.matchCount(); ++i) all.push_back(Utf8(m.matchText(i)));
  return all;
}

struct FlagCase {
  const char* pattern;  // UTF-8, converted to code page 936
  const char* subject;
  bool caseSensitive;
  bool multiLine;
  bool global;
  std::vector<std::string> expected;
};

TEST(RegexMatcherTest, FlagsAndDialect) {
  const FlagCase cases[] = {
      // Case is ignored unless asked for; global finds every match.
      {"a(b)?", "ABa", false, true, true, {"AB", "a"}},
      {"a(b)?", "ABa", true, true, true, {"a"}},
      {"a(b)?", "ABa", false, true, false, {"AB"}},
      // Letters beyond ASCII fold too: Greek and full-width Latin.
      {"ω", "Ω", false, true, true, {"Ω"}},
      {"ω", "Ω", true, true, true, {}},
      {"ａｂ", "ＡＢ", false, true, true, {"ＡＢ"}},
      // Multi-line: ^ and $ at line breaks (LF, CR LF) only when asked for.
      {"^\\w", "a\nb\r\nc", false, true, true, {"a", "b", "c"}},
      {"^\\w", "a\nb\r\nc", false, false, true, {"a"}},
      {"\\w$", "a\nb\r\nc", false, true, true, {"a", "b", "c"}},
      {"\\w$", "a\nb\r\nc", false, false, true, {"c"}},
      // Without multi-line, $ is the very end, not before a final line break.
      {"a$", "a\n", false, false, true, {}},
      // "." stops at CR and LF.
      {"a.b", "a\rb a\nb axb", false, true, true, {"axb"}},
      // \w \d \s are ASCII: Chinese text, full-width digits and the full-width blank are not.
      {"\\w+", "ab中文cd", false, true, true, {"ab", "cd"}},
      {"\\d+", "１２34", false, true, true, {"34"}},
      {"\\s", "　", false, true, true, {}},
      {"[^\\w]+", "a中文b", false, true, true, {"中文"}},
      // Lazy quantifiers, backreferences (an unset one matches empty), escapes.
      {"<.+?>", "<a><b>", false, true, true, {"<a>", "<b>"}},
      {"<.+>", "<a><b>", false, true, true, {"<a><b>"}},
      {"(\\w)\\1", "abccd", false, true, true, {"cc"}},
      {"(a)?b\\1", "b", false, true, true, {"b"}},
      // A repeated unset backreference matches empty once, whether interpreted or not.
      {"(a)?b\\1+", "b", false, true, true, {"b"}},
      {"(a\\1+)+$", "aaa", true, true, true, {"aaa"}},
      {"(?:(b)|a\\1{1,3})+", "ab", false, true, true, {"ab"}},
      {"\\u4E2D+", "中中文", false, true, true, {"中中"}},
      {"\\x41", "A", true, true, true, {"A"}},
      // After an empty match the next try starts one unit further.
      {"a*", "baa", false, true, true, {"", "aa", ""}},
      {"x*", "中", false, true, true, {"", ""}},
      {"", "ab", false, true, true, {"", "", ""}},
      {"a*", "", false, true, true, {""}},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(std::string("pattern ") + c.pattern + " subject " + c.subject);
    // The first search of a pattern is interpreted, a repeated one runs as machine code.
    for (int pass = 1; pass <= 2; ++pass) {
      SCOPED_TRACE(pass);
      RegexMatcher m;
      ASSERT_TRUE(m.search(Gbk(c.pattern), Gbk(c.subject), c.caseSensitive, c.multiLine, c.global));
      EXPECT_EQ(Matches(m), c.expected);
    }
  }
}

TEST(RegexMatcherTest, SubjectEndsAtItsFirstZeroByte) {
  RegexMatcher m;
  ASSERT_TRUE(m.search("ab", Text("ab\0ab", 5)));
  EXPECT_EQ(m.matchCount(), 1);
  EXPECT_EQ(m.replaceMatches("x"), "x");
}

TEST(RegexMatcherTest, DefaultsIgnoreCaseMultiLineAndGlobal) {
  RegexMatcher m;
  ASSERT_TRUE(m.search("^x", "X\nx"));
  EXPECT_EQ(m.matchCount(), 2);
}

TEST(RegexMatcherTest, GroupsIncludingOnesThatTookNoPart) {
  RegexMatcher m;
  ASSERT_TRUE(m.search("a(b)?", "ABa"));
  EXPECT_EQ(m.subMatchCount(), 1);
  EXPECT_EQ(m.subMatchText(1, 1), "B");
  int offset = 7;
  EXPECT_EQ(m.subMatchText(2, 1, &offset), "");
  EXPECT_EQ(offset, -1);

  ASSERT_TRUE(m.search("(\\w+)=(\\w*)(;)?", Gbk("键=值 k=v; x=")));
  EXPECT_EQ(m.subMatchCount(), 3);
  ASSERT_EQ(m.matchCount(), 2);
  EXPECT_EQ(m.subMatchText(1, 1), "k");
  EXPECT_EQ(m.subMatchText(1, 2), "v");
  EXPECT_EQ(m.subMatchText(1, 3), ";");
  EXPECT_EQ(m.subMatchText(2, 1), "x");
  EXPECT_EQ(m.subMatchText(2, 2), "");  // took part, matched empty
  EXPECT_EQ(m.subMatchText(2, 3), "");  // took no part
}

TEST(RegexMatcherTest, SubMatchCountIsZeroWithoutMatch) {
  RegexMatcher m;
  ASSERT_TRUE(m.search("(a)(b)", "xyz"));
  EXPECT_EQ(m.matchCount(), 0);
  EXPECT_EQ(m.subMatchCount(), 0);
  EXPECT_EQ(m.matchText(1), "");
}

TEST(RegexMatcherTest, OutOfRangeIndexesGiveEmptyTextAndNoOffset) {
  RegexMatcher m;
  ASSERT_TRUE(m.search("(a)(b)?", "a a"));
  ASSERT_EQ(m.matchCount(), 2);
  struct Index {
    int match;
    int group;  // 0: matchText
  };
  const Index cases[] = {{0, 0}, {3, 0}, {-1, 0}, {1, -1}, {1, 3},
                         {0, 1}, {3, 1}, {-5, 1}, {2, 99}, {INT32_MIN, INT32_MIN}};
  for (const Index& c : cases) {
    SCOPED_TRACE(std::to_string(c.match) + "/" + std::to_string(c.group));
    int offset = 7;
    const Text text =
        c.group == 0 ? m.matchText(c.match, &offset) : m.subMatchText(c.match, c.group, &offset);
    EXPECT_EQ(text, "");
    EXPECT_EQ(offset, -1);
  }
  EXPECT_EQ(m.subMatchText(1, 0), "");
}

struct OffsetCase {
  const char* pattern;
  const char* subject;
  int match;
  int group;  // 0: the whole match
  const char* text;
  int offset;
};

TEST(RegexMatcherTest, ByteOffsetsOverChineseText) {
  const OffsetCase cases[] = {
      {"a", "xay", 1, 0, "a", 1},
      {"b", "中b", 1, 0, "b", 2},
      {"b", "中文abc中b", 2, 0, "b", 9},
      {"文+", "中文文", 1, 0, "文文", 2},
      // An empty match at the end.
      {"$", "中文", 1, 0, "", 4},
      // Groups report where they matched, not where their text first occurs.
      {"a(a)", "aa", 1, 1, "a", 1},
      {"(\\w+)=(\\w+)", "键k=v", 1, 2, "v", 4},
      {"中(文)", "文中文", 1, 1, "文", 4},
      // Case folding does not move the offset.
      {"B", "中b", 1, 0, "b", 2},
  };
  for (const OffsetCase& c : cases) {
    SCOPED_TRACE(std::string("pattern ") + c.pattern + " subject " + c.subject);
    RegexMatcher m;
    ASSERT_TRUE(m.search(Gbk(c.pattern), Gbk(c.subject)));
    int offset = -2;
    const Text text =
        c.group == 0 ? m.matchText(c.match, &offset) : m.subMatchText(c.match, c.group, &offset);
    EXPECT_EQ(Utf8(text), c.text);
    EXPECT_EQ(offset, c.offset);
  }
}

TEST(RegexMatcherTest, OffsetsInAnyReadingOrder) {
  RegexMatcher m;
  const Text subject = Gbk("中a文a字a");
  ASSERT_TRUE(m.search("a", subject));
  ASSERT_EQ(m.matchCount(), 3);
  const int expected[] = {2, 5, 8};
  for (int i : {3, 1, 2, 3, 1}) {
    int offset = -2;
    EXPECT_EQ(m.matchText(i, &offset), "a");
    EXPECT_EQ(offset, expected[i - 1]) << "match " << i;
    EXPECT_EQ(subject[static_cast<std::size_t>(offset)], 'a');
  }
}

TEST(RegexMatcherTest, OffsetsPastBrokenDoubleByteCharacters) {
  // A lead byte without a valid trail byte, a lone lead byte and the euro sign 0x80 are one
  // character of one byte each.
  const Text subjects[] = {
      "\x81"
      "0b",
      "\x80"
      "b",
      "\xFF"
      "b"};
  for (const Text& subject : subjects) {
    RegexMatcher m;
    ASSERT_TRUE(m.search("b", subject));
    int offset = -2;
    EXPECT_EQ(m.matchText(1, &offset), "b");
    ASSERT_GE(offset, 0);
    EXPECT_EQ(subject[static_cast<std::size_t>(offset)], 'b');
  }
}

TEST(RegexMatcherTest, OffsetsAgreeWithTheConversionForEveryTwoBytePrefix) {
  // Whatever two bytes come first (a character, a broken or unassigned pair, two single
  // bytes), the offset of the "!" after them is 2. "!" is never the second byte of a pair.
  RegexMatcher m;
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (int trail = 0x01; trail <= 0xFF; ++trail) {
      if (trail == '!') continue;
      const Text subject = {static_cast<char>(lead), static_cast<char>(trail), '!'};
      ASSERT_TRUE(m.search("!", subject));
      int offset = -2;
      ASSERT_EQ(m.matchText(1, &offset), "!") << lead << " " << trail;
      ASSERT_EQ(offset, 2) << lead << " " << trail;
    }
  }
}

TEST(RegexMatcherTest, QuotePlaceholder) {
  const Text pattern = Gbk("charset=#引号");
  RegexMatcher m;
  ASSERT_TRUE(m.search(pattern, "<meta charset=\"gbk\">", false, true, true, true));
  EXPECT_EQ(m.matchText(1), "charset=\"");
  EXPECT_EQ(m.getPattern(), "charset=\"");

  ASSERT_TRUE(m.search(pattern, "<meta charset=\"gbk\">"));
  EXPECT_EQ(m.matchCount(), 0);
  ASSERT_TRUE(m.search(pattern, Gbk("charset=#引号")));
  EXPECT_EQ(m.matchCount(), 1);
  EXPECT_EQ(m.getPattern(), pattern);
}

TEST(RegexMatcherTest, RejectedPatterns) {
  const char* patterns[] = {"(ab", "[a", "a{2,1}", "\\", "*a", "(?<n>a)(?<n>b)"};
  for (const char* pattern : patterns) {
    SCOPED_TRACE(pattern);
    RegexMatcher m;
    ASSERT_TRUE(m.search("(a)", "a"));  // a result the rejected search must clear
    EXPECT_FALSE(m.search(pattern, "ab (ab [a"));
    EXPECT_EQ(m.matchCount(), 0);
    EXPECT_EQ(m.subMatchCount(), 0);
    EXPECT_EQ(m.matchText(1), "");
    EXPECT_EQ(m.subMatchText(1, 1), "");
    EXPECT_EQ(m.replaceMatches("x"), "");
    EXPECT_EQ(m.getPattern(), pattern);
  }
}

TEST(RegexMatcherTest, BeforeTheFirstSearch) {
  RegexMatcher m;
  EXPECT_EQ(m.getPattern(), "");
  EXPECT_EQ(m.replaceMatches("x"), "");
  EXPECT_EQ(m.matchCount(), 0);
  EXPECT_EQ(m.subMatchCount(), 0);
  int offset = 7;
  EXPECT_EQ(m.matchText(1, &offset), "");
  EXPECT_EQ(offset, -1);
}

TEST(RegexMatcherTest, CharsetOfAnHtmlHead) {
  const Text head =
      "<!DOCTYPE html>\r\n<html><head>\r\n<META http-equiv=\"Content-Type\" "
      "content=\"text/html; CharSet=GB2312\">\r\n<title>x</title>";
  RegexMatcher m;
  ASSERT_TRUE(m.search("<meta.+?charset=[^\\w]?([-\\w]+)", head));
  EXPECT_EQ(m.subMatchText(1, 1), "GB2312");
  // The attribute on the next line is out of reach: "." stops at the line break.
  ASSERT_TRUE(m.search("<meta.+?charset=[^\\w]?([-\\w]+)", "<meta name=x>\r\ncharset=utf-8"));
  EXPECT_EQ(m.matchCount(), 0);
}

}  // namespace
}  // namespace vintrel
