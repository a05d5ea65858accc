/*
 * Runs the bundled demo catalogue service once for the whole suite and checks real searches
 * against it. SetUpTestSuite starts the service with port 0 and a temporary state directory, then
 * reads the first line it prints as the port. When python3 is missing, the service does not start
 * or no line comes, port_ stays at or below zero and SetUp skips every test. Expected names come
 * straight from the catalogue file, matched the same way the test assumes the service matches.
 * TearDownTestSuite stops the process and removes the directory.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/WebAddress.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/Gbk.h"

namespace vintrel::testing {
namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

const QString kSourceDir = QStringLiteral(VINTREL_SOURCE_DIR);

// The bundled demo catalogue, started on a free port for the whole suite.
class DemoCatalogue : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without python3 nothing is created; TearDownTestSuite then deletes two null pointers, which
    // does nothing.
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty()) return;
    stateDir_ = new QTemporaryDir;
    service_ = new QProcess;
    service_->start(QStringLiteral("python3"),
                    {kSourceDir + QStringLiteral("/demo/catalogue_service.py"),
                     QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--state-dir"),
                     stateDir_->path(), QStringLiteral("--quiet")});
    if (!service_->waitForStarted(5000)) return;
    // The body is empty on purpose: the loop only waits until a whole line is buffered, or until
    // 15 s pass with no new output.
    while (!service_->canReadLine() && service_->waitForReadyRead(15000)) {
    }
    // With no line, readLine gives an empty text and toInt gives 0, which makes SetUp skip.
    port_ = service_->readLine().trimmed().toInt();
  }

  static void TearDownTestSuite() {
    if (service_) {
      service_->terminate();
      // Asks the process to end, forces it after 3 s, then waits again so the killed process is
      // reaped.
      if (!service_->waitForFinished(3000)) service_->kill();
      service_->waitForFinished(3000);
    }
    delete service_;
    delete stateDir_;
    service_ = nullptr;
    stateDir_ = nullptr;
  }

  void SetUp() override {
    if (port_ <= 0) GTEST_SKIP() << "the demo catalogue did not start";
    window_ = std::make_unique<MainWindow>(
        AppConfig{"127.0.0.1:" + std::to_string(port_), kServicePage, kForumPage});
  }

  // The names in the catalogue file that contain `keyword`, letter case ignored, in file order.
  static QStringList ExpectedNames(const QString& keyword) {
    // Matching is a case-insensitive substring test on "softname", so "player" also finds names
    // with "Player" in them.
    QFile file(kSourceDir + QStringLiteral("/demo/catalogue.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList names;
    for (const QJsonValue& entry : QJsonDocument::fromJson(file.readAll()).array()) {
      const QString name = entry.toObject().value(QStringLiteral("softname")).toString();
      if (name.contains(keyword, Qt::CaseInsensitive)) names << name;
    }
    return names;
  }

  static inline QProcess* service_ = nullptr;
  static inline QTemporaryDir* stateDir_ = nullptr;
  static inline int port_ = 0;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(DemoCatalogue, SearchesFillTheListWithTheMatchingPrograms) {
  QSignalSpy answers(window_.get(), &MainWindow::answerShown);
  // Keywords cover plain ASCII, Chinese only, mixed text and one with a space.
  const QString keywords[] = {U("player"), U("浏览器"), U("PDF阅读器"), U("Foxit Reader")};
  QStringList expected;
  int searches = 0;
  for (const QString& keyword : keywords) {
    SCOPED_TRACE(keyword.toStdString());
    const QStringList names = ExpectedNames(keyword);
    // A keyword without matches is never searched, so `searches` counts only searches that add
    // rows.
    if (names.isEmpty()) continue;  // covered by the empty-result test
    expected << names;
    Search(*window_, keyword);
    // The spy has counted every answer since it was made, so the n-th search waits for the n-th
    // signal.
    ASSERT_TRUE(WaitForCount(answers, ++searches));
  }
  // At least two searches must run, so the rows checked span more than one answer.
  ASSERT_GE(searches, 2);
  ASSERT_EQ(window_->rowCount(), expected.size());
  for (int row = 0; row < expected.size(); ++row) {
    // Column 0 numbers rows from 1 across the whole list, so numbering goes on where the previous
    // answer stopped.
    EXPECT_EQ(Utf8(window_->cellText(row, 0)), std::to_string(row + 1));
    EXPECT_EQ(Utf8(window_->cellText(row, 1)), expected[row].toStdString());
    EXPECT_TRUE(IsWebAddress(window_->cellText(row, 2))) << row;
  }
}

TEST_F(DemoCatalogue, NoMatchShowsTheEmptyResultMessage) {
  MessageBoxWatcher boxes;
  Search(*window_, U("no such program 无此软件"));
  // There is no wait here: the box must have appeared and been closed by the watcher's timer
  // before the click handler returned.
  ASSERT_EQ(boxes.seen().size(), 1u);
  EXPECT_EQ(boxes.seen()[0].text, U("未搜索到相关软件！"));
  EXPECT_EQ(window_->rowCount(), 0);
}

}  // namespace
}  // namespace vintrel::testing
