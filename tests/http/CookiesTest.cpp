/*
 * Checks the cookie helpers by their results. MergeCookies puts the incoming items first, then the
 * existing items whose names are not among them, drops items whose text ends in =deleted, and
 * joins everything with "; ". A parameterized table covers the merge rules, and plain tests check
 * the cases that need more than one call as well as the smaller helpers.
 */
#include <gtest/gtest.h>

#include "http/Cookies.h"

namespace vintrel {
namespace {

struct MergeCase {
  const char* label;
  Text existing;
  Text incoming;
  Text expected;
};

// Lets gtest name a failing row by its label instead of dumping the struct's bytes.
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.label; }

class MergeCookiesTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeCookiesTest, Merges) {
  const MergeCase& c = GetParam();
  EXPECT_EQ(MergeCookies(c.existing, c.incoming), c.expected);
}

// Trace of the first row: incoming b=3 and c=4 lead, existing b=2 loses to b=3, and a=1 follows,
// giving "b=3; c=4; a=1". On the existing side a repeated name keeps only its first item, while
// incoming items collapse only when they are identical.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeCookiesTest,
    ::testing::Values(
        MergeCase{"incoming replaces and leads", "a=1; b=2", "b=3; c=4", "b=3; c=4; a=1"},
        MergeCase{"deletion removes the old cookie", "a=1; b=2", "b=deleted", "a=1"},
        MergeCase{"deletion of an unknown cookie", "a=1", "z=deleted", "a=1"},
        MergeCase{"first of repeated existing names survives", "a=1; a=2", "", "a=1"},
        MergeCase{"identical items collapse", "a=1", "a=1", "a=1"},
        MergeCase{"identical incoming items collapse", "", "a=1; a=1", "a=1"},
        MergeCase{"different incoming items of one name stay", "", "a=1; a=2", "a=1; a=2"},
        MergeCase{"names differ in case", "ID=1", "id=2", "id=2; ID=1"},
        MergeCase{"trailing semicolon", "a=1;", "", "a=1"},
        MergeCase{"trailing semicolon and blanks", "a=1;  ", "", "a=1"},
        MergeCase{"trailing semicolon, merged", "a=1; b=2;", "c=3", "c=3; a=1; b=2"},
        MergeCase{"full-width blanks trimmed",
                  "\xA1\xA1"
                  "a=1\xA1\xA1",
                  "", "a=1"},
        MergeCase{"blanks around names", "a=1", " a =2", "a =2"},
        MergeCase{"item without value", "flag; a=1", "flag", "flag; a=1"},
        MergeCase{"ending in =deleted", "", "x=y=deleted; b=1", "b=1"},
        MergeCase{"deletion marker is case-sensitive", "", "x=DELETED", "x=DELETED"},
        MergeCase{"old order kept after new items", "a=1; b=2; c=3", "b=9", "b=9; a=1; c=3"},
        MergeCase{"both empty", "", "", ""}, MergeCase{"blanks only", "  ", "\xA1\xA1", ""},
        MergeCase{"everything deleted", "a=1", "a=deleted", ""},
        MergeCase{"chinese values travel as they are", "n=\xCB\xD1", "m=\xCB\xF7",
                  "m=\xCB\xF7; n=\xCB\xD1"}));  // 搜, 索

// A caller string written without the blank after ";" holds two cookies; a merge must not
// fold b into a's value and then drop it when a is replaced.
TEST(MergeCookiesTest, SemicolonWithoutBlankSeparatesItems) {
  // Even without a blank, the ";" splits the items, so a=1 is replaced by a=5 and b=2 stays behind
  // it, joined again with "; ".
  EXPECT_EQ(MergeCookies("a=1;b=2", "a=5"), "a=5; b=2");
  EXPECT_EQ(MergeCookies("a=1;b=2", ""), "a=1; b=2");
  EXPECT_EQ(MergeCookies("a=1;b=2", "b=deleted"), "a=1");
}

// a=deleted removes a, b=4 replaces b, and d=5 is new. The result then comes back unchanged when
// merged with nothing or with itself.
TEST(MergeCookiesTest, ResultMergesAgainUnchanged) {
  const Text once = MergeCookies("a=1; b=2; c=3", "b=4; d=5; a=deleted");
  EXPECT_EQ(once, "b=4; d=5; c=3");
  EXPECT_EQ(MergeCookies(once, ""), once);
  EXPECT_EQ(MergeCookies(once, once), once);
}

// Names are trimmed of ASCII and full-width blanks and end at the first =. An item without = is
// all name, and an item that starts with = has the empty name.
TEST(CookieNameTest, TakesTrimmedTextBeforeFirstEquals) {
  EXPECT_EQ(CookieName("a=1"), "a");
  EXPECT_EQ(CookieName(" sid =x=y"), "sid");
  EXPECT_EQ(CookieName("\xA1\xA1name\xA1\xA1=v"), "name");
  EXPECT_EQ(CookieName("flag"), "flag");
  EXPECT_EQ(CookieName(" flag "), "flag");
  EXPECT_EQ(CookieName("=v"), "");
  EXPECT_EQ(CookieName(""), "");
}

// Each item's name is trimmed but compared case-sensitively, so " B =2" matches "B" but not "b". A
// whole item such as "a=1" is never a name.
TEST(HasCookieNameTest, ComparesNamesExactly) {
  const TextList items = {"a=1", " B =2", "c"};
  EXPECT_TRUE(HasCookieName(items, "a"));
  EXPECT_TRUE(HasCookieName(items, "B"));
  EXPECT_TRUE(HasCookieName(items, "c"));
  EXPECT_FALSE(HasCookieName(items, "b"));
  EXPECT_FALSE(HasCookieName(items, "a=1"));
  EXPECT_FALSE(HasCookieName({}, ""));
}

// The first of each identical piece is kept, in order. "x,y,,x," splits into x, y, empty, x,
// empty, which keeps x, y and one empty piece, so the result ends in the separator. An empty
// separator leaves the text whole.
TEST(RemoveDuplicateItemsTest, KeepsFirstOfIdenticalPieces) {
  EXPECT_EQ(RemoveDuplicateItems("a; b; a; c; b", "; "), "a; b; c");
  EXPECT_EQ(RemoveDuplicateItems("a; A", "; "), "a; A");
  EXPECT_EQ(RemoveDuplicateItems("x,y,,x,", ","), "x,y,");
  EXPECT_EQ(RemoveDuplicateItems("", "; "), "");
  EXPECT_EQ(RemoveDuplicateItems("abc", "; "), "abc");
  EXPECT_EQ(RemoveDuplicateItems("abc", ""), "abc");
}

// Positions count from 1, and -1 means absent. The empty string matches the empty entry at 4.
TEST(IndexOfItemTest, FindsFirstEqualEntryFromOne) {
  const TextList list = {"a", "b", "a", ""};
  EXPECT_EQ(IndexOfItem(list, "a"), 1);
  EXPECT_EQ(IndexOfItem(list, "b"), 2);
  EXPECT_EQ(IndexOfItem(list, ""), 4);
  EXPECT_EQ(IndexOfItem(list, "A"), -1);
  EXPECT_EQ(IndexOfItem({}, "a"), -1);
}

}  // namespace
}  // namespace vintrel
