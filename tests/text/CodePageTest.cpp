/*
 * Tests the conversions between code-page text and little-endian UTF-16 byte data. AnsiToUtf16 and
 * MultiByteToUtf16 stop at the first zero byte and by default append one zero unit; Utf16ToAnsi,
 * Utf16ToText and Utf16ToMultiByte stop at a zero unit, write no terminator and write '?' for what
 * cannot be converted. The system code page is 936, also used when 0 is given. A fixture opens
 * ICU's windows-936-2000 converter with a callback writing '?', and compares both directions with
 * it over every unit, every byte pair and random data. Other tests cover ASCII runs of every
 * length up to 19, large data and several threads at once.
 */
#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "tests/common/Gbk.h"
#include "text/CodePage.h"

namespace vintrel {
namespace {

using testing::Gbk;

// Each value is cut to its low byte.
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
  // With the second argument true the zero unit is left out.
  EXPECT_EQ(AnsiToUtf16("abc"), Bytes({0x61, 0, 0x62, 0, 0x63, 0, 0, 0}));
  EXPECT_EQ(AnsiToUtf16("abc", true), Bytes({0x61, 0, 0x62, 0, 0x63, 0}));
}

TEST(AnsiToUtf16Test, EmptyTextGivesNoTerminator) {
  // Empty text gives empty data, not a lone zero unit, with or without the flag.
  EXPECT_TRUE(AnsiToUtf16("").empty());
  EXPECT_TRUE(AnsiToUtf16("", true).empty());
}

TEST(AnsiToUtf16Test, ChineseCharactersAreOneUnitEach) {
  // Two GBK byte pairs become two units, then the zero unit.
  EXPECT_EQ(AnsiToUtf16("\xCB\xD1\xCB\xF7"), Utf16({u'搜', u'索', 0}));  // 搜索
}

TEST(AnsiToUtf16Test, StopsAtFirstZeroByte) {
  // Only the text before the zero byte is converted; a zero at the start leaves nothing, not even
  // a terminator.
  EXPECT_EQ(AnsiToUtf16(Text("ab\0cd", 5)), Utf16({u'a', u'b', 0}));
  EXPECT_TRUE(AnsiToUtf16(Text("\0ab", 3)).empty());
}

TEST(MultiByteToUtf16Test, ConvertsByCodePage) {
  const Text gbk = Gbk("下载 v1.0");
  // Code page 0 gives the same as 936; 65001 reads UTF-8, 1252 maps 0x80 to the euro sign while
  // 28591 keeps it as U+0080, and 950 reads a two-byte character.
  EXPECT_EQ(MultiByteToUtf16(BytesOf(gbk), 936),
            Utf16({u'下', u'载', u' ', u'v', u'1', u'.', u'0', 0}));
  EXPECT_EQ(MultiByteToUtf16(BytesOf(gbk), 0), MultiByteToUtf16(BytesOf(gbk), 936));
  EXPECT_EQ(MultiByteToUtf16(Bytes({0xE4, 0xB8, 0x8B, 0x41}), 65001), Utf16({u'下', u'A', 0}));
  EXPECT_EQ(MultiByteToUtf16(Bytes({0x80, 0xE9}), 1252), Utf16({u'€', u'é', 0}));
  EXPECT_EQ(MultiByteToUtf16(Bytes({0x80, 0xE9}), 28591), Utf16({0x80, u'é', 0}));
  EXPECT_EQ(MultiByteToUtf16(Bytes({0xA4, 0x55}), 950), Utf16({u'下', 0}));
}

TEST(MultiByteToUtf16Test, UnknownCodePageGivesEmptyData) {
  // An unknown number gives empty data, and so does 1200.
  EXPECT_TRUE(MultiByteToUtf16(Bytes({0x41}), 12345).empty());
  EXPECT_TRUE(MultiByteToUtf16(Bytes({0x41}), 1200).empty());
}

TEST(MultiByteToUtf16Test, InvalidSequencesBecomeReplacementCharacters) {
  // A lone lead byte at the end and a broken UTF-8 sequence: the rest is still converted.
  ByteData gbk = MultiByteToUtf16(Bytes({0x41, 0xCB}), 936);
  // Six bytes: 'A', one U+FFFD for the lead byte 0xCB with nothing after it, and the zero unit.
  ASSERT_EQ(gbk.size(), 6u);
  EXPECT_EQ(ByteData(gbk.begin(), gbk.begin() + 2), Utf16({u'A'}));
  EXPECT_EQ(ByteData(gbk.begin() + 2, gbk.end()), Utf16({0xFFFD, 0}));
  // The UTF-8 sequence E4 B8 cut short by 'A' gives one replacement, and 'A' is still read.
  EXPECT_EQ(MultiByteToUtf16(Bytes({0xE4, 0xB8, 0x41}), 65001), Utf16({0xFFFD, u'A', 0}));
}

TEST(MultiByteToUtf16Test, StopsAtFirstZeroAndReadsNoFurther) {
  // The data carries no terminator of its own; a zero in the middle ends it.
  EXPECT_EQ(MultiByteToUtf16(Bytes({0x41, 0x00, 0x42}), 936), Utf16({u'A', 0}));
  EXPECT_TRUE(MultiByteToUtf16(Bytes({0x00, 0x41}), 936).empty());
  EXPECT_TRUE(MultiByteToUtf16({}, 936).empty());
  // Empty data for a code page that goes straight to the converters (no ASCII shortcut).
  EXPECT_TRUE(MultiByteToUtf16({}, 1252).empty());
}

// label names the case in test output through PrintTo, instead of the raw bytes.
struct ToAnsiCase {
  const char* label;
  ByteData utf16;
  Text expected;
};

void PrintTo(const ToAnsiCase& c, std::ostream* os) { *os << c.label; }

class Utf16ToAnsiTest : public ::testing::TestWithParam<ToAnsiCase> {};

TEST_P(Utf16ToAnsiTest, Converts) {
  const ToAnsiCase& c = GetParam();
  // On failure the actual result is printed in UTF-8.
  EXPECT_EQ(Utf16ToAnsi(c.utf16), c.expected) << testing::Utf8(Utf16ToAnsi(c.utf16));
}

// Conversion stops at a zero unit and ignores an odd last byte; a unit whose low byte is zero but
// high byte is set is a character; unmappable characters, a lone surrogate, a whole surrogate pair
// and a default-ignorable character each become one '?'.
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
        ToAnsiCase{"euro sign has a 936 byte", Utf16({0x20AC}), "\x80"},
        ToAnsiCase{"soft hyphen is not dropped", Utf16({u'a', 0x00AD, u'b'}), "a?b"}));

