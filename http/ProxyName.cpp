/*
 * Picks the proxy for one URL scheme from a WinHttp-style named-proxy list. It walks entries
 * separated by ';', blank or tab, and returns the first entry that fits, in UTF-8 as "host:port".
 */
#include "http/ProxyName.h"

#include "http/Utf16Data.h"

namespace vintrel {

std::string ProxyForScheme(std::u16string_view proxyName, bool secure) {
  std::size_t pos = 0;
  while (pos < proxyName.size()) {
    const std::size_t end = std::min(proxyName.find_first_of(u"; \t", pos), proxyName.size());
    std::u16string_view entry = proxyName.substr(pos, end - pos);
    pos = end + 1;
    if (entry.empty()) continue;
    const std::size_t equals = entry.find(u'=');
    if (equals != std::u16string_view::npos) {
      const std::u16string_view scheme = entry.substr(0, equals);
      // An entry qualified with the other scheme is skipped. The comparison is exact, so "HTTP="
      // never matches.
      if (scheme != (secure ? u"https" : u"http")) continue;
      entry.remove_prefix(equals + 1);
    }
    if (entry.starts_with(u"http://")) entry.remove_prefix(7);
    if (!entry.empty() && entry.back() == u'/') entry.remove_suffix(1);
    if (entry.empty()) continue;
    std::string proxy = Utf16ToUtf8(entry);
    const std::size_t bracket = proxy.rfind(']');
    const std::size_t colon = proxy.rfind(':');
    // A colon before the last ']' belongs to an IPv6 literal, so "[::1]" becomes "[::1]:80" while
    // "[::1]:8080" is returned as it is.
    if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket)) {
      proxy += ":80";
    }
    return proxy;
  }
  return {};
}

}  // namespace vintrel
