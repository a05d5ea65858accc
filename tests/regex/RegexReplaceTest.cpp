#include <gtest/gtest.h>

#include <string>

#include "regex/RegexMatcher.h"
#include "tests/common/Gbk.h"

namespace vintrel {
namespace {

using testing::Gbk;
using testing::Utf8;

struct ReplaceCase {
  const char* pattern;  // UTF-8, converted to code page 936
  const char* subject;
  const char* replacement;
  bool global;
  const char* expected;
};

TEST(RegexReplaceTest, ReplacementSyntax) {
  const ReplaceCase cases[] = {
      {"a(b)?", "ABa", "-", true, "--"},
      {"a(b)?", "ABa", "-", false, "-a"},
      {"a", "bcd", "-", true, "bcd"},
      {"a", "", "-", true, ""},
      {"(\\w+)@(\\w+)", "me@host, you@there", "$2 at $1", true, "host at me, there at you"},
      {"b", "abc", "[$&$&]", true, "a[bb]c"},
      {"b", "abc", "[$`]", true, "a[a]c"},
      {"b", "abc", "[$']", true, "a[c]c"},
      {"b", "abc", "[$$]", true, "a[$]c"},
      // What names no group stays as written.
      {"b", "abc", "[$0$1$x$]", true, "a[$0$1$x$]c"},
      {"(b)", "abc", "[$2$00]", true, "a[$2$00]c"},
      // Two digits win when they name a group, else one digit does.
      {"(b)", "abc", "[$10$01]", true, "a[b0b]c"},
      {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", "abcdefghijk", "$11$10$1", true, "kja"},
      // A group that took no part gives empty text.
      {"a(x)?", "a", "[$1]", true, "[]"},
      // Empty matches are replaced at each position, one unit apart.
      {"x*", "ab", "-", true, "-a-b-"},
      {"", "ab", "-", true, "-a-b-"},
      {"x*", "中", "-", true, "-中-"},
      {"文", "中文字", "[$&]", true, "中[文]字"},
      {"(\\w+)", "版本 v2", "「$1」", true, "版本 「v2」"},
      {"$", "a\nb", ";", true, "a;\nb;"},
  };
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " on " + c.subject + " with " + c.replacement);
    for (int pass = 1; pass <= 2; ++pass) {  // interpreted, then as machine code
      SCOPED_TRACE(pass);
      RegexMatcher m;
      ASSERT_TRUE(m.search(Gbk(c.pattern), Gbk(c.subject), false, true, c.global));
      EXPECT_EQ(Utf8(m.replaceMatches(Gbk(c.replacement))), c.expected);
    }
  }
}

TEST(RegexReplaceTest, OmittedReplacementDeletesAndSubjectStaysForReuse) {
  RegexMatcher m;
  ASSERT_TRUE(m.search("\\d", "a1b2"));
  EXPECT_EQ(m.replaceMatches(), "ab");
  EXPECT_EQ(m.replaceMatches("#"), "a#b#");
  EXPECT_EQ(m.matchCount(), 2);
}

}  // namespace
}  // namespace vintrel
