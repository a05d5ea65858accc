// Regular expressions with fuzzed patterns, subjects and replacements: every reported match and
// group must be the subject's own bytes at the reported offset, "$&" must give the subject back,
// and a repeated search must find the same.
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"
#include "regex/RegexMatcher.h"
#include "text/CodePage.h"

using vintrel::Text;

namespace {

// Whether the subject survives the trip through UTF-16 unchanged, so matched text can be compared
// with its bytes.
bool RoundTrips(const Text& subject) {
  return subject.find('\0') == Text::npos &&
         vintrel::Utf16ToAnsi(vintrel::AnsiToUtf16(subject)) == subject;
}

void CheckPiece(const Text& subject, const Text& piece, int offset, bool exact) {
  if (offset < 0) {
    FUZZ_CHECK(piece.empty());
    return;
  }
  FUZZ_CHECK(static_cast<std::size_t>(offset) <= subject.size());
  if (exact)
    FUZZ_CHECK(subject.compare(static_cast<std::size_t>(offset), piece.size(), piece) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const vintrel::fuzz::FuzzInput input(data, size, 3);
  const Text& pattern = input.fields[0];
  const Text& subject = input.fields[1];
  const Text& replacement = input.fields[2];

  vintrel::RegexMatcher matcher;
  const bool ok =
      matcher.search(pattern, subject, input.flag(0), input.flag(1), input.flag(2), input.flag(3));
  const int count = matcher.matchCount();
  FUZZ_CHECK(count >= 0);
  if (!ok) {
    FUZZ_CHECK(count == 0);
    FUZZ_CHECK(matcher.replaceMatches(replacement).empty());
    return 0;
  }
  FUZZ_CHECK(input.flag(2) || count <= 1);
  const bool exact = RoundTrips(subject);
  const int groups = matcher.subMatchCount();
  FUZZ_CHECK(groups >= 0);
  FUZZ_CHECK(count > 0 || groups == 0);
  for (int i = 0; i <= count + 1; ++i) {
    int offset = -2;
    const Text text = matcher.matchText(i, &offset);
    if (i == 0 || i > count) {
      FUZZ_CHECK(text.empty() && offset == -1);
      continue;
    }
    CheckPiece(subject, text, offset, exact);
    for (int g = 0; g <= groups + 1; ++g) {
      int groupOffset = -2;
      const Text group = matcher.subMatchText(i, g, &groupOffset);
      if (g == 0 || g > groups) {
        FUZZ_CHECK(group.empty() && groupOffset == -1);
        continue;
      }
      CheckPiece(subject, group, groupOffset, exact);
    }
  }
  if (exact) {
    FUZZ_CHECK(matcher.replaceMatches("$&") == subject);
    // Matches never overlap, so removing them takes away exactly their bytes.
    std::size_t matched = 0;
    for (int i = 1; i <= count; ++i) matched += matcher.matchText(i).size();
    FUZZ_CHECK(matcher.replaceMatches("").size() == subject.size() - matched);
  }
  {
    // A short subject's first search is interpreted, a repeated one runs as machine code; both
    // must find the same (a search that gives up may do so either time).
    vintrel::RegexMatcher again;
    if (again.search(pattern, subject, input.flag(0), input.flag(1), input.flag(2),
                     input.flag(3))) {
      FUZZ_CHECK(again.matchCount() == count);
      for (int i = 1; i <= count; ++i) {
        int offset = -2;
        int againOffset = -2;
        FUZZ_CHECK(again.matchText(i, &againOffset) == matcher.matchText(i, &offset) &&
                   againOffset == offset);
        for (int g = 1; g <= groups; ++g) {
          FUZZ_CHECK(again.subMatchText(i, g, &againOffset) ==
                         matcher.subMatchText(i, g, &offset) &&
                     againOffset == offset);
        }
      }
    }
  }
  if (input.flag(2) && count > 0) {
    // Without the global flag the search stops at the same first match.
    int offset = -1;
    const Text first = matcher.matchText(1, &offset);
    vintrel::RegexMatcher single;
    if (single.search(pattern, subject, input.flag(0), input.flag(1), false, input.flag(3))) {
      int singleOffset = -1;
      FUZZ_CHECK(single.matchCount() == 1);
      FUZZ_CHECK(single.matchText(1, &singleOffset) == first && singleOffset == offset);
    }
  }
  if (count == 0 && exact) {
    FUZZ_CHECK(matcher.replaceMatches(replacement) == subject);
  }
  matcher.replaceMatches(replacement);
  return 0;
}
