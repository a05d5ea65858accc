#include "text/CodePage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace vintrel {
namespace {

static_assert(std::endian::native == std::endian::little,
              "UTF-16LE data is copied to and from UChar buffers as is");

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

ConverterPtr OpenNamed(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  ConverterPtr c(ucnv_open(name.c_str(), &status));
  // An ambiguous alias (windows-1252, windows-950) is only a warning: ICU picks the Windows table.
  if (U_FAILURE(status)) return nullptr;
  return c;
}

ConverterPtr OpenForCodePage(unsigned codePage) {
  if (codePage == 0 || codePage == 936) return OpenNamed("windows-936-2000");
  if (codePage == 65001) return OpenNamed("UTF-8");
  // 1200/1201/12000... are UTF-16/32, which the byte-oriented calls never accept.
  if (codePage == 1200 || codePage == 1201 || codePage == 12000 || codePage == 12001) {
    return nullptr;
  }
  if (ConverterPtr c = OpenNamed("windows-" + std::to_string(codePage))) return c;
  return OpenNamed("ibm-" + std::to_string(codePage));
}

// Opening a converter parses its table name each time; keep one per code page and thread.
UConverter* ConverterFor(unsigned codePage) {
  thread_local std::map<unsigned, ConverterPtr> cache;
  auto it = cache.find(codePage);
  if (it == cache.end()) {
    ConverterPtr c = OpenForCodePage(codePage);
    if (c) {
      UErrorCode status = U_ZERO_ERROR;
      // Unmappable characters become "?" in every multi-byte target; UTF-8 keeps its own
      // replacement (EF BF BD) for lone surrogates.
      if (codePage != 65001) ucnv_setSubstChars(c.get(), "?", 1, &status);
      ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr,
                          &status);
      ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr,
                            &status);
      if (U_FAILURE(status)) c.reset();
    }
    it = cache.emplace(codePage, std::move(c)).first;
  }
  if (it->second) ucnv_reset(it->second.get());
  return it->second.get();
}

// Whole UTF-16 units before the first zero unit; an odd trailing byte is not part of any unit.
std::size_t UnitsBeforeZero(const ByteData& utf16le) {
  const std::size_t units = utf16le.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    if (utf16le[2 * i] == 0 && utf16le[2 * i + 1] == 0) return i;
  }
  return units;
}

std::u16string ToUnicode(UConverter* cnv, const char* in, std::size_t size) {
  // Each input byte yields at most one unit in the usual tables; grow if one does not.
  std::u16string out(size + 1, u'\0');
  const char* source = in;
  const char* sourceLimit = in + size;
  std::size_t written = 0;
  for (;;) {
    UChar* target = out.data() + written;
    UChar* targetLimit = out.data() + out.size();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(cnv, &target, targetLimit, &source, sourceLimit, nullptr, true, &status);
    written = static_cast<std::size_t>(target - out.data());
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(out.size() * 2);
      continue;
    }
    if (U_FAILURE(status)) return {};
    break;
  }
  out.resize(written);
  return out;
}

std::string FromUnicode(UConverter* cnv, const UChar* in, std::size_t units) {
  std::string out(units * static_cast<std::size_t>(ucnv_getMaxCharSize(cnv)) + 4, '\0');
  const UChar* source = in;
  const UChar* sourceLimit = in + units;
  std::size_t written = 0;
  for (;;) {
    char* target = out.data() + written;
    char* targetLimit = out.data() + out.size();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_fromUnicode(cnv, &target, targetLimit, &source, sourceLimit, nullptr, true, &status);
    written = static_cast<std::size_t>(target - out.data());
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(out.size() * 2);
      continue;
    }
    if (U_FAILURE(status)) return {};
    break;
  }
  out.resize(written);
  return out;
}

ByteData MultiBytesToUtf16(const char* data, std::size_t size, unsigned codePage) {
  const std::size_t length = std::find(data, data + size, '\0') - data;
  if (length == 0) return {};
  UConverter* cnv = ConverterFor(codePage);
  if (cnv == nullptr) return {};
  const std::u16string units = ToUnicode(cnv, data, length);
  if (units.empty()) return {};
  // The converted text followed by one zero unit.
  ByteData result((units.size() + 1) * 2, 0);
  std::memcpy(result.data(), units.data(), units.size() * 2);
  return result;
}

}  // namespace

ByteData MultiByteToUtf16(const ByteData& data, unsigned codePage) {
  return MultiBytesToUtf16(reinterpret_cast<const char*>(data.data()), data.size(), codePage);
}

ByteData AnsiToUtf16(const Text& text, bool withoutTerminator) {
  ByteData result = MultiBytesToUtf16(text.data(), text.size(), 936);
  if (withoutTerminator) result.resize(UnitsBeforeZero(result) * 2);
  return result;
}

ByteData Utf16ToMultiByte(const ByteData& utf16le, unsigned codePage) {
  const Text bytes = Utf16ToText(utf16le, codePage, true);
  return ByteData(bytes.begin(), bytes.end());
}

Text Utf16ToText(const ByteData& utf16le, unsigned codePage, bool useCodePage) {
  const std::size_t units = UnitsBeforeZero(utf16le);
  if (units == 0) return {};
  UConverter* cnv = ConverterFor(useCodePage ? codePage : 0);
  if (cnv == nullptr) return {};
  std::u16string in(units, u'\0');
  std::memcpy(in.data(), utf16le.data(), units * 2);
  Text out = FromUnicode(cnv, in.data(), units);
  // The bytes up to the first zero; no table maps a non-zero unit to one, but stay safe.
  out.resize(std::find(out.begin(), out.end(), '\0') - out.begin());
  return out;
}

Text Utf16ToAnsi(const ByteData& utf16le) { return Utf16ToText(utf16le, 936, true); }

}  // namespace vintrel
