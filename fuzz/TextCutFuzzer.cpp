// Text searching and cutting, and header-name normalisation, against a plain character-stepping
// scan and the shapes their results must have.
#include <algorithm>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"
#include "http/Headers.h"
#include "text/TextCut.h"
#include "text/TextSearch.h"

using vintrel::Text;
using vintrel::TextList;

namespace {

// ASCII-only lower-casing: bytes from 0x80 up come back unchanged.
unsigned char Fold(unsigned char b) { return (b >= 'A' && b <= 'Z') ? b + ('a' - 'A') : b; }

// Whether the needle's bytes are at `at`, second bytes of its double-byte characters compared
// exactly.
bool MatchesAt(const Text& text, std::size_t at, const Text& needle, bool ignoreCase) {
  if (at + needle.size() > text.size()) return false;
  for (std::size_t k = 0; k < needle.size(); ++k) {
    const auto n = static_cast<unsigned char>(needle[k]);
    const auto t = static_cast<unsigned char>(text[at + k]);
    if (!ignoreCase) {
      if (n != t) return false;
      continue;
    }
    if (Fold(n) != Fold(t)) return false;
    // With case ignored, a byte of 0x80 or more takes the next needle byte with it and compares it
    // exactly. This means a second byte in the A to Z range is never folded.
    if (n >= 0x80 && k + 1 < needle.size()) {
      ++k;
      if (needle[k] != text[at + k]) return false;
    }
  }
  return true;
}

// Steps one character at a time from `from`; positions are 0-based here.
long long ReferenceFind(const Text& text, const Text& needle, std::size_t from, std::size_t limit,
                        bool ignoreCase) {
  // The step is taken from the text's own byte, so positions stay on character starts. A step past
  // the end fails the i + size <= limit test and ends the loop.
  for (std::size_t i = from; i + needle.size() <= limit;
       i += static_cast<unsigned char>(text[i]) >= 0x80 ? 2 : 1) {
    if (MatchesAt(text, i, needle, ignoreCase)) return static_cast<long long>(i);
  }
  return -1;
}

// Maps a 1-based start (below 1 means the beginning) to a 1-based result, or -1. For example,
// "abcabc" with needle "c" and start 4 scans from index 3, finds index 5 and gives 6. An empty
// needle gives 1 when the start lies inside the text.
int ExpectedFind(const Text& text, const Text& needle, int start, bool ignoreCase) {
  const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
  if (from >= text.size()) return -1;
  if (needle.empty()) return 1;
  const long long at = ReferenceFind(text, needle, from, text.size(), ignoreCase);
  return at < 0 ? -1 : static_cast<int>(at + 1);
}

// Start 0 searches the whole text. Otherwise a match must end before the 1-based start, and starts
// of 1 and below find nothing. For example, "abcabc" with "bc" and start 6 limits the scan to 5
// bytes, so the last hit is index 1, giving 2.
int ExpectedFindBackward(const Text& text, const Text& needle, int start, bool ignoreCase) {
  std::size_t limit = text.size();
  if (start != 0) {
    if (start <= 1) return -1;
    limit = std::min(limit, static_cast<std::size_t>(start) - 1);
  }
  if (limit == 0) return -1;
  if (needle.empty()) return 1;
  long long last = -1;
  for (std::size_t i = 0; i + needle.size() <= limit;
       i += static_cast<unsigned char>(text[i]) >= 0x80 ? 2 : 1) {
    if (MatchesAt(text, i, needle, ignoreCase)) last = static_cast<long long>(i);
  }
  return last < 0 ? -1 : static_cast<int>(last + 1);
}

// Compares byte by byte with only ASCII letters folded.
bool SameIgnoringCase(const Text& a, const Text& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Fold(static_cast<unsigned char>(a[i])) != Fold(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

void CheckSearch(const Text& text, const Text& needle, int start, bool ignoreCase) {
  FUZZ_CHECK(vintrel::FindText(text, needle, start, ignoreCase) ==
             ExpectedFind(text, needle, start, ignoreCase));
  FUZZ_CHECK(vintrel::FindTextBackward(text, needle, start, ignoreCase) ==
             ExpectedFindBackward(text, needle, start, ignoreCase));
}

// Empty text must split into no pieces. Joining the pieces with the separator must rebuild the
// text, allowing one trailing separator to have been dropped.
void CheckSplit(const Text& text, const Text& separator) {
  const TextList pieces = vintrel::SplitText(text, separator);
  if (text.empty()) {
    FUZZ_CHECK(pieces.empty());
    return;
  }
  Text joined;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) joined += separator;
    joined += pieces[i];
    // A piece holds no separator on a character boundary of its own.
    if (!separator.empty()) FUZZ_CHECK(vintrel::FindText(pieces[i], separator) == -1);
  }
  FUZZ_CHECK(joined == text || joined + separator == text);
  FUZZ_CHECK(vintrel::ReplaceAll(text, separator, separator) == text);
}

// A non-empty left cut must be a prefix followed by the marker, and a right cut a suffix preceded
// by it. The literal between check runs only with exact case and markers free of the tested byte
// sequence. CapitalizeFirst may change only the first byte.
void CheckCutting(const Text& text, const Text& marker, const Text& endMarker, int start,
                  bool ignoreCase) {
  const Text left = vintrel::TextLeftOf(text, marker, start, ignoreCase);
  if (!left.empty()) {
    FUZZ_CHECK(text.compare(0, left.size(), left) == 0);
    FUZZ_CHECK(SameIgnoringCase(text.substr(left.size(), marker.size()), marker));
  }
  const Text right = vintrel::TextRightOf(text, marker, start, ignoreCase);
  if (!right.empty()) {
    FUZZ_CHECK(right.size() + marker.size() <= text.size());
    const std::size_t at = text.size() - right.size();
    FUZZ_CHECK(text.compare(at, right.size(), right) == 0);
    FUZZ_CHECK(SameIgnoringCase(text.substr(at - marker.size(), marker.size()), marker));
  }
  const Text between = vintrel::TextBetween(text, marker, endMarker, start, ignoreCase);
  if (!between.empty() && !ignoreCase && marker.find("#\xD2\xFD\xBA\xC5") == Text::npos &&  // #引号
      endMarker.find("#\xD2\xFD\xBA\xC5") == Text::npos) {  // #引号
    FUZZ_CHECK(text.find(marker + between + endMarker) != Text::npos);
  }
  const Text capitalized = vintrel::CapitalizeFirst(text);
  FUZZ_CHECK(capitalized.size() == text.size());
  FUZZ_CHECK(text.empty() || capitalized.compare(1, Text::npos, text, 1) == 0);
}

// Trimming must give a substring of the text and leave its own result unchanged.
void CheckTrim(const Text& text) {
  const Text trimmed = vintrel::TrimBlanks(text);
  FUZZ_CHECK(text.find(trimmed) != Text::npos);
  FUZZ_CHECK(vintrel::TrimBlanks(trimmed) == trimmed);
}

// Normalising may only shrink the block and must be idempotent. A found value must appear in the
// block after the name and ": ".
void CheckHeaders(const Text& block, const Text& name) {
  const Text normalized = vintrel::NormalizeHeaderNames(block);
  FUZZ_CHECK(normalized.size() <= block.size());
  FUZZ_CHECK(vintrel::NormalizeHeaderNames(normalized) == normalized);
  const Text value = vintrel::GetHeaderValue(block, name);
  FUZZ_CHECK(value.empty() || block.find(name + ": " + value) != Text::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const vintrel::fuzz::FuzzInput input(data, size, 3);
  const Text& text = input.fields[0];
  const Text& needle = input.fields[1];
  const Text& other = input.fields[2];
  const bool ignoreCase = input.flag(0);
  // The needle also serves as split separator, cut marker and header name.
  const int start = input.smallNumber(text.size());

  CheckSearch(text, needle, start, ignoreCase);
  CheckSplit(text, needle);
  CheckCutting(text, needle, other, start, ignoreCase);
  CheckTrim(text);
  CheckHeaders(text, needle);
  return 0;
}
