// 1,000 searches in a row through the real window against the demo catalogue. Prints the heap in
// use and the resident size after the 100th and the last search, and fails when either grew by
// more than 10% between them, or when a search did not show what the same search showed before.
// The list keeps every row by design, so the heap verdict leaves out what the rows added in
// between hold: that is measured by putting copies of them into a model of the same kind.
#include <malloc.h>

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/ResultListModel.h"
#include "tests/app/AppTestSupport.h"

namespace {

using vintrel::AppConfig;
using vintrel::MainWindow;

struct Memory {
  double heapMiB;  // bytes malloc hands out right now, mmapped blocks included
  double rssMiB;
};

Memory MeasureMemory() {
  const struct mallinfo2 info = mallinfo2();
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  const double mib = 1024.0 * 1024.0;
  return {static_cast<double>(info.uordblks + info.hblkhd) / mib,
          static_cast<double>(resident) * static_cast<double>(getpagesize()) / mib};
}

// Keywords with exactly one hit in the demo data, and one with none (its message box is closed by
// the watcher): the list grows by one small row per search at most.
const char* const kKeywords[] = {"7-Zip", "VLC",  "Geany",   "Notepad++", "FileZilla",
                                 "PuTTY", "Nmap", "KeePass", "Obsidian",  "no-such-program"};

// What rows `from` to `to` of `rows` hold on the heap when appended one at a time, as the window
// does.
double RowsHeapMiB(const std::vector<vintrel::ResultListModel::Row>& rows, int from, int to) {
  vintrel::ResultListModel model({}, {});
  const auto copyOf = [](const vintrel::ResultListModel::Row& row) {
    vintrel::ResultListModel::Row copy;
    for (std::size_t c = 0; c < row.size(); ++c)
      copy[c] = QString(row[c].constData(), row[c].size());
    return copy;
  };
  for (int i = 0; i < from; ++i) model.appendRows({copyOf(rows[static_cast<std::size_t>(i)])});
  const double before = MeasureMemory().heapMiB;
  for (int i = from; i < to; ++i) model.appendRows({copyOf(rows[static_cast<std::size_t>(i)])});
  return MeasureMemory().heapMiB - before;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const int searches = argc > 1 ? std::atoi(argv[1]) : 1000;
  constexpr int kBaselineSearch = 100;
  constexpr double kAllowedGrowth = 0.10;

  QTemporaryDir state;
  QProcess catalogue;
  catalogue.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  catalogue.start(QStringLiteral("python3"),
                  {QStringLiteral(VINTREL_SOURCE_DIR "/demo/catalogue_service.py"),
                   QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--quiet"),
                   QStringLiteral("--state-dir"), state.path()});
  if (!catalogue.waitForStarted(10000) || !catalogue.waitForReadyRead(30000)) {
    std::fprintf(stderr, "soak: the demo catalogue did not start\n");
    return 2;
  }
  const int port = catalogue.readLine().trimmed().toInt();
  if (port <= 0) {
    std::fprintf(stderr, "soak: no port from the demo catalogue\n");
    return 2;
  }

  int failures = 0;
  Memory baseline{};
  Memory last{};
  int baselineRows = 0;
  std::vector<vintrel::ResultListModel::Row> rows;
  {
    MainWindow window(AppConfig{"127.0.0.1:" + std::to_string(port), "https://service.example/",
                                "https://forum.example/"});
    window.show();
    vintrel::testing::MessageBoxWatcher boxes;
    QSignalSpy answers(&window, &MainWindow::answerShown);
    std::map<std::string, int> hitsOf;
    int answersExpected = 0;
    for (int i = 1; i <= searches; ++i) {
      const char* keyword = kKeywords[(i - 1) % std::size(kKeywords)];
      const std::size_t boxesBefore = boxes.seen().size();
      const int rowsBefore = window.rowCount();
      vintrel::testing::Search(window, QString::fromUtf8(keyword));
      if (boxes.seen().size() == boxesBefore) {
        ++answersExpected;
        if (!vintrel::testing::WaitForCount(answers, answersExpected, 30000)) {
          std::fprintf(stderr, "soak: search %d (%s) never filled its rows\n", i, keyword);
          return 1;
        }
      }
      const int hits = window.rowCount() - rowsBefore;
      const auto [known, first] = hitsOf.emplace(keyword, hits);
      if (!first && known->second != hits) {
        std::fprintf(stderr, "soak: search %d (%s) showed %d rows, before %d\n", i, keyword, hits,
                     known->second);
        ++failures;
      }
      if (i == kBaselineSearch) {
        baseline = MeasureMemory();
        baselineRows = window.rowCount();
      }
      if (i == searches) last = MeasureMemory();
    }
    // Deep copies taken after the last measure, for the rows' own share of the heap.
    const auto* model = qobject_cast<const vintrel::ResultListModel*>(window.resultList()->model());
    for (int row = 0; model && row < model->rowCount(); ++row) {
      vintrel::ResultListModel::Row copy;
      for (int c = 0; c < vintrel::ResultListModel::kColumns; ++c)
        copy[static_cast<std::size_t>(c)] = model->cell(row, c);
      rows.push_back(copy);
    }
    if (hitsOf["7-Zip"] != 1 || hitsOf["no-such-program"] != 0) {
      std::fprintf(stderr, "soak: the demo catalogue answered unexpectedly\n");
      ++failures;
    }
    std::printf("soak: %d searches, %d rows, %zu message boxes\n", searches, window.rowCount(),
                boxes.seen().size());
  }
  catalogue.terminate();
  catalogue.waitForFinished(5000);

  const int lastRows = static_cast<int>(rows.size());
  const double rowsMiB = RowsHeapMiB(rows, baselineRows, lastRows);
  rows.clear();
  // Under a sanitizer malloc is not glibc's and reports nothing: only the resident size counts.
  const bool heapKnown = baseline.heapMiB > 0;
  const double heapGrowth = heapKnown ? (last.heapMiB - rowsMiB) / baseline.heapMiB - 1.0 : 0.0;
  const double rawHeapGrowth = heapKnown ? last.heapMiB / baseline.heapMiB - 1.0 : 0.0;
  const double rssGrowth = last.rssMiB / baseline.rssMiB - 1.0;
  std::printf("soak: after search %d: heap in use %.3f MiB, resident %.2f MiB, %d rows\n",
              kBaselineSearch, baseline.heapMiB, baseline.rssMiB, baselineRows);
  std::printf("soak: after search %d: heap in use %.3f MiB, resident %.2f MiB, %d rows\n", searches,
              last.heapMiB, last.rssMiB, lastRows);
  std::printf("soak: the %d rows added in between hold %.3f MiB\n", lastRows - baselineRows,
              rowsMiB);
  std::printf(
      "soak: heap growth without those rows %.2f%% (with them %.2f%%), resident growth "
      "%.2f%%; limit %.0f%%\n",
      heapGrowth * 100, rawHeapGrowth * 100, rssGrowth * 100, kAllowedGrowth * 100);
  if (!heapKnown) std::printf("soak: no heap figures from this malloc\n");
  if (heapGrowth > kAllowedGrowth || rssGrowth > kAllowedGrowth) {
    std::fprintf(stderr, "soak: memory grew beyond the limit\n");
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}
