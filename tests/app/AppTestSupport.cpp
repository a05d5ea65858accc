/*
 * Helpers shared by the window tests: canned HTTP and catalogue answers, windows aimed at a
 * scripted loopback server or at a dead port, a typed-and-clicked search, and a wait on a signal
 * count. Two recorders watch what the window does outside itself. MessageBoxWatcher polls every 10
 * ms, notes each visible message box and closes it. UrlRecorder takes the desktop's URL handling
 * for the given schemes for as long as it lives, so tests can check what would have been opened.
 */
#include "tests/app/AppTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>

#include "app/QtText.h"

namespace vintrel::testing {

std::string HttpOk(const std::string& body) {
  // Content-Length counts bytes of `body`, so non-ASCII UTF-8 text is measured correctly.
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::string CatalogueAnswer(int hits, const std::string& prefix) {
  std::string list;
  // Example: hits 2, prefix "a" gives "a0" and "a1"; hit 1 has size "2MB", version "1.1" and
  // download "https:\/\/dl.example\/a1", whose JSON escapes read as plain slashes.
  for (int i = 0; i < hits; ++i) {
    if (i > 0) list += ",";
    const std::string name = prefix + std::to_string(i);
    list += R"({"softname":")" + name + R"(","soft_download":"https:\/\/dl.example\/)" + name +
            R"(","size":")" + std::to_string(i + 1) + R"(MB","version":"1.)" + std::to_string(i) +
            R"("})";
  }
  // "total" always equals `hits`; with zero hits the list is empty and total is 0.
  return R"({"errno":0,"errmsg":"","data":{"list":[)" + list + R"(],"total":)" +
         std::to_string(hits) + "}}";
}

std::unique_ptr<MainWindow> MakeWindow(const ScriptedServer& server) {
  return std::make_unique<MainWindow>(
      AppConfig{"127.0.0.1:" + std::to_string(server.port()), kServicePage, kForumPage});
}

std::unique_ptr<MainWindow> MakeOfflineWindow() {
  // Port 9 on loopback: nothing listens, a search fails at once.
  return std::make_unique<MainWindow>(AppConfig{"127.0.0.1:9", kServicePage, kForumPage});
}

void Search(MainWindow& window, const QString& keyword) {
  window.searchBox()->setText(keyword);
  window.searchButton()->click();
}

bool WaitForCount(QSignalSpy& spy, int total, int timeoutMs) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (spy.count() < total && elapsed.elapsed() < timeoutMs) spy.wait(20);
  return spy.count() >= total;
}

MessageBoxWatcher::MessageBoxWatcher() {
  connect(&timer_, &QTimer::timeout, this, &MessageBoxWatcher::poll);
  timer_.start(10);
}

// Each box is recorded before it is closed. Boxes with an OK button are closed by clicking it,
// others with done(0).
void MessageBoxWatcher::poll() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (!box || !box->isVisible()) continue;
    SeenMessageBox seen;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    seen.modal = box->isModal();
    seen.modality = box->windowModality();
    seen.hasOwner = box->parentWidget() != nullptr;
    seen.buttons = static_cast<int>(box->buttons().size());
    seen_.push_back(seen);
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
      ok->click();
    } else {
      box->done(0);
    }
  }
}

UrlRecorder::UrlRecorder(QStringList schemes) : schemes_(std::move(schemes)) {
  // Routes every address with one of these schemes to this object's open slot instead of the
  // desktop; the destructor hands the schemes back.
  for (const QString& scheme : schemes_) QDesktopServices::setUrlHandler(scheme, this, "open");
}

UrlRecorder::~UrlRecorder() {
  for (const QString& scheme : schemes_) QDesktopServices::unsetUrlHandler(scheme);
}

QList<QUrl> UrlRecorder::urls() const {
  // Locked because open may run on another thread; the caller gets a copy, not a view of the live
  // list.
  std::lock_guard lock(mutex_);
  return urls_;
}

void UrlRecorder::open(const QUrl& url) {
  std::lock_guard lock(mutex_);
  urls_.push_back(url);
}

}  // namespace vintrel::testing
