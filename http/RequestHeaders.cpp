#include "http/RequestHeaders.h"

#include <string>

#include "http/Headers.h"
#include "text/TextSearch.h"

namespace vintrel {

namespace {

struct DefaultLine {
  const char* test;  // searched anywhere in the block, letter case ignored
  const char* line;
  bool postOnly;
};

// Order matters: the lines are appended in this order.
constexpr DefaultLine kDefaultLines[] = {
    {"User-Agent: ",
     "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n",
     false},
    {"Accept: ", "Accept: text/html, application/xhtml+xml, */*\r\n", false},
    {"Accept-Encoding: ", "Accept-Encoding: gbk, GB2312\r\n", false},
    {"Accept-Language: ", "Accept-Language: zh-cn\r\n", false},
    // No blank after the colon: "Content-Type:x" counts as present.
    {"Content-Type:", "Content-Type: application/x-www-form-urlencoded\r\n", true},
    {"Cache-Control: ", "Cache-Control: no-cache\r\n", false},
};

constexpr int kMethodPost = 1;

constexpr std::size_t DefaultLinesSize() {
  std::size_t size = 0;
  for (const DefaultLine& row : kDefaultLines) size += std::char_traits<char>::length(row.line);
  return size;
}
constexpr std::size_t kDefaultLinesSize = DefaultLinesSize();

}  // namespace

Text ComposeRequestHeaders(const Text& headers, const Text& cookies, int method,
                           bool completeHeaders, bool normalizeHeaders) {
  Text block;
  // Room for the caller's lines, every default line and the cookie line: one allocation.
  block.reserve(headers.size() + kDefaultLinesSize + cookies.size() + 16);
  if (!headers.empty()) {
    block += headers;
    block += "\r\n";
  }

  if (completeHeaders) {
    for (const DefaultLine& row : kDefaultLines) {
      if (row.postOnly && method != kMethodPost) continue;
      // The test sees the lines appended so far as well as the caller's.
      if (!ContainsText(block, row.test, true)) block += row.line;
    }
  }

  if (normalizeHeaders) block = NormalizeHeaderNames(block);

  if (ContainsText(block, "Connection") && GetHeaderValue(block, "Connection") == "keep-alive") {
    block = ReplaceAll(block, "Connection: keep-alive\r\n", "");
  }

  if (!cookies.empty() && !ContainsText(block, "Cookie:", true)) {
    if (ContainsText(cookies, "Cookie:", true)) {
      block += "\r\n" + cookies + "\r\n";
    } else {
      block += "\r\nCookie: " + cookies + "\r\n";
    }
  }
  return block;
}

}  // namespace vintrel
