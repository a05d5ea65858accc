#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "regex/RegexMatcher.h"
#include "tests/common/Gbk.h"

namespace vintrel {
namespace {

// Compiled patterns are kept per thread; matchers on several threads at once, each with the
// same and with its own patterns, must all see their own results.
TEST(RegexThreadsTest, MatchersOnSeveralThreadsAtOnce) {
  const Text page = testing::Gbk(
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=GBK\">\r\n<p>中文</p>");
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      RegexMatcher m;
      for (int i = 0; i < 300; ++i) {
        const bool ok =
            m.search("<meta.+?charset=[^\\w]?([-\\w]+)", page) && m.subMatchText(1, 1) == "GBK";
        const Text own = "x" + std::to_string(t) + "(\\d+)";
        const Text subject = "x" + std::to_string(t) + std::to_string(i);
        const bool ownOk = m.search(own, subject) && m.subMatchText(1, 1) == std::to_string(i);
        if (!ok || !ownOk) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(RegexThreadsTest, MatcherMadeOnOneThreadSearchesOnAnother) {
  RegexMatcher m;
  ASSERT_TRUE(m.search("(a)b", "xab"));
  std::thread([&] {
    EXPECT_EQ(m.subMatchText(1, 1), "a");
    EXPECT_TRUE(m.search("(c)d", "cd"));
  }).join();
  EXPECT_EQ(m.matchText(1), "cd");
}

}  // namespace
}  // namespace vintrel
