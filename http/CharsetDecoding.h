#pragma once

#include "text/Text.h"

namespace vintrel {

// Decodes `body` from the named charset (any name the converter library knows, letter case
// ignored) into code page 936 text, dropping a leading byte order mark. Returns false and leaves
// `text` alone when the name is unknown, so the caller keeps the body unconverted.
bool DecodeCharset(const ByteData& body, const Text& charset, Text& text);

}  // namespace vintrel
