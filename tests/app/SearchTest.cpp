/*
 * Tests the search window against a scripted HTTPS server, from the escape decoder up to the rows
 * the answers add. Each search types a keyword, clicks, and lets the server record the request it
 * gets. The window then decodes the answer, appends rows and emits answerShown, which the tests
 * wait on to know an answer is done. Rows build up across searches in one window, and a
 * MessageBoxWatcher collects every message box shown meanwhile.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include "app/AppTexts.h"
#include "app/UnicodeEscapes.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/Gbk.h"

namespace vintrel::testing {
namespace {

// Turns the UTF-8 literals below into the QString typed into the search box.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// The exact text the window treats as "nothing found"; the lookalike test below shows that a
// trailing space or a reordered key no longer counts.
const std::string kEmptyAnswer = R"({"errno":0,"errmsg":"","data":{"list":[],"total":0}})";

// Keeps the text up to the first CRLF; if there is none, find gives npos and the whole string is
// returned.
std::string RequestLine(const std::string& received) {
  return received.substr(0, received.find("\r\n"));
}

// --- the decoder, on the real engine ---

TEST(UnicodeEscapes, DecoderScriptIsTheFixedOne) {
  // Ties the tests to the application's own texts, so a change to the decoder script's length or
  // to the empty-result answer fails here first.
  EXPECT_EQ(app_texts::kDecoderScript.size(), 71u);
  EXPECT_EQ(app_texts::kEmptyResultAnswer, kEmptyAnswer);
}

TEST(UnicodeEscapes, DecodesEscapesAndPercentSequences) {
  struct {
    const char* in;
    const char* decoded;  // UTF-8, before the "%" removal
    const char* cleaned;  // after it
  } cases[] = {
      {R"(\u8f6f\u4ef6)", "软件", "软件"},
      {R"(\u8F6F)", "软", "软"},
      {"a%20b%41", "a bA", "a bA"},
      {R"(say \"hi\")", "say %\"hi%\"", "say \"hi\""},
      {R"(https:\/\/x\/y)", "https:%/%/x%/y", "https://x/y"},
      {R"(line\nnext)", "line%nnext", "linennext"},
      {R"(a\\b)", "a%%b", "ab"},
      {R"(\\41)", "%A", "A"},  // the second "%" starts a valid sequence
      {"100%", "100%", "100"},
      {"%zz%u12", "%zz%u12", "zzu12"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const Text decoded = decodeUnicodeEscapes(c.in);
    EXPECT_EQ(Utf8(decoded), c.decoded);
    // Text holds code page 936 bytes, so both stages are compared through Utf8.
    EXPECT_EQ(Utf8(RemovePercentSigns(decoded)), c.cleaned);
  }
}

// --- the search against a scripted HTTPS server ---

TEST(Search, RequestCarriesTheKeywordAsTyped) {
  // Spaces and non-ASCII characters reach the server percent-encoded as UTF-8, while "&", "=", "+"
  // and "%" pass through unchanged, so they can split or change the query.
  struct {
    const char* keyword;
    const char* target;  // as the server receives it, after the transport's escaping
  } cases[] = {
      {"", "/soft/search?keyword="},
      {"vlc", "/soft/search?keyword=vlc"},
      {"a b  c", "/soft/search?keyword=a%20b%20%20c"},
      {"x&y=1+2", "/soft/search?keyword=x&y=1+2"},
      {"50%", "/soft/search?keyword=50%"},
      {"软件 下载", "/soft/search?keyword=%E8%BD%AF%E4%BB%B6%20%E4%B8%8B%E8%BD%BD"},
      {"a😀b", "/soft/search?keyword=a?b"},  // beyond code page 936: the window's text has "?"
      {"---请输入搜索内容---",
       "/soft/"
       "search?keyword=---%E8%AF%B7%E8%BE%93%E5%85%A5%E6%90%9C%E7%B4%A2%E5%86%85%E5%AE%B9---"},
  };
  // One empty answer per case, used in order, so connection i serves case i.
  std::vector<Script> scripts;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    scripts.push_back(Answer(HttpOk(kEmptyAnswer)));
  ScriptedServer server(scripts, true);
  ASSERT_TRUE(server.ok());
  auto window = MakeWindow(server);
  MessageBoxWatcher boxes;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].keyword);
    Search(*window, U(cases[i].keyword));
    // Waiting for i + 1 finished connections ensures received(i) holds this case's request.
    ASSERT_TRUE(server.waitForFinished(i + 1));
    // Only the request line is compared; headers are not checked.
    EXPECT_EQ(RequestLine(server.received(i)), std::string("GET ") + cases[i].target + " HTTP/1.1");
  }
}

// With no keyword typed, the hint text in the box is sent; only the start of its UTF-8 encoding is
// checked.
TEST(Search, TheHintItselfIsSearchedWhenTheBoxWasNeverFocused) {
  ScriptedServer server({Answer(HttpOk(kEmptyAnswer))}, true);
  auto window = MakeWindow(server);
  MessageBoxWatcher boxes;
  window->searchButton()->click();
  ASSERT_TRUE(server.waitForFinished(1));
  EXPECT_NE(server.received(0).find("keyword=---%E8%AF%B7"), std::string::npos);
}

// The message is all that happens: answerShown is not emitted and no row is added.
TEST(Search, ExactEmptyAnswerShowsTheMessageAndNothingElse) {
  ScriptedServer server({Answer(HttpOk(kEmptyAnswer))}, true);
  auto window = MakeWindow(server);
  QSignalSpy answers(window.get(), &MainWindow::answerShown);
  MessageBoxWatcher boxes;
  Search(*window, U("nothing"));
  // No waiting is needed here, since the box has already been shown when Search returns.
  ASSERT_EQ(boxes.seen().size(), 1u);
  const SeenMessageBox& box = boxes.seen()[0];
  EXPECT_EQ(box.text, U("未搜索到相关软件！"));
  EXPECT_EQ(box.title, U("提示"));
  EXPECT_EQ(box.icon, 0);  // QMessageBox::NoIcon
  EXPECT_EQ(box.modality, Qt::ApplicationModal);
  EXPECT_FALSE(box.hasOwner);
  EXPECT_EQ(box.buttons, 1);
  // Lets any queued filling work run before checking that none started.
  QApplication::processEvents();
  EXPECT_FALSE(window->isFilling());
  EXPECT_EQ(answers.count(), 0);
  EXPECT_EQ(window->rowCount(), 0);
}

// Trailing space, reordered keys, a non-empty errmsg, an error code and an empty body each count
// as an answer but show no message and add no rows.
TEST(Search, AnswersThatOnlyLookEmptyAddNoRowsAndShowNoMessage) {
  const std::string lookalikes[] = {
      R"({"errno":0,"errmsg":"","data":{"list":[],"total":0}} )",
      R"({"errmsg":"","errno":0,"data":{"list":[],"total":0}})",
      R"({"errno":0,"errmsg":"none","data":{"list":[],"total":0}})",
      R"({"errno":1,"errmsg":"busy"})",
      "",
  };
  std::vector<Script> scripts;
  for (const std::string& body : lookalikes) scripts.push_back(Answer(HttpOk(body)));
  ScriptedServer server(scripts, true);
  auto window = MakeWindow(server);
  QSignalSpy answers(window.get(), &MainWindow::answerShown);
  MessageBoxWatcher boxes;
  for (int i = 0; i < static_cast<int>(std::size(lookalikes)); ++i) {
    Search(*window, U("x"));
    // Waiting for each answer before the next search keeps connections and answers in step.
    ASSERT_TRUE(WaitForCount(answers, i + 1));
  }
  EXPECT_TRUE(boxes.seen().empty());
  EXPECT_EQ(window->rowCount(), 0);
}

// The timer fires while the outer request is still waiting, so the inner search runs to the end
// inside it.
TEST(Search, ClickDuringASearchRunsACompleteNestedSearch) {
  ScriptedServer server(
      {Answer(HttpOk(CatalogueAnswer(2, "outer"))), Answer(HttpOk(CatalogueAnswer(1, "inner")))},
      true);
  auto window = MakeWindow(server);
  QSignalSpy answers(window.get(), &MainWindow::answerShown);
  bool nested = false;
  // Runs at the first moment the outer request lets the window handle its events.
  QTimer::singleShot(0, window.get(), [&] {
    nested = true;
    Search(*window, U("inner"));
  });
  Search(*window, U("outer"));
  // Proves the timer really ran during the outer search.
  ASSERT_TRUE(nested);
  ASSERT_TRUE(WaitForCount(answers, 2));
  // Inner rows come first because they were inserted first; the outer two follow.
  ASSERT_EQ(window->rowCount(), 3);
  EXPECT_EQ(window->cellText(0, 1), "inner0");
  EXPECT_EQ(window->cellText(1, 1), "outer0");
  EXPECT_EQ(window->cellText(2, 1), "outer1");
  // The outer search finished last, so its answer is the one kept.
  EXPECT_NE(window->state().decodedAnswer.find("outer1"), std::string::npos);
}

// With no server, the search still ends in exactly one answerShown but leaves no rows, no box and
// an empty raw answer.
TEST(Search, FailedRequestChangesNothing) {
  auto window = MakeOfflineWindow();
  QSignalSpy answers(window.get(), &MainWindow::answerShown);
  MessageBoxWatcher boxes;
  Search(*window, U("x"));
  ASSERT_TRUE(WaitForCount(answers, 1));
  EXPECT_TRUE(boxes.seen().empty());
  EXPECT_EQ(window->rowCount(), 0);
  EXPECT_TRUE(window->state().rawAnswer.empty());
}

// --- the list filling ---

TEST(ListFilling, ThreeHitsMakeThreeNumberedRows) {
  const std::string answer =
      R"({"errno":0,"errmsg":"","data":{"list":[)"
      R"({"softname":"\u8f6f\u4ef6A","soft_download":"https:\/\/dl.example\/a.exe","size":"12MB","version":"1.0"},)"
      R"({"softname":"B","soft_download":"http:\/\/dl.example\/b.zip","size":"3KB","version":"2.1 beta"},)"
      R"({"softname":"C","soft_download":"https:\/\/dl.example\/c","size":"","version":null}],"total":3}})";
  ScriptedServer server({Answer(HttpOk(answer))}, true);
  auto window = MakeWindow(server);
  QSignalSpy answers(window.get(), &MainWindow::answerShown);
  Search(*window, U("x"));
  ASSERT_TRUE(WaitForCount(answers, 1));
  ASSERT_EQ(window->rowCount(), 3);
  const char* expected[3][5] = {
      {"1", "软件A", "https://dl.example/a.exe", "12MB", "1.0"},
      {"2", "B", "http://dl.example/b.zip", "3KB", "2.1 beta"},
      {"3", "C", "https://dl.example/c", "", ""},
  };
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 5; ++column) {
      EXPECT_EQ(Utf8(window->cellText(row, column)), expected[row][column])
          << "row " << row << " column " << column;
    }
  }
  // The index is zero-based: three rows end at row 2.
  EXPECT_EQ(window->state().lastInsertedRow, 2);
  EXPECT_EQ(Utf8(window->state().decodedAnswer).find("软件A") != std::string::npos, true);
}

// Row numbers continue from the rows already in the list (11 to 13 here), so column 0 counts rows,
// not hits in one answer.
TEST(ListFilling, SecondSearchAppendsBelowTheFirst) {
  ScriptedServer server(
      {Answer(HttpOk(CatalogueAnswer(10, "first"))), Answer(HttpOk(CatalogueAnswer(3, "second")))},
      true);
  auto window = MakeWindow(server);
  QSignalSpy answers(window.get(), &MainWindow::answerShown);
  std::vector<bool> fillingWhenShown;
  QObject::connect(window.get(), &MainWindow::answerShown,
                   [&] { fillingWhenShown.push_back(window->isFilling()); });
  // The second search starts before the first answer's rows are in: they still come in order.
  Search(*window, U("a"));
  Search(*window, U("b"));
  ASSERT_TRUE(WaitForCount(answers, 2));
  ASSERT_EQ(fillingWhenShown.size(), 2u);
  // Only the last answer is checked: when the first is shown, the second may still be pending.
  EXPECT_FALSE(fillingWhenShown[1]);  // the last answer shown: nothing is left to fill
  ASSERT_EQ(window->rowCount(), 13);
  for (int row = 0; row < 13; ++row) {
    EXPECT_EQ(window->cellText(row, 0), std::to_string(row + 1));
    const std::string name =
        row < 10 ? "first" + std::to_string(row) : "second" + std::to_string(row - 10);
    EXPECT_EQ(window->cellText(row, 1), name);
    EXPECT_EQ(window->cellText(row, 2), "https://dl.example/" + name);
  }
}

// Numbers are printed the way JavaScript's Number-to-string does: 1e21 becomes "1e+21" and -0
// becomes "0".
TEST(ListFilling, NumericMembersShowAsJavaScriptNumbers) {
  const std::string answer =
      R"({"errno":0,"data":{"list":[)"
      R"({"softname":"n","soft_download":"https:\/\/x","size":2048,"version":3},)"
      R"({"softname":"n","soft_download":"https:\/\/x","size":1.5,"version":0.1},)"
      R"({"softname":"n","soft_download":"https:\/\/x","size":1e21,"version":-0}]}})";
  ScriptedServer server({Answer(HttpOk(answer))}, true);
  auto window = MakeWindow(server);
  QSignalSpy answers(window.get(), &MainWindow::answerShown);
  Search(*window, U("x"));
  ASSERT_TRUE(WaitForCount(answers, 1));
  ASSERT_EQ(window->rowCount(), 3);
  const char* expected[3][2] = {{"2048", "3"}, {"1.5", "0.1"}, {"1e+21", "0"}};
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(window->cellText(row, 3), expected[row][0]);
    EXPECT_EQ(window->cellText(row, 4), expected[row][1]);
  }
}

// An escaped double quote inside a name leaves the whole answer without rows and without a
// message.
TEST(ListFilling, EscapedDoubleQuoteSpoilsTheAnswerAndAddsNoRows) {
  const std::string answer =
      R"({"errno":0,"data":{"list":[{"softname":"The \"best\" player","soft_download":"https:\/\/x","size":"1","version":"1"}],"total":1}})";
  ScriptedServer server({Answer(HttpOk(answer)), Answer(HttpOk(CatalogueAnswer(1)))}, true);
  auto window = MakeWindow(server);
  QSignalSpy answers(window.get(), &MainWindow::answerShown);
  MessageBoxWatcher boxes;
  Search(*window, U("x"));
  ASSERT_TRUE(WaitForCount(answers, 1));
  EXPECT_EQ(window->rowCount(), 0);
  EXPECT_TRUE(boxes.seen().empty());
  // The spoiled answer leaves nothing behind: the next one fills normally.
  Search(*window, U("x"));
  ASSERT_TRUE(WaitForCount(answers, 2));
  ASSERT_EQ(window->rowCount(), 1);
  EXPECT_EQ(window->cellText(0, 1), "soft0");
}

}  // namespace
}  // namespace vintrel::testing
