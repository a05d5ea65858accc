#pragma once

#include <QWidget>
#include <memory>

#include "app/AppConfig.h"
#include "app/DetachedTasks.h"
#include "app/EngineRegistry.h"
#include "text/Text.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;

namespace vintrel {

class ClickablePicture;
class JsonDocument;
class ListFiller;
class ResultListModel;

// Program-wide state shared by the search and the list filling.
struct ProgramState {
  std::unique_ptr<JsonDocument> resultDocument;
  Text rawAnswer;
  Text decodedAnswer;
  int lastInsertedRow = 0;
};

// The program's only window: search box and button, the result list, two pictures that open web
// pages and the notice.
class MainWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 772;
  static constexpr int kCreatedHeight = 638;
  static constexpr int kHeight = 621;

  explicit MainWindow(AppConfig config = AppConfig::fromBuild(), QWidget* parent = nullptr);
  ~MainWindow() override;

  // Stops and joins every worker, then frees the program-wide state. Idempotent; the destructor
  // runs it too.
  void shutDown();

  void onWindowCreated();
  void onSearchBoxFocus();
  void onSearchClicked();
  void onListRightClick();
  void onDownloadChosen();
  void onServiceLogoPressed();
  void onForumLogoPressed();

  // List operations, on the window thread.
  int appendRow();
  void setCell(int row, int column, const Text& text);
  Text cellText(int row, int column) const;
  int firstSelectedRow() const;
  int rowCount() const;

  // True while an answer is being read into the list or rows still wait to be shown.
  bool isFilling() const;

  const ProgramState& state() const { return state_; }
  const AppConfig& config() const { return config_; }

  QLineEdit* searchBox() const { return searchBox_; }
  QPushButton* searchButton() const { return searchButton_; }
  QTableView* resultList() const { return resultList_; }
  QLabel* notice() const { return notice_; }
  ClickablePicture* serviceLogo() const { return serviceLogo_; }
  ClickablePicture* forumLogo() const { return forumLogo_; }
  QMenu* popupMenu() const { return menu_; }

 signals:
  // An answer has been read and all its rows are in the list.
  void answerShown();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void buildControls();
  void setOuterSize(int width, int height);
  void fitFrame();
  Q_INVOKABLE void showWaitingRows();

  AppConfig config_;
  ProgramState state_;
  EngineRegistry engines_;
  std::unique_ptr<ListFiller> filler_;
  DetachedTasks downloads_;
  bool shutDown_ = false;
  bool framed_ = false;

  ClickablePicture* forumLogo_ = nullptr;
  QLabel* notice_ = nullptr;
  ClickablePicture* serviceLogo_ = nullptr;
  QTableView* resultList_ = nullptr;
  ResultListModel* model_ = nullptr;
  QPushButton* searchButton_ = nullptr;
  QLineEdit* searchBox_ = nullptr;
  QMenu* menu_ = nullptr;
};

// Hands a download address to the desktop; the body of a download thread.
void openDownloadAddress(const Text& address);

}  // namespace vintrel
