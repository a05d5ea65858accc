/*
 * Splits an http or https URL into scheme, host, port, path and extra parts, working on UTF-16
 * units. The authority runs from after "//" to the first '/', '?' or '#'. Its user info is
 * dropped, then its host and port are separated, with bracketed IPv6 literals handled apart.
 * `parts` is written only after every check has passed.
 */
#include "http/UrlCrack.h"

#include "http/Utf16Data.h"

namespace vintrel {
namespace {

bool EqualsNoCase(std::u16string_view a, std::u16string_view lowerAscii) {
  if (a.size() != lowerAscii.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t c = a[i];
    // Only ASCII letters are folded, because the second argument is always lower-case ASCII.
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != lowerAscii[i]) return false;
  }
  return true;
}

}  // namespace

bool CrackUrl(std::u16string_view url, UrlParts& parts) {
  const std::size_t colon = url.find(u':');
  if (colon == std::u16string_view::npos) return false;
  const std::u16string_view scheme = url.substr(0, colon);
  int schemeNumber = 0;
  int port = 0;
  if (EqualsNoCase(scheme, u"http")) {
    schemeNumber = UrlParts::kHttp;
    port = 80;
  } else if (EqualsNoCase(scheme, u"https")) {
    schemeNumber = UrlParts::kHttps;
    port = 443;
  } else {
    return false;
  }
  // The scheme must be followed by "//", so "http:host" is refused.
  if (url.substr(colon + 1, 2) != u"//") return false;

  const std::u16string_view rest = url.substr(colon + 3);
  // For example, "a.com?x" gives the authority "a.com" and the tail "?x".
  const std::size_t authorityEnd = std::min(rest.find_first_of(u"/?#"), rest.size());
  std::u16string_view authority = rest.substr(0, authorityEnd);
  const std::u16string_view tail = rest.substr(authorityEnd);

  // Credentials written in the URL are never used.
  const std::size_t at = authority.rfind(u'@');
  // rfind takes the last '@', so "u:p@w@host" leaves "host".
  if (at != std::u16string_view::npos) authority.remove_prefix(at + 1);

  std::u16string_view host;
  std::u16string_view portText;
  bool hasPort = false;
  // "[::1]:8080" gives host "[::1]" and port text "8080". Anything after ']' other than ':' is
  // refused.
  if (!authority.empty() && authority.front() == u'[') {
    const std::size_t close = authority.find(u']');
    if (close == std::u16string_view::npos) return false;
    host = authority.substr(0, close + 1);
    const std::u16string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != u':') return false;
      portText = after.substr(1);
      hasPort = true;
    }
  } else {
    // rfind splits at the last colon: "a.com:8080" gives "a.com" and "8080", while "a:b:80" leaves
    // the host "a:b", which the check below refuses.
    const std::size_t portColon = authority.rfind(u':');
    host = authority.substr(0, portColon);
    if (portColon != std::u16string_view::npos) {
      portText = authority.substr(portColon + 1);
      hasPort = true;
    }
  }
  // A colon left in a host outside brackets means two ports, or an IPv6 address without them.
  if (host.empty() || host == u"[]" ||
      (host.front() != u'[' && host.find(u':') != std::u16string_view::npos)) {
    return false;
  }
  // An empty port after the colon, as in "a.com:", keeps the scheme's default.
  if (hasPort && !portText.empty()) {
    // At most five digits reach the loop, so `value` cannot overflow. "080" gives 80, while
    // "65536" and "0" are refused by the range check.
    if (portText.size() > 5) return false;
    int value = 0;
    for (char16_t c : portText) {
      if (c < u'0' || c > u'9') return false;
      value = value * 10 + (c - u'0');
    }
    if (value < 1 || value > 65535) return false;
    port = value;
  }

  // "/p?q#f" gives path "/p" and extra "?q#f". A tail that starts with '?' gives an empty path.
  const std::size_t extraStart = std::min(tail.find_first_of(u"?#"), tail.size());
  parts.scheme = schemeNumber;
  parts.host = Utf16Data(host);
  parts.port = port;
  parts.path = Utf16Data(tail.substr(0, extraStart));
  parts.extra = Utf16Data(tail.substr(extraStart));
  return true;
}

}  // namespace vintrel
