#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vintrel {

// Splits a CR LF separated header block (UTF-16 units) into its lines, each converted to code
// page 936 bytes. Empty lines are skipped. A line without a colon, with an empty name, or holding
// a lone CR, a lone LF or a zero unit refuses the whole block: false, `lines` untouched.
// Otherwise the lines are appended to `lines`.
bool SplitHeaderBlock(std::u16string_view block, std::vector<std::string>& lines);

}  // namespace vintrel
