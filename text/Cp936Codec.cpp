#include "text/Cp936Codec.h"

#include <unicode/ucnv.h>

#include <memory>
#include <string>
#include <vector>

namespace vintrel::cp936 {
namespace {

struct Tables {
  bool ok = false;
  // Unit of a byte that is a character on its own; 0 when it is not one.
  char16_t single[256] = {};
  // Unit of lead (0x80-0xFF) and trail byte, at ((lead - 0x80) << 8) | trail; 0 when the pair is
  // not one assigned two-byte character.
  std::vector<char16_t> pair;
  // Code page 936 form of a BMP unit: below 0x100 one byte, else lead << 8 | trail; 0 unmapped.
  std::vector<std::uint16_t> encode;
};

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

bool IsSurrogate(std::uint32_t u) { return u >= 0xD800 && u <= 0xDFFF; }

// Every byte sequence of interest, each followed by a blank that ends any sequence, converted in
// one pass; the offsets tell which input bytes each unit came from.
bool BuildDecode(UConverter* cnv, Tables& t) {
  std::string in;
  for (int b = 1; b < 256; ++b) {
    in += static_cast<char>(b);
    in += ' ';
  }
  const std::size_t pairsAt = in.size();
  for (int lead = 0x80; lead < 0x100; ++lead) {
    for (int trail = 1; trail < 0x100; ++trail) {
      in += static_cast<char>(lead);
      in += static_cast<char>(trail);
      in += ' ';
    }
  }
  std::vector<UChar> out(in.size() + 16);
  std::vector<int32_t> offsets(out.size());
  UChar* target = out.data();
  const char* source = in.data();
  UErrorCode status = U_ZERO_ERROR;
  ucnv_reset(cnv);
  ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &status);
  ucnv_toUnicode(cnv, &target, out.data() + out.size(), &source, in.data() + in.size(),
                 offsets.data(), true, &status);
  if (U_FAILURE(status)) return false;
  const std::size_t count = static_cast<std::size_t>(target - out.data());
  // How many units each input offset produced, and the first of them.
  std::vector<std::uint8_t> produced(in.size(), 0);
  std::vector<char16_t> unit(in.size(), 0);
  for (std::size_t k = 0; k < count; ++k) {
    if (offsets[k] < 0 || static_cast<std::size_t>(offsets[k]) >= in.size()) return false;
    const auto at = static_cast<std::size_t>(offsets[k]);
    if (produced[at]++ == 0) unit[at] = out[k];
  }
  auto plain = [&](std::size_t at) {
    const char16_t u = unit[at];
    return produced[at] == 1 && u != 0xFFFD && u != 0x1A && !IsSurrogate(u);
  };
  auto blank = [&](std::size_t at) { return produced[at] == 1 && unit[at] == u' '; };
  for (int b = 1; b < 256; ++b) {
    const std::size_t at = static_cast<std::size_t>(b - 1) * 2;
    if (plain(at) && blank(at + 1)) t.single[b] = unit[at];
  }
  t.pair.assign(0x80 * 0x100, 0);
  for (int lead = 0x80; lead < 0x100; ++lead) {
    if (t.single[lead] != 0) continue;
    for (int trail = 1; trail < 0x100; ++trail) {
      const std::size_t at =
          pairsAt +
          (static_cast<std::size_t>(lead - 0x80) * 0xFF + static_cast<std::size_t>(trail - 1)) * 3;
      if (plain(at) && produced[at + 1] == 0 && blank(at + 2)) {
        t.pair[(static_cast<std::size_t>(lead - 0x80) << 8) | static_cast<std::size_t>(trail)] =
            unit[at];
      }
    }
  }
  return true;
}

// Every BMP unit but the surrogates in one pass; unmappable ones are skipped and so produce
// no bytes.
bool BuildEncode(UConverter* cnv, Tables& t) {
  std::vector<UChar> in;
  for (std::uint32_t u = 1; u < 0x10000; ++u) {
    if (!IsSurrogate(u)) in.push_back(static_cast<UChar>(u));
  }
  std::vector<char> out(in.size() * 4);
  std::vector<int32_t> offsets(out.size());
  char* target = out.data();
  const UChar* source = in.data();
  UErrorCode status = U_ZERO_ERROR;
  ucnv_reset(cnv);
  ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &status);
  ucnv_fromUnicode(cnv, &target, out.data() + out.size(), &source, in.data() + in.size(),
                   offsets.data(), true, &status);
  if (U_FAILURE(status)) return false;
  const std::size_t count = static_cast<std::size_t>(target - out.data());
  // Bytes each unit produced: up to two, packed as lead << 8 | trail.
  std::vector<std::uint8_t> produced(in.size(), 0);
  std::vector<std::uint16_t> bytes(in.size(), 0);
  for (std::size_t k = 0; k < count; ++k) {
    if (offsets[k] < 0 || static_cast<std::size_t>(offsets[k]) >= in.size()) return false;
    const auto at = static_cast<std::size_t>(offsets[k]);
    if (++produced[at] <= 2) {
      bytes[at] = static_cast<std::uint16_t>(bytes[at] << 8 | static_cast<unsigned char>(out[k]));
    }
  }
  t.encode.assign(0x10000, 0);
  for (std::size_t i = 0; i < in.size(); ++i) {
    const std::uint16_t v = bytes[i];
    if ((produced[i] == 1 && v != 0) || (produced[i] == 2 && v >= 0x8000)) t.encode[in[i]] = v;
  }
  return true;
}

