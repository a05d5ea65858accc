#include "http/Cookies.h"

#include "text/TextSearch.h"

namespace vintrel {
namespace {

const Text kItemSeparator = "; ";
const Text kDeleted = "=deleted";

// Items of a cookie string. Items are separated by ";" and the one blank that normally follows;
// callers also write "a=1;b=2", and reading that as one item would lose cookie b on the next
// merge. Cookie values cannot hold ";", so splitting there is safe.
TextList CookieItems(const Text& cookies) {
  TextList items = SplitText(TrimBlanks(cookies), ";");
  for (std::size_t i = 1; i < items.size(); ++i) {
    if (!items[i].empty() && items[i][0] == ' ') items[i].erase(0, 1);
  }
  return items;
}

bool EndsWith(const Text& text, const Text& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

Text MergeCookies(const Text& existing, const Text& incoming) {
  // What the server sent comes first and wins; cookies it did not mention follow in old order.
  TextList merged = CookieItems(incoming);
  for (const Text& item : CookieItems(existing)) {
    if (!HasCookieName(merged, CookieName(item))) merged.push_back(item);
  }
  Text result;
  for (const Text& item : merged) {
    if (EndsWith(item, kDeleted)) continue;
    result += item;
    result += kItemSeparator;
  }
  if (!result.empty()) result.resize(result.size() - kItemSeparator.size());
  return RemoveDuplicateItems(result, kItemSeparator);
}

Text CookieName(const Text& item) {
  const int equals = FindText(item, "=");
  return TrimBlanks(equals < 0 ? item : item.substr(0, static_cast<std::size_t>(equals) - 1));
}

bool HasCookieName(const TextList& items, const Text& name) {
  for (const Text& item : items) {
    if (CookieName(item) == name) return true;
  }
  return false;
}

Text RemoveDuplicateItems(const Text& text, const Text& separator) {
  TextList taken;
  Text result;
  for (const Text& piece : SplitText(text, separator)) {
    if (IndexOfItem(taken, piece) != -1) continue;
    taken.push_back(piece);
    result += piece;
    result += separator;
  }
  result.resize(result.size() >= separator.size() ? result.size() - separator.size() : 0);
  return result;
}

int IndexOfItem(const TextList& list, const Text& text) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] == text) return static_cast<int>(i) + 1;
  }
  return -1;
}

}  // namespace vintrel
