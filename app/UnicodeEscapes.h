#pragma once

#include "text/Text.h"

namespace vintrel {

// Runs the answer through a one-off JScript engine that turns "\" into "%" and then unescapes
// "%uXXXX" and "%XX" sequences. Empty text when no engine can be made.
Text decodeUnicodeEscapes(const Text& text);

// The text without any "%".
Text RemovePercentSigns(const Text& text);

}  // namespace vintrel