const Tables& GetTables() {
  static const Tables tables = [] {
    Tables t;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> cnv(ucnv_open("windows-936-2000", &status));
    if (U_FAILURE(status)) return t;
    t.ok = BuildDecode(cnv.get(), t) && BuildEncode(cnv.get(), t);
    return t;
  }();
  return tables;
}

inline void PutUnit(std::uint8_t* out, std::size_t index, char16_t u) {
  out[2 * index] = static_cast<std::uint8_t>(u & 0xFF);
  out[2 * index + 1] = static_cast<std::uint8_t>(u >> 8);
}

}  // namespace

bool Available() { return GetTables().ok; }

std::size_t Decode(const std::uint8_t* bytes, std::size_t size, std::uint8_t* out,
                   std::size_t& units) {
  const Tables& t = GetTables();
  std::size_t i = 0;
  std::size_t n = 0;
  while (i < size) {
    const std::uint8_t b = bytes[i];
    if (const char16_t u = t.single[b]) {
      PutUnit(out, n++, u);
      ++i;
      continue;
    }
    if (b < 0x80 || i + 1 == size) break;
    const char16_t u = t.pair[(static_cast<std::size_t>(b - 0x80) << 8) | bytes[i + 1]];
    if (u == 0) break;
    PutUnit(out, n++, u);
    i += 2;
  }
  units = n;
  return i;
}

std::size_t Encode(const std::uint8_t* utf16le, std::size_t units, char* out) {
  const Tables& t = GetTables();
  std::size_t n = 0;
  for (std::size_t i = 0; i < units; ++i) {
    const std::uint32_t u = static_cast<std::uint32_t>(utf16le[2 * i]) |
                            static_cast<std::uint32_t>(utf16le[2 * i + 1]) << 8;
    if (u < 0x80) {
      if (u == 0) break;
      out[n++] = static_cast<char>(u);
      continue;
    }
    if (IsSurrogate(u)) {
      // A whole pair is one character, and one "?".
      if (u < 0xDC00 && i + 1 < units) {
        const std::uint32_t next = utf16le[2 * i + 3];
        if (next >= 0xDC && next <= 0xDF) ++i;
      }
      out[n++] = '?';
      continue;
    }
    const std::uint16_t v = t.encode[u];
    if (v >= 0x100) {
      out[n++] = static_cast<char>(v >> 8);
      out[n++] = static_cast<char>(v & 0xFF);
    } else {
      out[n++] = v == 0 ? '?' : static_cast<char>(v);
    }
  }
  return n;
}

}  // namespace vintrel::cp936
