#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/AppTestSupport.h"
#include "tests/hostile/LoopWatch.h"
#include "tests/hostile/StreamingServer.h"

namespace vintrel::testing {
namespace {

using std::chrono::milliseconds;

const std::string kOrdinaryAnswer = HttpOk(CatalogueAnswer(3, "ok"));

// A catalogue answer whose hits are named by the raw JSON string bodies in `names`.
std::string AnswerWithNames(const std::vector<std::string>& names) {
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) list += ",";
    list += R"({"softname":")" + names[i] + R"(","soft_download":"https:\/\/dl.example\/)" +
            std::to_string(i) + R"(","size":"1MB","version":"1.0"})";
  }
  return R"({"errno":0,"errmsg":"","data":{"list":[)" + list + "]}}";
}

// The servers of one case, and the host the window searches.
struct Peers {
  std::string host;
  std::vector<std::shared_ptr<void>> owned;
  // What the peers did, for the printed figures.
  std::function<std::string()> note = [] { return std::string(); };
};

// A scripted TLS server: connection 0 runs `hostile`, every later one answers ordinarily.
Peers Scripted(Script hostile) {
  auto server = std::make_shared<ScriptedServer>(
      std::vector<Script>{std::move(hostile), Answer(kOrdinaryAnswer)}, true);
  Peers peers{"127.0.0.1:" + std::to_string(server->port()), {}};
  peers.owned.push_back(server);
  return peers;
}

Peers ScriptedBody(const std::string& body) { return Scripted(Answer(HttpOk(body))); }

constexpr std::uint64_t k200MB = 200ull << 20;

// `size` bytes that start like a catalogue answer and go on as one endless string; without a
// length the server just keeps sending.
Peers HugeAnswer(std::uint64_t size, bool withLength) {
  const std::string prefix = R"({"errno":0,"data":{"list":[{"softname":"big"}],"pad":")";
  auto server = std::make_shared<StreamingServer>(
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" +
          (withLength ? "Content-Length: " + std::to_string(size) + "\r\n" : std::string()) +
          "Connection: close\r\n\r\n",
      size,
      [prefix](std::uint64_t offset, std::string& out) {
        std::fill(out.begin(), out.end(), 'x');
        if (offset == 0) out.replace(0, prefix.size(), prefix);
        return out.size();
      },
      kOrdinaryAnswer);
  Peers peers{"127.0.0.1:" + std::to_string(server->port()), {}};
  peers.owned.push_back(server);
  peers.note = [server] {
    return ", server sent " + std::to_string(server->bytesSent()) + " bytes";
  };
  return peers;
}

// The window's host redirects to a second server that redirects to itself for ever.
Peers RedirectLoop() {
  auto loop = std::make_shared<ScriptedServer>(
      std::vector<Script>{{ScriptStep::Receive(),
                           ScriptStep::Send("HTTP/1.1 302 Found\r\nLocation: /loop\r\n"
                                            "Content-Length: 0\r\nConnection: close\r\n\r\n"),
                           ScriptStep::Close()}},
      true);
  Peers peers = Scripted(Answer("HTTP/1.1 302 Found\r\nLocation: " + loop->url("/loop") +
                                "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
  peers.owned.push_back(loop);
  return peers;
}

// The head at once, then the body one byte a second for `seconds`, then a close.
Script Trickle(int seconds) {
  Script script{ScriptStep::Receive(),
                ScriptStep::Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n")};
  const std::string body = CatalogueAnswer(10);
  for (int i = 0; i < seconds; ++i) {
    script.push_back(ScriptStep::Send(body.substr(static_cast<std::size_t>(i), 1)));
    script.push_back(ScriptStep::Sleep(milliseconds(1000)));
  }
  script.push_back(ScriptStep::Close());
  return script;
}

std::string HeaderBlock(int lines, int lineLength) {
  std::string head = "HTTP/1.1 200 OK\r\n";
  for (int i = 0; i < lines; ++i) {
    head += "X-Pad-" + std::to_string(i) + ": " +
            std::string(static_cast<std::size_t>(lineLength), 'h') + "\r\n";
  }
  const std::string body = CatalogueAnswer(2, "hd");
  return head + "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
         body;
}

Script CloseMidBody() {
  const std::string body = CatalogueAnswer(50);
  return {
      ScriptStep::Receive(),
      ScriptStep::Send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, body.size() / 2)),
      ScriptStep::Close()};
}

constexpr int kAnyRows = -1;

struct HostileCase {
  const char* name;
  std::function<Peers()> start;
  int rows;  // rows the hostile answer adds, or kAnyRows
  // From the click until the window runs a posted call again: the request's own limit.
  int respondWithinMs;
  // For hostile rows: the ASCII each name must still start and end with (a bad character around
  // them must not take its neighbours with it).
  std::vector<std::pair<std::string, std::string>> nameEdges = {};
};

const HostileCase kCases[] = {
    {"EndlessScript",
     [] { return ScriptedBody(R"({"errno":0,"data":{"list":(function(){for(;;){}})()}})"); }, 0,
     10000},
    {"MemoryBomb",
     [] {
       return ScriptedBody(
           R"({"errno":0,"data":{"list":(function(){var s="xxxxxxxx";for(;;){s=s+s}})()}})");
     },
     0, 10000},
    {"ArrayBomb",
     [] {
       return ScriptedBody(
           R"({"errno":0,"data":{"list":(function(){var a=[];for(;;){a.push([a.length,{}])}})()}})");
     },
     0, 10000},
    {"HundredThousandNestedBrackets",
     [] {
       return ScriptedBody(R"({"errno":0,"data":{"list":)" + std::string(100000, '[') +
                           std::string(100000, ']') + "}}");
     },
     kAnyRows, 10000},
    {"HundredThousandNestedBracketsUnclosed",
     [] { return ScriptedBody(R"({"errno":0,"data":{"list":)" + std::string(100000, '[')); }, 0,
     10000},
    {"TwoHundredMegabyteAnswer", [] { return HugeAnswer(k200MB, true); }, kAnyRows, 90000},
    // The client stops taking it at its 1 GiB body limit.
    {"EndlessAnswer", [] { return HugeAnswer(std::uint64_t{1} << 40, false); }, 0, 120000},
    {"BytesNeitherUtf8NorGbk",
     [] {
       return ScriptedBody(AnswerWithNames({"\xFF\xFE\xFD",
                                            "a\x80\x81\xC0\xAF"
                                            "b",
                                            "\xE4\xB8", "\xA1", "\x81\x7F\xFE\xFF"}));
     },
     5,
     10000,
     {{"", ""}, {"a", "b"}, {"", ""}, {"", ""}, {"", ""}}},
    {"LoneSurrogateEscapes",
     [] {
       return ScriptedBody(AnswerWithNames(
           {R"(\ud800)", R"(a\udfffb)", R"(\udc00\ud800)", R"(\ud83d)", R"(x\ud800\u0041)"}));
     },
     5,
     10000,
     {{"", ""}, {"a", "b"}, {"", ""}, {"", ""}, {"x", "A"}}},
    {"RedirectLoop", RedirectLoop, 0, 10000},
    // Four seconds of trickle, then the server closes.
    {"OneBytePerSecond", [] { return Scripted(Trickle(4)); }, 0, 15000},
    // A trickle that would outlast any patience: no stage limit fires while bytes keep coming,
    // so the request ends at its whole limit, four times the window's default 30 s.
    {"EndlessTrickle", [] { return Scripted(Trickle(400)); }, 0, 135000},
    {"MegabyteOfHeaderLines", [] { return Scripted(Answer(HeaderBlock(1024, 1000))); }, kAnyRows,
     10000},
    {"MegabyteHeaderLine", [] { return Scripted(Answer(HeaderBlock(1, 1 << 20))); }, kAnyRows,
     10000},
    {"CloseInTheMiddleOfTheBody", [] { return Scripted(CloseMidBody()); }, 0, 10000},
};

class HostileCatalogue : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileCatalogue, WindowSurvivesAndTheNextSearchFillsItsRows) {
  const HostileCase& hostile = GetParam();
  const Peers peers = hostile.start();
  ASSERT_FALSE(peers.host.empty());
  MainWindow window(AppConfig{peers.host, kServicePage, kForumPage});
  window.show();
  MessageBoxWatcher boxes;
  QSignalSpy answers(&window, &MainWindow::answerShown);
  LoopWatch loop;

