#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vintrel {

// Bytes in code page 936 (GBK); may be empty.
using Text = std::string;
// Counted bytes; UTF-16LE data holds 16-bit units, low byte first.
using ByteData = std::vector<std::uint8_t>;
using TextList = std::vector<Text>;

}  // namespace vintrel
