#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <string>
#include <vector>

#include "tests/app/AppTestSupport.h"

namespace vintrel::testing {
namespace {

// `hits` hits named "<prefix>i" whose name takes `ms` milliseconds of script time to read, so
// that the worker is still filling while the test acts.
std::string SlowAnswer(int hits, int ms, const std::string& prefix) {
  std::string list;
  for (int i = 0; i < hits; ++i) {
    if (i > 0) list += ",";
    list += R"({get softname(){var t=Date.now();while(Date.now()-t<)" + std::to_string(ms) +
            R"(){}return ")" + prefix + std::to_string(i) +
            R"("},"soft_download":"https:\/\/dl.example\/)" + prefix + std::to_string(i) +
            R"(","size":"1","version":"1"})";
  }
  return R"({"errno":0,"data":{"list":[)" + list + "]}}";
}

TEST(WindowThreads, SearchesWhileAFillRunsAreShownInOrderAfterIt) {
  constexpr int kSearches = 4;
  constexpr int kHits = 15;
  std::vector<Script> scripts;
  for (int s = 0; s < kSearches; ++s) {
    scripts.push_back(Answer(HttpOk(SlowAnswer(kHits, 4, "s" + std::to_string(s) + "-"))));
  }
  ScriptedServer server(std::move(scripts), true);
  auto window = MakeWindow(server);
  QSignalSpy answers(window.get(), &MainWindow::answerShown);
  for (int s = 0; s < kSearches; ++s) {
    Search(*window, QStringLiteral("x"));
    if (s == 0) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return window->rowCount() >= 1; }, 10000));
    }
    EXPECT_TRUE(window->isFilling());
  }
  ASSERT_TRUE(WaitForCount(answers, kSearches, 60000));
  ASSERT_EQ(window->rowCount(), kSearches * kHits);
  for (int row = 0; row < kSearches * kHits; ++row) {
    EXPECT_EQ(window->cellText(row, 0), std::to_string(row + 1));
    const std::string name = "s" + std::to_string(row / kHits) + "-" + std::to_string(row % kHits);
    EXPECT_EQ(window->cellText(row, 1), name);
    EXPECT_EQ(window->cellText(row, 2), "https://dl.example/" + name);
  }
  EXPECT_FALSE(window->isFilling());
}

// Closing at different moments of a fill: before any row, after the first rows, with a second
// answer still queued behind the running one.
struct CloseCase {
  const char* name;
  int rowsBeforeClose;
  int searches;
};

class ClosingDuringAFill : public ::testing::TestWithParam<CloseCase> {};

TEST_P(ClosingDuringAFill, StopsTheWorkersAndKeepsTheList) {
  const CloseCase& c = GetParam();
  ScriptedServer server({Answer(HttpOk(SlowAnswer(300, 10, "a")))}, true);
  auto window = MakeWindow(server);
  window->show();
  for (int s = 0; s < c.searches; ++s) Search(*window, QStringLiteral("x"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->rowCount() >= c.rowsBeforeClose; }, 10000));
  QElapsedTimer elapsed;
  elapsed.start();
  window->close();
  window->shutDown();
  EXPECT_LT(elapsed.elapsed(), 3000);
  EXPECT_FALSE(window->isFilling());
  const int rows = window->rowCount();
  EXPECT_LT(rows, 300 * c.searches);
  QTest::qWait(100);  // rows already posted are dropped
  EXPECT_EQ(window->rowCount(), rows);
  window.reset();
  QApplication::processEvents();
}

INSTANTIATE_TEST_SUITE_P(Moments, ClosingDuringAFill,
                         ::testing::Values(CloseCase{"BeforeAnyRow", 0, 1},
                                           CloseCase{"AfterTheFirstRows", 5, 1},
                                           CloseCase{"WithAnAnswerQueued", 5, 2}),
                         [](const ::testing::TestParamInfo<CloseCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(WindowThreads, DownloadWhileAFillRunsOpensTheChosenRow) {
  ScriptedServer server(
      {Answer(HttpOk(CatalogueAnswer(5, "a"))), Answer(HttpOk(SlowAnswer(200, 10, "b")))}, true);
  auto window = MakeWindow(server);
  UrlRecorder recorder({"https", "http"});
  QSignalSpy answers(window.get(), &MainWindow::answerShown);
  Search(*window, QStringLiteral("a"));
  ASSERT_TRUE(WaitForCount(answers, 1));
  Search(*window, QStringLiteral("b"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->rowCount() >= 8; }, 10000));
  ASSERT_TRUE(window->isFilling());

  // Each download runs on a thread of its own while rows keep arriving.
  for (int row : {1, 3, 4}) {
    window->resultList()->selectionModel()->select(
        window->resultList()->model()->index(row, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    window->onDownloadChosen();
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.urls().size() >= 3; }, 5000));
  EXPECT_TRUE(window->isFilling());
  QStringList opened;
  for (const QUrl& url : recorder.urls()) opened.push_back(url.toString());
  opened.sort();
  EXPECT_EQ(opened, QStringList({"https://dl.example/a1", "https://dl.example/a3",
                                 "https://dl.example/a4"}));
  window->shutDown();
}

}  // namespace
}  // namespace vintrel::testing
