/*
 * Declares helpers that read and tidy CR LF separated header blocks.
 */
#pragma once

#include "text/Text.h"

namespace vintrel {

Text NormalizeHeaderNames(const Text& block);
// Reads only the first line starting with `name`, taking the text after "name: ".
Text GetHeaderValue(const Text& block, const Text& name);

}  // namespace vintrel
