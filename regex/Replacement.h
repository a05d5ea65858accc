#pragma once

#include <cstddef>

#include "regex/Utf16Units.h"
#include "text/Text.h"

namespace vintrel::regex {

// Appends the replacement for one match to `out` (UTF-16LE), with ECMAScript's substitutions:
// $$ is "$", $& the match, $` the text before it, $' the text after it, $1..$99 a group (empty
// when it took no part). Anything else, a group number beyond the pattern's included, stays as
// written. `spans` holds start and end of the match, then of each of `groupCount` groups.
void AppendReplacement(ByteData& out, Utf16Units replacement, Utf16Units subject,
                       const std::size_t* spans, std::size_t groupCount);
// The number of units AppendReplacement would append.
std::size_t ReplacementLength(Utf16Units replacement, Utf16Units subject, const std::size_t* spans,
                              std::size_t groupCount);

}  // namespace vintrel::regex
