/*
 * Cuts pieces out of code page 936 text around markers: what follows a marker, what precedes it,
 * or what lies between two. Matches come from FindText and FindTextBackward, which count from 1
 * and return -1 on no match; each function turns the position into a 0-based substring, or returns
 * empty text when nothing matches.
 */
#include "text/TextCut.h"

#include "text/TextSearch.h"

namespace vintrel {
namespace {

const Text kQuotePlaceholder = "#\xD2\xFD\xBA\xC5";  // #引号

// Last occurrence lying wholly within the first `limit` bytes; nothing when limit < 1.
int FindWithin(const Text& text, const Text& marker, long long limit, bool ignoreCase) {
  // A limit at or past the end searches the whole text; otherwise start = limit + 1 keeps only
  // matches ending by byte limit.
  if (limit < 1) return -1;
  if (limit >= static_cast<long long>(text.size()))
    return FindTextBackward(text, marker, 0, ignoreCase);
  return FindTextBackward(text, marker, static_cast<int>(limit) + 1, ignoreCase);
}

}  // namespace

Text CapitalizeFirst(const Text& text) {
  // Only a first byte from a to z changes, so empty text and text led by a two-byte character come
  // back unchanged.
  if (text.empty() || text[0] < 'a' || text[0] > 'z') return text;
  Text result = text;
  result[0] = static_cast<char>(result[0] - ('a' - 'A'));
  return result;
}

Text TextRightOf(const Text& text, const Text& marker, int start, bool ignoreCase) {
  const long long size = static_cast<long long>(text.size());
  int at;
  if (start == 0) {
    at = FindTextBackward(text, marker, 0, ignoreCase);
  } else if (start > 0) {
    at = FindWithin(text, marker, size - start, ignoreCase);
  } else {
    // -1 counts as 0 before the direction flips: forward from position 1; -n from position n.
    const long long from = -static_cast<long long>(start);
    at = from > size ? -1 : FindText(text, marker, static_cast<int>(from), ignoreCase);
  }
  if (at < 0) return {};
  // The 1-based match becomes the index just past the marker: in "a=b=c" with marker "=" and start
  // 0, at is 4 and the result is "c".
  return text.substr(static_cast<std::size_t>(at) - 1 + marker.size());
}

Text TextLeftOf(const Text& text, const Text& marker, int start, bool ignoreCase) {
  const long long size = static_cast<long long>(text.size());
  int at;
  if (start >= 0) {
    at = FindText(text, marker, start, ignoreCase);
  } else if (start == -1) {
    at = FindTextBackward(text, marker, 0, ignoreCase);
  } else {
    at = FindWithin(text, marker, size + start, ignoreCase);
  }
  if (at < 0) return {};
  return text.substr(0, static_cast<std::size_t>(at) - 1);
}

Text TextBetween(const Text& text, const Text& startMarker, const Text& endMarker, int start,
                 bool ignoreCase) {
  const Text from = ReplaceAll(startMarker, kQuotePlaceholder, "\"");
  const Text to = ReplaceAll(endMarker, kQuotePlaceholder, "\"");
  const int at = FindText(text, from, start, ignoreCase);
  if (at < 0) return {};
  const std::size_t content = static_cast<std::size_t>(at) - 1 + from.size();
  if (content >= text.size()) return {};
  // The end marker is searched from the first content byte, so adjoining markers give empty text.
  const int end = FindText(text, to, static_cast<int>(content) + 1, ignoreCase);
  if (end < 0 || static_cast<std::size_t>(end) - 1 < content) return {};
  return text.substr(content, static_cast<std::size_t>(end) - 1 - content);
}

}  // namespace vintrel
