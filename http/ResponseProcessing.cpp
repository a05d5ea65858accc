#include "http/ResponseProcessing.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "http/CharsetDecoding.h"
#include "http/Cookies.h"
#include "regex/RegexMatcher.h"
#include "text/TextCut.h"
#include "text/TextSearch.h"

namespace vintrel {

namespace {

constexpr std::size_t kVersionLength = 9;  // "HTTP/1.1 "
constexpr std::size_t kCharsetScanLength = 1024;
const Text kCharsetPattern = "<meta.+?charset=[^\\w]?([-\\w]+)";
const std::string_view kLocation = "Location: ";
const std::string_view kSetCookie = "Set-Cookie: ";

void Pump(const ResponseContext& context) {
  if (context.processPendingMessages) context.processPendingMessages();
}

Text StatusTextOf(const Text& headers) {
  if (headers.size() <= kVersionLength) return Text();
  const std::size_t end = headers.find("\r\n", kVersionLength);
  return headers.substr(kVersionLength, end == Text::npos ? Text::npos : end - kVersionLength);
}

Text CookieOf(const Text& line) {
  Text cookie = ContainsText(line, ";") ? TextBetween(line, "Set-Cookie:", ";")
                                        : ReplaceAll(line, "Set-Cookie:", "", true);
  return TrimBlanks(cookie);
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWithSeparator(const Text& cookies) {
  return cookies.size() >= 2 && cookies.compare(cookies.size() - 2, 2, "; ") == 0;
}

void CollectHeaderLines(const ResponseContext& context, HttpResponse& response) {
  // Our own copy: a handler run by the message turns might reuse the caller's response.
  const Text headers = response.responseHeaders;
  for (const std::string_view line : SplitTextViews(headers, "\r\n")) {
    // "Set-Cookie" is what stands left of the line's first ": ".
    if (line.compare(0, kSetCookie.size(), kSetCookie) == 0) {
      Text& received = response.receivedCookies;
      // What the caller passed in usually lacks the separator (a previous call removed it);
      // without one the first new cookie would fuse with the last old one.
      if (!received.empty() && !EndsWithSeparator(received)) {
        received += received.back() == ';' ? " " : "; ";
      }
      received += CookieOf(Text(line));
      received += "; ";
    }
    if (line.size() >= kLocation.size() &&
        EqualsIgnoreCase(line.substr(0, kLocation.size()), kLocation)) {
      response.redirectLocation = Text(line.substr(kLocation.size()));
    }
    Pump(context);
  }
}

// `needle` is lower-case ASCII and starts with a character that has no case. Compares bytes, so
// a match inside a double-byte character counts too: a "maybe" that the pattern then settles.
bool ContainsAsciiIgnoringCase(std::string_view text, std::string_view needle) {
  for (std::size_t at = text.find(needle.front()); at != std::string_view::npos;
       at = text.find(needle.front(), at + 1)) {
    if (text.size() - at < needle.size()) return false;
    std::size_t k = 1;
    while (k < needle.size() && LowerAscii(text[at + k]) == needle[k]) ++k;
    if (k == needle.size()) return true;
  }
  return false;
}

}  // namespace

Text ProcessResponse(Text rawHeaders, ByteData body, const ResponseContext& context,
                     HttpResponse& response) {
  Text status = StatusTextOf(rawHeaders);
  response.responseHeaders = std::move(rawHeaders);
  response.statusText = std::move(status);

  CollectHeaderLines(context, response);
  Text& received = response.receivedCookies;
  if (EndsWithSeparator(received)) received.resize(received.size() - 2);
  if (context.updateCookies && !context.cookies.empty()) {
    received = MergeCookies(context.cookies, received);
  }

  response.responseBody = std::move(body);
  const ByteData& bytes = response.responseBody;
  Text bodyText;
  if (!bytes.empty()) {
    const void* zero = std::memchr(bytes.data(), 0, bytes.size());
    bodyText.assign(reinterpret_cast<const char*>(bytes.data()),
                    zero ? static_cast<const std::uint8_t*>(zero) - bytes.data() : bytes.size());
  }

  const std::string_view head = std::string_view(bodyText).substr(0, kCharsetScanLength);
  // Without "<meta" in any letter case the pattern cannot match: skip the search (most answers
  // are not HTML), but not the message turn that follows it.
  if (!ContainsAsciiIgnoringCase(head, "<meta")) {
    Pump(context);
  } else if (context.matcher.search(kCharsetPattern, Text(head))) {
    const Text charset = context.matcher.subMatchText(1, 1);
    if (!charset.empty() && charset != "gbk" && charset != "gb2312") {
      // A name the converter does not know leaves the body as it came.
      DecodeCharset(bytes, charset, bodyText);
    }
    Pump(context);
  }
  return bodyText;
}

}  // namespace vintrel
