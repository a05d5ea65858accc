#include "regex/Replacement.h"

#include "regex/CompiledPattern.h"

namespace vintrel::regex {
namespace {

int DigitAt(Utf16Units text, std::size_t i) {
  if (i >= text.size() || text[i] < u'0' || text[i] > u'9') return -1;
  return text[i] - u'0';
}

void AppendGroup(ByteData& out, Utf16Units subject, const std::size_t* spans, std::size_t group) {
  const std::size_t start = spans[2 * group];
  if (start == kUnset) return;
  subject.appendTo(out, start, spans[2 * group + 1]);
}

}  // namespace

void AppendReplacement(ByteData& out, Utf16Units replacement, Utf16Units subject,
                       const std::size_t* spans, std::size_t groupCount) {
  std::size_t i = 0;
  // Runs of plain units are copied as they are.
  std::size_t plainFrom = 0;
  auto flushPlain = [&](std::size_t to) { replacement.appendTo(out, plainFrom, to); };
  while (i < replacement.size()) {
    if (replacement[i] != u'$' || i + 1 == replacement.size()) {
      ++i;
      continue;
    }
    flushPlain(i);
    const char16_t next = replacement[i + 1];
    std::size_t used = 2;
    if (next == u'$') {
      plainFrom = i + 1;  // the second "$" is copied as plain text
      i += 2;
      continue;
    } else if (next == u'&') {
      AppendGroup(out, subject, spans, 0);
    } else if (next == u'`') {
      subject.appendTo(out, 0, spans[0]);
    } else if (next == u'\'') {
      subject.appendTo(out, spans[1], subject.size());
    } else if (const int first = DigitAt(replacement, i + 1); first >= 0) {
      // Two digits win when they name a group; "$10" with one group is group 1 then "0".
      const int second = DigitAt(replacement, i + 2);
      const std::size_t two = second >= 0 ? static_cast<std::size_t>(first * 10 + second) : 0;
      const auto one = static_cast<std::size_t>(first);
      if (two >= 1 && two <= groupCount) {
        AppendGroup(out, subject, spans, two);
        used = 3;
      } else if (one >= 1 && one <= groupCount) {
        AppendGroup(out, subject, spans, one);
      } else {
        used = 0;  // the "$" stays as written
      }
    } else {
      used = 0;
    }
    if (used == 0) {
      plainFrom = i;
      ++i;
    } else {
      i += used;
      plainFrom = i;
    }
  }
  flushPlain(replacement.size());
}

}  // namespace vintrel::regex
