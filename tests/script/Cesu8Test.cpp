#include <gtest/gtest.h>

#include <vector>

#include "script/Cesu8.h"

namespace vintrel {
namespace {

ByteData Units(std::initializer_list<unsigned> units) {
  ByteData out;
  for (unsigned u : units) {
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return out;
}

TEST(Cesu8, EveryUnitRoundTripsOnItsOwn) {
  // ASCII, two- and three-byte units, a surrogate pair and both kinds of lone surrogate.
  const ByteData units =
      Units({0x41, 0x7F, 0x80, 0x7FF, 0x800, 0x4E2D, 0xFFFF, 0xD83D, 0xDE00, 0xDC00, 0x41, 0xD800});
  const std::string cesu = Utf16ToCesu8(units);
  EXPECT_EQ(cesu.size(), 2u + 2 * 2 + 3 * 7 + 1);
  EXPECT_EQ(Cesu8ToUtf16(cesu), units);
}

TEST(Cesu8, MalformedInputBecomesReplacementCharacters) {
  struct Case {
    std::string in;
    ByteData out;
  } cases[] = {
      {"\x80", Units({0xFFFD})},
      {"a\xC3", Units({0x61, 0xFFFD})},
      {"\xE4\xB8", Units({0xFFFD, 0xFFFD})},
      {"\xF0\x9F\x98\x80", Units({0xD83D, 0xDE00})},  // four-byte form as a pair
      {"\xFF"
       "b",
       Units({0xFFFD, 0x62})},
  };
  for (const Case& c : cases) EXPECT_EQ(Cesu8ToUtf16(c.in), c.out) << c.in.size();
}

}  // namespace
}  // namespace vintrel
