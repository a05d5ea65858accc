#include "http/HeaderBlockLines.h"

#include "http/Utf16Data.h"
#include "text/CodePage.h"

namespace vintrel {

bool SplitHeaderBlock(std::u16string_view block, std::vector<std::string>& lines) {
  // Every line is checked before anything is added: a refused block leaves `lines` as it was.
  // One pass: a CR only as part of CR LF, no other LF or zero, and every line that is not empty
  // has a colon after at least one character.
  const std::size_t size = block.size();
  std::size_t lineStart = 0;
  bool colon = false;
  for (std::size_t i = 0; i <= size;) {
    if (i == size || (block[i] == u'\r' && i + 1 < size && block[i + 1] == u'\n')) {
      if (i > lineStart && !colon) return false;
      i += 2;
      lineStart = i;
      colon = false;
      continue;
    }
    const char16_t unit = block[i];
    if (unit == u'\r' || unit == u'\n' || unit == u'\0') return false;
    if (unit == u':' && !colon) {
      if (i == lineStart) return false;  // no name before the first colon
      colon = true;
    }
    ++i;
  }
  // Our callers' header text is code page 936; send it back as those bytes. One conversion for
  // the whole block: no character other than CR and LF becomes a CR or LF byte in code page 936
  // (its second bytes start at 0x40), so the lines come apart where they did in UTF-16.
  const std::string text = Utf16ToAnsi(Utf16Data(block));
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    if (end > pos) lines.emplace_back(text, pos, end - pos);
    pos = end + 2;
  }
  return true;
}

}  // namespace vintrel
