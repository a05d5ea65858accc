#pragma once

#include <string_view>

#include "text/Text.h"

namespace vintrel::testing {

// Code page 936 bytes of a UTF-8 literal, so tests can be written in readable Chinese.
Text Gbk(std::string_view utf8);
// The UTF-8 form of code page 936 bytes, for readable failure messages.
std::string Utf8(const Text& gbk);

}  // namespace vintrel::testing
