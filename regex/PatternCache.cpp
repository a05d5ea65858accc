/*
 * Keeps the few most recently used compiled patterns per thread, keyed by the pattern's UTF-16LE
 * bytes and both flags. A hit moves its entry to the front; a miss compiles, stores only successes
 * at the front and drops the oldest entry past eight.
 */
#include "regex/PatternCache.h"

#include <algorithm>
#include <list>

namespace vintrel::regex {
namespace {

constexpr std::size_t kCapacity = 8;

struct Entry {
  ByteData pattern;  // UTF-16LE
  bool ignoreCase;
  bool multiLine;
  std::shared_ptr<CompiledPattern> compiled;
};

}  // namespace

std::shared_ptr<CompiledPattern> CachedPattern(Utf16Units pattern, bool ignoreCase,
                                               bool multiLine) {
  thread_local std::list<Entry> entries;  // most recently used first
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    // The entry holds two bytes per unit, so the byte size is checked against 2 * units before
    // comparing bytes.
    if (it->ignoreCase == ignoreCase && it->multiLine == multiLine &&
        it->pattern.size() == 2 * pattern.size() &&
        std::equal(it->pattern.begin(), it->pattern.end(), pattern.bytes())) {
      // splice relinks the node without copying, so `it` stays valid and still names the moved
      // entry.
      entries.splice(entries.begin(), entries, it);
      return it->compiled;
    }
  }
  std::shared_ptr<CompiledPattern> compiled =
      CompiledPattern::compile(pattern, ignoreCase, multiLine);
  // Rejected patterns are not kept: they cost one failed compilation each time.
  if (!compiled) return nullptr;
  entries.push_front(Entry{ByteData(pattern.bytes(), pattern.bytes() + 2 * pattern.size()),
                           ignoreCase, multiLine, compiled});
  if (entries.size() > kCapacity) entries.pop_back();
  return compiled;
}

}  // namespace vintrel::regex
