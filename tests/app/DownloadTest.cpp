/*
 * Tests the result list's right-click menu, the download command and the picture links by watching
 * what reaches the desktop. Fill scripts a loopback server with two catalogue answers, searches
 * twice and shows the window, so rows from both answers sit in one list. A UrlRecorder registered
 * for every scheme in kAllSchemes stands in for the desktop, and a MessageBoxWatcher records and
 * closes any message. IsWebAddress is also checked directly, with the cases that decide which
 * addresses may be opened.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QWindow>

#include "app/ClickablePicture.h"
#include "app/WebAddress.h"
#include "tests/app/AppTestSupport.h"

namespace vintrel::testing {
namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Every scheme a hostile address might use, the empty one (a bare program name or path)
// included, so that anything the window hands to the desktop is seen.
const QStringList kAllSchemes = {"https", "http", "file", "javascript", "ftp", ""};

// Polls every 10 ms while running events, taking a fresh copy of the list each time, because opens
// can arrive from other threads.
bool WaitForUrls(const UrlRecorder& recorder, int count, int timeoutMs = 5000) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (recorder.urls().size() < count && elapsed.elapsed() < timeoutMs) QTest::qWait(10);
  return recorder.urls().size() >= count;
}

// Right-clicks the list's viewport at `pos` through the window, as a user would.
void RightClickList(MainWindow& window, QPoint pos) {
  QWidget* viewport = window.resultList()->viewport();
  // The point is moved from viewport to window coordinates and the real cursor is placed there, so
  // the menu position can be compared with QCursor::pos().
  const QPoint inWindow = viewport->mapTo(&window, pos);
  QCursor::setPos(window.mapToGlobal(inWindow));
  // The click goes to the window handle, not the viewport, so it passes through the window the
  // same way a user's click does.
  QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, inWindow);
}

void ChooseMenuItem(QMenu* menu, int index) {
  // Items are counted in menu order: 0 downloads the selection and 1 is the settings item.
  QAction* action = menu->actions().at(index);
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

class Download : public ::testing::Test {
 protected:
  // Fills the list with `first` hits ("a0".."") and then `second` hits ("b0"..).
  void Fill(int first, int second) {
    // The answers are given out in order: the first search gets hits "a0".. and the second gets
    // "b0"...
    server_ = std::make_unique<ScriptedServer>(
        std::vector<Script>{Answer(HttpOk(CatalogueAnswer(first, "a"))),
                            Answer(HttpOk(CatalogueAnswer(second, "b")))},
        true);
    window_ = MakeWindow(*server_);
    QSignalSpy answers(window_.get(), &MainWindow::answerShown);
    Search(*window_, U("a"));
    if (second > 0) Search(*window_, U("b"));
    // One answer signal per search that ran; rows from both answers are appended, so the count is
    // first + second.
    ASSERT_TRUE(WaitForCount(answers, second > 0 ? 2 : 1));
    ASSERT_EQ(window_->rowCount(), first + second);
    // The window is shown only after filling, and the clicks below need it exposed.
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }

  QPoint RowCentre(int row) const {
    QTableView* list = window_->resultList();
    // Column 1 is the name column, so the point falls inside the row's text.
    return list->visualRect(list->model()->index(row, 1)).center();
  }

  std::unique_ptr<ScriptedServer> server_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(Download, RightClickPopsTheMenuUpNextToThePointer) {
  Fill(5, 0);
  struct {
    const char* where;
    QPoint pos;
  } cases[] = {{"on a row", RowCentre(3)}, {"on empty space", QPoint(300, 400)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    RightClickList(*window_, c.pos);
    QMenu* menu = window_->popupMenu();
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    // The menu opens 3 pixels right of and below the pointer, whether or not a row is under it.
    EXPECT_EQ(menu->pos(), QCursor::pos() + QPoint(3, 3));
    menu->close();
  }
  // The click on empty space that follows leaves the selection made by the row click in place.
  EXPECT_EQ(window_->firstSelectedRow(), 3);  // the right click on a row selected it
}

TEST(PopupMenu, ShowsOnAnEmptyListToo) {
  auto window = MakeOfflineWindow();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  RightClickList(*window, QPoint(200, 200));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->popupMenu()->isVisible(); }));
  EXPECT_EQ(window->popupMenu()->pos(), QCursor::pos() + QPoint(3, 3));
  // -1 means no row is selected.
  EXPECT_EQ(window->firstSelectedRow(), -1);
  window->popupMenu()->close();
}

TEST_F(Download, SettingsItemDoesNothing) {
  Fill(2, 0);
  UrlRecorder recorder(kAllSchemes);
  MessageBoxWatcher boxes;
  RightClickList(*window_, RowCentre(0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->popupMenu()->isVisible(); }));
  ChooseMenuItem(window_->popupMenu(), 1);
  // The wait gives a late open or message time to show up before the checks.
  QTest::qWait(100);
  EXPECT_FALSE(window_->popupMenu()->isVisible());
  EXPECT_TRUE(recorder.urls().isEmpty());
  EXPECT_TRUE(boxes.seen().empty());
}

TEST_F(Download, WithoutSelectionTheCommandOnlyShowsItsMessage) {
  Fill(3, 0);
  UrlRecorder recorder(kAllSchemes);
  MessageBoxWatcher boxes;
  // The selection is cleared and the handler called directly, so no click can select a row first.
  window_->resultList()->clearSelection();
  window_->onListRightClick();
  ChooseMenuItem(window_->popupMenu(), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.seen().empty(); }));
  EXPECT_EQ(boxes.seen()[0].text, U("未选中项，无法下载！"));
  EXPECT_EQ(boxes.seen()[0].title, U("提示"));
  // The message box has no parent widget.
  EXPECT_FALSE(boxes.seen()[0].hasOwner);
  QTest::qWait(100);
  EXPECT_TRUE(recorder.urls().isEmpty());
}

TEST_F(Download, SelectedRowOpensItsOwnAddress) {
  // Five rows from "a" and two from "b": rows 5 and 6 must open b0 and b1, so each row keeps the
  // address from its own answer.
  Fill(5, 2);
  struct {
    int row;
    const char* address;
  } cases[] = {{1, "https://dl.example/a1"},
               {4, "https://dl.example/a4"},
               {5, "https://dl.example/b0"},
               {6, "https://dl.example/b1"}};
  UrlRecorder recorder(kAllSchemes);
  int opened = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    RightClickList(*window_, RowCentre(c.row));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->popupMenu()->isVisible(); }));
    ASSERT_EQ(window_->firstSelectedRow(), c.row);
    ChooseMenuItem(window_->popupMenu(), 0);
    // The recorder keeps every address opened so far, so each pass waits for one more.
    ASSERT_TRUE(WaitForUrls(recorder, ++opened));
    EXPECT_EQ(recorder.urls().last(), QUrl(U(c.address)));
  }
}

TEST_F(Download, OnlyWebAddressesAreHandedToTheDesktop) {
  // Only hits 8 and 9 are web addresses. Hit 6 fails because of its leading space, as in the
  // WebAddress cases below.
  const std::string answer = R"({"data":{"list":[)"
                             R"({"softname":"1","soft_download":"file:\/\/\/etc\/passwd"},)"
                             R"({"softname":"2","soft_download":"\/usr\/bin\/xterm"},)"
                             R"({"softname":"3","soft_download":"xterm -e sh"},)"
                             R"({"softname":"4","soft_download":""},)"
                             R"js({"softname":"5","soft_download":"javascript:alert(1)"},)js"
                             R"({"softname":"6","soft_download":" https:\/\/lead.example\/"},)"
                             R"({"softname":"7","soft_download":"ftp:\/\/ftp.example\/x"},)"
                             R"({"softname":"8","soft_download":"HTTPS:\/\/UPPER.EXAMPLE\/x"},)"
                             R"({"softname":"9","soft_download":"http:\/\/plain.example\/y"}]}})";
  ScriptedServer server({Answer(HttpOk(answer))}, true);
  auto window = MakeWindow(server);
  QSignalSpy answers(window.get(), &MainWindow::answerShown);
  Search(*window, U("x"));
  ASSERT_TRUE(WaitForCount(answers, 1));
  ASSERT_EQ(window->rowCount(), 9);
  UrlRecorder recorder(kAllSchemes);
  // Each row is selected and the command called directly, without the menu, so all nine addresses
  // are tried.
  for (int row = 0; row < 9; ++row) {
    window->resultList()->selectRow(row);
    window->onDownloadChosen();
  }
  // Two are expected; shutDown then ensures no rejected address can still arrive and make the list
  // longer.
  ASSERT_TRUE(WaitForUrls(recorder, 2));
  window->shutDown();  // joins the download threads
  // Each download runs on a thread of its own, so the two may arrive in either order.
  QStringList urls;
  for (const QUrl& url : recorder.urls()) urls.push_back(url.toString());
  urls.sort();
  EXPECT_EQ(urls, QStringList({U("http://plain.example/y"), U("https://upper.example/x")}));
}

// The scheme is matched without regard to case and must be followed by "//"; nothing is required
// after it, and no leading space or other scheme is allowed.
TEST(WebAddress, OnlyHttpAndHttpsCount) {
  struct {
    const char* address;
    bool web;
  } cases[] = {
      {"http://a", true},
      {"https://a/b?c", true},
      {"HtTpS://A", true},
      {"HTTP://", true},
      {"http:/a", false},
      {"https:a", false},
      {" http://a", false},
      {"file:///etc", false},
      {"ftp://a", false},
      {"calc.exe", false},
      {"", false},
      {"httpx://a", false},
      {"javascript:x", false},
      {"C:\\a.exe", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsWebAddress(c.address), c.web) << c.address;
}

// Two press-and-release pairs open the service page twice, so a page opens on every press, not
// just the first. A right click opens nothing, and a Shift press alone on the forum picture still
// opens its page.
TEST(Pictures, LeftPressOpensTheirPagesEveryTime) {
  auto window = MakeOfflineWindow();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  UrlRecorder recorder(kAllSchemes);
  const QPoint inside(10, 10);
  QTest::mousePress(window->serviceLogo(), Qt::LeftButton, {}, inside);
  QTest::mouseRelease(window->serviceLogo(), Qt::LeftButton, {}, inside);
  QTest::mousePress(window->serviceLogo(), Qt::LeftButton, {}, inside);
  QTest::mouseRelease(window->serviceLogo(), Qt::LeftButton, {}, inside);
  QTest::mouseClick(window->serviceLogo(), Qt::RightButton, {}, inside);
  QTest::mousePress(window->forumLogo(), Qt::LeftButton, Qt::ShiftModifier, inside);
  EXPECT_EQ(recorder.urls(),
            (QList<QUrl>{QUrl(U(kServicePage)), QUrl(U(kServicePage)), QUrl(U(kForumPage))}));
}

}  // namespace
}  // namespace vintrel::testing
