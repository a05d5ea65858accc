#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/common/Gbk.h"
#include "text/CodePage.h"

namespace vintrel {
namespace {

using testing::Gbk;

ByteData Bytes(std::initializer_list<int> values) {
  ByteData data;
  for (int v : values) data.push_back(static_cast<std::uint8_t>(v));
  return data;
}

ByteData BytesOf(const Text& text) { return ByteData(text.begin(), text.end()); }

// UTF-16LE of the given units, without terminator.
ByteData Utf16(std::initializer_list<char16_t> units) {
  ByteData data;
  for (char16_t u : units) {
    data.push_back(static_cast<std::uint8_t>(u & 0xFF));
    data.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return data;
}

TEST(AnsiToUtf16Test, EndsInOneZeroUnit) {
  EXPECT_EQ(AnsiToUtf16("abc"), Bytes({0x61, 0, 0x62, 0, 0x63, 0, 0, 0}));
  EXPECT_EQ(AnsiToUtf16("abc", true), Bytes({0x61, 0, 0x62, 0, 0x63, 0}));
}

TEST(AnsiToUtf16Test, EmptyTextGivesNoTerminator) {
  EXPECT_TRUE(AnsiToUtf16("").empty());
  EXPECT_TRUE(AnsiToUtf16("", true).empty());
}

TEST(AnsiToUtf16Test, ChineseCharactersAreOneUnitEach) {
  EXPECT_EQ(AnsiToUtf16("\xCB\xD1\xCB\xF7"), Utf16({u'搜', u'索', 0}));  // 搜索
}

TEST(AnsiToUtf16Test, StopsAtFirstZeroByte) {
  EXPECT_EQ(AnsiToUtf16(Text("ab\0cd", 5)), Utf16({u'a', u'b', 0}));
  EXPECT_TRUE(AnsiToUtf16(Text("\0ab", 3)).empty());
}

TEST(MultiByteToUtf16Test, ConvertsByCodePage) {
  const Text gbk = Gbk("下载 v1.0");
  EXPECT_EQ(MultiByteToUtf16(BytesOf(gbk), 936),
            Utf16({u'下', u'载', u' ', u'v', u'1', u'.', u'0', 0}));
  EXPECT_EQ(MultiByteToUtf16(BytesOf(gbk), 0), MultiByteToUtf16(BytesOf(gbk), 936));
  EXPECT_EQ(MultiByteToUtf16(Bytes({0xE4, 0xB8, 0x8B, 0x41}), 65001), Utf16({u'下', u'A', 0}));
  EXPECT_EQ(MultiByteToUtf16(Bytes({0x80, 0xE9}), 1252), Utf16({u'€', u'é', 0}));
}

TEST(MultiByteToUtf16Test, UnknownCodePageGivesEmptyData) {
  EXPECT_TRUE(MultiByteToUtf16(Bytes({0x41}), 12345).empty());
  EXPECT_TRUE(MultiByteToUtf16(Bytes({0x41}), 1200).empty());
}

TEST(MultiByteToUtf16Test, InvalidSequencesBecomeReplacementCharacters) {
  // A lone lead byte at the end and a broken UTF-8 sequence: the rest is still converted.
  ByteData gbk = MultiByteToUtf16(Bytes({0x41, 0xCB}), 936);
  ASSERT_EQ(gbk.size(), 6u);
  EXPECT_EQ(ByteData(gbk.begin(), gbk.begin() + 2), Utf16({u'A'}));
  EXPECT_EQ(ByteData(gbk.begin() + 2, gbk.end()), Utf16({0xFFFD, 0}));
  EXPECT_EQ(MultiByteToUtf16(Bytes({0xE4, 0xB8, 0x41}), 65001), Utf16({0xFFFD, u'A', 0}));
}

TEST(MultiByteToUtf16Test, StopsAtFirstZeroAndReadsNoFurther) {
  // The data carries no terminator of its own; a zero in the middle ends it.
  EXPECT_EQ(MultiByteToUtf16(Bytes({0x41, 0x00, 0x42}), 936), Utf16({u'A', 0}));
  EXPECT_TRUE(MultiByteToUtf16(Bytes({0x00, 0x41}), 936).empty());
  EXPECT_TRUE(MultiByteToUtf16({}, 936).empty());
}

struct ToAnsiCase {
  const char* label;
  ByteData utf16;
  Text expected;
};

void PrintTo(const ToAnsiCase& c, std::ostream* os) { *os << c.label; }

class Utf16ToAnsiTest : public ::testing::TestWithParam<ToAnsiCase> {};

TEST_P(Utf16ToAnsiTest, Converts) {
  const ToAnsiCase& c = GetParam();
  EXPECT_EQ(Utf16ToAnsi(c.utf16), c.expected) << testing::Utf8(Utf16ToAnsi(c.utf16));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf16ToAnsiTest,
    ::testing::Values(
        ToAnsiCase{"with terminator", Utf16({u'搜', u'索', 0}), "\xCB\xD1\xCB\xF7"},  // 搜索
        ToAnsiCase{"without terminator", Utf16({u'h', u'o', u's', u't'}), "host"},
        ToAnsiCase{"empty data", {}, ""}, ToAnsiCase{"first unit zero", Utf16({0, u'a'}), ""},
        ToAnsiCase{"zero unit in the middle", Utf16({u'a', 0, u'b'}), "a"},
        ToAnsiCase{"odd trailing byte ignored", Bytes({0x61, 0x00, 0x62}), "a"},
        ToAnsiCase{"a single byte is no unit", Bytes({0x61}), ""},
        ToAnsiCase{"zero low byte with high byte set is no terminator", Utf16({0x4E00, u'a'}),
                   "\xD2\xBB"
                   "a"},  // 一a
        ToAnsiCase{"unmappable character becomes ?", Utf16({u'a', u'ก', u'b'}), "a?b"},
        ToAnsiCase{"character outside the BMP becomes ?", Utf16({u'a', 0xD83D, 0xDE00, u'b'}),
                   "a?b"},
        ToAnsiCase{"lone surrogate becomes ?", Utf16({0xD800, u'b'}), "?b"},
        ToAnsiCase{"euro sign has a 936 byte", Utf16({0x20AC}), "\x80"}));

TEST(Utf16ToTextTest, FlagChoosesCodePage) {
  const ByteData data = Utf16({u'下', u'é'});
  EXPECT_EQ(Utf16ToText(data, 65001, true), "\xE4\xB8\x8B\xC3\xA9");
  // Without the flag the system code page (936) is used whatever number is given.
  EXPECT_EQ(Utf16ToText(data, 65001, false), Utf16ToAnsi(data));
  EXPECT_EQ(Utf16ToText(data, 1252, true), "?\xE9");
  EXPECT_EQ(Utf16ToText(data, 12345, true), "");
}

TEST(Utf16ToMultiByteTest, HasNoTerminator) {
  EXPECT_EQ(Utf16ToMultiByte(Utf16({u'a', u'b', 0}), 936), Bytes({0x61, 0x62}));
  EXPECT_EQ(Utf16ToMultiByte(Utf16({u'搜'}), 936), Bytes({0xCB, 0xD1}));
  EXPECT_TRUE(Utf16ToMultiByte({}, 936).empty());
  // UTF-8 keeps its own replacement for a lone surrogate.
  EXPECT_EQ(Utf16ToMultiByte(Utf16({0xDC00, u'x'}), 65001), Bytes({0xEF, 0xBF, 0xBD, 0x78}));
}

TEST(CodePageTest, RoundTripOfMixedText) {
  const Text mixed = Gbk("软件 Vintrel 搜索：下载地址 https://example.org/a?b=1 版本 2.0 ·…");
  ASSERT_FALSE(mixed.empty());
  EXPECT_EQ(Utf16ToAnsi(AnsiToUtf16(mixed)), mixed);
  EXPECT_EQ(Utf16ToText(MultiByteToUtf16(BytesOf(mixed), 936), 936, true), mixed);
}

TEST(CodePageTest, ConvertsLargeDataWhole) {
  Text big;
  for (int i = 0; i < 50000; ++i) big += Gbk("中文 text ");
  const ByteData utf16 = AnsiToUtf16(big);
  EXPECT_EQ(utf16.size(), (50000u * 8 + 1) * 2);
  EXPECT_EQ(Utf16ToAnsi(utf16), big);
}

TEST(CodePageTest, ConvertsOnManyThreadsAtOnce) {
  // Converters are cached per thread; threads must not share one.
  const Text text = Gbk("并发转换 concurrent");
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        if (Utf16ToAnsi(AnsiToUtf16(text)) != text) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace vintrel
