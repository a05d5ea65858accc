/*
 * Converts text between UTF-8 and code page 936 with ICU's ucnv_convert, so tests can state
 * Chinese expectations readably and print readable failures.
 */
#include "tests/common/Gbk.h"

#include <unicode/ucnv.h>

#include <vector>

namespace vintrel::testing {
namespace {

// Empty input skips ICU. The buffer allows four bytes per input byte plus slack, and any ICU
// failure gives an empty string, the same as empty input.
std::string Convert(const char* to, const char* from, std::string_view in) {
  if (in.empty()) return {};
  UErrorCode status = U_ZERO_ERROR;
  std::vector<char> out(in.size() * 4 + 8);
  int32_t n = ucnv_convert(to, from, out.data(), static_cast<int32_t>(out.size()), in.data(),
                           static_cast<int32_t>(in.size()), &status);
  if (U_FAILURE(status)) return {};
  return std::string(out.data(), static_cast<size_t>(n));
}

}  // namespace

Text Gbk(std::string_view utf8) { return Convert("windows-936-2000", "UTF-8", utf8); }
std::string Utf8(const Text& gbk) { return Convert("UTF-8", "windows-936-2000", gbk); }

}  // namespace vintrel::testing
