/*
 * Builds the program's only window, runs searches and shows their hits. A search sends an HTTP
 * request that keeps processing events while it waits, decodes the answer and hands a copy to
 * ListFiller. The filler's worker posts showWaitingRows to the window thread, which moves rows
 * into ResultListModel in time-boxed batches and emits answerShown for each finished answer. A
 * right-click on the list opens a menu whose download item opens the chosen row's address on a
 * DetachedTasks thread. shutDown stops the filler, joins the download threads and frees the shared
 * state, and its flag makes later handlers return early.
 */
#include "app/MainWindow.h"

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QWindow>

#include "app/AppTexts.h"
#include "app/ClickablePicture.h"
#include "app/ListFiller.h"
#include "app/MessageBox.h"
#include "app/NoticeLabel.h"
#include "app/QtText.h"
#include "app/ResultListModel.h"
#include "app/UnicodeEscapes.h"
#include "app/WebAddress.h"
#include "http/HttpRequest.h"
#include "json/JsonDocument.h"

// The pictures live in this static library; their registration must be asked for by name.
static void InitPictures() { Q_INIT_RESOURCE(vintrel); }

namespace vintrel {

namespace {

namespace t = app_texts;

// Fallback when "黑体" is not installed: a CJK font of the same pixel height.
const char* const kFallbackFamily = "WenQuanYi Zen Hei";

// t::kFontFamily comes first and the fallback second, so Qt uses the fallback where the first
// family is not available. The style flags are reset so every control gets plain upright text.
QFont CjkFont(int pixelHeight) {
  QFont font;
  font.setFamilies({ToQString(t::kFontFamily), QString::fromLatin1(kFallbackFamily)});
  font.setPixelSize(pixelHeight);
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  font.setUnderline(false);
  font.setStrikeOut(false);
  return font;
}

// Rows moved into the list per step, and how long one step of showing rows may keep the event
// loop busy before it yields to other events.
constexpr std::size_t kRowsPerBatch = 256;
// Each pass takes up to 256 rows, and passes repeat until 8 ms have passed, so the last pass may
// run over the budget.
constexpr qint64 kShowBudgetMs = 8;

}  // namespace

MainWindow::MainWindow(AppConfig config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)) {
  InitPictures();
  // The document makes its engines through the registry, so stop() can interrupt a script running
  // in them.
  state_.resultDocument = std::make_unique<JsonDocument>(engines_.factory());
  // Called on the worker thread. By name, so that no object made on that thread crosses over:
  // Qt hands the call to the window thread with locks that ThreadSanitizer cannot see.
  filler_ = std::make_unique<ListFiller>(*state_.resultDocument, engines_, [this] {
    QMetaObject::invokeMethod(this, "showWaitingRows", Qt::QueuedConnection);
  });

  setWindowTitle(ToQString(t::kCaption));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setWindowIcon(QIcon(QStringLiteral(":/vintrel/icon.png")));
  setFixedSize(kWidth, kCreatedHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // The window is centred in the primary screen's free area. An area of 1920x1040 at (0,0) puts
    // it at (574, 201).
    move(area.x() + (area.width() - kWidth) / 2, area.y() + (area.height() - kCreatedHeight) / 2);
  }
  // The controls exist before onWindowCreated shrinks the window from the created height to
  // kHeight.
  buildControls();
  onWindowCreated();
}

MainWindow::~MainWindow() { shutDown(); }

