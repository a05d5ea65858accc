#pragma once

#include <string>
#include <string_view>

#include "text/Text.h"

namespace vintrel {

// Duktape keeps strings as CESU-8: every UTF-16 unit, lone surrogates included, is encoded on
// its own. These convert between that form and UTF-16LE byte data without losing a unit.
std::string Utf16ToCesu8(const ByteData& utf16le);
// Sequences that are not well formed become U+FFFD; a four-byte sequence becomes a surrogate pair.
ByteData Cesu8ToUtf16(std::string_view cesu8);

}  // namespace vintrel
