#pragma once

#include "text/Text.h"

namespace vintrel {

// Code page 0 is the system ANSI code page (936 here), 65001 is UTF-8. Every conversion stops at
// the first zero; characters the target cannot hold become "?" (code page 936) or U+FFFD.
ByteData AnsiToUtf16(const Text& text, bool withoutTerminator = false);
ByteData MultiByteToUtf16(const ByteData& data, unsigned codePage);
Text Utf16ToAnsi(const ByteData& utf16le);
Text Utf16ToText(const ByteData& utf16le, unsigned codePage, bool useCodePage);
ByteData Utf16ToMultiByte(const ByteData& utf16le, unsigned codePage);

}  // namespace vintrel
