/*
 * Buffers a body in a deque of byte blocks. append fills the last block to its capacity, then
 * opens a new one that starts at 64 KiB and doubles up to 1 MiB. read drains the front block at
 * offset_ and drops it once it is empty. unread_ counts the bytes appended and not yet read.
 */
#include "http/ReceivedBody.h"

#include <algorithm>

namespace vintrel {

void ReceivedBody::append(const char* data, std::size_t size) {
  unread_ += size;
  while (size > 0) {
    // Capacity, not size, marks a full block, because each block is reserved up front. For
    // example, appending 100 KiB fills the first 64 KiB block and puts 36 KiB into a 128 KiB one.
    if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
      const std::size_t capacity =
          blocks_.empty() ? kFirstBlock : std::min(blocks_.back().capacity() * 2, kMaxBlock);
      blocks_.emplace_back().reserve(capacity);
    }
    ByteData& block = blocks_.back();
    const std::size_t n = std::min(size, block.capacity() - block.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    block.insert(block.end(), bytes, bytes + n);
    data += n;
    size -= n;
  }
}

void ReceivedBody::clear() {
  blocks_.clear();
  offset_ = 0;
  unread_ = 0;
}

std::size_t ReceivedBody::frontSize() const {
  return blocks_.empty() ? 0 : blocks_.front().size() - offset_;
}

void ReceivedBody::read(std::size_t size, ByteData& out) {
  // A read never crosses a block boundary, so it may return fewer than `size` bytes while later
  // blocks still hold data.
  const std::size_t n = std::min(size, frontSize());
  if (n == 0) {
    out.clear();
    return;
  }
  ByteData& front = blocks_.front();
  if (offset_ == 0 && n == front.size()) {
    // A whole block changes hands without a copy (a small answer is one block).
    out.swap(front);
    unread_ -= n;
    blocks_.pop_front();
    return;
  }
  out.assign(front.begin() + static_cast<std::ptrdiff_t>(offset_),
             front.begin() + static_cast<std::ptrdiff_t>(offset_ + n));
  offset_ += n;
  unread_ -= n;
  if (offset_ == blocks_.front().size()) {
    blocks_.pop_front();
    offset_ = 0;
  }
}

}  // namespace vintrel
