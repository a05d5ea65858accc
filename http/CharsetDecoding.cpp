#include "http/CharsetDecoding.h"

#include <unicode/ucnv.h>

#include <cstring>
#include <memory>

#include "text/CodePage.h"
#include "text/TextSearch.h"

namespace vintrel {

namespace {

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// Pages labelled GB2312 routinely hold GBK characters, and browsers read the label as GBK. The
// converter library's strict GB2312 table would turn those characters into "?".
Text ConverterName(const Text& charset) {
  if (EqualsIgnoreCase(charset, "gb2312")) return "windows-936-2000";
  return charset;
}

}  // namespace

bool DecodeCharset(const ByteData& body, const Text& charset, Text& text) {
  // An empty name would open the library's default converter.
  if (charset.empty() || charset.find('\0') != Text::npos) return false;
  UErrorCode status = U_ZERO_ERROR;
  Converter converter(ucnv_open(ConverterName(charset).c_str(), &status));
  if (U_FAILURE(status) || !converter) return false;

  // Convert in slices so a large body needs no second full-size UChar buffer besides the result.
  ByteData utf16;
  utf16.reserve(body.size() * 2 + 2);
  UChar slice[16384];
  const char* source = reinterpret_cast<const char*>(body.data());
  const char* sourceEnd = source + body.size();
  bool first = true;
  for (;;) {
    UChar* target = slice;
    status = U_ZERO_ERROR;
    ucnv_toUnicode(converter.get(), &target, slice + std::size(slice), &source, sourceEnd, nullptr,
                   true, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
    const UChar* begin = slice;
    if (first && target > slice && slice[0] == 0xFEFF) ++begin;  // byte order mark
    first = target == slice && first;
    const std::size_t bytes = static_cast<std::size_t>(target - begin) * sizeof(UChar);
    const std::size_t old = utf16.size();
    utf16.resize(old + bytes);
    if (bytes > 0) std::memcpy(utf16.data() + old, begin, bytes);
    if (status != U_BUFFER_OVERFLOW_ERROR) break;
  }
  utf16.push_back(0);
  utf16.push_back(0);
  text = Utf16ToAnsi(utf16);
  return true;
}

}  // namespace vintrel
