// HttpRequest against a plain libcurl easy handle, side by side, on a local nginx:
//  - sequential GETs of a 16 KiB file (one request per iteration, 500 iterations);
//  - one 256 MiB body, each download in a separate process so its peak memory (max RSS) is its
//    own; the counters give the peak in MiB and as a multiple of the body size.
// Six repetitions in random order unless the command line says otherwise; the ratios compare
// the means.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/http/BenchNginx.h"
#include "http/HttpRequest.h"
#include "tests/http/FaultTransport.h"
#include "text/CodePage.h"

extern char** environ;

namespace {

constexpr std::size_t kSmall = 16 * 1024;
constexpr std::size_t kBig = std::size_t{256} << 20;

vintrel::bench::BenchNginx& Nginx() {
  static vintrel::bench::BenchNginx nginx(kBig);
  return nginx;
}

// The lines HttpRequest composes for a plain GET.
constexpr const char* kComposedLines =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"
    "Accept: text/html, application/xhtml+xml, */*\r\n"
    "Accept-Encoding: gbk, GB2312\r\n"
    "Accept-Language: zh-cn\r\n";

std::size_t Append(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

void BM_Get16k_HttpRequest(benchmark::State& state) {
  if (!Nginx().ok()) return state.SkipWithError("nginx did not start");
  vintrel::HttpRequestOptions options;
  options.url = Nginx().url("/16k.bin");
  for (auto _ : state) {
    vintrel::HttpResponse response;
    const vintrel::Text text = vintrel::HttpRequest(options, response);
    if (text.size() != kSmall) return state.SkipWithError("short body");
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_Get16k_HttpRequest)->Iterations(500)->Unit(benchmark::kMicrosecond);

// One GET through an easy handle made for it; `lines` are extra header lines or null.
bool PlainCurlGet(const std::string& url, curl_slist* lines, std::string& body) {
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, lines);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  const CURLcode result = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  return result == CURLE_OK;
}

// kComposedLines as a list for CURLOPT_HTTPHEADER; the caller frees it.
curl_slist* ComposedLineList() {
  curl_slist* lines = nullptr;
  const std::string all(kComposedLines);
  for (std::size_t start = 0; start < all.size();) {
    const std::size_t end = all.find("\r\n", start);
    lines = curl_slist_append(lines, all.substr(start, end - start).c_str());
    start = end + 2;
  }
  return lines;
}

void BM_Get16k_PlainCurl(benchmark::State& state) {
  if (!Nginx().ok()) return state.SkipWithError("nginx did not start");
  const std::string url = Nginx().url("/16k.bin");
  for (auto _ : state) {
    std::string body;
    if (!PlainCurlGet(url, nullptr, body) || body.size() != kSmall) {
      return state.SkipWithError("short body");
    }
    benchmark::DoNotOptimize(body.data());
  }
}
BENCHMARK(BM_Get16k_PlainCurl)->Iterations(500)->Unit(benchmark::kMicrosecond);

// One GET through the transport alone, with the header lines HttpRequest composes: splits the
// gap to plain libcurl into what the transport costs and what HttpRequest adds.
class TransportGet {
 public:
  explicit TransportGet(const std::string& url)
      : url_(vintrel::AnsiToUtf16(url)),
        block_(vintrel::AnsiToUtf16(kComposedLines)),
        units_(std::string(kComposedLines).size()),
        verb_(vintrel::AnsiToUtf16("GET")) {}

  // The body size that came.
  std::size_t operator()() {
    std::unique_ptr<vintrel::HttpTransport> t = vintrel::MakeCurlTransport();
    vintrel::UrlParts parts;
    std::size_t total = 0;
    if (t->checkPlatform() && t->crackUrl(url_, parts) && t->openSession({}) &&
        t->setTimeouts(30000, 30000, 30000, 30000) && t->connect(parts.host, parts.port) &&
        t->openRequest(verb_, parts.path, false) && t->setSecurityFlags(0x3300) &&
        t->setAutomaticCookies(false) && t->addHeaders(block_, units_) && t->send({}) &&
        t->receiveResponse()) {
      std::size_t available = 0;
      while (t->queryDataAvailable(available) && available > 0 && t->readData(available, buffer_) &&
             !buffer_.empty()) {
        total += buffer_.size();
      }
    }
    t->close();
    return total;
  }

 private:
  const vintrel::ByteData url_;
  const vintrel::ByteData block_;
  const std::size_t units_;
  const vintrel::ByteData verb_;
  vintrel::ByteData buffer_;
};

void BM_Get16k_TransportOnly(benchmark::State& state) {
  if (!Nginx().ok()) return state.SkipWithError("nginx did not start");
  TransportGet get(Nginx().url("/16k.bin"));
  for (auto _ : state) {
    if (get() != kSmall) return state.SkipWithError("short body");
  }
}
BENCHMARK(BM_Get16k_TransportOnly)->Iterations(500)->Unit(benchmark::kMicrosecond);

// Plain libcurl sending the same header lines, so that nginx reads the same request.
void BM_Get16k_PlainCurlSameLines(benchmark::State& state) {
  if (!Nginx().ok()) return state.SkipWithError("nginx did not start");
  const std::string url = Nginx().url("/16k.bin");
  for (auto _ : state) {
    std::string body;
    curl_slist* lines = ComposedLineList();
    const bool ok = PlainCurlGet(url, lines, body);
    curl_slist_free_all(lines);
    if (!ok || body.size() != kSmall) return state.SkipWithError("short body");
    benchmark::DoNotOptimize(body.data());
  }
}
BENCHMARK(BM_Get16k_PlainCurlSameLines)->Iterations(500)->Unit(benchmark::kMicrosecond);

// The four ways above taken in turn, one GET each per iteration and the order rotating, each
// timed on its own: all four see the same moments of a busy machine, which a whole benchmark
// per way cannot promise. The counters are each way's mean time per GET.
void BM_Get16k_InTurn(benchmark::State& state) {
  if (!Nginx().ok()) return state.SkipWithError("nginx did not start");
  const std::string url = Nginx().url("/16k.bin");
  vintrel::HttpRequestOptions options;
  options.url = url;
  TransportGet transportGet(url);
  curl_slist* lines = ComposedLineList();
  using Clock = std::chrono::steady_clock;
  constexpr std::size_t kWays = 4;
  Clock::duration spent[kWays] = {};
  bool ok = true;
  std::size_t turn = 0;
  for (auto _ : state) {
    for (std::size_t k = 0; k < kWays; ++k) {
      const std::size_t way = (turn + k) % kWays;
      const Clock::time_point start = Clock::now();
      if (way == 0) {
        vintrel::HttpResponse response;
        ok = ok && vintrel::HttpRequest(options, response).size() == kSmall;
      } else if (way == 1) {
        ok = ok && transportGet() == kSmall;
      } else {
        std::string body;
        ok = ok && PlainCurlGet(url, way == 3 ? lines : nullptr, body) && body.size() == kSmall;
      }
      spent[way] += Clock::now() - start;
    }
    ++turn;
  }
  curl_slist_free_all(lines);
  if (!ok) return state.SkipWithError("short body");
  const char* names[kWays] = {"httprequest_us", "transport_us", "plain_us", "plain_same_lines_us"};
  for (std::size_t way = 0; way < kWays; ++way) {
    state.counters[names[way]] = std::chrono::duration<double, std::micro>(spent[way]).count() /
                                 static_cast<double>(state.iterations());
  }
}
BENCHMARK(BM_Get16k_InTurn)->Iterations(500)->Unit(benchmark::kMicrosecond);

// HttpRequest's own work for the same answer, over a scripted transport that does no I/O: what
// the request adds on top of whatever transport carries it.
void BM_Get16k_OwnWorkOnly(benchmark::State& state) {
  vintrel::testing::FaultScript script;
  script.rawHeaders =
      "HTTP/1.1 200 OK\r\nServer: nginx\r\nDate: Sat, 12 Dec 2026 12:00:00 GMT\r\n"
      "Content-Type: application/octet-stream\r\nContent-Length: 16384\r\n"
      "Connection: keep-alive\r\nAccept-Ranges: bytes\r\n\r\n";
  script.bodyPieces = {vintrel::ByteData(kSmall, 'a')};
  const vintrel::HttpTransportFactory factory = vintrel::testing::MakeFaultFactory(script);
  vintrel::HttpRequestOptions options;
  options.url = "http://127.0.0.1/16k.bin";
  for (auto _ : state) {
    script.log.clear();
    vintrel::HttpResponse response;
    benchmark::DoNotOptimize(vintrel::HttpRequest(options, response, factory));
  }
}
BENCHMARK(BM_Get16k_OwnWorkOnly)->Unit(benchmark::kMicrosecond);

// Runs the probe once; false when it failed. `peakKiB` is its max RSS.
bool RunProbe(const char* mode, double& seconds, long& peakKiB) {
  const std::string url = Nginx().url("/big.bin");
  const std::string size = std::to_string(kBig);
  const char* argv[] = {VINTREL_BIGBODY_PROBE, mode, url.c_str(), size.c_str(), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, VINTREL_BIGBODY_PROBE, nullptr, nullptr, const_cast<char**>(argv),
                  environ) != 0) {
    return false;
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  peakKiB = usage.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BigBody(benchmark::State& state, const char* mode) {
  if (!Nginx().ok()) return state.SkipWithError("nginx did not start");
  long peak = 0;
  for (auto _ : state) {
    double seconds = 0;
    long peakKiB = 0;
    if (!RunProbe(mode, seconds, peakKiB)) return state.SkipWithError("download failed");
    state.SetIterationTime(seconds);
    peak = std::max(peak, peakKiB);
  }
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
  state.counters["peak_x_body"] = static_cast<double>(peak) * 1024.0 / static_cast<double>(kBig);
}

void BM_Body256M_HttpRequest(benchmark::State& state) { BigBody(state, "httprequest"); }
BENCHMARK(BM_Body256M_HttpRequest)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Body256M_PlainCurl(benchmark::State& state) { BigBody(state, "curl"); }
BENCHMARK(BM_Body256M_PlainCurl)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The console output plus the two ratios the benchmarks exist for.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Iteration) {
        times_[name] += run.GetAdjustedRealTime();
        for (const auto& [counter, value] : run.counters) turnTimes_[counter] += value;
      } else if (run.aggregate_name == "mean") {
        means_[name] = run.GetAdjustedRealTime();
        for (const auto& [counter, value] : run.counters) turnMeans_[counter] = value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    Ratio("16 KiB GETs", "BM_Get16k_HttpRequest", "BM_Get16k_PlainCurl");
    // The same request bytes on both sides.
    Ratio("16 KiB GETs, same header lines", "BM_Get16k_HttpRequest",
          "BM_Get16k_PlainCurlSameLines");
    Ratio("256 MiB body", "BM_Body256M_HttpRequest", "BM_Body256M_PlainCurl");
    TurnRatio("16 KiB GETs in turn", "plain_us");
    TurnRatio("16 KiB GETs in turn, same header lines", "plain_same_lines_us");
  }

 private:
  void Ratio(const char* what, const std::string& ours, const std::string& plain) {
    // With repetitions the means are compared, else the single runs.
    std::map<std::string, double>& times =
        means_.count(ours) && means_.count(plain) ? means_ : times_;
    if (times.count(ours) && times.count(plain) && times[plain] > 0) {
      std::printf("time ratio HttpRequest / plain libcurl, %s: %.3f\n", what,
                  times[ours] / times[plain]);
    }
  }
  // From BM_Get16k_InTurn's counters, as Ratio does with times.
  void TurnRatio(const char* what, const std::string& plain) {
    std::map<std::string, double>& times = turnMeans_.count(plain) ? turnMeans_ : turnTimes_;
    if (times.count("httprequest_us") && times[plain] > 0) {
      std::printf("time ratio HttpRequest / plain libcurl, %s: %.3f\n", what,
                  times["httprequest_us"] / times[plain]);
    }
  }
  std::map<std::string, double> turnTimes_;
  std::map<std::string, double> turnMeans_;
  std::map<std::string, double> times_;
  std::map<std::string, double> means_;
};

}  // namespace

int main(int argc, char** argv) {
  // Repetitions in random order by default, so that both sides of a ratio see the same machine;
  // flags given on the command line come later and win.
  std::vector<char*> args{argv[0]};
  char repetitions[] = "--benchmark_repetitions=6";
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  char aggregates[] = "--benchmark_report_aggregates_only=true";
  args.insert(args.end(), {repetitions, interleave, aggregates});
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  argv = args.data();
  argc = count;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