TEST(Utf16ToTextTest, FlagChoosesCodePage) {
  const ByteData data = Utf16({u'下', u'é'});
  // With the flag, 65001 gives UTF-8 and 1252 writes é as 0xE9 but '?' for 下; an unknown code page
  // gives empty text.
  EXPECT_EQ(Utf16ToText(data, 65001, true), "\xE4\xB8\x8B\xC3\xA9");
  // Without the flag the system code page (936) is used whatever number is given.
  EXPECT_EQ(Utf16ToText(data, 65001, false), Utf16ToAnsi(data));
  EXPECT_EQ(Utf16ToText(data, 1252, true), "?\xE9");
  EXPECT_EQ(Utf16ToText(data, 12345, true), "");
}

TEST(Utf16ToMultiByteTest, OtherCodePagesSubstituteToo) {
  // 1252 writes '?' for 下 and for U+200B; 950 writes A4 55 for 下 and '?' for é, which it lacks.
  EXPECT_EQ(Utf16ToMultiByte(Utf16({u'a', u'下', 0x200B, u'b'}), 1252),
            Bytes({'a', '?', '?', 'b'}));
  EXPECT_EQ(Utf16ToMultiByte(Utf16({u'下', u'é'}), 950), Bytes({0xA4, 0x55, '?'}));
}

TEST(Utf16ToMultiByteTest, HasNoTerminator) {
  // No zero byte is written even when the data ends in a zero unit.
  EXPECT_EQ(Utf16ToMultiByte(Utf16({u'a', u'b', 0}), 936), Bytes({0x61, 0x62}));
  EXPECT_EQ(Utf16ToMultiByte(Utf16({u'搜'}), 936), Bytes({0xCB, 0xD1}));
  EXPECT_TRUE(Utf16ToMultiByte({}, 936).empty());
  // UTF-8 keeps its own replacement for a lone surrogate.
  EXPECT_EQ(Utf16ToMultiByte(Utf16({0xDC00, u'x'}), 65001), Bytes({0xEF, 0xBF, 0xBD, 0x78}));
}

// "?" for every character that cannot be converted, the default-ignorable ones included.
void QuestionMark(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t, UChar32,
                  UConverterCallbackReason reason, UErrorCode* status) {
  // Reasons after UCNV_IRREGULAR are reset, close and clone, not conversion errors, and are passed
  // over. For the rest the error is cleared and one '?' byte is written, so ICU substitutes as the
  // tested functions do.
  if (reason > UCNV_IRREGULAR) return;
  *status = U_ZERO_ERROR;
  ucnv_cbFromUWriteBytes(args, "?", 1, 0, status);
}

