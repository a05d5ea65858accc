#include "http/HeaderBlockLines.h"

#include "http/Utf16Data.h"
#include "text/CodePage.h"

namespace vintrel {

bool SplitHeaderBlock(std::u16string_view block, std::vector<std::string>& lines) {
  // Every line is checked before anything is added: a refused block leaves `lines` as it was.
  for (std::size_t pos = 0; pos < block.size();) {
    std::size_t end = block.find(u"\r\n", pos);
    if (end == std::u16string_view::npos) end = block.size();
    const std::u16string_view line = block.substr(pos, end - pos);
    pos = end + 2;
    if (line.empty()) continue;
    if (line.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string_view::npos) {
      return false;
    }
    const std::size_t colon = line.find(u':');
    if (colon == std::u16string_view::npos || colon == 0) return false;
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
