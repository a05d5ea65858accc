/*
 * Feeds the window answers that try to hold it up, and checks that the window stays responsive and
 * that shutDown stops the work within 2 s. The answers are read as script, not strict JSON:
 * getters that busy-wait, a list built by an endless loop and a sparse array of a billion slots.
 * TimerTicksDuring shows the event loop keeps running, by counting how often a 10 ms timer fires
 * while the test waits. After shutDown the tests check that filling has stopped, state is cleared
 * and no more rows arrive.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "app/ListFiller.h"
#include "tests/app/AppTestSupport.h"

namespace vintrel::testing {
namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// `hits` hits whose name takes `ms` milliseconds of script time to read.
std::string SlowAnswer(int hits, int ms) {
  std::string list;
  for (int i = 0; i < hits; ++i) {
    if (i > 0) list += ",";
    list += R"({get softname(){var t=Date.now();while(Date.now()-t<)" + std::to_string(ms) +
            R"(){}return "slow"},"soft_download":"https:\/\/x.example\/"})";
  }
  return R"({"errno":0,"data":{"list":[)" + list + "]}}";
}

// Counts how often a 10 ms timer fires while the test waits.
int TimerTicksDuring(int ms) {
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(10);
  QTest::qWait(ms);
  return ticks;
}

TEST(ShutDown, ClosingDuringASlowFillStopsTheWorkerAtOnce) {
  ScriptedServer server({Answer(HttpOk(SlowAnswer(200, 20)))}, true);
  auto window = MakeWindow(server);
  window->show();
  Search(*window, U("x"));
  // Three rows mean filling is under way but far from done.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->rowCount() >= 3; }, 5000));
  EXPECT_TRUE(window->isFilling());
  EXPECT_GT(TimerTicksDuring(200), 5);  // the window keeps its event loop while rows come in

  window->close();
  QElapsedTimer elapsed;
  elapsed.start();
  window->shutDown();
  EXPECT_LT(elapsed.elapsed(), 2000);
  EXPECT_FALSE(window->isFilling());
  // After shutDown, the parsed document and decoded text are dropped as well as the worker.
  EXPECT_EQ(window->state().resultDocument, nullptr);
  EXPECT_TRUE(window->state().decodedAnswer.empty());
  const int rows = window->rowCount();
  // Fewer than 200 rows shows the fill was cut short, not run to the end.
  EXPECT_LT(rows, 200);
  QTest::qWait(50);  // rows that were already posted are dropped, not shown
  EXPECT_EQ(window->rowCount(), rows);
  window.reset();
  // Runs events still queued for the destroyed window, so a stray post would show up inside this
  // test.
  QApplication::processEvents();
}

TEST(ShutDown, DestroyingTheWindowDuringAFillIsSafe) {
  // 100 hits at 5 ms each; the window is destroyed mid-fill, and the test passes if the wait
  // afterwards runs without a crash.
  ScriptedServer server({Answer(HttpOk(SlowAnswer(100, 5)))}, true);
  auto window = MakeWindow(server);
  Search(*window, U("x"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->rowCount() >= 1; }, 5000));
  window.reset();
  QTest::qWait(50);
}

TEST(HostileAnswer, EndlessScriptDoesNotFreezeTheWindowAndIsStoppedOnClose) {
  // The list is produced by a function that never returns, so no answer is ever shown.
  ScriptedServer server({Answer(HttpOk(R"({"data":{"list":(function(){for(;;){}})()}})"))}, true);
  auto window = MakeWindow(server);
  QSignalSpy answers(window.get(), &MainWindow::answerShown);
  Search(*window, U("x"));
  EXPECT_GT(TimerTicksDuring(300), 10);
  EXPECT_TRUE(window->isFilling());
  EXPECT_EQ(answers.count(), 0);
  QElapsedTimer elapsed;
  elapsed.start();
  window->shutDown();
  EXPECT_LT(elapsed.elapsed(), 2000);
  EXPECT_EQ(window->rowCount(), 0);
}

TEST(HostileAnswer, HugeSparseListDoesNotHoldUpShutDown) {
  // Array(1000000000) has that length but no elements, so each row has its number and empty cells.
  ScriptedServer server({Answer(HttpOk(R"({"errno":0,"data":{"list":Array(1000000000)}})"))}, true);
  auto window = MakeWindow(server);
  Search(*window, U("x"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->rowCount() >= 100; }, 10000));
  // Row 99 shows "100" because rows are numbered from 1.
  EXPECT_EQ(window->cellText(99, 0), "100");
  EXPECT_EQ(window->cellText(99, 1), "");
  QElapsedTimer elapsed;
  elapsed.start();
  window->shutDown();
  EXPECT_LT(elapsed.elapsed(), 2000);
  // Rows stop at the per-answer cap even though the array claims far more.
  EXPECT_LT(window->rowCount(), ListFiller::kMaxRowsPerAnswer);
}

}  // namespace
}  // namespace vintrel::testing
