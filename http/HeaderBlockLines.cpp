#include "http/HeaderBlockLines.h"

#include <iterator>

#include "http/Utf16Data.h"
#include "text/CodePage.h"

namespace vintrel {

bool SplitHeaderBlock(std::u16string_view block, std::vector<std::string>& lines) {
  std::vector<std::string> found;
  std::size_t pos = 0;
  while (pos < block.size()) {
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
    // Our callers' header text is code page 936; send it back as those bytes.
    ByteData data = Utf16Data(line);
    found.push_back(Utf16ToAnsi(data));
  }
  lines.insert(lines.end(), std::make_move_iterator(found.begin()),
               std::make_move_iterator(found.end()));
  return true;
}

}  // namespace vintrel