  // The click returns, and a call posted afterwards runs, within the request's own limit.
  QElapsedTimer clock;
  clock.start();
  Search(window, QStringLiteral("x"));
  bool posted = false;
  QMetaObject::invokeMethod(
      qApp, [&] { posted = true; }, Qt::QueuedConnection);
  ASSERT_TRUE(QTest::qWaitFor([&] { return posted; }, 5000));
  const qint64 respondedMs = clock.elapsed();
  EXPECT_LT(respondedMs, hostile.respondWithinMs);

  // Reading the answer into the list happens beside the window: its event loop keeps running.
  loop.reset();
  ASSERT_TRUE(WaitForCount(answers, 1, 30000)) << "the hostile answer was never done with";
  const qint64 fillMs = clock.elapsed() - respondedMs;
  EXPECT_LT(loop.longestGapMs(), 1000);
  const int hostileRows = window.rowCount();
  if (hostile.rows != kAnyRows) {
    EXPECT_EQ(hostileRows, hostile.rows);
  }
  // Whatever the names hold, the rest of each hit is read unharmed.
  for (int row = 0; row < hostile.rows; ++row) {
    EXPECT_EQ(window.cellText(row, 2), "https://dl.example/" + std::to_string(row));
    EXPECT_EQ(window.cellText(row, 4), "1.0");
    if (static_cast<std::size_t>(row) < hostile.nameEdges.size()) {
      const std::string name = window.cellText(row, 1);
      const auto& [front, back] = hostile.nameEdges[static_cast<std::size_t>(row)];
      EXPECT_EQ(name.substr(0, front.size()), front) << "row " << row;
      EXPECT_TRUE(name.size() >= back.size() && name.substr(name.size() - back.size()) == back)
          << "row " << row << ": " << name;
    }
  }
  RecordProperty("respondedMs", std::to_string(respondedMs));
  std::printf(
      "[ figures  ] %s: window answered after %lld ms, answer done %lld ms later "
      "(longest loop gap %lld ms), %d rows%s\n",
      hostile.name, static_cast<long long>(respondedMs), static_cast<long long>(fillMs),
      static_cast<long long>(loop.longestGapMs()), hostileRows, peers.note().c_str());

  // The next ordinary search fills its rows after whatever the hostile one left.
  Search(window, QStringLiteral("ok"));
  ASSERT_TRUE(WaitForCount(answers, 2, 30000));
  ASSERT_EQ(window.rowCount(), hostileRows + 3);
  for (int i = 0; i < 3; ++i) {
    const int row = hostileRows + i;
    EXPECT_EQ(window.cellText(row, 0), std::to_string(row + 1));
    EXPECT_EQ(window.cellText(row, 1), "ok" + std::to_string(i));
    EXPECT_EQ(window.cellText(row, 2), "https://dl.example/ok" + std::to_string(i));
  }
  EXPECT_TRUE(boxes.seen().empty());
  window.shutDown();
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileCatalogue, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vintrel::testing
