#pragma once

#include <string_view>
#include <vector>

#include "text/Text.h"

namespace vintrel {

// The byte/character rules every module shares. Positions are 1-based byte positions, -1 means
// "not found". A byte >= 0x80 starts a two-byte character: scans step over it as a whole, so a
// match never starts on a second byte. Case folding touches ASCII letters only.

// First occurrence at or after `start` (below 1 means 1). The scan steps from `start`, which is
// taken to begin a character, as positions from earlier searches do. An empty needle gives 1
// when the searched range holds a byte.
int FindText(std::string_view text, std::string_view needle, int start = 0,
             bool ignoreCase = false);
// Last occurrence lying wholly within the first (start - 1) bytes; 0 means the whole text, 1 or
// less (other than 0) finds nothing. Scans from the first byte, so boundaries are always known.
int FindTextBackward(std::string_view text, std::string_view needle, int start = 0,
                     bool ignoreCase = false);
bool ContainsText(std::string_view text, std::string_view needle, bool ignoreCase = false);

// Pieces between the separators; empty pieces count, except one after a trailing separator.
// An empty text gives no pieces.
TextList SplitText(std::string_view text, std::string_view separator);
// The same pieces as views into `text`, for a caller that only reads them.
std::vector<std::string_view> SplitTextViews(std::string_view text, std::string_view separator);
// Every occurrence, left to right, without rescanning replaced text.
Text ReplaceAll(const Text& text, const Text& from, const Text& to, bool ignoreCase = false);
// Removes ASCII blanks and the full-width blank A1 A1 from both ends.
Text TrimBlanks(const Text& text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace vintrel
