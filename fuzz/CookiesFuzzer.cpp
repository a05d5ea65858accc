// Cookie merging with hostile cookie strings: nothing the server set may go missing, and merging
// what came out of a merge changes nothing.
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"
#include "http/Cookies.h"
#include "text/TextSearch.h"

using vintrel::Text;
using vintrel::TextList;

namespace {

bool EndsWith(const Text& text, const Text& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Items as a cookie string holds them: split at ";", one blank after it dropped.
TextList Items(const Text& cookies) {
  TextList items = vintrel::SplitText(vintrel::TrimBlanks(cookies), ";");
  for (Text& item : items) {
    if (!item.empty() && item[0] == ' ') item.erase(0, 1);
  }
  return items;
}

// Cookie names in order of first appearance; a server may set one name twice in an answer. Blank
// items and items without a name share the empty name and shadow each other, so they are left out.
TextList Names(const Text& cookies) {
  TextList names;
  for (const Text& item : Items(cookies)) {
    const Text name = vintrel::CookieName(item);
    if (!name.empty() && vintrel::IndexOfItem(names, name) == -1) names.push_back(name);
  }
  return names;
}

void CheckMerge(const Text& existing, const Text& incoming) {
  const Text merged = vintrel::MergeCookies(existing, incoming);
  // Every item the server sent survives, unless it deletes its cookie.
  for (const Text& item : Items(incoming)) {
    if (!item.empty() && !EndsWith(item, "=deleted")) {
      FUZZ_CHECK(merged.find(vintrel::TrimBlanks(item)) != Text::npos);
    }
  }
  // Merging again neither loses nor invents a cookie (blanks around items may settle). A deletion
  // with a blank after it is kept once and shadows its name in the next merge, so leave those out.
  if (merged.find("=deleted") != Text::npos) return;
  FUZZ_CHECK(Names(vintrel::MergeCookies(merged, "")) == Names(merged));
  FUZZ_CHECK(Names(vintrel::MergeCookies(merged, merged)) == Names(merged));
}

void CheckDuplicates(const Text& text, const Text& separator) {
  const Text unique = vintrel::RemoveDuplicateItems(text, separator);
  FUZZ_CHECK(unique.size() <= text.size());
  const TextList pieces = vintrel::SplitText(unique, separator);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    FUZZ_CHECK(vintrel::IndexOfItem(pieces, pieces[i]) == static_cast<int>(i) + 1);
  }
  // A kept empty last piece leaves a trailing separator, which the next pass drops.
  const Text again = vintrel::RemoveDuplicateItems(unique, separator);
  FUZZ_CHECK(again == unique || (EndsWith(unique, separator) &&
                                 again == unique.substr(0, unique.size() - separator.size())));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const vintrel::fuzz::FuzzInput input(data, size, 3);
  CheckMerge(input.fields[0], input.fields[1]);
  CheckDuplicates(input.fields[0], input.flag(0) ? Text("; ") : input.fields[2]);
  const Text name = vintrel::CookieName(input.fields[1]);
  FUZZ_CHECK(name.size() <= input.fields[1].size());
  FUZZ_CHECK(vintrel::HasCookieName({input.fields[1]}, name));
  return 0;
}
