// Code-page conversions: the table-driven code page 936 path must give exactly what ICU's
// converter gives, conversions settle after one lossy step, and valid UTF-8 comes back as it was.
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"
#include "text/CodePage.h"

using vintrel::ByteData;
using vintrel::Text;

namespace {

// Lets unique_ptr release the ICU converter with ucnv_close.
struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

// From-Unicode callback that writes one "?" byte for unassigned, illegal or irregular input and
// clears the error so conversion goes on; other callback reasons return without touching anything.
void QuestionMark(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t, UChar32,
                  UConverterCallbackReason reason, UErrorCode* status) {
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  *status = U_ZERO_ERROR;
  ucnv_cbFromUWriteBytes(args, "?", 1, 0, status);
}

// One converter is opened on first use and kept for the process; the reset on every call clears
// state left by the previous conversion.
UConverter* Reference() {
  static std::unique_ptr<UConverter, ConverterCloser> cnv = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> c(ucnv_open("windows-936-2000", &status));
    FUZZ_CHECK(U_SUCCESS(status));
    // Bytes that do not decode become ICU's substitution character; characters that do not encode
    // become "?" through QuestionMark.
    ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(c.get(), QuestionMark, nullptr, nullptr, nullptr, &status);
    FUZZ_CHECK(U_SUCCESS(status));
    return c;
  }();
  ucnv_reset(cnv.get());
  return cnv.get();
}

// ICU's own answer for code page 936 bytes up to the first zero, as UTF-16LE with a terminator.
ByteData ReferenceDecode(const Text& text) {
  // find gives npos when there is no zero, so min falls back to the size; "ab\0c" gives 2.
  const std::size_t length = std::min(text.size(), text.find('\0'));
  if (length == 0) return {};
  std::u16string out(length * 2 + 2, u'\0');
  UChar* target = out.data();
  const char* source = text.data();
  UErrorCode status = U_ZERO_ERROR;
  // Flush set to true treats the input as complete, so a lead byte left at the end is substituted
  // instead of held back.
  ucnv_toUnicode(Reference(), &target, out.data() + out.size(), &source, text.data() + length,
                 nullptr, true, &status);
  FUZZ_CHECK(U_SUCCESS(status));
  const std::size_t units = static_cast<std::size_t>(target - out.data());
  // Input that decodes to nothing gives an empty result, the same as input starting with a zero.
  if (units == 0) return {};
  // One extra unit stays zero as the terminator, and each unit is written low byte first, e.g.
  // U+4E2D becomes 2D 4E.
  ByteData result((units + 1) * 2, 0);
  for (std::size_t i = 0; i < units; ++i) {
    result[2 * i] = static_cast<std::uint8_t>(out[i] & 0xFF);
    result[2 * i + 1] = static_cast<std::uint8_t>(out[i] >> 8);
  }
  return result;
}

std::u16string UnitsBeforeZero(const ByteData& utf16le) {
  std::u16string units;
  // Stops at the first zero unit; an odd last byte is dropped since it cannot form a unit.
  for (std::size_t i = 0; i + 1 < utf16le.size(); i += 2) {
    const auto u = static_cast<char16_t>(utf16le[i] | utf16le[i + 1] << 8);
    if (u == 0) break;
    units += u;
  }
  return units;
}

Text ReferenceEncode(const ByteData& utf16le) {
  const std::u16string units = UnitsBeforeZero(utf16le);
  if (units.empty()) return {};
  Text out(units.size() * 4 + 4, '\0');
  char* target = out.data();
  const UChar* source = units.data();
  UErrorCode status = U_ZERO_ERROR;
  ucnv_fromUnicode(Reference(), &target, out.data() + out.size(), &source,
                   units.data() + units.size(), nullptr, true, &status);
  FUZZ_CHECK(U_SUCCESS(status));
  out.resize(static_cast<std::size_t>(target - out.data()));
  return out;
}

