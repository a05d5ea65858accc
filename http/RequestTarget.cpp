/*
 * Percent-escapes a UTF-16 object name for the request line. The name is first converted to UTF-8,
 * then each byte the predicate marks unsafe is written as '%' plus two upper-case hex digits.
 */
#include "http/RequestTarget.h"

#include "http/Utf16Data.h"

namespace vintrel {

std::string PercentEscape(std::string_view bytes, bool (*unsafe)(unsigned char)) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (unsafe(c)) {
      out.push_back('%');
      // The high nibble comes first, then the low one: byte 0xE4 gives "%E4".
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string EscapeRequestTarget(std::u16string_view objectName) {
  return PercentEscape(Utf16ToUtf8(objectName), [](unsigned char c) {
    static constexpr std::string_view kUnsafe = "\"<>\\^`{|}";
    return c <= 0x20 || c >= 0x7F || kUnsafe.find(static_cast<char>(c)) != std::string_view::npos;
  });
}

}  // namespace vintrel
