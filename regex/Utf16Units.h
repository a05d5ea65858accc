#pragma once

#include <cstddef>
#include <cstdint>

#include "text/Text.h"

namespace vintrel::regex {

// A read-only view of UTF-16 code units held as UTF-16LE bytes, the form the code-page
// conversions produce, so that long subjects are matched without another copy.
class Utf16Units {
 public:
  Utf16Units() = default;
  Utf16Units(const std::uint8_t* bytes, std::size_t count) : bytes_(bytes), count_(count) {}
  // The units of `utf16le` before its terminating zero unit, if it has one.
  static Utf16Units withoutTerminator(const ByteData& utf16le) {
    std::size_t count = utf16le.size() / 2;
    if (count > 0 && utf16le[2 * count - 2] == 0 && utf16le[2 * count - 1] == 0) --count;
    return Utf16Units(utf16le.data(), count);
  }

  std::size_t size() const { return count_; }
  const std::uint8_t* bytes() const { return bytes_; }
  char16_t operator[](std::size_t i) const {
    return static_cast<char16_t>(bytes_[2 * i] | bytes_[2 * i + 1] << 8);
  }
  // Appends units [start, end) to `out`, clamped to the view.
  void appendTo(ByteData& out, std::size_t start, std::size_t end) const {
    if (end > count_) end = count_;
    if (start >= end) return;
    out.insert(out.end(), bytes_ + 2 * start, bytes_ + 2 * end);
  }

 private:
  const std::uint8_t* bytes_ = nullptr;
  std::size_t count_ = 0;
};

}  // namespace vintrel::regex
