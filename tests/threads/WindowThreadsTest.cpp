#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "tests/app/AppTestSupport.h"

namespace vintrel::testing {

// Records the addresses handed to the desktop, on whatever thread. Kept as plain strings copied
// under the lock, so that no implicitly shared data crosses threads in the test itself.
class AddressRecorder : public QObject {
  Q_OBJECT
 public:
  AddressRecorder() {
    for (const char* scheme : {"https", "http"}) {
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
  }
  ~AddressRecorder() override {
    for (const char* scheme : {"https", "http"}) {
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
  }
  std::vector<std::string> addresses() const {
    std::lock_guard lock(mutex_);
    return addresses_;
  }

 public slots:
  void open(const QUrl& url) {
    std::string address = url.toString().toStdString();
    std::lock_guard lock(mutex_);
    addresses_.push_back(std::move(address));
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> addresses_;
};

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
  // The worker leaves its loop just after it handed over the last row.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isFilling(); }, 5000));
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
  // Not shown: painting would bring in Qt's own pooled threads, which are not under test here.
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
  AddressRecorder recorder;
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
  ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.addresses().size() >= 3; }, 5000));
  EXPECT_TRUE(window->isFilling());
  std::vector<std::string> opened = recorder.addresses();
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(opened, (std::vector<std::string>{"https://dl.example/a1", "https://dl.example/a3",
                                              "https://dl.example/a4"}));
  window->shutDown();
}

}  // namespace
}  // namespace vintrel::testing

#include "WindowThreadsTest.moc"
