/*
 * Converts between UTF-16LE byte data, UTF-16 code units and UTF-8. Utf16Units reads little-endian
 * pairs up to the first zero unit. Utf16Data writes units back as pairs without a terminator.
 * Utf16ToUtf8 encodes the units, joining surrogate pairs.
 */
#include "http/Utf16Data.h"

namespace vintrel {

std::u16string Utf16Units(const ByteData& utf16le) {
  const std::size_t available = utf16le.size() / 2;
  std::size_t count = 0;
  while (count < available && (utf16le[2 * count] | utf16le[2 * count + 1]) != 0) ++count;
  std::u16string units(count, u'\0');
  for (std::size_t i = 0; i < count; ++i) {
    // The low byte comes first: bytes 0x41 0x00 give U+0041.
    units[i] = static_cast<char16_t>(utf16le[2 * i] | (utf16le[2 * i + 1] << 8));
  }
  return units;
}

ByteData Utf16Data(std::u16string_view units) {
  ByteData data(units.size() * 2);
  for (std::size_t i = 0; i < units.size(); ++i) {
    data[2 * i] = static_cast<std::uint8_t>(units[i] & 0xFF);
    data[2 * i + 1] = static_cast<std::uint8_t>(units[i] >> 8);
  }
  return data;
}

std::string Utf16ToUtf8(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    // A high surrogate followed by a low one forms one code point. For example, D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    // The code point takes one to four bytes depending on its range; U+00E9 gives C3 A9.
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace vintrel
