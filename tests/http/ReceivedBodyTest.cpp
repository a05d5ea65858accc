#include <gtest/gtest.h>

#include <algorithm>

#include "http/ReceivedBody.h"

namespace vintrel {
namespace {

ByteData Pattern(std::size_t size) {
  ByteData bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

struct PieceCase {
  const char* name;
  std::size_t size;        // whole body
  std::size_t appendAt;    // bytes per append
  std::size_t readAtMost;  // bytes asked for per read
};

class ReceivedBodyTest : public ::testing::TestWithParam<PieceCase> {};

// Whatever the append and read sizes, reading hands out every byte once, in order, and the
// reader's buffer never keeps bytes of an earlier read.
TEST_P(ReceivedBodyTest, HandsOutEveryByteOnceInOrder) {
  const PieceCase& c = GetParam();
  const ByteData sent = Pattern(c.size);
  ReceivedBody body;
  for (std::size_t at = 0; at < sent.size(); at += c.appendAt) {
    const std::size_t n = std::min(c.appendAt, sent.size() - at);
    body.append(reinterpret_cast<const char*>(sent.data() + at), n);
  }
  ASSERT_EQ(body.size(), c.size);

  ByteData got;
  ByteData out(3, 'z');
  while (body.frontSize() > 0) {
    const std::size_t before = body.size();
    body.read(c.readAtMost, out);
    ASSERT_FALSE(out.empty());
    ASSERT_LE(out.size(), c.readAtMost);
    ASSERT_EQ(body.size(), before - out.size());
    got.insert(got.end(), out.begin(), out.end());
  }
  EXPECT_EQ(body.size(), 0u);
  EXPECT_EQ(got, sent);
  body.read(c.readAtMost, out);
  EXPECT_TRUE(out.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, ReceivedBodyTest,
    ::testing::Values(PieceCase{"OneWholeBlock", 10, 10, 100}, PieceCase{"SmallReads", 10, 3, 4},
                      PieceCase{"WholeBlocksAcrossSeveral", 200000, 16384, std::size_t{1} << 30},
                      PieceCase{"ReadsCrossingAppends", 200000, 7000, 5000},
                      PieceCase{"ReadsOfOneByte", 300, 64, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReceivedBodyClear, DropsWhatWasNotRead) {
  ReceivedBody body;
  const ByteData sent = Pattern(100);
  body.append(reinterpret_cast<const char*>(sent.data()), sent.size());
  ByteData out;
  body.read(40, out);
  body.clear();
  EXPECT_EQ(body.size(), 0u);
  EXPECT_EQ(body.frontSize(), 0u);
  body.append("xy", 2);
  body.read(10, out);
  EXPECT_EQ(out, (ByteData{'x', 'y'}));
}

}  // namespace
}  // namespace vintrel
