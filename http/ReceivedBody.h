#pragma once

#include <cstddef>
#include <deque>

#include "text/Text.h"

namespace vintrel {

// A received response body as a queue of blocks,
// handed out front first, each freed as soon as it has been read, so a reader that copies it
// out piece by piece never holds the body twice over.
class ReceivedBody {
 public:
  void append(const char* data, std::size_t size);
  void clear();
  // Bytes left in the front block; 0 once everything has been read.
  std::size_t frontSize() const;
  // Moves up to `size` bytes from the front into `out` (resized to the count).
  void read(std::size_t size, ByteData& out);
  // Bytes appended and not yet read.
  std::size_t size() const { return unread_; }

 private:
  static constexpr std::size_t kFirstBlock = 64 * 1024;
  static constexpr std::size_t kMaxBlock = 1024 * 1024;

  std::deque<ByteData> blocks_;
  std::size_t offset_ = 0;  // read position in the front block
  std::size_t unread_ = 0;
};

}  // namespace vintrel
