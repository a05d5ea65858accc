#include "text/CodePage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "text/Cp936Codec.h"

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
  // ICU knows Latin-1 under neither windows-28591 nor ibm-28591.
  if (codePage == 28591) return OpenNamed("ISO-8859-1");
  // 1200/1201/12000... are UTF-16/32, which the byte-oriented calls never accept.
  if (codePage == 1200 || codePage == 1201 || codePage == 12000 || codePage == 12001) {
    return nullptr;
  }
  if (ConverterPtr c = OpenNamed("windows-" + std::to_string(codePage))) return c;
  return OpenNamed("ibm-" + std::to_string(codePage));
}

// Every character the target cannot hold becomes "?". ICU's own substitution would drop the
// default-ignorable ones (soft hyphen, joiners) instead, silently changing the text.
void WriteQuestionMark(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t, UChar32,
                       UConverterCallbackReason reason, UErrorCode* status) {
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  *status = U_ZERO_ERROR;
  ucnv_cbFromUWriteBytes(args, "?", 1, 0, status);
}

// Opening a converter parses its table name each time; keep one per code page and thread.
UConverter* ConverterFor(unsigned codePage) {
  thread_local std::map<unsigned, ConverterPtr> cache;
  auto it = cache.find(codePage);
  if (it == cache.end()) {
    ConverterPtr c = OpenForCodePage(codePage);
    if (c) {
      UErrorCode status = U_ZERO_ERROR;
      ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr,
                          &status);
      // UTF-8 keeps its own replacement (EF BF BD) for lone surrogates.
      if (codePage == 65001) {
        ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr,
                              &status);
      } else {
        ucnv_setFromUCallBack(c.get(), WriteQuestionMark, nullptr, nullptr, nullptr, &status);
      }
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

bool IsCp936(unsigned codePage) { return codePage == 0 || codePage == 936; }

// Code pages that read ASCII as ASCII both ways. Most texts that cross here (addresses, header
// lines, markup) are plain ASCII and need no table at all.
bool KeepsAscii(unsigned codePage) {
  return IsCp936(codePage) || codePage == 65001 || codePage == 28591;
}

// The ASCII paths below work on eight bytes at a time (short texts such as addresses and header
// lines cross here on every request).
constexpr std::uint64_t kByteHighBits = 0x8080808080808080ULL;
constexpr std::uint64_t kByteOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kUnitNotAscii = 0xFF80FF80FF80FF80ULL;
constexpr std::uint64_t kUnitHighBits = 0x8000800080008000ULL;
constexpr std::uint64_t kUnitOnes = 0x0001000100010001ULL;

// Length of the leading run of bytes that are ASCII and not zero.
std::size_t AsciiRun(const char* data, std::size_t size) {
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, 8);
    const bool zero = ((word - kByteOnes) & ~word & kByteHighBits) != 0;
    if (zero || (word & kByteHighBits) != 0) break;
  }
  while (i < size && static_cast<unsigned char>(data[i]) - 1u < 0x7Fu) ++i;
  return i;
}

// Length of the leading run of UTF-16LE units that are ASCII and not zero.
std::size_t AsciiUnitRun(const std::uint8_t* utf16le, std::size_t units) {
  std::size_t i = 0;
  for (; i + 4 <= units; i += 4) {
    std::uint64_t word;
    std::memcpy(&word, utf16le + 2 * i, 8);
    const bool zero = ((word - kUnitOnes) & ~word & kUnitHighBits) != 0;
    if (zero || (word & kUnitNotAscii) != 0) break;
  }
  while (i < units && utf16le[2 * i + 1] == 0 && utf16le[2 * i] - 1u < 0x7Fu) ++i;
  return i;
}

// ASCII bytes to UTF-16LE units; `out` is zero-filled, so only the low bytes are written.
void WidenAscii(const char* data, std::size_t count, std::uint8_t* out) {
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    std::uint32_t four;
    std::memcpy(&four, data + i, 4);
    std::uint64_t word = four;
    word = (word | (word << 16)) & 0x0000FFFF0000FFFFULL;
    word = (word | (word << 8)) & 0x00FF00FF00FF00FFULL;
    std::memcpy(out + 2 * i, &word, 8);
  }
  for (; i < count; ++i) out[2 * i] = static_cast<std::uint8_t>(data[i]);
}

// ASCII units back to bytes.
void NarrowAscii(const std::uint8_t* utf16le, std::size_t count, char* out) {
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    std::uint64_t word;
    std::memcpy(&word, utf16le + 2 * i, 8);
    word = (word | (word >> 8)) & 0x0000FFFF0000FFFFULL;
    word = (word | (word >> 16)) & 0x00000000FFFFFFFFULL;
    const auto four = static_cast<std::uint32_t>(word);
    std::memcpy(out + i, &four, 4);
  }
  for (; i < count; ++i) out[i] = static_cast<char>(utf16le[2 * i]);
}

ByteData MultiBytesToUtf16(const char* data, std::size_t size, unsigned codePage) {
  // Empty data may come without storage at all (a null pointer), which memchr must not see.
  if (size == 0) return {};
  if (KeepsAscii(codePage)) {
    const std::size_t run = AsciiRun(data, size);
    if (run == size || data[run] == '\0') {
      if (run == 0) return {};
      ByteData result((run + 1) * 2, 0);
      WidenAscii(data, run, result.data());
      return result;
    }
  }
  const void* zero = std::memchr(data, 0, size);
  const std::size_t length = zero == nullptr ? size : static_cast<const char*>(zero) - data;
  if (length == 0) return {};
  UConverter* cnv = ConverterFor(codePage);
  if (cnv == nullptr) return {};
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  ByteData result;
  std::size_t done = 0;
  std::size_t units = 0;
  if (IsCp936(codePage) && cp936::Available()) {
    // At most one unit per byte, plus the terminator.
    result.resize((length + 1) * 2);
    done = cp936::Decode(bytes, length, result.data(), units);
  }
  if (done < length) {
    // ICU converts whatever the tables do not cover (and every other code page).
    const std::u16string rest = ToUnicode(cnv, data + done, length - done);
    result.resize((units + rest.size() + 1) * 2);
    std::memcpy(result.data() + units * 2, rest.data(), rest.size() * 2);
    units += rest.size();
  }
  if (units == 0) return {};
  // The converted text followed by one zero unit.
  result.resize((units + 1) * 2);
  result[units * 2] = 0;
  result[units * 2 + 1] = 0;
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
  const unsigned target = useCodePage ? codePage : 0;
  if (KeepsAscii(target)) {
    const std::size_t units = utf16le.size() / 2;
    const std::uint8_t* p = utf16le.data();
    const std::size_t i = AsciiUnitRun(p, units);
    if (i == units || (p[2 * i] == 0 && p[2 * i + 1] == 0)) {
      Text out(i, '\0');
      NarrowAscii(p, i, out.data());
      return out;
    }
  }
  if (IsCp936(target) && cp936::Available()) {
    const std::size_t units = utf16le.size() / 2;
    Text out(units * 2, '\0');
    out.resize(cp936::Encode(utf16le.data(), units, out.data()));
    return out;
  }
  const std::size_t units = UnitsBeforeZero(utf16le);
  if (units == 0) return {};
  UConverter* cnv = ConverterFor(target);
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