// The code page 936 conversions go through tables built from ICU's converter; they must agree with
// the converter itself on every character and every byte pair, including the broken ones.
class Cp936AgreementTest : public ::testing::Test {
 protected:
  // The converter is opened for each test; if opening or setting the callback fails, the test
  // stops before comparing anything.
  void SetUp() override {
    UErrorCode status = U_ZERO_ERROR;
    icu_ = ucnv_open("windows-936-2000", &status);
    ASSERT_TRUE(U_SUCCESS(status));
    ucnv_setFromUCallBack(icu_, QuestionMark, nullptr, nullptr, nullptr, &status);
    ASSERT_TRUE(U_SUCCESS(status));
  }
  void TearDown() override { ucnv_close(icu_); }

  // Decodes with ICU into room for two units per byte plus two, writes the units little-endian and
  // always appends a zero unit, matching the terminator of MultiByteToUtf16, even for empty input.
  ByteData IcuToUtf16(const ByteData& bytes) {
    std::vector<UChar> out(bytes.size() * 2 + 2);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(icu_, out.data(), static_cast<int32_t>(out.size()),
                                    reinterpret_cast<const char*>(bytes.data()),
                                    static_cast<int32_t>(bytes.size()), &status);
    ByteData data;
    for (int32_t i = 0; i < n; ++i) {
      data.push_back(static_cast<std::uint8_t>(out[i] & 0xFF));
      data.push_back(static_cast<std::uint8_t>(out[i] >> 8));
    }
    data.push_back(0);
    data.push_back(0);
    return data;
  }

