#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

#include "regex/Utf16Units.h"

namespace vintrel::regex {

// Offset of a group that took no part in its match.
inline constexpr std::size_t kUnset = static_cast<std::size_t>(-1);

// One pattern compiled by PCRE2 (16-bit) in the ECMAScript-like dialect. Matching has a time
// budget for the whole search: a pattern that backtracks without end fails instead of hanging.
class CompiledPattern {
 public:
  // nullptr when the engine rejects the pattern.
  static std::unique_ptr<CompiledPattern> compile(Utf16Units pattern, bool ignoreCase,
                                                  bool multiLine);
  ~CompiledPattern();
  CompiledPattern(const CompiledPattern&) = delete;
  CompiledPattern& operator=(const CompiledPattern&) = delete;

  std::size_t groupCount() const;

  // Appends each match as 2 * (groupCount() + 1) offsets in UTF-16 units: start and end of the
  // whole match, then of each group (kUnset for one that took no part). Only the first match
  // unless `global`; after an empty match the next try starts one unit further. False when
  // matching gave up (budget spent, engine limits, too many offsets to keep); `spans` may then
  // hold part of the matches. The subject must be free of surrogates, as every code page 936
  // text is in UTF-16; one that is not is refused with false.
  bool findMatches(Utf16Units subject, bool global, std::chrono::steady_clock::duration budget,
                   std::vector<std::size_t>& spans);

 private:
  struct Impl;
  explicit CompiledPattern(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vintrel::regex
