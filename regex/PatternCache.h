#pragma once

#include <memory>

#include "regex/CompiledPattern.h"

namespace vintrel::regex {

// The compiled form of a pattern, kept per thread for the few most recently used patterns: the
// same search repeated (the charset search of every response) compiles once. nullptr when the
// engine rejects the pattern. The result must stay on the calling thread.
std::shared_ptr<CompiledPattern> CachedPattern(Utf16Units pattern, bool ignoreCase, bool multiLine);

}  // namespace vintrel::regex