  // Reads little-endian units, dropping an odd last byte, encodes with room for four bytes per
  // unit plus four, and cuts the result to the length ICU reports, so no terminator is kept.
  Text IcuFromUtf16(const ByteData& utf16) {
    std::vector<UChar> in(utf16.size() / 2);
    for (std::size_t i = 0; i < in.size(); ++i) {
      in[i] = static_cast<UChar>(utf16[2 * i] | utf16[2 * i + 1] << 8);
    }
    std::string out(in.size() * 4 + 4, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(icu_, out.data(), static_cast<int32_t>(out.size()), in.data(),
                                      static_cast<int32_t>(in.size()), &status);
    out.resize(static_cast<std::size_t>(n));
    return out;
  }

  UConverter* icu_ = nullptr;
};

TEST_F(Cp936AgreementTest, EveryCharacterEncodesAsIcuDoes) {
  int mismatches = 0;
  for (std::uint32_t u = 1; u < 0x10000; ++u) {
    // Each unit from U+0001 to U+FFFF is followed by 'x', so a lone high surrogate meets a unit
    // that is no low surrogate instead of being left pending at the end of the input.
    const ByteData unit = Utf16({static_cast<char16_t>(u), u'x'});
    // Only the first five mismatches are reported one by one; the rest are just counted.
    if (Utf16ToAnsi(unit) != IcuFromUtf16(unit) && ++mismatches <= 5) {
      ADD_FAILURE() << "U+" << std::hex << u;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_F(Cp936AgreementTest, EveryBytePairDecodesAsIcuDoes) {
  int mismatches = 0;
  for (int lead = 1; lead < 0x100; ++lead) {
    // Each lead byte is also tried alone, at the end of the data; mismatches there are counted but
    // not reported one by one.
    const ByteData alone = Bytes({lead});
    if (MultiByteToUtf16(alone, 936) != IcuToUtf16(alone)) ++mismatches;
    for (int trail = 1; trail < 0x100; ++trail) {
      // The 'x' after each pair gives the decoder more input after a broken or unassigned pair, so
      // what follows it is compared too.
      const ByteData bytes = Bytes({lead, trail, 'x'});
      if (MultiByteToUtf16(bytes, 936) != IcuToUtf16(bytes) && ++mismatches <= 5) {
        ADD_FAILURE() << std::hex << lead << " " << trail;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_F(Cp936AgreementTest, RandomDataConvertsAsIcuDoes) {
  // A fixed seed makes the data the same on every run.
  std::mt19937 random(936);
  for (int round = 0; round < 2000; ++round) {
    ByteData bytes;
    ByteData utf16;
    // Each round builds 0 to 23 items; a quarter of the picks give a lowercase letter and a
    // surrogate unit, the rest a byte from 0x80 to 0xFF and any nonzero unit.
    for (int i = static_cast<int>(random() % 24); i > 0; --i) {
      // Mostly lead bytes and ASCII, with a few broken or unassigned sequences.
      const int pick = static_cast<int>(random() % 4);
      bytes.push_back(
          static_cast<std::uint8_t>(pick == 0 ? 'a' + random() % 26 : 0x80 + random() % 128));
      const char16_t u =
          static_cast<char16_t>(pick == 0 ? 0xD800 + random() % 0x800 : 1 + random() % 0xFFFF);
      utf16.push_back(static_cast<std::uint8_t>(u & 0xFF));
      utf16.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    SCOPED_TRACE(::testing::Message() << "round " << round);
    // MultiByteToUtf16 gives nothing for empty data while IcuToUtf16 still appends a zero unit, so
    // empty data is expected to stay empty.
    EXPECT_EQ(MultiByteToUtf16(bytes, 936), bytes.empty() ? ByteData() : IcuToUtf16(bytes));
    EXPECT_EQ(Utf16ToAnsi(utf16), IcuFromUtf16(utf16));
  }
}

TEST(CodePageTest, RoundTripOfMixedText) {
  const Text mixed = Gbk("软件 Vintrel 搜索：下载地址 https://example.org/a?b=1 版本 2.0 ·…");
  ASSERT_FALSE(mixed.empty());
  // Both paths, Ansi and code page 936 with the flag, must return the original bytes, which needs
  // every character in the text to exist in code page 936.
  EXPECT_EQ(Utf16ToAnsi(AnsiToUtf16(mixed)), mixed);
  EXPECT_EQ(Utf16ToText(MultiByteToUtf16(BytesOf(mixed), 936), 936, true), mixed);
}

// The ASCII paths work on whole words: every length around a word, and a run that ends at every
// place in it, by a zero (the end) or by a character that is not ASCII (the tables take over).
TEST(CodePageTest, AsciiRunsOfEveryLengthAndEnd) {
  for (std::size_t length = 0; length <= 19; ++length) {
    Text ascii;
    ByteData utf16;
    for (std::size_t i = 0; i < length; ++i) {
      // Even positions take 'a' + i and odd ones '~' - i; for i up to 19 all are printable ASCII
      // and none is zero.
      ascii += static_cast<char>(i % 2 == 0 ? 'a' + i : '~' - i);
      utf16.push_back(static_cast<std::uint8_t>(ascii.back()));
      utf16.push_back(0);
    }
    SCOPED_TRACE(::testing::Message() << "length " << length);
    // The expected converted form: the units plus a zero unit, except that empty text gives
    // nothing.
    const ByteData terminated = length == 0 ? ByteData() : [&] {
      ByteData t = utf16;
      t.insert(t.end(), {0, 0});
      return t;
    }();
    EXPECT_EQ(AnsiToUtf16(ascii), terminated);
    EXPECT_EQ(MultiByteToUtf16(BytesOf(ascii), 65001), terminated);
    EXPECT_EQ(Utf16ToAnsi(utf16), ascii);
    EXPECT_EQ(Utf16ToAnsi(terminated), ascii);
    // A zero ends the text; a character that is not ASCII leaves the run to the tables.
    EXPECT_EQ(AnsiToUtf16(ascii + Text(1, '\0') + "tail"), terminated);
    // The GBK bytes after the run hand over to the tables, and 'z' after them is ASCII again; the
    // round trip must give the same bytes.
    EXPECT_EQ(Utf16ToAnsi(AnsiToUtf16(ascii + Gbk("搜") + "z")), ascii + Gbk("搜") + "z");
    ByteData withZero = utf16;
    withZero.insert(withZero.end(), {0, 0, 'x', 0});
    // The zero unit ends the text, so the 'x' after it is dropped.
    EXPECT_EQ(Utf16ToAnsi(withZero), ascii);
    ByteData withHigh = utf16;
    withHigh.insert(withHigh.end(), {0x1C, 0x64, 'x', 0});  // 搜
    EXPECT_EQ(Utf16ToAnsi(withHigh), ascii + Gbk("搜") + "x");
    ByteData withLatin = utf16;
    withLatin.insert(withLatin.end(), {0xE9, 0x00});  // é: not in code page 936 as a letter
    // With the flag and code page 28591, é becomes the single byte 0xE9.
    EXPECT_EQ(Utf16ToText(withLatin, 28591, true), ascii + "\xE9");
  }
}

TEST(CodePageTest, ConvertsLargeDataWhole) {
  Text big;
  for (int i = 0; i < 50000; ++i) big += Gbk("中文 text ");
  const ByteData utf16 = AnsiToUtf16(big);
  // Each copy is eight characters (two Chinese, a space, four letters, a space), so 400,000 units
  // plus the zero unit, two bytes each.
  EXPECT_EQ(utf16.size(), (50000u * 8 + 1) * 2);
  EXPECT_EQ(Utf16ToAnsi(utf16), big);
}

TEST(CodePageTest, ConvertsOnManyThreadsAtOnce) {
  // Converters are cached per thread; threads must not share one.
  const Text text = Gbk("并发转换 concurrent");
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    // Each thread converts the same text 500 times and counts every round trip that differs.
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