void MainWindow::buildControls() {
  // Created in the form's order, which is also the tab order.
  forumLogo_ = new ClickablePicture(this);
  forumLogo_->setObjectName(ToQString(t::kForumLogoName));
  forumLogo_->setGeometry(640, 512, 121, 72);
  forumLogo_->setPixmap(QPixmap(QStringLiteral(":/vintrel/wordmark.png")));
  connect(forumLogo_, &ClickablePicture::leftButtonPressed, this, &MainWindow::onForumLogoPressed);

  notice_ = new NoticeLabel(this);
  notice_->setObjectName(ToQString(t::kNoticeName));
  notice_->setGeometry(88, 521, 544, 56);
  notice_->setFont(CjkFont(14));
  notice_->setTextFormat(Qt::PlainText);
  notice_->setText(ToQString(t::Notice(config_.servicePage, config_.forumPage)));
  notice_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  notice_->setWordWrap(true);
  notice_->setAutoFillBackground(false);
  notice_->setAttribute(Qt::WA_TranslucentBackground);
  QPalette noticeColours = notice_->palette();
  noticeColours.setColor(QPalette::WindowText, QColor(255, 0, 0));
  notice_->setPalette(noticeColours);

  serviceLogo_ = new ClickablePicture(this);
  serviceLogo_->setObjectName(ToQString(t::kServiceLogoName));
  serviceLogo_->setGeometry(8, 513, 72, 72);
  serviceLogo_->setPixmap(QPixmap(QStringLiteral(":/vintrel/emblem.jpg")));
  connect(serviceLogo_, &ClickablePicture::leftButtonPressed, this,
          &MainWindow::onServiceLogoPressed);

  resultList_ = new QTableView(this);
  resultList_->setObjectName(ToQString(t::kResultListName));
  resultList_->setGeometry(3, 40, 760, 465);
  resultList_->setFont(CjkFont(16));
  // The number column is left-aligned and the rest are centred. The widths below add up to 680 of
  // the 760-pixel list.
  const std::array<Qt::Alignment, ResultListModel::kColumns> alignments = {
      Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignHCenter, Qt::AlignHCenter, Qt::AlignHCenter};
  model_ = new ResultListModel(
      {ToQString(t::kColumnNumber), ToQString(t::kColumnName), ToQString(t::kColumnAddress),
       ToQString(t::kColumnSize), ToQString(t::kColumnVersion)},
      alignments, resultList_);
  resultList_->setModel(model_);
  const int widths[ResultListModel::kColumns] = {50, 100, 260, 100, 170};
  for (int column = 0; column < ResultListModel::kColumns; ++column) {
    resultList_->setColumnWidth(column, widths[column]);
  }
  resultList_->setSelectionBehavior(QAbstractItemView::SelectRows);
  resultList_->setSelectionMode(QAbstractItemView::SingleSelection);
  resultList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  resultList_->setShowGrid(true);
  resultList_->setSortingEnabled(false);
  resultList_->setWordWrap(false);
  resultList_->setMouseTracking(false);
  resultList_->verticalHeader()->hide();
  // Fixed row heights keep appending cheap when an answer brings thousands of rows.
  resultList_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Row height is the list font's line height plus 4 pixels.
  resultList_->verticalHeader()->setDefaultSectionSize(QFontMetrics(resultList_->font()).height() +
                                                       4);
  resultList_->horizontalHeader()->setSectionsClickable(true);
  resultList_->horizontalHeader()->setHighlightSections(false);
  resultList_->horizontalHeader()->setStretchLastSection(false);
  resultList_->horizontalHeader()->setSortIndicatorShown(false);
  QPalette listColours = resultList_->palette();
  listColours.setColor(QPalette::Base, Qt::white);
  listColours.setColor(QPalette::Text, Qt::black);
  // The selection shows only while the list has the focus.
  listColours.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
  listColours.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
  resultList_->setPalette(listColours);
  // A right-click emits customContextMenuRequested. The point is ignored, and the menu opens at
  // the cursor.
  resultList_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(resultList_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint&) { onListRightClick(); });

  searchButton_ = new QPushButton(ToQString(t::kSearch), this);
  searchButton_->setObjectName(ToQString(t::kSearchButtonName));
  searchButton_->setGeometry(676, 9, 80, 24);
  searchButton_->setFont(CjkFont(16));
  searchButton_->setAutoDefault(false);
  searchButton_->setDefault(false);
  connect(searchButton_, &QPushButton::clicked, this, [this] { onSearchClicked(); });

  searchBox_ = new QLineEdit(this);
  searchBox_->setObjectName(ToQString(t::kSearchBoxName));
  searchBox_->setGeometry(11, 8, 661, 24);
  searchBox_->setFont(CjkFont(16));
  searchBox_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  // The hint is real text, not a placeholder. onSearchBoxFocus clears it, together with anything
  // typed, each time the box gains focus.
  searchBox_->setText(ToQString(t::kSearchHint));
  searchBox_->setCursorPosition(0);
  QPalette boxColours = searchBox_->palette();
  boxColours.setColor(QPalette::Base, Qt::white);
  boxColours.setColor(QPalette::Text, Qt::black);
  searchBox_->setPalette(boxColours);
  searchBox_->installEventFilter(this);

  menu_ = new QMenu(ToQString(t::kMenu), this);
  QAction* download = menu_->addAction(ToQString(t::kDownloadChosen));
  connect(download, &QAction::triggered, this, [this] { onDownloadChosen(); });
  menu_->addAction(ToQString(t::kSettings));  // does nothing
}

