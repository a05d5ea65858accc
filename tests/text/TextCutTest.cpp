/*
 * Checks the marker-based cutting helpers on byte strings in which a byte of 0x80 or more opens a
 * two-byte character. Each parameterized suite holds a table of labelled rows. Its test body
 * passes one row's fields straight to the function and compares the result with the row's expected
 * text, so a new case needs only a new row. Positions are 1-based, and every row that expects no
 * match expects an empty text.
 */
#include <gtest/gtest.h>

#include "tests/common/Gbk.h"
#include "text/TextCut.h"

namespace vintrel {
namespace {

// One row of the TextRightOf and TextLeftOf tables. start is passed through unchanged, so its sign
// and size choose which occurrence the cut is made at.
struct CutCase {
  const char* label;
  Text text;
  Text marker;
  int start;
  bool ignoreCase;
  Text expected;
};

// gtest finds this overload by argument-dependent lookup and prints only the label, so a failing
// row is named by its label instead of its raw bytes.
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.label; }

class TextRightOfTest : public ::testing::TestWithParam<CutCase> {};

// For "a=b=c" with start 2, only the first 5 - 2 = 3 bytes "a=b" are searched. The last "=" there
// is at 2, so "b=c" is kept. Start 4 leaves only "a", which gives an empty text.
TEST_P(TextRightOfTest, CutsAfterChosenMarker) {
  const CutCase& c = GetParam();
  EXPECT_EQ(TextRightOf(c.text, c.marker, c.start, c.ignoreCase), c.expected);
}

// Start 0: last occurrence; n: last within the first length-n bytes; -1: first; -n: first from n.
INSTANTIATE_TEST_SUITE_P(
    StartPositions, TextRightOfTest,
    ::testing::Values(CutCase{"omitted start takes the last", "a=b=c", "=", 0, false, "c"},
                      CutCase{"-1 takes the first", "a=b=c", "=", -1, false, "b=c"},
                      CutCase{"2 leaves the last two bytes out", "a=b=c", "=", 2, false, "b=c"},
                      CutCase{"1 leaves the last byte out", "a=b=c", "=", 1, false, "c"},
                      CutCase{"n too large finds nothing", "a=b=c", "=", 4, false, ""},
                      CutCase{"n equal to length finds nothing", "a=b=c", "=", 5, false, ""},
                      CutCase{"n beyond length finds nothing", "a=b=c", "=", 6, false, ""},
                      CutCase{"-3 searches forward from 3", "a=b=c=d", "=", -3, false, "c=d"},
                      CutCase{"-2 searches forward from 2", "a=b=c", "=", -2, false, "b=c"},
                      CutCase{"-n beyond length finds nothing", "a=b", "=", -9, false, ""},
                      CutCase{"marker ends the text", "a=", "=", 0, false, ""},
                      CutCase{"not found", "abc", "=", 0, false, ""},
                      CutCase{"empty text", "", "=", 0, false, ""},
                      CutCase{"case folded", "Key: A; key: b", "KEY: ", 0, true, "b"},
                      CutCase{"exact case", "Key: A; key: b", "Key: ", 0, false, "A; key: b"},
                      CutCase{"second byte is no marker", "a=\x81=", "=", 0, false, "\x81="}));

class TextLeftOfTest : public ::testing::TestWithParam<CutCase> {};

// For "Name: v: w" with start 6, the forward search skips the ": " at 5 and finds the one at 8,
// keeping "Name: v". With -2 on "a=b=c=", the first 4 bytes are searched, the last "=" is at 4,
// and "a=b" is kept.
TEST_P(TextLeftOfTest, CutsBeforeChosenMarker) {
  const CutCase& c = GetParam();
  EXPECT_EQ(TextLeftOf(c.text, c.marker, c.start, c.ignoreCase), c.expected);
}

// Start 0: first; n: first from n; -1: last; -n: last within the first length-n bytes.
INSTANTIATE_TEST_SUITE_P(
    StartPositions, TextLeftOfTest,
    ::testing::Values(CutCase{"omitted start takes the first", "Name: v: w", ": ", 0, false,
                              "Name"},
                      CutCase{"-1 takes the last", "Name: v: w", ": ", -1, false, "Name: v"},
                      CutCase{"n searches forward from n", "Name: v: w", ": ", 6, false, "Name: v"},
                      CutCase{"-2 leaves the last two bytes out", "a=b=c=", "=", -2, false, "a=b"},
                      CutCase{"-n too large finds nothing", "a=b", "=", -3, false, ""},
                      CutCase{"n beyond length finds nothing", "a=b", "=", 4, false, ""},
                      CutCase{"marker starts the text", ": v", ": ", 0, false, ""},
                      CutCase{"not found", "abc", ":", 0, false, ""},
                      CutCase{"case folded", "abXcd", "x", 0, true, "ab"},
                      CutCase{"double-byte char not cut", "\x81:a:b", ":", 0, false, "\x81:a"}));

// Row for TextBetween. The closing marker counts only after the opening one, as the row with ";"
// before "Set-Cookie:" shows.
struct BetweenCase {
  const char* label;
  Text text;
  Text from;
  Text to;
  int start;
  bool ignoreCase;
  Text expected;
};

void PrintTo(const BetweenCase& c, std::ostream* os) { *os << c.label; }

class TextBetweenTest : public ::testing::TestWithParam<BetweenCase> {};

TEST_P(TextBetweenTest, CutsBetweenMarkers) {
  const BetweenCase& c = GetParam();
  EXPECT_EQ(TextBetween(c.text, c.from, c.to, c.start, c.ignoreCase), c.expected);
}

// Markers built with this text match a double quote in the searched text: "a=" plus it finds a="
// inside x a="v" y.
const Text kQuote = "#\xD2\xFD\xBA\xC5";  // #引号

// With start 2 on "<1><2>", the "<" at 1 is skipped and the one at 4 is used, giving "2". In the
// last row, 0x81 makes "\x81]" one character, so the first "]" that counts is the final byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextBetweenTest,
    ::testing::Values(
        BetweenCase{"keeps the leading blank", "Set-Cookie: id=7; path=/", "Set-Cookie:", ";", 0,
                    false, " id=7"},
        BetweenCase{"no end marker after the start", "Set-Cookie: id=7", "Set-Cookie:", ";", 0,
                    false, ""},
        BetweenCase{"end marker only before the start", "; Set-Cookie: id=7", "Set-Cookie:", ";", 0,
                    false, ""},
        BetweenCase{"no start marker", "id=7;", "Set-Cookie:", ";", 0, false, ""},
        BetweenCase{"end right after start", "[]", "[", "]", 0, false, ""},
        BetweenCase{"empty end marker", "a[b]c", "[", "", 0, false, ""},
        BetweenCase{"start marker ends the text", "abc[", "[", "]", 0, false, ""},
        BetweenCase{"placeholder is a double quote", "x a=\"v\" y", "a=" + kQuote, kQuote, 0, false,
                    "v"},
        BetweenCase{"placeholder literal not searched", "a=#", "a=" + kQuote, "", 0, false, ""},
        BetweenCase{"start position skips the first", "<1><2>", "<", ">", 2, false, "2"},
        BetweenCase{"start below 1 means 1", "<1><2>", "<", ">", -5, false, "1"},
        BetweenCase{"case folded markers", "<META charset=gbk>", "charset=", ">", 0, true, "gbk"},
        BetweenCase{"exact case markers", "<META CHARSET=gbk>", "charset=", ">", 0, false, ""},
        BetweenCase{"double-byte content", "[\xCB\xD1\xCB\xF7]", "[", "]", 0, false,
                    "\xCB\xD1\xCB\xF7"},  // 搜索
        BetweenCase{"end marker in a second byte skipped", "[\x81]x]", "[", "]", 0, false,
                    "\x81]x"}));

// Only a leading ASCII a-z byte changes, and the rest is left alone. A digit, an empty text or a
// double-byte first character pass through as they are.
TEST(CapitalizeFirstTest, UpperCasesOnlyALeadingAsciiLetter) {
  EXPECT_EQ(CapitalizeFirst("content"), "Content");
  EXPECT_EQ(CapitalizeFirst("Content"), "Content");
  EXPECT_EQ(CapitalizeFirst("cONTENT"), "CONTENT");
  EXPECT_EQ(CapitalizeFirst(""), "");
  EXPECT_EQ(CapitalizeFirst("1a"), "1a");
  EXPECT_EQ(CapitalizeFirst("\xCB\xD1"
                            "a"),
            "\xCB\xD1"
            "a");  // 搜a
}

}  // namespace
}  // namespace vintrel
