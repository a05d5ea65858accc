#include "regex/Replacement.h"

#include "regex/CompiledPattern.h"

namespace vintrel::regex {
namespace {

int DigitAt(std::u16string_view text, std::size_t i) {
  if (i >= text.size() || text[i] < u'0' || text[i] > u'9') return -1;
  return text[i] - u'0';
}

void AppendGroup(std::u16string& out, std::u16string_view subject, const std::size_t* spans,
                 std::size_t group) {
  const std::size_t start = spans[2 * group];
  const std::size_t end = spans[2 * group + 1];
  if (start == kUnset || end <= start || end > subject.size()) return;
  out.append(subject.substr(start, end - start));
}

}  // namespace

void AppendReplacement(std::u16string& out, std::u16string_view replacement,
                       std::u16string_view subject, const std::size_t* spans,
                       std::size_t groupCount) {
  const std::size_t matchStart = spans[0];
  const std::size_t matchEnd = spans[1];
  std::size_t i = 0;
  while (i < replacement.size()) {
    const char16_t c = replacement[i];
    if (c != u'$' || i + 1 == replacement.size()) {
      out.push_back(c);
      ++i;
      continue;
    }
    const char16_t next = replacement[i + 1];
    if (next == u'$') {
      out.push_back(u'$');
      i += 2;
    } else if (next == u'&') {
      AppendGroup(out, subject, spans, 0);
      i += 2;
    } else if (next == u'`') {
      out.append(subject.substr(0, matchStart));
      i += 2;
    } else if (next == u'\'') {
      if (matchEnd < subject.size()) out.append(subject.substr(matchEnd));
      i += 2;
    } else if (const int first = DigitAt(replacement, i + 1); first >= 0) {
      // Two digits win when they name a group; "$10" with one group is group 1 then "0".
      const int second = DigitAt(replacement, i + 2);
      const std::size_t two = second >= 0 ? static_cast<std::size_t>(first * 10 + second) : 0;
      const auto one = static_cast<std::size_t>(first);
      if (two >= 1 && two <= groupCount) {
        AppendGroup(out, subject, spans, two);
        i += 3;
      } else if (one >= 1 && one <= groupCount) {
        AppendGroup(out, subject, spans, one);
        i += 2;
      } else {
        out.push_back(u'$');
        ++i;
      }
    } else {
      out.push_back(u'$');
      ++i;
    }
  }
}

}  // namespace vintrel::regex
