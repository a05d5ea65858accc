#pragma once

#include "text/Text.h"

namespace vintrel {

Text CapitalizeFirst(const Text& text);
Text TextRightOf(const Text& text, const Text& marker, int start = 0, bool ignoreCase = false);
Text TextLeftOf(const Text& text, const Text& marker, int start = 0, bool ignoreCase = false);
// "#引号" in either marker stands for a double quote.
Text TextBetween(const Text& text, const Text& startMarker, const Text& endMarker, int start = 0,
                 bool ignoreCase = false);

}  // namespace vintrel
