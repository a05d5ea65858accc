// The document work of one search: parse the answer, count the hits, read four members per
// hit; plus sub-documents and document creation. nlohmann::json does the same reads beside it
// as the floor a native parser sets.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/json/CatalogueAnswer.h"
#include "json/JsonDocument.h"
#include "tests/common/Gbk.h"

namespace vintrel {
namespace {

// Each field starts with "]" so that appending it to "data.list[" plus the index closes the
// bracket, e.g. hit 7 reads "data.list[7].softname".
const char* const kFields[] = {"].softname", "].soft_download", "].size", "].version"};

// Builds the answer for a hit count once, passed through testing::Gbk, and keeps it for the rest
// of the run; a returned reference lasts only until a new count is added, since emplace_back may
// move the stored texts.
const Text& Answer(int hits) {
  static std::vector<std::pair<int, Text>> cache;
  for (const auto& [n, text] : cache) {
    if (n == hits) return text;
  }
  cache.emplace_back(hits, testing::Gbk(bench::CatalogueAnswer(hits)));
  return cache.back().second;
}

void BM_Parse(benchmark::State& state) {
  const Text& answer = Answer(static_cast<int>(state.range(0)));
  JsonDocument doc;
  // One document is parsed again on every iteration, so what gets timed is parsing into a document
  // that already holds an answer.
  for (auto _ : state) benchmark::DoNotOptimize(doc.parse(answer));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
  state.counters["answer_kb"] = static_cast<double>(answer.size()) / 1024;
}
BENCHMARK(BM_Parse)->Arg(1000)->Arg(7000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GetCount(benchmark::State& state) {
  JsonDocument doc;
  doc.parse(Answer(1000));
  for (auto _ : state) benchmark::DoNotOptimize(doc.getCount("data.list"));
}
BENCHMARK(BM_GetCount)->Unit(benchmark::kMicrosecond);

// The four reads the list filling makes for one hit.
void BM_FourReadsPerHit(benchmark::State& state) {
  JsonDocument doc;
  doc.parse(Answer(1000));
  int hit = 0;
  for (auto _ : state) {
    // The path is built inside the timed loop, so string building counts as part of each read.
    const std::string prefix = "data.list[" + std::to_string(hit);
    for (const char* field : kFields) benchmark::DoNotOptimize(doc.getText(prefix + field));
    // Cycling through all 1,000 hits keeps every index in range and avoids reading one hit over
    // and over.
    hit = (hit + 1) % 1000;
  }
}
// Five repetitions, with only their mean, median and standard deviation reported.
BENCHMARK(BM_FourReadsPerHit)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

void BM_GetSubDocument(benchmark::State& state) {
  JsonDocument doc;
  doc.parse(Answer(1000));
  int hit = 0;
  for (auto _ : state) {
    auto sub = doc.getSubDocument("data.list[" + std::to_string(hit) + "]");
    benchmark::DoNotOptimize(sub);
    hit = (hit + 1) % 1000;
  }
}
BENCHMARK(BM_GetSubDocument)->Unit(benchmark::kMicrosecond);

void BM_GetSubDocumentWholeList(benchmark::State& state) {
  JsonDocument doc;
  doc.parse(Answer(1000));
  // Takes the whole list as one sub-document, timed in milliseconds unlike the per-hit case.
  for (auto _ : state) benchmark::DoNotOptimize(doc.getSubDocument("data.list"));
}
BENCHMARK(BM_GetSubDocumentWholeList)->Unit(benchmark::kMillisecond);

void BM_NewDocument(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    JsonDocument doc;
    // Only the last iteration's reading survives the loop and becomes idle_kb.
    bytes = doc.getEngine()->memoryUsed();
    benchmark::DoNotOptimize(doc);
  }
  state.counters["idle_kb"] = static_cast<double>(bytes) / 1024;
}
BENCHMARK(BM_NewDocument)->Unit(benchmark::kMicrosecond);

// Engine memory held by a document with the whole 1,000-hit answer loaded.
void BM_ParsedDocumentMemory(benchmark::State& state) {
  JsonDocument doc;
  for (auto _ : state) doc.parse(Answer(1000));
  // Read after the fifth and last parse, since Iterations(5) fixes the count.
  state.counters["loaded_kb"] = static_cast<double>(doc.getEngine()->memoryUsed()) / 1024;
}
BENCHMARK(BM_ParsedDocumentMemory)->Unit(benchmark::kMillisecond)->Iterations(5);

// The native floor.
void BM_NativeParse(benchmark::State& state) {
  // Parses the UTF-8 text straight from CatalogueAnswer, without the testing::Gbk step, so bytes
  // processed are counted on that text.
  const std::string answer = bench::CatalogueAnswer(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(answer));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(BM_NativeParse)->Arg(1000)->Arg(7000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NativeGetCount(benchmark::State& state) {
  const nlohmann::json doc = nlohmann::json::parse(bench::CatalogueAnswer(1000));
  for (auto _ : state) benchmark::DoNotOptimize(doc.at("data").at("list").size());
}
BENCHMARK(BM_NativeGetCount)->Unit(benchmark::kMicrosecond);

void BM_NativeFourReadsPerHit(benchmark::State& state) {
  const nlohmann::json doc = nlohmann::json::parse(bench::CatalogueAnswer(1000));
  const char* const names[] = {"softname", "soft_download", "size", "version"};
  std::size_t hit = 0;
  for (auto _ : state) {
    // Checked lookups on every iteration, with get<std::string> making a copy of each value, to
    // match the four getText reads.
    const auto& item = doc.at("data").at("list").at(hit);
    for (const char* name : names) benchmark::DoNotOptimize(item.at(name).get<std::string>());
    hit = (hit + 1) % 1000;
  }
}
BENCHMARK(BM_NativeFourReadsPerHit)->Unit(benchmark::kMicrosecond);

void BM_NativeSubDocument(benchmark::State& state) {
  const nlohmann::json doc = nlohmann::json::parse(bench::CatalogueAnswer(1000));
  std::size_t hit = 0;
  for (auto _ : state) {
    // Made by writing the element out with dump and parsing that text into a separate value.
    nlohmann::json sub = nlohmann::json::parse(doc.at("data").at("list").at(hit).dump());
    benchmark::DoNotOptimize(sub);
    hit = (hit + 1) % 1000;
  }
}
BENCHMARK(BM_NativeSubDocument)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vintrel

BENCHMARK_MAIN();
