#include "text/TextSearch.h"

#include <string.h>  // memmem

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace vintrel {
namespace {

// Width of the character that starts with byte b: a byte >= 0x80 leads a two-byte character.
inline std::size_t CharWidth(unsigned char b) { return b >= 0x80 ? 2 : 1; }

inline unsigned char FoldAscii(unsigned char b) {
  return (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b + ('a' - 'A')) : b;
}

// Compares a needle with the bytes at `at`. Trail bytes of double-byte characters are compared
// exactly even when folding, so 0x81 0x41 never equals 0x81 0x61. Folds as it goes rather than
// keeping a folded copy: most needles are a few bytes and searched once.
class Matcher {
 public:
  Matcher(std::string_view needle, bool ignoreCase)
      : needle_(reinterpret_cast<const unsigned char*>(needle.data())),
        size_(needle.size()),
        ignoreCase_(ignoreCase) {}

  std::size_t size() const { return size_; }

  bool At(const unsigned char* p) const {
    if (!ignoreCase_) return std::memcmp(p, needle_, size_) == 0;
    for (std::size_t k = 0; k < size_; ++k) {
      const unsigned char b = needle_[k];
      if (b >= 0x80 && k + 1 < size_) {
        // A lead byte has no case, and its trail byte is compared as it stands.
        if (p[k] != b || p[k + 1] != needle_[k + 1]) return false;
        ++k;
      } else if (FoldAscii(p[k]) != FoldAscii(b)) {
        return false;
      }
    }
    return true;
  }

  const unsigned char& first() const { return needle_[0]; }
  unsigned char foldedFirst() const { return ignoreCase_ ? FoldAscii(needle_[0]) : needle_[0]; }

 private:
  const unsigned char* needle_;
  std::size_t size_;
  bool ignoreCase_;
};

// Whether `at` starts a character, given that `known` <= `at` does. Every byte below 0x80 ends a
// character (it is a single byte or a second byte), so only the run of bytes >= 0x80 just before
// `at` matters: they pair up from its start, and `at` is a boundary when the run is even.
inline bool IsBoundary(const unsigned char* p, std::size_t known, std::size_t at) {
  std::size_t k = at;
  while (k > known && p[k - 1] >= 0x80) --k;
  return (at - k) % 2 == 0;
}

constexpr std::size_t kShortNeedle = 4;

// Next offset >= from where the needle's bytes match, boundaries not yet considered.
inline std::size_t NextCandidate(const unsigned char* p, std::size_t from, std::size_t last,
                                 const Matcher& m, bool ignoreCase) {
  if (!ignoreCase) {
    if (m.size() == 1) {
      const void* hit = std::memchr(p + from, m.first(), last + 1 - from);
      return hit == nullptr ? Text::npos : static_cast<const unsigned char*>(hit) - p;
    }
    if (m.size() <= kShortNeedle) {
      // A line break and the like: memchr to the first byte, then a few compares. At most
      // kShortNeedle compares per text byte, so the scan stays linear.
      for (std::size_t at = from; at <= last; ++at) {
        const void* hit = std::memchr(p + at, m.first(), last + 1 - at);
        if (hit == nullptr) return Text::npos;
        at = static_cast<const unsigned char*>(hit) - p;
        if (m.At(p + at)) return at;
      }
      return Text::npos;
    }
    const void* hit = memmem(p + from, last + m.size() - from, &m.first(), m.size());
    return hit == nullptr ? Text::npos : static_cast<const unsigned char*>(hit) - p;
  }
  // Candidates are the needle's first byte in either case, each found with memchr: far fewer
  // steps than folding every byte of the text.
  const unsigned char lower = m.foldedFirst();
  const unsigned char upper =
      lower >= 'a' && lower <= 'z' ? static_cast<unsigned char>(lower - ('a' - 'A')) : lower;
  auto find = [&](unsigned char c, std::size_t at) -> std::size_t {
    if (at > last) return Text::npos;
    const void* hit = std::memchr(p + at, c, last + 1 - at);
    return hit == nullptr ? Text::npos : static_cast<const unsigned char*>(hit) - p;
  };
  std::size_t nextLower = find(lower, from);
  std::size_t nextUpper = upper == lower ? Text::npos : find(upper, from);
  for (;;) {
    const std::size_t at = std::min(nextLower, nextUpper);
    if (at == Text::npos) return Text::npos;
    if (m.At(p + at)) return at;
    if (at == nextLower) {
      nextLower = find(lower, at + 1);
    } else {
      nextUpper = find(upper, at + 1);
    }
  }
}

// First match that starts on a character boundary, scanning from `from` (taken as a boundary).
// Candidates come from a plain byte search; each is then checked against the run of double-byte
// lead bytes before it, never looking back past the previous candidate, so the scan is linear.
std::size_t ScanForward(const unsigned char* p, std::size_t size, std::size_t from,
                        const Matcher& m, bool ignoreCase) {
  const std::size_t n = m.size();
  if (n > size || from > size - n) return Text::npos;
  const std::size_t last = size - n;
  std::size_t known = from;
  for (std::size_t i = from; i <= last;) {
    const std::size_t at = NextCandidate(p, i, last, m, ignoreCase);
    if (at == Text::npos) return Text::npos;
    if (IsBoundary(p, known, at)) return at;
    // `at` is the second byte of a character, so the next byte starts one.
    known = i = at + 1;
  }
  return Text::npos;
}

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

int FindText(std::string_view text, std::string_view needle, int start, bool ignoreCase) {
  const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
  if (from >= text.size()) return -1;
  if (needle.empty()) return 1;
  Matcher m(needle, ignoreCase);
  std::size_t at = ScanForward(Bytes(text), text.size(), from, m, ignoreCase);
  return at == Text::npos ? -1 : static_cast<int>(at + 1);
}

int FindTextBackward(std::string_view text, std::string_view needle, int start, bool ignoreCase) {
  std::size_t limit = text.size();
  if (start != 0) {
    if (start <= 1) return -1;
    limit = std::min(limit, static_cast<std::size_t>(start) - 1);
  }
  if (limit == 0) return -1;
  if (needle.empty()) return 1;
  if (needle.size() > limit) return -1;
  // Scan from the left so that character boundaries are known; keep the last match.
  Matcher m(needle, ignoreCase);
  const unsigned char* p = Bytes(text);
  std::size_t found = Text::npos;
  for (std::size_t at = ScanForward(p, limit, 0, m, ignoreCase); at != Text::npos;
       at = ScanForward(p, limit, at + CharWidth(p[at]), m, ignoreCase)) {
    found = at;
  }
  return found == Text::npos ? -1 : static_cast<int>(found + 1);
}

bool ContainsText(std::string_view text, std::string_view needle, bool ignoreCase) {
  return FindText(text, needle, 1, ignoreCase) != -1;
}

std::vector<std::string_view> SplitTextViews(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  if (text.empty()) return pieces;
  if (separator.empty()) {
    pieces.push_back(text);
    return pieces;
  }
  // Header blocks, the usual text here, have a handful of lines: one allocation for them.
  pieces.reserve(16);
  Matcher m(separator, false);
  const unsigned char* p = Bytes(text);
  std::size_t pos = 0;
  for (std::size_t at = ScanForward(p, text.size(), 0, m, false); at != Text::npos;
       at = ScanForward(p, text.size(), pos, m, false)) {
    pieces.push_back(text.substr(pos, at - pos));
    pos = at + separator.size();
  }
  // One empty piece after a trailing separator does not count.
  if (pos < text.size()) pieces.push_back(text.substr(pos));
  return pieces;
}

TextList SplitText(std::string_view text, std::string_view separator) {
  const std::vector<std::string_view> views = SplitTextViews(text, separator);
  return TextList(views.begin(), views.end());
}

Text ReplaceAll(const Text& text, const Text& from, const Text& to, bool ignoreCase) {
  if (from.empty() || text.size() < from.size()) return text;
  Matcher m(from, ignoreCase);
  const unsigned char* p = Bytes(text);
  Text result;
  std::size_t pos = 0;
  for (std::size_t at = ScanForward(p, text.size(), 0, m, ignoreCase); at != Text::npos;
       at = ScanForward(p, text.size(), pos, m, ignoreCase)) {
    if (result.empty()) result.reserve(text.size());
    result.append(text, pos, at - pos);
    result.append(to);
    pos = at + from.size();
  }
  if (pos == 0) return text;
  result.append(text, pos);
  return result;
}

Text TrimBlanks(const Text& text) {
  const unsigned char* p = Bytes(text);
  const std::size_t size = text.size();
  auto blankWidth = [&](std::size_t i) -> std::size_t {
    if (p[i] == ' ') return 1;
    if (p[i] == 0xA1 && i + 1 < size && p[i + 1] == 0xA1) return 2;
    return 0;
  };
  std::size_t begin = 0;
  while (begin < size) {
    std::size_t w = blankWidth(begin);
    if (w == 0) break;
    begin += w;
  }
  // Walk forward so that a trailing A1 A1 is only taken when it is a whole character.
  std::size_t end = begin;
  for (std::size_t i = begin; i < size;) {
    std::size_t w = blankWidth(i);
    if (w != 0) {
      i += w;
      continue;
    }
    i = std::min(size, i + CharWidth(p[i]));
    end = i;
  }
  return text.substr(begin, end - begin);
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return Matcher(b, true).At(Bytes(a));
}

}  // namespace vintrel
