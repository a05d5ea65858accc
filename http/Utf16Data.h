#pragma once

#include <string>
#include <string_view>

#include "text/Text.h"

namespace vintrel {

// The UTF-16 units of UTF-16LE data up to its first zero unit (or its end).
std::u16string Utf16Units(const ByteData& utf16le);
// UTF-16LE data of `units`, without terminator.
ByteData Utf16Data(std::u16string_view units);
// UTF-8 of `units`; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view units);

}  // namespace vintrel
