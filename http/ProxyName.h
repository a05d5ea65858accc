#pragma once

#include <string>
#include <string_view>

namespace vintrel {

// The proxy, as "host:port", that a WinHttp named-proxy list gives for a URL of the given
// scheme. Entries are separated by ';' or blanks; "http=host:port" serves http URLs only,
// "https=host:port" https URLs only, a bare "host:port" both. The first entry that fits wins; a
// port left out is 80. Empty when no entry fits.
std::string ProxyForScheme(std::u16string_view proxyName, bool secure);

}  // namespace vintrel
