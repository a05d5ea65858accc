// The charset search of the response step, RegexMatcher against std::regex (ECMAScript, icase),
// over a 1 KB HTML head that declares a charset and over subjects of 1 KB to 1 MB without any;
// then a search with a match on every line, with and without a backreference.
// RegexMatcher keeps recently compiled patterns, so the repeated search reuses its compiled form;
// BM_Head_RegexMatcherNewPattern shows the cost of a pattern seen for the first time.
#include <benchmark/benchmark.h>

#include <regex>
#include <string>

#include "regex/RegexMatcher.h"

namespace {

using vintrel::RegexMatcher;
using vintrel::Text;
using vintrel::TextList;

const char kPattern[] = "<meta.+?charset=[^\\w]?([-\\w]+)";

// 1 KB of a page head whose charset declaration comes late, after other meta tags.
Text HeadWithCharset() {
  Text head =
      "<!DOCTYPE html>\r\n<html lang=\"zh-CN\">\r\n<head>\r\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\r\n"
      "<meta name=\"keywords\" content=\"software, download, catalogue, tools\">\r\n"
      "<meta name=\"description\" content=\"A catalogue of software for download\">\r\n"
      "<link rel=\"stylesheet\" href=\"/static/css/site.css?v=20240101\">\r\n"
      "<script src=\"/static/js/jquery.min.js\"></script>\r\n";
  while (head.size() < 800) head += "<link rel=\"preload\" href=\"/static/font/a.woff2\">\r\n";
  head += "<META http-equiv=\"Content-Type\" content=\"text/html; charset=GB2312\">\r\n";
  while (head.size() < 1024) head += "<!-- padding -->\r\n";
  return head.substr(0, 1024);
}

// Page text without a charset declaration, meta tags included: every "<meta" starts a lazy scan
// that runs to the end of its line.
Text PageWithoutCharset(std::size_t size) {
  const Text block =
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\r\n"
      "<div class=\"item\"><a href=\"/soft/12345.html\">Some tool 1.2.3</a>"
      "<span>12.5 MB</span></div>\r\n"
      "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod.</p>\r\n";
  Text page;
  while (page.size() < size) page += block;
  page.resize(size);
  return page;
}

void BM_Head_RegexMatcher(benchmark::State& state) {
  const Text head = HeadWithCharset();
  for (auto _ : state) {
    RegexMatcher m;
    m.search(kPattern, head);
    Text charset = m.subMatchText(1, 1);
    if (charset != "GB2312") state.SkipWithError("charset not found");
    benchmark::DoNotOptimize(charset);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * head.size()));
}

// A different pattern each time, so nothing compiled earlier can be reused.
void BM_Head_RegexMatcherNewPattern(benchmark::State& state) {
  const Text head = HeadWithCharset();
  TextList patterns;
  for (int i = 0; i < 64; ++i) patterns.push_back(kPattern + ("|<nomatch" + std::to_string(i)));
  std::size_t next = 0;
  for (auto _ : state) {
    RegexMatcher m;
    m.search(patterns[next++ % patterns.size()], head);
    Text charset = m.subMatchText(1, 1);
    if (charset != "GB2312") state.SkipWithError("charset not found");
    benchmark::DoNotOptimize(charset);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * head.size()));
}

// Compiled per search, as the response step does.
void BM_Head_StdRegex(benchmark::State& state) {
  const Text head = HeadWithCharset();
  for (auto _ : state) {
    const std::regex re(kPattern, std::regex::ECMAScript | std::regex::icase);
    std::smatch match;
    std::regex_search(head, match, re);
    std::string charset = match[1].str();
    if (charset != "GB2312") state.SkipWithError("charset not found");
    benchmark::DoNotOptimize(charset);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * head.size()));
}

void BM_Head_StdRegexPrecompiled(benchmark::State& state) {
  const Text head = HeadWithCharset();
  const std::regex re(kPattern, std::regex::ECMAScript | std::regex::icase);
  for (auto _ : state) {
    std::smatch match;
    std::regex_search(head, match, re);
    std::string charset = match[1].str();
    if (charset != "GB2312") state.SkipWithError("charset not found");
    benchmark::DoNotOptimize(charset);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * head.size()));
}

void BM_NoMatch_RegexMatcher(benchmark::State& state) {
  const Text page = PageWithoutCharset(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    RegexMatcher m;
    if (!m.search(kPattern, page) || m.matchCount() != 0) state.SkipWithError("unexpected match");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
  state.SetComplexityN(state.range(0));
}

void BM_NoMatch_StdRegex(benchmark::State& state) {
  const Text page = PageWithoutCharset(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    const std::regex re(kPattern, std::regex::ECMAScript | std::regex::icase);
    std::smatch match;
    if (std::regex_search(page, match, re)) state.SkipWithError("unexpected match");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
  state.SetComplexityN(state.range(0));
}

// Every element of the page, found with and without a backreference to its tag name. Patterns
// with backreferences always run interpreted, and both must stay linear in the page size.
void EveryElement(benchmark::State& state, const char* pattern) {
  const Text page = PageWithoutCharset(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    RegexMatcher m;
    if (!m.search(pattern, page) || m.matchCount() == 0) state.SkipWithError("no match");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
  state.SetComplexityN(state.range(0));
}

void BM_EveryElement_Backreference(benchmark::State& state) {
  EveryElement(state, "<(\\w+)[^>]*>[^<]*</\\1>");
}

void BM_EveryElement_NoBackreference(benchmark::State& state) {
  EveryElement(state, "<(\\w+)[^>]*>[^<]*</\\w+>");
}

}  // namespace

BENCHMARK(BM_Head_RegexMatcher);
BENCHMARK(BM_Head_RegexMatcherNewPattern);
BENCHMARK(BM_Head_StdRegex);
BENCHMARK(BM_Head_StdRegexPrecompiled);
BENCHMARK(BM_NoMatch_RegexMatcher)->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Complexity();
BENCHMARK(BM_NoMatch_StdRegex)->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Complexity();
BENCHMARK(BM_EveryElement_Backreference)->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Complexity();
BENCHMARK(BM_EveryElement_NoBackreference)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 20)
    ->Complexity();

BENCHMARK_MAIN();
