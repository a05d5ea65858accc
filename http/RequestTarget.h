#pragma once

#include <string>
#include <string_view>

namespace vintrel {

// The request-line form of an object name: controls, the blank, '"', '<', '>', '\', '^', '`',
// '{', '|', '}' and every non-ASCII character (as UTF-8) become %XX; everything else, "%"
// included, goes as written.
std::string EscapeRequestTarget(std::u16string_view objectName);

// Bytes for which `unsafe` is true become %XX (upper-case hex); the rest go as they are.
std::string PercentEscape(std::string_view bytes, bool (*unsafe)(unsigned char));

}  // namespace vintrel
