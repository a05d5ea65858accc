// From the click on "搜索" to the last row in the list, and how long the event loop stalls while
// a worker fills it, against a scripted HTTPS server on loopback.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <string>

#include "app/ListFiller.h"
#include "app/MainWindow.h"
#include "tests/peers/ScriptedServer.h"

namespace {

using vintrel::AppConfig;
using vintrel::MainWindow;
using vintrel::testing::Answer;
using vintrel::testing::ScriptedServer;

std::string CatalogueBody(int hits) {
  std::string list;
  for (int i = 0; i < hits; ++i) {
    if (i > 0) list += ",";
    const std::string n = std::to_string(i);
    list += R"({"softname":"\u8f6f\u4ef6)" + n + R"(","soft_download":"https:\/\/dl.example\/s)" +
            n + R"(.exe","size":")" + n + R"(MB","version":"1.)" + n + R"("})";
  }
  return R"({"errno":0,"errmsg":"","data":{"list":[)" + list + R"(],"total":)" +
         std::to_string(hits) + "}}";
}

std::string HttpOk(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

struct Measured {
  double clickToLastRowMs = 0;
  double searchMs = 0;      // the click handler itself: request and decoding
  double longestGapMs = 0;  // the largest gap of a 1 ms timer while the worker fills
  int rows = 0;
};

Measured SearchOnce(const ScriptedServer& server, int hits) {
  MainWindow window(
      AppConfig{"127.0.0.1:" + std::to_string(server.port()), "https://a/", "https://b/"});
  window.show();
  QApplication::processEvents();
  QSignalSpy shown(&window, &MainWindow::answerShown);

  QElapsedTimer clock;
  qint64 lastTick = -1;
  qint64 longestGap = 0;
  bool filling = false;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    if (filling && lastTick >= 0) longestGap = std::max(longestGap, now - lastTick);
    lastTick = now;
  });

  window.searchBox()->setText(QStringLiteral("s"));
  clock.start();
  window.searchButton()->click();
  const qint64 searched = clock.nsecsElapsed();
  filling = true;
  lastTick = searched;
  ticker.start(1);
  while (shown.count() < 1 && clock.elapsed() < 120000) shown.wait(1);
  const qint64 done = clock.nsecsElapsed();
  ticker.stop();

  Measured m;
  m.clickToLastRowMs = done / 1e6;
  m.searchMs = searched / 1e6;
  m.longestGapMs = longestGap / 1e6;
  m.rows = window.rowCount();
  if (m.rows != hits) m.rows = -m.rows;  // shows up in the counters as a failure
  return m;
}

void BM_ClickToLastRow(benchmark::State& state) {
  const int hits = static_cast<int>(state.range(0));
  ScriptedServer server({Answer(HttpOk(CatalogueBody(hits)))}, true);
  double worstGap = 0;
  double searchMs = 0;
  int rows = 0;
  for (auto _ : state) {
    const Measured m = SearchOnce(server, hits);
    state.SetIterationTime(m.clickToLastRowMs / 1000.0);
    worstGap = std::max(worstGap, m.longestGapMs);
    searchMs = std::max(searchMs, m.searchMs);
    rows = m.rows;
  }
  state.counters["rows"] = rows;
  state.counters["search_ms_max"] = searchMs;
  state.counters["stall_ms_max"] = worstGap;
}
BENCHMARK(BM_ClickToLastRow)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The longest gap of a 1 ms timer on the window thread while a worker fills the list: the time
// column is that gap.
void BM_EventLoopStallDuringFill(benchmark::State& state) {
  const int hits = static_cast<int>(state.range(0));
  ScriptedServer server({Answer(HttpOk(CatalogueBody(hits)))}, true);
  int rows = 0;
  for (auto _ : state) {
    const Measured m = SearchOnce(server, hits);
    state.SetIterationTime(m.longestGapMs / 1000.0);
    rows = m.rows;
  }
  state.counters["rows"] = rows;
}
BENCHMARK(BM_EventLoopStallDuringFill)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("max", [](const std::vector<double>& v) {
      return *std::max_element(v.begin(), v.end());
    });

// A crafted answer claiming a billion hits: the fill stops at the cap of 100,000 rows.
void BM_HugeCountAnswerStopsAtTheCap(benchmark::State& state) {
  ScriptedServer server({Answer(HttpOk(R"({"errno":0,"data":{"list":Array(1000000000)}})"))}, true);
  double worstGap = 0;
  int rows = 0;
  for (auto _ : state) {
    const Measured m = SearchOnce(server, vintrel::ListFiller::kMaxRowsPerAnswer);
    state.SetIterationTime(m.clickToLastRowMs / 1000.0);
    worstGap = std::max(worstGap, m.longestGapMs);
    rows = m.rows;
  }
  state.counters["rows"] = rows;
  state.counters["stall_ms_max"] = worstGap;
}
BENCHMARK(BM_HugeCountAnswerStopsAtTheCap)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