// Bytes up to the first zero are well-formed UTF-8.
bool IsValidUtf8(const ByteData& data) {
  const auto end = std::find(data.begin(), data.end(), 0);
  const auto length = static_cast<int32_t>(end - data.begin());
  UErrorCode status = U_ZERO_ERROR;
  int32_t needed = 0;
  // Preflight with no target: an overflow error means valid input that merely needs room, while an
  // invalid sequence gives a different failure status.
  u_strFromUTF8(nullptr, 0, &needed, reinterpret_cast<const char*>(data.data()), length, &status);
  return status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING ||
         U_SUCCESS(status);
}

ByteData BeforeZero(const ByteData& data) {
  return ByteData(data.begin(), std::find(data.begin(), data.end(), 0));
}

// The flag byte picks one of these twelve entries by remainder.
constexpr unsigned kCodePages[] = {0,   936, 65001, 28591, 1252, 950,
                                   932, 949, 1251,  437,   1200, 54321};

void CheckCp936(const Text& text, const ByteData& utf16le) {
  const ByteData decoded = vintrel::AnsiToUtf16(text);
  FUZZ_CHECK(decoded == ReferenceDecode(text));
  ByteData bare = vintrel::AnsiToUtf16(text, true);
  FUZZ_CHECK(bare.size() % 2 == 0);
  // The bare form must be exactly the two-byte terminator shorter, and empty whenever the full
  // form is.
  FUZZ_CHECK(decoded.empty() ? bare.empty() : bare.size() + 2 == decoded.size());

  const Text encoded = vintrel::Utf16ToAnsi(utf16le);
  FUZZ_CHECK(encoded == ReferenceEncode(utf16le));
  // No zero byte may come out, even when utf16le holds zero units.
  FUZZ_CHECK(encoded.find('\0') == Text::npos);
  // One lossy step at most: what came out converts back and forth unchanged.
  FUZZ_CHECK(vintrel::Utf16ToAnsi(vintrel::AnsiToUtf16(encoded)) == encoded);
  // Decoding arbitrary bytes then encoding is one lossy step; a second round trip must leave the
  // result as it is.
  const Text settled = vintrel::Utf16ToAnsi(decoded);
  FUZZ_CHECK(vintrel::Utf16ToAnsi(vintrel::AnsiToUtf16(settled)) == settled);
}

void CheckCodePage(const ByteData& data, const ByteData& utf16le, unsigned codePage) {
  const ByteData decoded = vintrel::MultiByteToUtf16(data, codePage);
  FUZZ_CHECK(decoded.size() % 2 == 0);
  // A non-empty result ends with a zero unit.
  FUZZ_CHECK(decoded.empty() || (decoded[decoded.size() - 2] == 0 && decoded.back() == 0));
  const ByteData encoded = vintrel::Utf16ToMultiByte(utf16le, codePage);
  FUZZ_CHECK(std::find(encoded.begin(), encoded.end(), 0) == encoded.end());
  const Text asText = vintrel::Utf16ToText(utf16le, codePage, true);
  FUZZ_CHECK(ByteData(asText.begin(), asText.end()) == encoded);
  // With false, the result must equal Utf16ToAnsi whatever codePage is.
  FUZZ_CHECK(vintrel::Utf16ToText(utf16le, codePage, false) == vintrel::Utf16ToAnsi(utf16le));

  const ByteData back = vintrel::Utf16ToMultiByte(decoded, codePage);
  // Only for code page 65001 and valid UTF-8 must a round trip restore the bytes before the first
  // zero.
  if (codePage == 65001 && IsValidUtf8(data)) FUZZ_CHECK(back == BeforeZero(data));
  // For these three, the result of one round trip must be stable under another.
  if (codePage == 65001 || codePage == 28591 || codePage == 1252) {
    FUZZ_CHECK(vintrel::Utf16ToMultiByte(vintrel::MultiByteToUtf16(back, codePage), codePage) ==
               back);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // With one field wanted, every byte after the flag byte lands in it, zero bytes included.
  const vintrel::fuzz::FuzzInput input(data, size, 1);
  const Text& text = input.fields[0];
  const ByteData bytes(text.begin(), text.end());
  const unsigned codePage = kCodePages[input.flags % std::size(kCodePages)];

  CheckCp936(text, bytes);
  // The same bytes serve both as code-page text and as UTF-16LE input.
  CheckCodePage(bytes, bytes, codePage);
  return 0;
}
