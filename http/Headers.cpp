#include "http/Headers.h"

#include "text/TextCut.h"
#include "text/TextSearch.h"

namespace vintrel {
namespace {

constexpr std::string_view kLineBreak = "\r\n";

// Capitalizes the first letter of each "-"-separated word in text[begin, end). Steps over
// double-byte characters whole, so a second byte that looks like "-" separates nothing.
void CapitalizeWords(Text& text, std::size_t begin, std::size_t end) {
  bool wordStart = true;
  for (std::size_t i = begin; i < end;) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (wordStart && b >= 'a' && b <= 'z') text[i] = static_cast<char>(b - ('a' - 'A'));
    wordStart = b == '-';
    i += b >= 0x80 ? 2 : 1;
  }
}

}  // namespace

Text NormalizeHeaderNames(const Text& block) {
  Text result;
  result.reserve(block.size());
  for (const std::string_view line : SplitTextViews(block, kLineBreak)) {
    const int colon = FindText(line, ":");
    if (colon < 0) continue;
    const std::size_t start = result.size();
    result += line;
    CapitalizeWords(result, start, start + static_cast<std::size_t>(colon) - 1);
    result += kLineBreak;
  }
  if (!result.empty()) result.resize(result.size() - kLineBreak.size());
  return result;
}

Text GetHeaderValue(const Text& block, const Text& name) {
  for (const std::string_view line : SplitTextViews(block, kLineBreak)) {
    if (line.compare(0, name.size(), name) != 0) continue;
    // Only the first line that starts with the name is read, even when it is a longer name.
    return TextRightOf(Text(line), name + ": ");
  }
  return {};
}

}  // namespace vintrel