// Subtracts the frame margins so that the outer size, frame included, matches the request. With
// margins of 1, 30, 1 and 1, a request of 772x621 gives 770x590. Without a native handle the
// margins are zero.
void MainWindow::setOuterSize(int width, int height) {
  QMargins frame;
  if (const QWindow* handle = windowHandle()) frame = handle->frameMargins();
  setFixedSize(width - frame.left() - frame.right(), height - frame.top() - frame.bottom());
}

void MainWindow::onWindowCreated() { setOuterSize(width(), kHeight); }

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  fitFrame();
  // A window manager may add its frame only once the window is mapped.
  QTimer::singleShot(100, this, [this] { fitFrame(); });
}

void MainWindow::fitFrame() {
  // Where the platform draws a frame, the outer size is what counts.
  if (!framed_ && windowHandle() && !windowHandle()->frameMargins().isNull()) {
    // framed_ makes this resize happen once, so the delayed call does nothing if the first call
    // already found a frame.
    framed_ = true;
    setOuterSize(kWidth, kHeight);
  }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Any focus-in, tabbing included, clears the box; the event is still passed on.
  if (watched == searchBox_ && event->type() == QEvent::FocusIn) onSearchBoxFocus();
  return QWidget::eventFilter(watched, event);
}

void MainWindow::onSearchBoxFocus() { searchBox_->setText(QString()); }

void MainWindow::onSearchClicked() {
  if (shutDown_) return;
  const Text keyword = FromQString(searchBox_->text());
  HttpRequestOptions options;
  options.url = "https://" + config_.catalogueHost + "/soft/search?keyword=" + keyword;
  options.method = 0;
  // The request runs the event loop while it waits, so clicks, repaints, another search or a close
  // can run inside this call.
  options.processPendingMessages = [] { QCoreApplication::processEvents(); };
  HttpResponse response;
  Text answer = HttpRequest(options, response);
  // A nested search may have run (and the window may have shut down) while we waited.
  if (shutDown_) return;
  state_.rawAnswer = std::move(answer);
  // rawAnswer keeps the body as received, and decodedAnswer is the result of decodeUnicodeEscapes
  // followed by RemovePercentSigns. Only an exact match with t::kEmptyResultAnswer counts as no
  // hits, and then no filling starts.
  state_.decodedAnswer = RemovePercentSigns(decodeUnicodeEscapes(state_.rawAnswer));
  if (state_.decodedAnswer == t::kEmptyResultAnswer) {
    ShowMessage(t::kNothingFound);
    return;
  }
  // The worker reads its own copy: a later search replaces decodedAnswer under it.
  filler_->start(state_.decodedAnswer);
}

