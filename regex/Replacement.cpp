#include "regex/Replacement.h"

#include <algorithm>

#include "regex/CompiledPattern.h"

namespace vintrel::regex {
namespace {

int DigitAt(Utf16Units text, std::size_t i) {
  if (i >= text.size() || text[i] < u'0' || text[i] > u'9') return -1;
  return text[i] - u'0';
}

// Walks the replacement and hands each piece of the result to `emit(source, start, end)`:
// units [start, end) of either the replacement or the subject.
template <typename Emit>
void Expand(Utf16Units replacement, Utf16Units subject, const std::size_t* spans,
            std::size_t groupCount, Emit&& emit) {
  auto group = [&](std::size_t g) {
    if (spans[2 * g] != kUnset) emit(subject, spans[2 * g], spans[2 * g + 1]);
  };
  std::size_t plainFrom = 0;  // start of the run of units copied as they are
  std::size_t i = 0;
  while (i < replacement.size()) {
    if (replacement[i] != u'$' || i + 1 == replacement.size()) {
      ++i;
      continue;
    }
    const char16_t next = replacement[i + 1];
    std::size_t used = 2;
    if (next == u'$') {
      emit(replacement, plainFrom, i + 1);  // up to and with the first "$"
      plainFrom = i + 2;
      i += 2;
      continue;
    }
    if (next == u'&') {
      emit(replacement, plainFrom, i);
      group(0);
    } else if (next == u'`') {
      emit(replacement, plainFrom, i);
      emit(subject, 0, spans[0]);
    } else if (next == u'\'') {
      emit(replacement, plainFrom, i);
      emit(subject, spans[1], subject.size());
    } else if (const int first = DigitAt(replacement, i + 1); first >= 0) {
      // Two digits win when they name a group; "$10" with one group is group 1 then "0".
      const int second = DigitAt(replacement, i + 2);
      const std::size_t two = second >= 0 ? static_cast<std::size_t>(first * 10 + second) : 0;
      const auto one = static_cast<std::size_t>(first);
      if (two >= 1 && two <= groupCount) {
        emit(replacement, plainFrom, i);
        group(two);
        used = 3;
      } else if (one >= 1 && one <= groupCount) {
        emit(replacement, plainFrom, i);
        group(one);
      } else {
        used = 0;
      }
    } else {
      used = 0;
    }
    if (used == 0) {
      ++i;  // the "$" stays as written, in the plain run
    } else {
      i += used;
      plainFrom = i;
    }
  }
  emit(replacement, plainFrom, replacement.size());
}

}  // namespace

std::size_t ReplacementLength(Utf16Units replacement, Utf16Units subject, const std::size_t* spans,
                              std::size_t groupCount) {
  std::size_t length = 0;
  Expand(replacement, subject, spans, groupCount,
         [&](Utf16Units source, std::size_t start, std::size_t end) {
           end = std::min(end, source.size());
           if (start < end) length += end - start;
         });
  return length;
}

void AppendReplacement(ByteData& out, Utf16Units replacement, Utf16Units subject,
                       const std::size_t* spans, std::size_t groupCount) {
  Expand(replacement, subject, spans, groupCount,
         [&](Utf16Units source, std::size_t start, std::size_t end) {
           source.appendTo(out, start, end);
         });
}

}  // namespace vintrel::regex
