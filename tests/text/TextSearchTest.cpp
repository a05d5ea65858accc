/*
 * Checks the byte-string search helpers (forward and backward find, contains, split, replace, trim
 * and caseless compare) on texts in which a byte of 0x80 or more opens a two-byte character. Such
 * a character's second byte may look like ASCII. Table-driven suites pin single behaviours with
 * labelled rows. A randomized test then compares FindText and FindTextBackward with ReferenceFind,
 * a slow scan that walks one character at a time. Positions are 1-based and -1 means not found.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/common/Gbk.h"
#include "text/TextSearch.h"

namespace vintrel {
namespace {

// 0x81 0x41 is one double-byte character whose second byte is the letter "A".
const Text kLeadA = "\x81\x41";

// Row for FindText. start is a 1-based byte position, and values below 1 act as 1.
struct FindCase {
  const char* label;
  Text text;
  Text needle;
  int start;
  bool ignoreCase;
  int expected;
};

void PrintTo(const FindCase& c, std::ostream* os) { *os << c.label; }

class FindTextTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindTextTest, FindsFirstOccurrenceFromStart) {
  const FindCase& c = GetParam();
  EXPECT_EQ(FindText(c.text, c.needle, c.start, c.ignoreCase), c.expected);
}

// An empty needle is found at the start position only while that position lies inside the text, so
// "abc" from 4 and an empty text give -1. In kLeadA + "xA", "A" is found at 4, not 2, because byte
// 2 is the second half of the first character.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindTextTest,
    ::testing::Values(
        FindCase{"first occurrence", "abcabc", "bc", 0, false, 2},
        FindCase{"start skips earlier occurrence", "abcabc", "bc", 3, false, 5},
        FindCase{"start on the occurrence", "abcabc", "bc", 5, false, 5},
        FindCase{"negative start means 1", "abcabc", "a", -7, false, 1},
        FindCase{"start at the last byte", "abc", "c", 3, false, 3},
        FindCase{"start beyond the text", "abc", "c", 4, false, -1},
        FindCase{"needle longer than the rest", "abc", "bcd", 0, false, -1},
        FindCase{"exact case by default", "Content-Type", "type", 0, false, -1},
        FindCase{"ascii case folded", "Content-Type", "type", 0, true, 9},
        FindCase{"needle upper, text lower", "charset=utf-8", "CHARSET=", 0, true, 1},
        FindCase{"empty needle finds position 1", "abc", "", 0, false, 1},
        FindCase{"empty needle in an empty range", "abc", "", 4, false, -1},
        FindCase{"empty text", "", "a", 0, false, -1},
        FindCase{"empty needle in empty text", "", "", 0, false, -1},
        FindCase{"second byte of a double-byte char is skipped", kLeadA + "xA", "A", 0, false, 4},
        FindCase{"only a second byte holds the needle", kLeadA, "A", 0, false, -1},
        FindCase{"folding never reaches a second byte", kLeadA, "a", 0, true, -1},
        FindCase{"double-byte needle", "x" + kLeadA + "y", kLeadA, 0, false, 2},
        FindCase{"double-byte needle with folding", "x" + kLeadA + "y", kLeadA, 0, true, 2},
        FindCase{"trail byte not folded in needle", "x\x81\x61y", kLeadA, 0, true, -1},
        FindCase{"chinese text", "\xCB\xD1\xCB\xF7\xD2\xFD\xBA\xC5", "\xD2\xFD", 0, false,
                 5},  // 搜索引号, 引
        FindCase{"match across two characters is no match", "\xCB\xD1\xCB\xF7", "\xD1\xCB", 0,
                 false, -1}));  // 搜索: 搜's tail + 索's head

// Row for FindTextBackward. Start 0 searches the whole text, start n the first n - 1 bytes, and 1
// or below leaves nothing to search.
struct BackwardCase {
  const char* label;
  Text text;
  Text needle;
  int start;
  int expected;
};

void PrintTo(const BackwardCase& c, std::ostream* os) { *os << c.label; }

class FindTextBackwardTest : public ::testing::TestWithParam<BackwardCase> {};

TEST_P(FindTextBackwardTest, FindsLastOccurrenceWithinRange) {
  const BackwardCase& c = GetParam();
  EXPECT_EQ(FindTextBackward(c.text, c.needle, c.start), c.expected);
}

// A match must end inside the range. For "abcabc" with start 6, only 5 bytes count, so the "bc" at
// 5..6 is out and 2 is found. Start 7 covers all 6 bytes and finds 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindTextBackwardTest,
    ::testing::Values(BackwardCase{"whole text", "a=b=c", "=", 0, 4},
                      BackwardCase{"range of the first 3 bytes", "a=b=c", "=", 4, 2},
                      BackwardCase{"occurrence must lie wholly inside", "abcabc", "bc", 6, 2},
                      BackwardCase{"occurrence ending at the limit", "abcabc", "bc", 7, 5},
                      BackwardCase{"start beyond length + 1 is the whole text", "abc", "c", 99, 3},
                      BackwardCase{"start 1 finds nothing", "abc", "a", 1, -1},
                      BackwardCase{"negative start finds nothing", "abc", "a", -3, -1},
                      BackwardCase{"empty needle", "abc", "", 0, 1},
                      BackwardCase{"empty needle, empty range", "abc", "", 1, -1},
                      BackwardCase{"second byte skipped", "A" + kLeadA, "A", 0, 1},
                      BackwardCase{"only a second byte", kLeadA + kLeadA, "A", 0, -1}));

TEST(FindTextBackwardTest, FoldsAsciiCaseOnRequest) {
  // "Set-Cookie: a" fills 13 bytes and CR LF two more, so the lower-case header starts at 16, the
  // last match once case is folded.
  EXPECT_EQ(FindTextBackward("Set-Cookie: a\r\nset-cookie: b", "SET-COOKIE", 0, true), 16);
  EXPECT_EQ(FindTextBackward("Set-Cookie: a\r\nset-cookie: b", "SET-COOKIE", 0, false), -1);
}

TEST(ContainsTextTest, UsesTheSameRules) {
  EXPECT_TRUE(ContainsText("keep-alive", "ALIVE", true));
  EXPECT_FALSE(ContainsText("keep-alive", "ALIVE"));
  EXPECT_FALSE(ContainsText(kLeadA, "A"));
}

struct SplitCase {
  const char* label;
  Text text;
  Text separator;
  TextList expected;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.label; }

class SplitTextTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTextTest, Splits) {
  const SplitCase& c = GetParam();
  EXPECT_EQ(SplitText(c.text, c.separator), c.expected);
}

// "A: 1\r\nB: 2\r\n\r\n" splits into "A: 1", "B: 2", "" and "". Only the final empty piece is
// dropped, which leaves three. An empty text yields no pieces, while a lone separator yields one
// empty piece.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTextTest,
    ::testing::Values(SplitCase{"plain", "a; b; c", "; ", {"a", "b", "c"}},
                      SplitCase{"empty text gives no pieces", "", "; ", {}},
                      SplitCase{"no separator", "abc", "; ", {"abc"}},
                      SplitCase{"one trailing empty piece dropped", "a; b; ", "; ", {"a", "b"}},
                      SplitCase{"inner empty pieces kept", "a; ; b", "; ", {"a", "", "b"}},
                      SplitCase{"only the last empty piece dropped", "a; ; ", "; ", {"a", ""}},
                      SplitCase{"leading separator", "; a", "; ", {"", "a"}},
                      SplitCase{"separator alone", "; ", "; ", {""}},
                      SplitCase{"crlf lines", "A: 1\r\nB: 2\r\n\r\n", "\r\n", {"A: 1", "B: 2", ""}},
                      SplitCase{"empty separator keeps the text", "abc", "", {"abc"}},
                      SplitCase{"double-byte char is not cut",
                                "x" + kLeadA + "yAz",
                                "A",
                                {"x" + kLeadA + "y", "z"}},
                      SplitCase{"double-byte separator",
                                "a\xA3\xAC"
                                "b\xA3\xAC"
                                "c",
                                "\xA3\xAC",
                                {"a", "b", "c"}}));  // ，

struct ReplaceCase {
  const char* label;
  Text text;
  Text from;
  Text to;
  bool ignoreCase;
  Text expected;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.label; }

class ReplaceAllTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAllTest, Replaces) {
  const ReplaceCase& c = GetParam();
  EXPECT_EQ(ReplaceAll(c.text, c.from, c.to, c.ignoreCase), c.expected);
}

// Matches are taken left to right without overlap, and inserted text is not searched again. "aaa"
// with "aa" to "b" turns the first two bytes into "b" and keeps the third.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceAllTest,
    ::testing::Values(ReplaceCase{"every occurrence", "a-b-c", "-", "+", false, "a+b+c"},
                      ReplaceCase{"replacement not rescanned", "aaa", "a", "aa", false, "aaaaaa"},
                      ReplaceCase{"left to right, no overlap", "aaa", "aa", "b", false, "ba"},
                      ReplaceCase{"removal", "%41%42", "%", "", false, "4142"},
                      ReplaceCase{"case folded", "aXbxc", "x", "-", true, "a-b-c"},
                      ReplaceCase{"exact case", "aXbxc", "x", "-", false, "aXb-c"},
                      ReplaceCase{"empty from leaves text", "abc", "", "x", false, "abc"},
                      ReplaceCase{"nothing found", "abc", "z", "x", false, "abc"},
                      ReplaceCase{"second byte untouched", kLeadA + "A", "A", "B", false,
                                  kLeadA + "B"},
                      ReplaceCase{"quote placeholder", "a=#\xD2\xFD\xBA\xC5", "#\xD2\xFD\xBA\xC5",
                                  "\"", false, "a=\""}));  // #引号

struct TrimCase {
  const char* label;
  Text text;
  Text expected;
};

void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.label; }

class TrimBlanksTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimBlanksTest, Trims) { EXPECT_EQ(TrimBlanks(GetParam().text), GetParam().expected); }

// Blanks are the ASCII space and the two-byte A1 A1 character. They are removed from both ends,
// only on character boundaries.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrimBlanksTest,
    ::testing::Values(TrimCase{"ascii blanks", "  a b  ", "a b"},
                      TrimCase{"full-width blanks", "\xA1\xA1 a \xA1\xA1", "a"},
                      TrimCase{"only blanks", " \xA1\xA1 ", ""}, TrimCase{"empty", "", ""},
                      TrimCase{"tab and line break stay", "\ta\r\n", "\ta\r\n"},
                      // B0 A1 is one character (啊); its A1 and the next A1 are no blank.
                      TrimCase{"A1 A1 across characters is no blank", "x\xB0\xA1\xA1",
                               "x\xB0\xA1\xA1"},
                      TrimCase{"chinese kept", "\xA1\xA1\xCB\xD1\xA1\xA1", "\xCB\xD1"}));

// Letters fold only when they are not second bytes, so 0x81 0x41 and 0x81 0x61 differ.
TEST(EqualsIgnoreCaseTest, FoldsAsciiLettersOnly) {
  EXPECT_TRUE(EqualsIgnoreCase("Content-Length", "content-LENGTH"));
  EXPECT_TRUE(EqualsIgnoreCase("", ""));
  EXPECT_FALSE(EqualsIgnoreCase("abc", "abcd"));
  EXPECT_FALSE(EqualsIgnoreCase("\x81\x41", "\x81\x61"));  // trail bytes compared exactly
  EXPECT_FALSE(EqualsIgnoreCase("[", "{"));                // not letters
  EXPECT_TRUE(EqualsIgnoreCase(testing::Gbk("搜索Abc"), testing::Gbk("搜索aBC")));
}

// The searches find candidates by plain byte search and then check character boundaries. Compare
// them on random texts, rich in lead bytes and letters, with a scan that steps one character at a
// time from the first byte.
int ReferenceFind(const Text& text, const Text& needle, std::size_t from, std::size_t limit,
                  bool ignoreCase, bool last) {
  // Folds ASCII upper-case letters by adding 32: 'A' (65) becomes 'a' (97).
  auto fold = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
  // With last set, the scan keeps overwriting this, so the right-most match within limit is
  // returned.
  int found = -1;
  // Steps over whole characters, two bytes at a lead byte, so no candidate starts on a second
  // byte. The condition keeps each candidate wholly inside limit.
  for (std::size_t i = 0; i + needle.size() <= limit;
       i += static_cast<unsigned char>(text[i]) >= 0x80 ? 2 : 1) {
    // from is a 0-based offset. Earlier positions are walked but not tested, which keeps the
    // stepping aligned to characters.
    if (i < from) continue;
    bool match = true;
    bool trail = false;
    for (std::size_t k = 0; k < needle.size() && match; ++k) {
      const unsigned char t = text[i + k];
      const unsigned char n = needle[k];
      // trail marks a needle byte that follows a lead byte; it is compared exactly even when case
      // is ignored. So needle 0x81 'A' never matches text 0x81 'a'.
      match = (ignoreCase && !trail) ? fold(t) == fold(n) : t == n;
      trail = !trail && n >= 0x80;
    }
    if (match) {
      found = static_cast<int>(i) + 1;
      if (!last) return found;
    }
  }
  return found;
}

TEST(SearchAgreementTest, MatchesCharacterByCharacterScan) {
  // Three of the seven bytes are 0x80 or more, so random texts often hold lead bytes followed by
  // letters or by other high bytes.
  const unsigned char alphabet[] = {'A', 'a', 'b', ';', 0x81, 0xA1, 0xCB};
  // A fixed seed makes each round repeat identically, and the round number in the trace names a
  // failing one.
  std::mt19937 random(20240611);
  auto randomText = [&](std::size_t length) {
    Text text;
    for (std::size_t i = 0; i < length; ++i) {
      text += static_cast<char>(alphabet[random() % sizeof alphabet]);
    }
    return text;
  };
  for (int round = 0; round < 3000; ++round) {
    const Text text = randomText(random() % 40);
    // Needles are whole characters, as every caller's are.
    const char* const characters[] = {"A",
                                      "a",
                                      ";",
                                      "\x81"
                                      "A",
                                      "\xA1\xA1",
                                      "\xCB\x81",
                                      "\x81;"};
    // One to three characters: up to six bytes, across the short-needle and the long-needle scan.
    Text needle;
    for (int k = 1 + static_cast<int>(random() % 3); k > 0; --k) needle += characters[random() % 7];
    const bool ignoreCase = random() % 2 == 0;
    // Backward start from 0 to 5: 0 is the whole text, 1 an empty range, and 2 to 5 the first 1 to
    // 4 bytes.
    const int start = static_cast<int>(random() % 6);
    SCOPED_TRACE(::testing::Message() << "round " << round);
    // Forward from the first byte and from a start found by an earlier search.
    EXPECT_EQ(FindText(text, needle, 0, ignoreCase),
              ReferenceFind(text, needle, 0, text.size(), ignoreCase, false));
    const int first = FindText(text, needle, 0, ignoreCase);
    if (first > 0) {
      // next is the 1-based position just past the first match. A two-byte needle at 3 gives 5,
      // which the reference takes as 0-based offset 4.
      const int next = first + static_cast<int>(needle.size());
      EXPECT_EQ(FindText(text, needle, next, ignoreCase),
                ReferenceFind(text, needle, next - 1, text.size(), ignoreCase, false));
    }
    // Turns the backward start into a byte count clamped to the text length. Start 0 means the
    // whole text.
    const std::size_t limit =
        start == 0 ? text.size() : std::min<std::size_t>(start - 1, text.size());
    EXPECT_EQ(FindTextBackward(text, needle, start, ignoreCase),
              start == 1 ? -1 : ReferenceFind(text, needle, 0, limit, ignoreCase, true));
  }
}

}  // namespace
}  // namespace vintrel
