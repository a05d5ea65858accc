#pragma once

#include <cstddef>

#include "duktape.h"

namespace vintrel {

// Compiling a snippet costs far more than running it, and most snippets a document sends are
// plain reads: a member chain ("da.data.list[0].softname"), method calls on it with chains or
// plain quoted texts as arguments, and an optional " != null" or " == null". Such a text is run
// here straight through the engine's API, with the same steps and errors as compiled code.
// Returns false, having touched nothing, for any text outside that form; the caller compiles it.
// Runs inside a protected call: errors unwind from here.
bool EvaluateSimpleExpression(duk_context* ctx, const char* code, std::size_t size);
// Whether EvaluateSimpleExpression would take the text; touches no engine.
bool IsSimpleExpression(const char* code, std::size_t size);

}  // namespace vintrel
