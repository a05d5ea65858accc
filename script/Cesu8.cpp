/*
 * Converts between UTF-16LE byte data and the engine's CESU-8 strings. Encoding writes each 16-bit
 * unit on its own as one to three bytes, so a surrogate is never joined with its partner. Decoding
 * reads one- to four-byte sequences and writes each resulting unit as two little-endian bytes.
 */
#include "script/Cesu8.h"

#include <cstdint>

namespace vintrel {
namespace {

void PushUnit(ByteData& out, std::uint32_t unit) {
  out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string Utf16ToCesu8(const ByteData& utf16le) {
  // No unit needs more than three bytes, so the buffer is sized for the worst case and trimmed at
  // the end; a trailing odd byte is skipped by the loop condition.
  std::string out(utf16le.size() / 2 * 3, '\0');
  char* o = out.data();
  for (std::size_t i = 0; i + 1 < utf16le.size(); i += 2) {
    const std::uint32_t u = utf16le[i] | (static_cast<std::uint32_t>(utf16le[i + 1]) << 8);
    // Example: U+00E9 is below 0x800, so it becomes 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) =
    // 0xA9.
    if (u < 0x80) {
      *o++ = static_cast<char>(u);
    } else if (u < 0x800) {
      *o++ = static_cast<char>(0xC0 | (u >> 6));
      *o++ = static_cast<char>(0x80 | (u & 0x3F));
    } else {
      *o++ = static_cast<char>(0xE0 | (u >> 12));
      *o++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      *o++ = static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

ByteData Cesu8ToUtf16(std::string_view cesu8) {
  ByteData out;
  // No input byte yields more than one unit (two output bytes); a four-byte sequence yields two
  // units, so this is enough.
  out.reserve(cesu8.size() * 2);
  const auto* p = reinterpret_cast<const unsigned char*>(cesu8.data());
  const std::size_t n = cesu8.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      PushUnit(out, c);
      ++i;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < n && IsContinuation(p[i + 1])) {
      PushUnit(out, ((c & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu));
      i += 2;
    } else if ((c & 0xF0) == 0xE0 && i + 2 < n && IsContinuation(p[i + 1]) &&
               IsContinuation(p[i + 2])) {
      PushUnit(out, ((c & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu));
      i += 3;
    } else if ((c & 0xF8) == 0xF0 && i + 3 < n && IsContinuation(p[i + 1]) &&
               IsContinuation(p[i + 2]) && IsContinuation(p[i + 3])) {
      // A four-byte UTF-8 form is split into a surrogate pair. Example: F0 9F 98 80 gives 0x1F600,
      // so 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00.
      const std::uint32_t cp = ((c & 0x07u) << 18) | ((p[i + 1] & 0x3Fu) << 12) |
                               ((p[i + 2] & 0x3Fu) << 6) | (p[i + 3] & 0x3Fu);
      if (cp >= 0x10000 && cp <= 0x10FFFF) {
        PushUnit(out, 0xD800 + ((cp - 0x10000) >> 10));
        PushUnit(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        PushUnit(out, 0xFFFD);
      }
      i += 4;
    } else {
      // A stray continuation byte, a truncated sequence or a bad lead byte costs one byte and one
      // U+FFFD, then decoding resumes.
      PushUnit(out, 0xFFFD);
      ++i;
    }
  }
  return out;
}

}  // namespace vintrel
