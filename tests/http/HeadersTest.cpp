/*
 * Checks two header helpers on small blocks. NormalizeHeaderNames runs through a table of labelled
 * cases fed to one parameterized test, and GetHeaderValue runs through fixed lookups. Together the
 * cases pin down which lines survive normalization and how a name is matched when its value is
 * read.
 */
#include <gtest/gtest.h>

#include "http/Headers.h"

namespace vintrel {
namespace {

struct NormalizeCase {
  const char* label;
  Text block;
  Text expected;
};

// GoogleTest finds this overload by argument lookup and prints only the label, so a failing case
// is named by its label rather than by its raw, partly non-ASCII bytes.
void PrintTo(const NormalizeCase& c, std::ostream* os) { *os << c.label; }

class NormalizeHeaderNamesTest : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeHeaderNamesTest, CapitalizesEachWordOfTheName) {
  EXPECT_EQ(NormalizeHeaderNames(GetParam().block), GetParam().expected);
}

// Only the first letter of each dash-separated word of the name is upper-cased; the rest of the
// name and all of the value keep their bytes. A byte of 0x81 or above takes the next byte with it:
// in "\x81\x61-b" the 0x61 stays lower case, and in "\x81-a" the dash is taken, so "a" starts no
// word.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeHeaderNamesTest,
    ::testing::Values(
        NormalizeCase{"one word", "content-type: text/html", "Content-Type: text/html"},
        NormalizeCase{"value keeps its case", "x-requested-with: a-b", "X-Requested-With: a-b"},
        NormalizeCase{"upper case stays", "ACCEPT: */*", "ACCEPT: */*"},
        NormalizeCase{"rest of a word keeps its case", "cONTENT-lENGTH: 1", "CONTENT-LENGTH: 1"},
        NormalizeCase{"trailing line breaks and empty line dropped", "host: a\r\naccept: b\r\n\r\n",
                      "Host: a\r\nAccept: b"},
        NormalizeCase{"line without colon dropped", "host: a\r\nbroken\r\nreferer: c",
                      "Host: a\r\nReferer: c"},
        NormalizeCase{"no colon at all", "no colon\r\nhere", ""},
        NormalizeCase{"empty block", "", ""},
        NormalizeCase{"name ending in a dash keeps it", "x-: 1", "X-: 1"},
        NormalizeCase{"double dash", "a--b: 1", "A--B: 1"},
        NormalizeCase{"only the first colon splits", "host: a:b-c", "Host: a:b-c"},
        NormalizeCase{"empty name", ": v", ": v"},
        NormalizeCase{"no blank after colon", "user-agent:X", "User-Agent:X"},
        NormalizeCase{"double-byte name untouched", "\xCB\xD1-a: 1", "\xCB\xD1-A: 1"},  // 搜
        NormalizeCase{"a second byte is no letter", "\x81\x61-b: 1", "\x81\x61-B: 1"},
        NormalizeCase{"a second byte is no dash", "\x81-a: 1", "\x81-a: 1"}));

TEST(GetHeaderValueTest, ReadsValueOfNamedLine) {
  EXPECT_EQ(GetHeaderValue("Host: a\r\nConnection: keep-alive", "Connection"), "keep-alive");
  EXPECT_EQ(GetHeaderValue("Connection: close\r\n", "Connection"), "close");
  EXPECT_EQ(GetHeaderValue("Host: a\r\nConnection: keep-alive", "Host"), "a");
}

TEST(GetHeaderValueTest, NameIsCaseSensitive) {
  EXPECT_EQ(GetHeaderValue("Host: a\r\nConnection: keep-alive", "connection"), "");
}

// The first line starting with "Accept" is the Accept-Language one, which has no ": " right after
// the name, so the lookup gives an empty value instead of moving on to the later Accept line.
TEST(GetHeaderValueTest, OnlyFirstLineStartingWithTheNameIsRead) {
  EXPECT_EQ(GetHeaderValue("Accept-Language: zh-cn\r\nAccept: */*", "Accept"), "");
  EXPECT_EQ(GetHeaderValue("Accept: */*\r\nAccept-Language: zh-cn", "Accept"), "*/*");
}

// A colon with no blank after it counts as a miss, and an empty value reads as empty.
TEST(GetHeaderValueTest, MissingHeaderOrValue) {
  EXPECT_EQ(GetHeaderValue("Host: a", "Connection"), "");
  EXPECT_EQ(GetHeaderValue("", "Connection"), "");
  EXPECT_EQ(GetHeaderValue("Connection:close", "Connection"), "");
  EXPECT_EQ(GetHeaderValue("Connection: ", "Connection"), "");
}

}  // namespace
}  // namespace vintrel
