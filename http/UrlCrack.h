#pragma once

#include <string_view>

#include "http/HttpTransport.h"

namespace vintrel {

// Splits a URL the way WinHttpCrackUrl does with flags 0: scheme http or https (any other is
// refused), host (an IPv6 literal keeps its brackets), port (the scheme's default when none is
// written; one that is not a number from 1 to 65535 is refused), path, and extra information
// (query and fragment with their "?" and "#"). A user name and password are split off and
// dropped. Nothing is unescaped.
bool CrackUrl(std::u16string_view url, UrlParts& parts);

}  // namespace vintrel
