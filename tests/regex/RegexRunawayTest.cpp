#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "regex/RegexMatcher.h"

namespace vintrel {
namespace {

using Clock = std::chrono::steady_clock;

// Runs `m.search` and reports how long it took.
template <typename... Args>
double SecondsFor(RegexMatcher& m, bool& result, Args&&... args) {
  const auto start = Clock::now();
  result = m.search(std::forward<Args>(args)...);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

Text Runs(std::size_t runLength, char separator, std::size_t total) {
  Text text;
  while (text.size() < total) text += Text(runLength, 'a') + separator;
  return text;
}

struct RunawayCase {
  const char* name;
  Text pattern;
  Text subject;
  // Empty when the search must fail; otherwise a fast machine may finish within the budget and
  // must then report this match.
  Text matchIfFinished = Text();
};

TEST(RegexRunawayTest, CatastrophicPatternsFailWithinASecond) {
  const RunawayCase cases[] = {
      // Each subject holds what the pattern requires ("b", "x"), out of reach, so the engine
      // cannot rule the match out before backtracking.
      {"nested quantifier", "(a+)+b", Text(40, 'a') + "cb"},
      {"words and blanks", "^(\\w+\\s?)*$", Text(40, 'a') + "!"},
      // Each start position stays under the engine's usual match limit of ten million steps;
      // together they would run for minutes. With runs of 12 each one is cheap enough to stay
      // on the fast path, with runs of 18 each one goes over to the guarded path.
      {"nested quantifier over many cheap start positions", "(a+)+b", Runs(12, 'c', 200000) + "ab",
       "ab"},
      {"nested quantifier over many costly start positions", "(a+)+b",
       Runs(18, 'c', 200000) + "ab"},
      {"backreference explosion", "(\\w*)*\\1x", Text(5000, 'w') + "-x"},
  };
  for (const RunawayCase& c : cases) {
    SCOPED_TRACE(c.name);
    RegexMatcher m;
    bool result = true;
    const double seconds = SecondsFor(m, result, c.pattern, c.subject);
    EXPECT_LT(seconds, 1.0);
    if (result && !c.matchIfFinished.empty()) {
      ASSERT_EQ(m.matchCount(), 1);
      EXPECT_EQ(m.matchText(1), c.matchIfFinished);
    } else {
      EXPECT_FALSE(result);
      EXPECT_EQ(m.matchCount(), 0);
      EXPECT_TRUE(m.replaceMatches("x").empty());
    }
    // The object is fit for the next search.
    ASSERT_TRUE(m.search("a+", "baa"));
    EXPECT_EQ(m.matchText(1), "aa");
  }
}

TEST(RegexRunawayTest, HeavyButFiniteMatchesStillSucceed) {
  RegexMatcher m;
  // A lazy scan across a long line takes more steps than the fast path allows per start.
  const Text line = "a" + Text(300000, 'x') + "b";
  ASSERT_TRUE(m.search("a.*?b", line + "\n" + line));
  ASSERT_EQ(m.matchCount(), 2);
  EXPECT_EQ(m.matchText(2).size(), line.size());
  // Deep backtracking state for one long match.
  const Text pairs = [] {
    Text t;
    for (int i = 0; i < 100000; ++i) t += "ab";
    return t + "c";
  }();
  ASSERT_TRUE(m.search("(a|b)*c", pairs));
  ASSERT_EQ(m.matchCount(), 1);
  EXPECT_EQ(m.matchText(1).size(), pairs.size());
  EXPECT_EQ(m.subMatchText(1, 1), "b");
}

TEST(RegexRunawayTest, ResultsTooLargeFailInsteadOfExhaustingMemory) {
  const Text subject(64 * 1024, 'a');
  RegexMatcher m;
  // "$`" at every match grows with the square of the subject: about 8 G characters here.
  ASSERT_TRUE(m.search(".", subject));
  EXPECT_TRUE(m.replaceMatches("$`$`$`$`").empty());
  EXPECT_EQ(m.replaceMatches("$&"), subject);
  // Hundreds of groups at every position: more offsets than a search may keep.
  Text manyGroups;
  for (int i = 0; i < 300; ++i) manyGroups += "()";
  EXPECT_FALSE(m.search(manyGroups, subject));
  EXPECT_EQ(m.matchCount(), 0);
  ASSERT_TRUE(m.search(manyGroups, "ab"));
  EXPECT_EQ(m.matchCount(), 3);
  EXPECT_EQ(m.subMatchCount(), 300);
}

TEST(RegexRunawayTest, ManyMatchesOverALargeSubject) {
  Text subject;
  for (int i = 0; i < 100000; ++i) subject += "k" + std::to_string(i % 10) + "; ";
  // The backreference keeps the second pattern interpreted, where each of the many calls into
  // the engine must not cost time in proportion to the rest of the subject.
  for (const char* pattern : {"k(\\d)", "k(\\d)(?!\\1)"}) {
    SCOPED_TRACE(pattern);
    RegexMatcher m;
    ASSERT_TRUE(m.search(pattern, subject));
    ASSERT_EQ(m.matchCount(), 100000);
    int offset = 0;
    EXPECT_EQ(m.subMatchText(100000, 1, &offset), "9");
    EXPECT_EQ(offset, static_cast<int>(subject.size()) - 3);
  }
}

}  // namespace
}  // namespace vintrel
