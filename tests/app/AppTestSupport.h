#pragma once

#include <QList>
#include <QObject>
#include <QSignalSpy>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "tests/peers/ScriptedServer.h"

namespace vintrel::testing {

// A complete HTTP/1.1 answer carrying `body`.
std::string HttpOk(const std::string& body);

// A catalogue answer with `hits` hits named "<prefix>0", "<prefix>1", ...; hit i downloads from
// "https://dl.example/<prefix>i".
std::string CatalogueAnswer(int hits, const std::string& prefix = "soft");

// Addresses the test windows open from their pictures.
inline const char* const kServicePage = "https://service.example/";
inline const char* const kForumPage = "https://forum.example/home";

// A window that searches the TLS server on loopback.
std::unique_ptr<MainWindow> MakeWindow(const ScriptedServer& server);
// A window whose searches go nowhere (for tests that never search).
std::unique_ptr<MainWindow> MakeOfflineWindow();

// Types `keyword` into the search box and clicks "搜索"; returns when the click handler has.
void Search(MainWindow& window, const QString& keyword);
// Waits until `spy` (made before the searches) has counted `total` signals or the deadline passes.
bool WaitForCount(QSignalSpy& spy, int total, int timeoutMs = 10000);

// What a message box looked like when the watcher closed it.
struct SeenMessageBox {
  QString title;
  QString text;
  int icon = -1;
  bool modal = false;
  Qt::WindowModality modality = Qt::NonModal;
  bool hasOwner = true;
  int buttons = 0;
};

// Polls the top-level widgets and closes every message box it finds, recording what it saw.
class MessageBoxWatcher : public QObject {
  Q_OBJECT
 public:
  MessageBoxWatcher();
  const std::vector<SeenMessageBox>& seen() const { return seen_; }

 private:
  void poll();
  QTimer timer_;
  std::vector<SeenMessageBox> seen_;
};

// Receives the addresses the program hands to the desktop, for the schemes it is installed for.
// Opening may happen on any thread.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  explicit UrlRecorder(QStringList schemes);
  ~UrlRecorder() override;
  QList<QUrl> urls() const;

 public slots:
  void open(const QUrl& url);

 private:
  QStringList schemes_;
  mutable std::mutex mutex_;
  QList<QUrl> urls_;
};

}  // namespace vintrel::testing
