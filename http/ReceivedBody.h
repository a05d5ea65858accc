#pragma once

#include <cstddef>
#include <deque>

#include "text/Text.h"

namespace vintrel {

// A response body held as a queue of blocks, handed out front first. A block is freed as soon
// as it has been read, so a reader that appends what it reads to its own copy never holds the
// body twice over.
class ReceivedBody {
 public:
  void append(const char* data, std::size_t size);
  void clear();
  // Bytes left in the front block; 0 once everything has been read.
  std::size_t frontSize() const;
  // Moves up to `size` bytes from the front into `out` (resized to the count).
  void read(std::size_t size, ByteData& out);
  std::size_t totalSize() const { return total_; }

 private:
  static constexpr std::size_t kFirstBlock = 64 * 1024;
  static constexpr std::size_t kMaxBlock = 1024 * 1024;

  std::deque<ByteData> blocks_;
  std::size_t offset_ = 0;  // read position in the front block
  std::size_t total_ = 0;   // bytes appended since the last clear
};

}  // namespace vintrel
