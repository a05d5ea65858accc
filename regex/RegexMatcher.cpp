#include "regex/RegexMatcher.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <new>
#include <string>
#include <vector>

#include "regex/CompiledPattern.h"
#include "regex/PatternCache.h"
#include "regex/Replacement.h"
#include "text/CodePage.h"
#include "text/TextSearch.h"

namespace vintrel {
namespace {

const Text kQuotePlaceholder = "#\xD2\xFD\xBA\xC5";  // #引号

// Time a search may take before it gives up: room for linear work over any subject (a match at
// every unit of a megabyte takes a fraction of it), far too little for the exponential
// backtracking of a runaway pattern.
std::chrono::microseconds SearchBudget(std::size_t units) {
  return std::chrono::milliseconds(400) + std::chrono::microseconds(units / 2);
}

// Largest replacement result: "$`" at each of many matches grows with the square of the subject.
constexpr std::size_t kMaxResultUnits = std::size_t{128} << 20;

// UTF-16LE bytes of `text`, with the terminating zero unit (which matching leaves out).
ByteData ToUtf16(const Text& text) { return AnsiToUtf16(text); }

// Bytes of the code page 936 character at `i`, which became one UTF-16 unit: two for a lead
// byte with a valid trail byte, else one (0x80 is the euro sign, broken bytes are one unit each).
std::size_t CharBytes(const Text& text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x81 || lead == 0xFF || i + 1 >= text.size()) return 1;
  const auto trail = static_cast<unsigned char>(text[i + 1]);
  return trail >= 0x40 && trail != 0x7F && trail != 0xFF ? 2 : 1;
}

}  // namespace

struct RegexMatcher::State {
  bool hasEngine = false;
  bool matched = false;  // the last search produced a (possibly empty) match list
  Text pattern;
  Text subject;    // up to its first zero, as the engine saw it
  ByteData utf16;  // the subject as UTF-16LE
  std::size_t groups = 0;
  std::vector<std::size_t> spans;  // 2 * (groups + 1) per match
  // Where the last offset lookup ended, so reading matches in order stays linear.
  mutable std::size_t cursorUnit = 0;
  mutable std::size_t cursorByte = 0;

  regex::Utf16Units units() const { return regex::Utf16Units::withoutTerminator(utf16); }
  std::size_t stride() const { return 2 * (groups + 1); }
  std::size_t count() const { return matched ? spans.size() / stride() : 0; }

  int byteOffsetOf(std::size_t unit) const {
    if (unit < cursorUnit) cursorUnit = cursorByte = 0;
    while (cursorUnit < unit && cursorByte < subject.size()) {
      cursorByte += CharBytes(subject, cursorByte);
      ++cursorUnit;
    }
    return static_cast<int>(std::min<std::size_t>(cursorByte, INT_MAX));
  }

  // The text of span `k` of match `index` (both checked by the caller).
  Text spanText(std::size_t index, std::size_t k, int* byteOffset) const {
    const std::size_t start = spans[index * stride() + 2 * k];
    const std::size_t end = spans[index * stride() + 2 * k + 1];
    if (start == regex::kUnset || start > units().size()) {
      if (byteOffset) *byteOffset = -1;
      return Text();
    }
    if (byteOffset) *byteOffset = byteOffsetOf(start);
    ByteData piece;
    units().appendTo(piece, start, end);
    return Utf16ToAnsi(piece);
  }
};

RegexMatcher::RegexMatcher() : state_(std::make_unique<State>()) {}
RegexMatcher::~RegexMatcher() = default;

bool RegexMatcher::search(const Text& pattern, const Text& subject, bool caseSensitive,
                          bool multiLine, bool global, bool quotePlaceholder) {
  try {
    return searchUnguarded(pattern, subject, caseSensitive, multiLine, global, quotePlaceholder);
  } catch (const std::bad_alloc&) {
    // A subject too large for memory is a failed search, like a rejected pattern.
    const bool hasEngine = state_->hasEngine;
    *state_ = State();
    state_->hasEngine = hasEngine;
    return false;
  }
}

bool RegexMatcher::searchUnguarded(const Text& pattern, const Text& subject, bool caseSensitive,
                                   bool multiLine, bool global, bool quotePlaceholder) {
  State& s = *state_;
  s = State();
  s.hasEngine = true;
  const ByteData patternUtf16 =
      ToUtf16(quotePlaceholder ? ReplaceAll(pattern, kQuotePlaceholder, "\"") : pattern);
  s.pattern = Utf16ToAnsi(patternUtf16);
  s.subject = subject.substr(0, subject.find('\0'));
  s.utf16 = ToUtf16(s.subject);
  const auto compiled = regex::CachedPattern(regex::Utf16Units::withoutTerminator(patternUtf16),
                                             !caseSensitive, multiLine);
  if (!compiled) return false;
  s.groups = compiled->groupCount();
  if (!compiled->findMatches(s.units(), global, SearchBudget(s.units().size()), s.spans)) {
    s.spans.clear();
    return false;
  }
  s.matched = true;
  return true;
}

Text RegexMatcher::getPattern() const { return state_->hasEngine ? state_->pattern : Text(); }

Text RegexMatcher::replaceMatches(const Text& replacement) {
  try {
    return replaceUnguarded(replacement);
  } catch (const std::bad_alloc&) {
    return Text();
  }
}

Text RegexMatcher::replaceUnguarded(const Text& replacement) const {
  const State& s = *state_;
  if (!s.matched) return Text();
  const ByteData withBytes = ToUtf16(replacement);
  const regex::Utf16Units with = regex::Utf16Units::withoutTerminator(withBytes);
  const regex::Utf16Units subject = s.units();
  // Measured first, so an oversized result fails before any memory is spent on it.
  std::size_t length = subject.size();
  for (std::size_t m = 0; m < s.count(); ++m) {
    const std::size_t* spans = &s.spans[m * s.stride()];
    length -= spans[1] - spans[0];
    length += regex::ReplacementLength(with, subject, spans, s.groups);
    if (length > kMaxResultUnits) return Text();
  }
  ByteData out;
  out.reserve(2 * length);
  std::size_t copied = 0;
  for (std::size_t m = 0; m < s.count(); ++m) {
    const std::size_t* spans = &s.spans[m * s.stride()];
    subject.appendTo(out, copied, spans[0]);
    regex::AppendReplacement(out, with, subject, spans, s.groups);
    copied = spans[1];
  }
  subject.appendTo(out, copied, subject.size());
  return Utf16ToAnsi(out);
}

int RegexMatcher::matchCount() const {
  return static_cast<int>(std::min<std::size_t>(state_->count(), INT_MAX));
}

Text RegexMatcher::matchText(int index, int* byteOffset) const {
  if (index < 1 || index > matchCount()) {
    if (byteOffset) *byteOffset = -1;
    return Text();
  }
  return state_->spanText(static_cast<std::size_t>(index - 1), 0, byteOffset);
}

Text RegexMatcher::subMatchText(int matchIndex, int groupIndex, int* byteOffset) const {
  if (matchIndex < 1 || matchIndex > matchCount() || groupIndex < 1 ||
      groupIndex > subMatchCount()) {
    if (byteOffset) *byteOffset = -1;
    return Text();
  }
  return state_->spanText(static_cast<std::size_t>(matchIndex - 1),
                          static_cast<std::size_t>(groupIndex), byteOffset);
}

int RegexMatcher::subMatchCount() const {
  return state_->count() > 0 ? static_cast<int>(state_->groups) : 0;
}

}  // namespace vintrel
