// Code-page conversion against glibc iconv, and the linear cost of cutting and splitting.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstring>
#include <string>

#include "tests/common/Gbk.h"
#include "text/CodePage.h"
#include "text/TextCut.h"
#include "text/TextSearch.h"

namespace {

using vintrel::ByteData;
using vintrel::Text;

constexpr std::size_t kMegabyte = 1 << 20;

// Mixed Chinese and ASCII, the shape of a catalogue answer, repeated to at least `size` bytes.
Text MixedText(std::size_t size) {
  const Text line = vintrel::testing::Gbk(
      "{\"softname\":\"微信 WeChat 电脑版\",\"size\":\"125.6MB\",\"version\":\"3.9.8\"}, "
      "下载地址 https://example.org/soft/download?id=12345; 中文输入法 ");
  Text text;
  // Reserving one line beyond `size` covers the overshoot of the loop, which stops only once
  // `size` is reached or passed.
  text.reserve(size + line.size());
  while (text.size() < size) text += line;
  return text;
}

// Owns one iconv descriptor and closes it once; copying is deleted since two copies would close
// the same descriptor.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    // iconv_open signals failure with (iconv_t)-1, which must not be passed to iconv_close.
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  // Converts all of `in` into a freshly allocated buffer, as the library calls do.
  std::string Convert(const char* in, std::size_t size, std::size_t outFactor) {
    // Output room is outFactor bytes per input byte plus four: 1 MB at factor 2 gets 2 MB and 4
    // bytes, enough for CP936 to UTF-16LE where each one- or two-byte character becomes one
    // two-byte unit.
    std::string out(size * outFactor + 4, '\0');
    // The POSIX iconv signature takes a non-const input pointer; the input is only read.
    char* source = const_cast<char*>(in);
    std::size_t left = size;
    char* target = out.data();
    std::size_t room = out.size();
    // A call with null input returns the descriptor to its initial shift state, so each conversion
    // starts the same way.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // Any failure, such as an invalid sequence or a full buffer, yields an empty string.
    if (iconv(cd_, &source, &left, &target, &room) == static_cast<std::size_t>(-1)) return {};
    // room now holds the unused tail, which is cut off.
    out.resize(out.size() - room);
    return out;
  }

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

 private:
  iconv_t cd_;
};

void BM_AnsiToUtf16(benchmark::State& state) {
  const Text text = MixedText(kMegabyte);
  for (auto _ : state) benchmark::DoNotOptimize(vintrel::AnsiToUtf16(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_AnsiToUtf16)->Unit(benchmark::kMillisecond);

void BM_IconvCp936ToUtf16(benchmark::State& state) {
  const Text text = MixedText(kMegabyte);
  Iconv cd("UTF-16LE", "CP936");
  // Without a CP936 converter the benchmark is skipped before its loop runs.
  if (!cd.ok()) return state.SkipWithError("iconv has no CP936");
  for (auto _ : state) benchmark::DoNotOptimize(cd.Convert(text.data(), text.size(), 2));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_IconvCp936ToUtf16)->Unit(benchmark::kMillisecond);

void BM_Utf16ToAnsi(benchmark::State& state) {
  // The UTF-16 input is built once, outside the timed loop.
  const ByteData utf16 = vintrel::AnsiToUtf16(MixedText(kMegabyte));
  for (auto _ : state) benchmark::DoNotOptimize(vintrel::Utf16ToAnsi(utf16));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf16.size()));
}
BENCHMARK(BM_Utf16ToAnsi)->Unit(benchmark::kMillisecond);

void BM_IconvUtf16ToCp936(benchmark::State& state) {
  ByteData utf16 = vintrel::AnsiToUtf16(MixedText(kMegabyte));
  // Bytes processed here are therefore two fewer than the input of BM_Utf16ToAnsi.
  utf16.resize(utf16.size() - 2);  // no terminator for iconv
  Iconv cd("CP936", "UTF-16LE");
  if (!cd.ok()) return state.SkipWithError("iconv has no CP936");
  const char* data = reinterpret_cast<const char*>(utf16.data());
  for (auto _ : state) benchmark::DoNotOptimize(cd.Convert(data, utf16.size(), 1));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf16.size()));
}
BENCHMARK(BM_IconvUtf16ToCp936)->Unit(benchmark::kMillisecond);

// Worst case: the start marker sits at the very end, so the whole text is scanned.
void BM_TextBetween(benchmark::State& state) {
  // Complexity is fitted against the full size, so N is the requested size plus whatever MixedText
  // overshoots plus the 13 bytes of the marker.
  const Text text = MixedText(static_cast<std::size_t>(state.range(0))) + "<charset=gbk>";
  for (auto _ : state) benchmark::DoNotOptimize(vintrel::TextBetween(text, "<charset=", ">"));
  state.SetComplexityN(static_cast<int64_t>(text.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
// Sizes run 16 KB, 64 KB, 256 KB and 1 MB with multiplier 4.
BENCHMARK(BM_TextBetween)
    ->RangeMultiplier(4)
    ->Range(16 << 10, kMegabyte)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

void BM_TextBetweenIgnoreCase(benchmark::State& state) {
  // The marker is written in upper case while the searched-for start is lower case, so only a
  // case-insensitive search finds it.
  const Text text = MixedText(static_cast<std::size_t>(state.range(0))) + "<CHARSET=gbk>";
  for (auto _ : state) {
    benchmark::DoNotOptimize(vintrel::TextBetween(text, "<charset=", ">", 0, true));
  }
  state.SetComplexityN(static_cast<int64_t>(text.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TextBetweenIgnoreCase)
    ->RangeMultiplier(4)
    ->Range(16 << 10, kMegabyte)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

// Splitting at "; ", which the text holds once per line (about every 130 bytes).
void BM_SplitText(benchmark::State& state) {
  const Text text = MixedText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(vintrel::SplitText(text, "; "));
  state.SetComplexityN(static_cast<int64_t>(text.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SplitText)
    ->RangeMultiplier(4)
    ->Range(16 << 10, kMegabyte)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

// Many short pieces: splitting at every ",".
void BM_SplitTextDense(benchmark::State& state) {
  Text text;
  while (text.size() < static_cast<std::size_t>(state.range(0))) text += "a1,\xCB\xD1,";  // 搜
  for (auto _ : state) benchmark::DoNotOptimize(vintrel::SplitText(text, ","));
  state.SetComplexityN(static_cast<int64_t>(text.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SplitTextDense)
    ->RangeMultiplier(4)
    ->Range(16 << 10, kMegabyte)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
