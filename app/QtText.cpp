/*
 * Converts between the program's code-page texts and Qt strings by way of a little-endian UTF-16
 * byte buffer, which the code-page functions produce and take.
 */
#include "app/QtText.h"

#include "text/CodePage.h"

namespace vintrel {

QString ToQString(const Text& text) {
  const ByteData utf16 = AnsiToUtf16(text, true);
  QString result(static_cast<qsizetype>(utf16.size() / 2), Qt::Uninitialized);
  for (qsizetype i = 0; i < result.size(); ++i) {
    // Each QChar comes from two bytes, low byte first; a lone trailing byte is dropped by the
    // halving above.
    result[i] = QChar(static_cast<char16_t>(utf16[2 * i] | (utf16[2 * i + 1] << 8)));
  }
  return result;
}

Text FromQString(const QString& text) {
  ByteData utf16;
  utf16.reserve(static_cast<std::size_t>(text.size()) * 2 + 2);
  for (QChar c : text) {
    const char16_t unit = c.unicode();
    utf16.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    utf16.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  // A zero UTF-16 unit is appended after the last character before conversion.
  utf16.push_back(0);
  utf16.push_back(0);
  return Utf16ToAnsi(utf16);
}

}  // namespace vintrel
