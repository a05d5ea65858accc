#include "http/Headers.h"

#include "text/TextCut.h"
#include "text/TextSearch.h"

namespace vintrel {
namespace {

const Text kLineBreak = "\r\n";

Text CapitalizeWords(const Text& name) {
  if (!ContainsText(name, "-")) return CapitalizeFirst(name);
  Text result;
  for (const Text& word : SplitText(name, "-")) {
    result += CapitalizeFirst(word);
    result += '-';
  }
  result.pop_back();
  return result;
}

}  // namespace

Text NormalizeHeaderNames(const Text& block) {
  Text result;
  for (const Text& line : SplitText(block, kLineBreak)) {
    const int colon = FindText(line, ":");
    if (colon < 0) continue;
    const Text name = CapitalizeWords(line.substr(0, static_cast<std::size_t>(colon) - 1));
    // Splitting drops a trailing empty word, so a name ending in "-" comes out one byte short;
    // taking the rest of the line from the new name's length brings that dash back.
    result += name;
    result.append(line, name.size());
    result += kLineBreak;
  }
  if (!result.empty()) result.resize(result.size() - kLineBreak.size());
  return result;
}

Text GetHeaderValue(const Text& block, const Text& name) {
  for (const Text& line : SplitText(block, kLineBreak)) {
    if (line.compare(0, name.size(), name) != 0) continue;
    // Only the first line that starts with the name is read, even when it is a longer name.
    return TextRightOf(line, name + ": ");
  }
  return {};
}

}  // namespace vintrel
