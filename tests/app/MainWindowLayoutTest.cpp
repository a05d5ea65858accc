/*
 * Checks the main window's fixed layout and behaviour without a server, using a window whose
 * searches go to a dead port. It covers the caption, size and position, each control's object
 * name, child order, geometry, font and text, the embedded pictures and the red notice. It also
 * checks the list's columns, header alignment and that header clicks leave row order alone, that
 * focus empties the search box, the two popup menu items, and that shutDown with no search leaves
 * no state and may be called twice.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>

#include "app/ClickablePicture.h"
#include "tests/app/AppTestSupport.h"

namespace vintrel::testing {
namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

TEST(MainWindowLayout, WindowHasFixedSizeCaptionAndNoMaximiseOrMenuBar) {
  auto window = MakeOfflineWindow();
  EXPECT_EQ(window->windowTitle(), U("Vintrel"));
  EXPECT_EQ(window->size(), QSize(772, 621));
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(window->findChildren<QMenuBar*>().isEmpty());
  EXPECT_FALSE(window->windowIcon().isNull());
  // The icon's first size is 128×115.
  EXPECT_EQ(window->windowIcon().availableSizes().value(0), QSize(128, 115));

  // Centred for the height it was created with (638), then shortened keeping its top.
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // Example: an available width of 1920 gives x = (1920 − 772) / 2 = 574, plus the area's left
  // edge.
  EXPECT_EQ(window->x(), area.x() + (area.width() - 772) / 2);
  // Example: an available height of 1040 gives y = (1040 − 638) / 2 = 201, though the final height
  // is 621.
  EXPECT_EQ(window->y(), area.y() + (area.height() - 638) / 2);

  // Shown, the outer size counts: where the platform draws a frame, the client area shrinks.
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  // Once shown, the frame, not the client area, measures 772×621.
  EXPECT_EQ(window->frameGeometry().size(), QSize(772, 621));
  const QSize client = window->size();
  window->resize(900, 700);
  QApplication::processEvents();
  // The resize is refused because minimum and maximum sizes are equal.
  EXPECT_EQ(window->size(), client);
}

// One control to check: its object name, geometry, font pixel size and starting text, where
// nullptr skips the text check.
struct ControlCase {
  const char* name;
  QRect geometry;
  int fontPixels;  // 0: no font of its own
  const char* text;
};

TEST(MainWindowLayout, ControlsHaveTheirPositionsSizesFontsAndTexts) {
  auto window = MakeOfflineWindow();
  // The order of these cases is also the order the window's named direct children must have.
  const ControlCase cases[] = {
      {"图片框2", QRect(640, 512, 121, 72), 0, nullptr},
      {"透明标签1", QRect(88, 521, 544, 56), 14, nullptr},
      {"图片框1", QRect(8, 513, 72, 72), 0, nullptr},
      {"超级列表框1", QRect(3, 40, 760, 465), 16, nullptr},
      {"按钮1", QRect(676, 9, 80, 24), 16, "搜索"},
      {"编辑框1", QRect(11, 8, 661, 24), 16, "---请输入搜索内容---"},
  };
  const QList<QWidget*> children = window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  QStringList order;
  for (QWidget* child : children) {
    // Children without a name are left out, and so is the popup menu, which is a named child as
    // well.
    if (!child->objectName().isEmpty() && !qobject_cast<QMenu*>(child))
      order << child->objectName();
  }
  QStringList expectedOrder;
  for (const ControlCase& c : cases) expectedOrder << U(c.name);
  EXPECT_EQ(order, expectedOrder);

  for (const ControlCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto* control = window->findChild<QWidget*>(U(c.name));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->geometry(), c.geometry);
    EXPECT_TRUE(control->isEnabled());
    if (c.fontPixels != 0) {
      const QFont font = control->font();
      // The requested family must be 黑体. The family actually used may be WenQuanYi Zen Hei where
      // 黑体 is not installed, but the pixel size must still match.
      EXPECT_EQ(font.families().value(0), U("黑体"));
      EXPECT_EQ(font.pixelSize(), c.fontPixels);
      EXPECT_EQ(font.weight(), QFont::Normal);
      EXPECT_FALSE(font.italic() || font.underline() || font.strikeOut());
      const QFontInfo used(font);
      EXPECT_TRUE(used.family() == U("黑体") || used.family() == U("WenQuanYi Zen Hei"))
          << used.family().toStdString();
      EXPECT_EQ(used.pixelSize(), c.fontPixels);
    }
    if (c.text) {
      if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        EXPECT_EQ(edit->text(), U(c.text));
        EXPECT_EQ(edit->cursorPosition(), 0);
        EXPECT_EQ(edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        EXPECT_EQ(edit->maxLength(), 32767);  // Qt's own ceiling: no limit of ours
        EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
        EXPECT_FALSE(edit->isReadOnly());
      } else if (auto* button = qobject_cast<QPushButton*>(control)) {
        EXPECT_EQ(button->text(), U(c.text));
        EXPECT_FALSE(button->isDefault());
      }
    }
  }
}

TEST(MainWindowLayout, PicturesAreEmbeddedAndStretched) {
  auto window = MakeOfflineWindow();
  struct {
    ClickablePicture* picture;
    QSize source;
    bool alpha;
  } cases[] = {{window->serviceLogo(), QSize(80, 80), false},
               {window->forumLogo(), QSize(121, 75), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture->objectName().toStdString());
    const QPixmap pixmap = c.picture->pixmap();
    ASSERT_FALSE(pixmap.isNull());
    // The pixmap keeps its source size while the widget may be a different size, so the picture is
    // stretched to fit.
    EXPECT_EQ(pixmap.size(), c.source);
    EXPECT_EQ(pixmap.hasAlphaChannel(), c.alpha);
    EXPECT_TRUE(c.picture->hasScaledContents());
  }
}

TEST(MainWindowLayout, NoticeIsRedWrappedAndNamesTheConfiguredPages) {
  auto window = MakeOfflineWindow();
  QLabel* notice = window->notice();
  // The notice is exactly three lines joined by "\r\n": the service page, a line with "学习" and
  // "盈利", and the forum page.
  const QStringList lines = notice->text().split(U("\r\n"));
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[0].contains(U(kServicePage)));
  EXPECT_TRUE(lines[1].contains(U("学习")) && lines[1].contains(U("盈利")));
  EXPECT_TRUE(lines[2].contains(U(kForumPage)) && lines[2].contains(U("论坛")));
  // Red comes from the palette's WindowText colour, and the background is not filled.
  EXPECT_EQ(notice->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  EXPECT_TRUE(notice->wordWrap());
  EXPECT_FALSE(notice->autoFillBackground());
  EXPECT_EQ(notice->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
}

TEST(MainWindowLayout, ListHasFiveColumnsAndNoRows) {
  auto window = MakeOfflineWindow();
  QTableView* list = window->resultList();
  QAbstractItemModel* model = list->model();
  struct {
    const char* title;
    int width;
    Qt::Alignment alignment;
  } columns[] = {{"序号", 50, Qt::AlignLeft},
                 {"软件名称", 100, Qt::AlignHCenter},
                 {"下载地址（右键可下载）", 260, Qt::AlignHCenter},
                 {"软件大小", 100, Qt::AlignHCenter},
                 {"软件版本", 170, Qt::AlignHCenter}};
  // Five columns, and no rows until a search fills them.
  ASSERT_EQ(model->columnCount(), 5);
  EXPECT_EQ(model->rowCount(), 0);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(model->headerData(i, Qt::Horizontal).toString(), U(columns[i].title));
    EXPECT_EQ(list->columnWidth(i), columns[i].width);
    const auto alignment =
        Qt::Alignment(model->headerData(i, Qt::Horizontal, Qt::TextAlignmentRole).toInt());
    EXPECT_EQ(alignment & Qt::AlignHorizontal_Mask, columns[i].alignment);
  }
  EXPECT_TRUE(list->showGrid());
  EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_TRUE(list->horizontalHeader()->sectionsClickable());
  EXPECT_FALSE(list->verticalHeader()->isVisible() && list->isVisible());
}

TEST(MainWindowLayout, CellsFollowTheirColumnsAlignmentAndHeaderClicksSortNothing) {
  auto window = MakeOfflineWindow();
  const char* names[] = {"b", "c", "a"};
  for (const char* name : names) {
    const int row = window->appendRow();
    window->setCell(row, 0, std::to_string(row + 1));
    // Names go in unsorted (b, c, a), so a sort caused by a header click would change their order.
    window->setCell(row, 1, name);
  }
  QAbstractItemModel* model = window->resultList()->model();
  for (int column = 0; column < 5; ++column) {
    const auto alignment =
        Qt::Alignment(model->index(0, column).data(Qt::TextAlignmentRole).toInt());
    // Cells use their column's alignment: left in the number column, centred in the others.
    EXPECT_EQ(alignment & Qt::AlignHorizontal_Mask, column == 0 ? Qt::AlignLeft : Qt::AlignHCenter);
  }
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  QHeaderView* header = window->resultList()->horizontalHeader();
  for (int column = 0; column < 5; ++column) {
    // The centre of each header section, in the header viewport's coordinates.
    const QPoint centre(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
  }
  // After clicking every header, the rows are still in insertion order.
  for (int row = 0; row < 3; ++row) EXPECT_EQ(window->cellText(row, 1), names[row]);
}

TEST(MainWindowLayout, FocusEmptiesTheSearchBoxEveryTime) {
  auto window = MakeOfflineWindow();
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QLineEdit* box = window->searchBox();
  box->setFocus();
  QApplication::processEvents();
  // Taking focus clears the search box, so the placeholder text is gone.
  EXPECT_EQ(box->text(), QString());

  QTest::keyClicks(box, "vlc ");
  box->insert(U("播放器"));
  // Both ASCII typed key by key and inserted Chinese text end up in the box.
  EXPECT_EQ(box->text(), U("vlc 播放器"));
  window->searchButton()->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(box->text(), U("vlc 播放器"));  // losing the focus keeps the keyword
  box->setFocus();
  QApplication::processEvents();
  // Each new focus clears the box again, even when it holds a keyword.
  EXPECT_EQ(box->text(), QString());
}

TEST(MainWindowLayout, PopupMenuHoldsItsTwoItems) {
  auto window = MakeOfflineWindow();
  QMenu* menu = window->popupMenu();
  EXPECT_EQ(menu->title(), U("菜单"));
  EXPECT_FALSE(menu->isVisible());
  const QList<QAction*> actions = menu->actions();
  // The menu holds exactly two items; tests click them by index, 0 for download and 1 for
  // settings.
  ASSERT_EQ(actions.size(), 2);
  EXPECT_EQ(actions[0]->text(), U("下载选中软件"));
  EXPECT_EQ(actions[1]->text(), U("设置软件"));
  for (QAction* action : actions) {
    EXPECT_TRUE(action->isVisible() && action->isEnabled());
    EXPECT_FALSE(action->isChecked());
    EXPECT_TRUE(action->shortcut().isEmpty());
  }
}

TEST(MainWindowLayout, ShutDownWithoutAnySearchIsClean) {
  auto window = MakeOfflineWindow();
  window->show();
  window->close();
  window->shutDown();
  // With no search, shutDown still leaves no document and an empty raw answer.
  EXPECT_EQ(window->state().resultDocument, nullptr);
  EXPECT_TRUE(window->state().rawAnswer.empty());
  window->shutDown();  // a second call changes nothing
}

}  // namespace
}  // namespace vintrel::testing
