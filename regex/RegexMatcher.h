#pragma once

#include <memory>

#include "text/Text.h"

namespace vintrel {

// Regular expressions over code page 936 text, in an ECMAScript-like dialect: \w \d \s are
// ASCII, "." does not match CR or LF, lazy quantifiers and backreferences work, \uXXXX and \xXX
// escapes are understood. Matching runs on the UTF-16 form of the texts.
//
// Match and group indexes start at 1. Byte offsets are zero-based positions in the subject; an
// index out of range, or a group that took no part, yields empty text and offset -1.
class RegexMatcher {
 public:
  RegexMatcher();
  ~RegexMatcher();
  RegexMatcher(const RegexMatcher&) = delete;
  RegexMatcher& operator=(const RegexMatcher&) = delete;

  // Compiles `pattern` and collects its matches in `subject` (all of them when `global`, else
  // the first). With `quotePlaceholder`, "#引号" in the pattern stands for a double quote.
  // False when the pattern is rejected or matching gives up (a runaway pattern fails after a
  // bounded time instead of hanging, matches too many to keep fail too); true otherwise, even
  // without any match.
  bool search(const Text& pattern, const Text& subject, bool caseSensitive = false,
              bool multiLine = true, bool global = true, bool quotePlaceholder = false);
  // The pattern of the last search (placeholder replaced); empty before the first search.
  Text getPattern() const;
  // The last subject with the matches of the last search replaced. The replacement understands
  // $1..$99, $&, $`, $' and $$. Empty before the first search, after a failed one and when the
  // result would exceed 128 Mi characters.
  Text replaceMatches(const Text& replacement = Text());
  int matchCount() const;
  Text matchText(int index, int* byteOffset = nullptr) const;
  Text subMatchText(int matchIndex, int groupIndex, int* byteOffset = nullptr) const;
  // Capture groups of the pattern when there is at least one match, else 0.
  int subMatchCount() const;

 private:
  struct State;
  bool searchUnguarded(const Text& pattern, const Text& subject, bool caseSensitive, bool multiLine,
                       bool global, bool quotePlaceholder);
  Text replaceUnguarded(const Text& replacement) const;
  std::unique_ptr<State> state_;
};

}  // namespace vintrel