// Runs on the window thread, posted by the worker's callback or by itself. Each pass turns hit
// entries into model rows and counts end markers. Passes continue until the queue is empty or the
// budget is spent, and the rest is then posted again.
void MainWindow::showWaitingRows() {
  if (shutDown_) return;
  QElapsedTimer elapsed;
  elapsed.start();
  bool more = true;
  while (more) {
    std::vector<FilledRow> taken;
    more = filler_->takeRows(kRowsPerBatch, taken);
    std::vector<ResultListModel::Row> rows;
    int answersDone = 0;
    const auto flush = [&] {
      if (rows.empty()) return;
      // Row numbers are 1-based and continue from the model's count. With 300 rows shown, the next
      // batch is numbered from 301.
      const int first = model_->rowCount();
      for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i][0] = QString::number(first + static_cast<int>(i) + 1);
      }
      const int count = static_cast<int>(rows.size());
      // The value appendRows returns is taken as the first new row's index. With 300 existing rows
      // and 256 appended, lastInsertedRow becomes 555.
      state_.lastInsertedRow = model_->appendRows(std::move(rows)) + count - 1;
      rows.clear();
    };
    for (FilledRow& entry : taken) {
      if (entry.endOfAnswer) {
        ++answersDone;
        continue;
      }
      ResultListModel::Row row;
      // Cell 0 is left for the row number, and the four texts fill columns 1 to 4.
      for (int column = 0; column < 4; ++column) row[column + 1] = ToQString(entry.cells[column]);
      rows.push_back(std::move(row));
    }
    // A batch's rows are appended before its answerShown signals, so a listener sees every row of
    // a finished answer.
    flush();
    for (int i = 0; i < answersDone; ++i) {
      emit answerShown();
      // A slot connected to answerShown may shut the window down, and then the loop stops at once.
      if (shutDown_) return;
    }
    if (elapsed.elapsed() >= kShowBudgetMs) break;
  }
  // Rows still wait, so another call is queued instead of looping on, which lets input and
  // painting run first.
  if (more) {
    QMetaObject::invokeMethod(
        this, [this] { showWaitingRows(); }, Qt::QueuedConnection);
  }
}

// The menu opens 3 pixels right of and below the cursor.
void MainWindow::onListRightClick() { menu_->popup(QCursor::pos() + QPoint(3, 3)); }

void MainWindow::onDownloadChosen() {
  const int row = firstSelectedRow();
  if (row == -1) {
    ShowMessage(t::kNoRowChosen);
    return;
  }
  if (shutDown_) return;
  // Read here, on the window thread, so the thread never waits for the window.
  const Text address = cellText(row, 2);
  // The address is captured by value, and downloads_ joins the thread at shut-down.
  downloads_.start([address] { openDownloadAddress(address); });
}

void openDownloadAddress(const Text& address) { OpenWebAddress(address); }

void MainWindow::onServiceLogoPressed() { OpenWebAddress(config_.servicePage); }

void MainWindow::onForumLogoPressed() { OpenWebAddress(config_.forumPage); }

int MainWindow::appendRow() {
  std::vector<ResultListModel::Row> one(1);
  return model_->appendRows(std::move(one));
}

void MainWindow::setCell(int row, int column, const Text& text) {
  model_->setCell(row, column, ToQString(text));
}

Text MainWindow::cellText(int row, int column) const {
  return FromQString(model_->cell(row, column));
}

// Returns the smallest selected row index, or -1 when nothing is selected or the view has no
// selection model.
int MainWindow::firstSelectedRow() const {
  const QItemSelectionModel* selection = resultList_->selectionModel();
  if (!selection) return -1;
  int first = -1;
  for (const QModelIndex& index : selection->selectedRows()) {
    if (first == -1 || index.row() < first) first = index.row();
  }
  return first;
}

int MainWindow::rowCount() const { return model_->rowCount(); }

bool MainWindow::isFilling() const { return filler_ && filler_->busy(); }

// shutDown_ is set first so handlers running in nested event loops return early. The filler is
// stopped and the downloads are joined before the document they use is freed.
void MainWindow::shutDown() {
  if (shutDown_) return;
  shutDown_ = true;
  filler_->stop();
  downloads_.joinAll();
  state_.rawAnswer = Text();
  state_.decodedAnswer = Text();
  state_.resultDocument.reset();
}

}  // namespace vintrel
